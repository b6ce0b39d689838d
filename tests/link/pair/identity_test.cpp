/*
 * Covers the identity module from its text helpers up to whole folders on disk: hex, single lines
 * of the paired list, then load_identity_state and save_paired_tablet against real files. The
 * fixture points APPDATA at a temporary folder and scripts the random bytes, so a freshly made key
 * has a known value and can be told from one that was read. Most file tests write a key file or a
 * list, load it, and compare both the state in memory and the bytes left on disk. Failures are
 * provoked with plain means such as a folder in place of a file or content over the size limit.
 */
#include "pair/identity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "known_answers.h"
#include "platform/files.h"
#include "platform/random.h"
#include "support/result_assertions.h"
#include "support/test_env.h"
#include "util/hex.h"

namespace ovelt {

using namespace ovelt::base;
using namespace ovelt::link;

namespace {

using testkit::answer;
using testkit::answer_array;
using testkit::answer_key;

const std::string KNOWN_SCALAR = "0b986d6af996cfaa9e7eea624b6a25de212cb6f0ef52ab420390e85fe72c2051";
// The scripted random draw. Finding it in the state or in the key file shows that a new key was
// made.
const std::string NEW_SCALAR = "efca767f4799094360a8673bdab2a37e6c6f89662ae447b51e47d2593facc113";

TEST(Hex, DecodeCases) {
  struct Case {
    std::string text;
    std::optional<std::vector<uint8_t>> bytes;
  };
  // Empty text is valid and gives no bytes, which differs from the nullopt of a refusal. Both
  // cases of digits are taken; an odd count, a space, a sign or a line end is refused. The last
  // text is four bytes long, so it fails for its characters and not for its length.
  const Case cases[] = {
      {"", std::vector<uint8_t>{}},
      {"0A", std::vector<uint8_t>{0x0A}},
      {"0a", std::vector<uint8_t>{0x0A}},
      {"00ffFE10", std::vector<uint8_t>{0x00, 0xFF, 0xFE, 0x10}},
      {"0", std::nullopt},
      {"0g", std::nullopt},
      {"0a 0b", std::nullopt},
      {"+1", std::nullopt},
      {"0a\n", std::nullopt},
      {"\xc3\xa9\xc3\xa9", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_hex(c.text), c.bytes) << c.text;
}

TEST(Hex, LowerCaseDigitsWithNothingBetween) {
  EXPECT_EQ(hex_string(std::vector<uint8_t>{}), "");
  EXPECT_EQ(hex_string(std::vector<uint8_t>{0x00, 0x0A, 0xFF, 0xB7}), "000affb7");
  std::string text = "id ";
  // Adds to the end of the text and leaves what is there.
  append_hex(std::vector<uint8_t>{0xAB}, text);
  EXPECT_EQ(text, "id ab");
}

TEST(PairedLines, ParseCases) {
  const std::string key = answer("p256.keys[1].public_key");
  std::string upper = key;
  // The cast to unsigned char is needed because std::toupper is undefined for negative values
  // other than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string line;
    std::optional<std::string> id;
  };
  // A line is an id, exactly one space and exactly 130 hex digits, which is 65 bytes. Cutting the
  // key to 128 digits or adding "00" gives 64 or 66 bytes and is refused. A trailing CR is refused
  // as well: removing it is the task of whoever splits the text into lines.
  const Case cases[] = {
      {"14367d50581646d2 " + key, "14367d50581646d2"},
      {"AnyText " + upper, "AnyText"},
      {" " + key, ""},  // an empty id is read (and never matches)
      {"14367d50581646d2  " + key, std::nullopt},
      {"14367d50581646d2 " + key + " ", std::nullopt},
      {"14367d50581646d2\t" + key, std::nullopt},
      {"14367d50581646d2 " + key.substr(0, 128), std::nullopt},
      {"14367d50581646d2 " + key + "00", std::nullopt},
      {"14367d50581646d2 " + key + "\r", std::nullopt},
      {"14367d50581646d2", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto entry = parse_paired_line(c.line);
    ASSERT_EQ(entry.has_value(), c.id.has_value()) << c.line;
    if (!entry) continue;
    EXPECT_EQ(entry->id, *c.id);
    // Compared with the lower-case text also for the upper-case line, since the digits are decoded
    // and not kept as written.
    EXPECT_EQ(hex_string(entry->key), key);
  }
}

TEST(PairedLines, FindRemoveAndFormat) {
  const PublicKey a = answer_key("p256.keys[0].public_key");
  const PublicKey b = answer_key("p256.keys[1].public_key");
  // The id "x" appears twice with different keys, and "X" shows that case counts.
  std::vector<PairedTablet> list = {{"x", a}, {"y", b}, {"x", b}, {"X", a}};
  // The first entry wins: a, not the b of the later "x".
  EXPECT_EQ(find_paired_key(list, "x"), a);
  EXPECT_EQ(find_paired_key(list, "X"), a);
  EXPECT_EQ(find_paired_key(list, "z"), std::nullopt);
  // Removes both "x" entries, and the two that are left keep their order.
  remove_paired_by_id(list, "x");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "y");
  EXPECT_EQ(list[1].id, "X");
  EXPECT_EQ(format_tablet_lines(list), "y " + hex_string(b) + "\nX " + hex_string(a) + "\n");
  EXPECT_EQ(format_tablet_lines({}), "");
}

// A settings folder of the test's own, with the identity key's random draw scripted.
class IdentityFiles : public testing::Test {
 protected:
  // A valid key file needs no draw, so in many tests this script is simply left over.
  void SetUp() override { platform::script_random_bytes(*decode_hex(NEW_SCALAR)); }
  // The script is not part of the fixture, so an unused one would otherwise be drawn by a later
  // test.
  void TearDown() override { platform::clear_random_script(); }

  std::string folder() const { return platform::join_path(appdata_.path(), "Ovelt"); }
  std::string identity_path() const { return platform::join_path(folder(), "kimlik.txt"); }
  std::string paired_path() const { return platform::join_path(folder(), "tabletler.txt"); }
  // Makes the folder first, since tests write before anything has been loaded. An ASSERT that
  // fails in here ends this helper but not the test that called it.
  void write(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(platform::create_directories(folder()).has_value());
    testkit::write_whole_file(path, bytes);
  }

  // env_ below reads this member's path, so the order of the two matters.
  testkit::TempDir appdata_;
  testkit::ScopedEnv env_{"APPDATA", appdata_.path()};
};

TEST_F(IdentityFiles, FirstStartMakesTheFolderAndTheKey) {
  const auto state = load_identity_state();
  ASSERT_OK(state);
  EXPECT_EQ(hex_string(state->secret.bytes), NEW_SCALAR);
  // The new key is on disk by the time the load returns, as bare digits with no line end.
  EXPECT_EQ(testkit::read_whole_file(identity_path()), NEW_SCALAR);
  EXPECT_TRUE(state->paired.empty());
  EXPECT_EQ(state->paired_path, paired_path());
  // Loading makes no list; the file first appears with a save.
  EXPECT_FALSE(platform::path_exists(paired_path()));
}

TEST_F(IdentityFiles, KeyFilesThatAreKept) {
  std::string upper = KNOWN_SCALAR;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string content;
    std::string secret;
  };
  // White space around the digits is dropped, including the Unicode kinds: the fourth text has
  // U+2003 in front and U+00A0 and U+3000 behind. In the last case 48 digits make 24 bytes, and
  // eight zero bytes in front, the 16 zeros, fill them up to 32.
  const Case cases[] = {
      {KNOWN_SCALAR, KNOWN_SCALAR},
      {KNOWN_SCALAR + "\r\n", KNOWN_SCALAR},
      {" \t" + KNOWN_SCALAR + "  ", KNOWN_SCALAR},
      {"\xe2\x80\x83" + KNOWN_SCALAR + "\xc2\xa0\xe3\x80\x80", KNOWN_SCALAR},
      {upper, KNOWN_SCALAR},
      // 24 bytes: the number they spell, with zero bytes in front.
      {KNOWN_SCALAR.substr(0, 48), std::string(16, '0') + KNOWN_SCALAR.substr(0, 48)},
  };
  for (const Case& c : cases) {
    write(identity_path(), c.content);
    const auto state = load_identity_state();
    ASSERT_OK(state);
    EXPECT_EQ(hex_string(state->secret.bytes), c.secret) << c.content;
    // An accepted file is left exactly as found, not rewritten in the program's own form.
    EXPECT_EQ(testkit::read_whole_file(identity_path()), c.content) << "rewritten: " << c.content;
  }
}

TEST_F(IdentityFiles, KeyFilesThatAreReplacedKeepTheirContentBeside) {
  const std::string n = answer("p256.order_n");
  // Each of these fails in its own way: 23 bytes, 33 bytes, an odd number of digits, zero, the
  // order n (a scalar must lie between 1 and n - 1), a letter that is no digit, a "0x" prefix, a
  // byte that is not UTF-8, and a space in the middle, which is not trimmed as it would be at the
  // ends.
  const std::string cases[] = {
      KNOWN_SCALAR.substr(0, 46),
      KNOWN_SCALAR + "00",
      KNOWN_SCALAR.substr(0, 63),
      std::string(64, '0'),
      n,
      "ffffffff" + n.substr(8),
      KNOWN_SCALAR.substr(0, 62) + "g1",
      "0x" + KNOWN_SCALAR.substr(2),
      "\xff" + KNOWN_SCALAR,
      KNOWN_SCALAR.substr(0, 32) + " " + KNOWN_SCALAR.substr(32),
  };
  std::vector<std::string> kept_contents;
  for (const std::string& content : cases) {
    // Each round makes a new key and so uses up the script; it is set afresh to give the same key
    // again.
    platform::clear_random_script();
    platform::script_random_bytes(*decode_hex(NEW_SCALAR));
    write(identity_path(), content);
    const auto state = load_identity_state();
    ASSERT_OK(state);
    EXPECT_EQ(hex_string(state->secret.bytes), NEW_SCALAR) << content;
    EXPECT_EQ(testkit::read_whole_file(identity_path()), NEW_SCALAR) << content;
    // Each replaced content lies in the next free "kimlik-bozuk*.txt", earlier ones staying;
    // bytes kept already (n, written twice here) are not kept again.
    const auto earlier = std::find(kept_contents.begin(), kept_contents.end(), content);
    // The number of the file that holds this content, counted from 1. When n comes the second time
    // it is found at index 4, so the content is looked for in "kimlik-bozuk-5.txt", the list stays
    // at five entries, and "kimlik-bozuk-6.txt" must not exist.
    const size_t kept = static_cast<size_t>(earlier - kept_contents.begin()) + 1;
    if (earlier == kept_contents.end()) kept_contents.push_back(content);
    const std::string name =
        kept == 1 ? "kimlik-bozuk.txt" : "kimlik-bozuk-" + std::to_string(kept) + ".txt";
    EXPECT_EQ(testkit::read_whole_file(platform::join_path(folder(), name)), content) << name;
    const std::string next = "kimlik-bozuk-" + std::to_string(kept_contents.size() + 1) + ".txt";
    EXPECT_FALSE(platform::path_exists(platform::join_path(folder(), next))) << next;
  }
  // Ten cases but nine different contents, as n already starts with "ffffffff".
  EXPECT_EQ(kept_contents.size(), std::size(cases) - 1);
  // The first copy is checked once more at the end: the later rounds must not have written over
  // it.
  EXPECT_EQ(testkit::read_whole_file(platform::join_path(folder(), "kimlik-bozuk.txt")), cases[0]);
}

TEST_F(IdentityFiles, EmptyKeyFileIsReplacedWithNothingToKeep) {
  write(identity_path(), "");
  const auto state = load_identity_state();
  ASSERT_TRUE(state.has_value()) << state.error().text;
  EXPECT_EQ(testkit::read_whole_file(identity_path()), NEW_SCALAR);
  // An empty file has no bytes worth setting aside, so none of the backup names is used up.
  EXPECT_FALSE(platform::path_exists(platform::join_path(folder(), "kimlik-bozuk.txt")));
}

TEST_F(IdentityFiles, KeyFileLargerThanTheProgramWritesIsAnErrorAndStays) {
  // White space around the key is fine up to the limit.
  const std::string largest = KNOWN_SCALAR + std::string(MAX_IDENTITY_FILE_SIZE - 64, ' ');
  write(identity_path(), largest);
  const auto state = load_identity_state();
  ASSERT_TRUE(state.has_value()) << state.error().text;
  EXPECT_EQ(hex_string(state->secret.bytes), KNOWN_SCALAR);

  // The 4097th byte is mere white space and trimming it would leave a valid key, so it is the size
  // alone that is refused here.
  const std::string larger = largest + "\n";
  write(identity_path(), larger);
  const auto refused = load_identity_state();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, ErrorKind::InvalidData);
  EXPECT_EQ(refused.error().text, "kimlik.txt 4096 bayttan büyük");
  // Too large is treated like unreadable and not like invalid: no new key, and no copy set aside.
  EXPECT_EQ(testkit::read_whole_file(identity_path()), larger);
  EXPECT_FALSE(platform::path_exists(platform::join_path(folder(), "kimlik-bozuk.txt")));
}

TEST_F(IdentityFiles, PairedListReadInFileOrder) {
  write(identity_path(), KNOWN_SCALAR);
  const std::string a = answer("p256.keys[0].public_key");
  const std::string b = answer("p256.keys[1].public_key");
  // The lines cover a CRLF ending, a line that does not parse, an empty line, one id twice, an
  // empty id and a last line without a line end.
  write(paired_path(), "first " + a + "\r\n" + "broken\n" + "dup " + b + "\n\n" + "dup " + a +
                           "\n" + " " + b + "\n" + "last " + b);
  const auto state = load_identity_state();
  ASSERT_TRUE(state.has_value());
  std::vector<std::string> ids;
  for (const auto& entry : state->paired) ids.push_back(entry.id);
  // Duplicates and the empty id stay in the list. Reading does not tidy it; entries of one id are
  // replaced when that id is saved.
  EXPECT_EQ(ids, (std::vector<std::string>{"first", "dup", "dup", "", "last"}));
}

TEST_F(IdentityFiles, LinesThatAreNotUtf8AreSkippedAndTheOthersKept) {
  write(identity_path(), KNOWN_SCALAR);
  const std::string a = answer("p256.keys[0].public_key");
  const std::string b = answer("p256.keys[1].public_key");
  // Apart from the first, each line has a complete key, so it is the bytes of the id that make it
  // fail.
  const std::string bad_lines[] = {
      "\xff\xfe",
      "x\xff " + a,            // a byte that never starts a character, in the id
      "\xc0\xaf " + a,         // an overlong form
      "\xed\xa0\x80 " + a,     // a surrogate
      "cut\xc3 " + a,          // a character cut short
      "\xe2\x82 " + a + "\r",  // the same before a CR
  };
  for (const std::string& bad : bad_lines) {
    write(paired_path(), "first " + a + "\n" + bad + "\nsecond " + b + "\n");
    auto state = load_identity_state();
    ASSERT_TRUE(state.has_value());
    std::vector<std::string> ids;
    for (const auto& entry : state->paired) ids.push_back(entry.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"first", "second"})) << bad;
    // Skipped lines are not a read error, so saving stays possible.
    EXPECT_FALSE(state->paired_read_error.has_value());
    // The next pairing keeps every other pairing; only the unreadable line goes.
    const PublicKey tablet = answer_key("p256.keys[3].public_key");
    ASSERT_TRUE(save_paired_tablet(*state, tablet).has_value());
    // The file is written anew from the entries that parsed, with the new one at the end, which is
    // why the bad line disappears.
    EXPECT_EQ(testkit::read_whole_file(paired_path()), "first " + a + "\nsecond " + b + "\n" +
                                                           answer("p256.keys[3].tablet_id") + " " +
                                                           hex_string(tablet) + "\n");
  }
  // A last line that ends in a CR without an LF is skipped like any line that does not parse.
  write(paired_path(), "first " + a + "\nlast " + b + "\r");
  // The CR is dropped only as part of a CRLF. Here it stays on the line and makes the key text one
  // character too long.
  const auto state = load_identity_state();
  ASSERT_TRUE(state.has_value());
  ASSERT_EQ(state->paired.size(), 1u);
  EXPECT_EQ(state->paired[0].id, "first");
}

TEST(PairedText, ParsedLineByLine) {
  const std::string a = answer("p256.keys[0].public_key");
  EXPECT_TRUE(parse_paired_text("").empty());
  EXPECT_TRUE(parse_paired_text(std::string(100000, '\n')).empty());
  // Neither blank lines nor the invalid byte between the two entries ends the parsing, and the CR
  // before the LF is removed.
  const auto paired = parse_paired_text("\n\r\nx " + a + "\r\n\n\xff\ny " + a);
  ASSERT_EQ(paired.size(), 2u);
  EXPECT_EQ(paired[0].id, "x");
  EXPECT_EQ(paired[1].id, "y");
}

TEST_F(IdentityFiles, PairedListThatCannotBeReadIsNeverOverwritten) {
  write(identity_path(), KNOWN_SCALAR);
  // "tabletler.txt" is a folder: it is there, and reading it fails.
  const std::string inside = platform::join_path(paired_path(), "inside.txt");
  // Works on the real file system with no simulated fault, and shows a failed read that is not a
  // missing file. A missing list would count as empty and could be written.
  ASSERT_TRUE(platform::create_directories(paired_path()));
  testkit::write_whole_file(inside, "kept");
  auto state = load_identity_state();
  ASSERT_TRUE(state.has_value()) << state.error().text;
  EXPECT_TRUE(state->paired.empty());
  // The reason is kept in the state, because the load itself succeeds.
  ASSERT_TRUE(state->paired_read_error.has_value());

  const PublicKey tablet = answer_key("p256.keys[3].public_key");
  const auto saved = save_paired_tablet(*state, tablet);
  ASSERT_FALSE(saved.has_value());
  // The save fails with the same text that the load stored.
  EXPECT_EQ(saved.error().text, state->paired_read_error->text);
  EXPECT_EQ(testkit::read_whole_file(inside), "kept");
  // The tablet is in the list in memory all the same, so the link to it can go on.
  EXPECT_EQ(find_paired_key(state->paired, answer("p256.keys[3].tablet_id")), tablet);
}

TEST_F(IdentityFiles, PairedListLargerThanTheProgramWritesIsNeverOverwritten) {
  write(identity_path(), KNOWN_SCALAR);
  const std::string line = "0123456789abcdef " + answer("p256.keys[0].public_key") + "\n";
  // 16 characters of id, a space, 130 digits and the line end. The padding below depends on this
  // length.
  ASSERT_EQ(line.size(), 148u);
  // A list at the limit is read whole.
  std::string largest = line + std::string(MAX_PAIRED_FILE_SIZE - line.size(), '\n');
  write(paired_path(), largest);
  auto state = load_identity_state();
  ASSERT_TRUE(state.has_value());
  // Filled up with empty lines to exactly 1048576 bytes, so the limit itself is still allowed and
  // the blank lines add no entries.
  EXPECT_EQ(state->paired.size(), 1u);
  EXPECT_FALSE(state->paired_read_error.has_value());

  // One byte more: an error, and the file stays as it is.
  const std::string larger = largest + "\n";
  write(paired_path(), larger);
  state = load_identity_state();
  ASSERT_TRUE(state.has_value());
  // Not even the valid first line is used from a list that is too large; a part of the list is not
  // passed off as the whole.
  EXPECT_TRUE(state->paired.empty());
  const auto saved = save_paired_tablet(*state, answer_key("p256.keys[3].public_key"));
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().kind, ErrorKind::InvalidData);
  EXPECT_EQ(saved.error().text, "tabletler.txt 1048576 bayttan büyük");
  EXPECT_EQ(testkit::read_whole_file(paired_path()), larger);
}

TEST_F(IdentityFiles, SaveThatWouldPassTheLimitWritesNothing) {
  write(identity_path(), KNOWN_SCALAR);
  const std::string key = answer("p256.keys[0].public_key");
  std::string lines;
  // Adds lines of 148 bytes while another one fits: 7084 of them make 1048432 bytes, which leaves
  // 144, four too few for one more. The counter padded to 16 digits gives each line its own id.
  for (size_t i = 0; lines.size() + 148 <= MAX_PAIRED_FILE_SIZE; ++i) {
    std::string id = std::to_string(i);
    lines += std::string(16 - id.size(), '0') + id + " " + key + "\n";
  }
  write(paired_path(), lines);
  auto state = load_identity_state();
  // The file is within the limit and loads, so the refusal below comes from the size the new list
  // would have, 1048580 bytes.
  ASSERT_TRUE(state.has_value());
  const auto saved = save_paired_tablet(*state, answer_key("p256.keys[3].public_key"));
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().text, "tabletler.txt 1048576 bayttan büyük");
  // The size has to be checked before the file is touched, or the old pairings would be lost with
  // the failed save.
  EXPECT_EQ(testkit::read_whole_file(paired_path()), lines);
}

TEST_F(IdentityFiles, SavingReplacesEntriesOfTheSameId) {
  write(identity_path(), KNOWN_SCALAR);
  const PublicKey tablet = answer_key("p256.keys[1].public_key");
  const std::string id = answer("p256.keys[1].tablet_id");
  const std::string other = answer("p256.keys[2].public_key");
  // The id being saved is there twice, around an entry that must stay, followed by a line that
  // does not parse.
  write(paired_path(),
        id + " " + other + "\nkeep " + other + "\n" + id + " " + other + "\nbroken line\n");
  auto state = load_identity_state();
  ASSERT_TRUE(state.has_value());
  ASSERT_TRUE(save_paired_tablet(*state, tablet).has_value());
  // Both old entries give way to one new entry at the end, not in the place of the first, and the
  // broken line is gone.
  const std::string expected = "keep " + other + "\n" + id + " " + hex_string(tablet) + "\n";
  EXPECT_EQ(testkit::read_whole_file(paired_path()), expected);
  EXPECT_EQ(format_tablet_lines(state->paired), expected);
  EXPECT_EQ(find_paired_key(state->paired, id), tablet);
}

TEST_F(IdentityFiles, FailedSaveKeepsTheTabletInMemory) {
  auto state = load_identity_state();
  ASSERT_TRUE(state.has_value());
  // The list's folder is gone, so no file can be written there.
  state->paired_path = platform::join_path(platform::join_path(folder(), "gone"), "tabletler.txt");
  const PublicKey tablet = answer_key("p256.keys[3].public_key");
  // The failed write does not undo the change in memory, so the tablet can be used for as long as
  // this state lives.
  EXPECT_FALSE(save_paired_tablet(*state, tablet).has_value());
  EXPECT_EQ(find_paired_key(state->paired, answer("p256.keys[3].tablet_id")), tablet);
}

TEST_F(IdentityFiles, KeyFileThatCannotBeReadIsAnErrorAndStays) {
  // "kimlik.txt" is a folder: it is there, and reading it fails.
  const std::string inside = platform::join_path(identity_path(), "inside");
  ASSERT_TRUE(platform::create_directories(inside));
  write(paired_path(), "x " + answer("p256.keys[1].public_key") + "\n");
  // The readable list next to it makes no difference: without a key there is no state to return.
  EXPECT_FALSE(load_identity_state().has_value());
  EXPECT_TRUE(platform::path_exists(inside));
  // No copy is set aside, since there was no content that could be read and judged invalid.
  EXPECT_FALSE(platform::path_exists(platform::join_path(folder(), "kimlik-bozuk.txt")));
}

TEST_F(IdentityFiles, InvalidKeyFileStaysWhenItsContentCannotBeKept) {
  // Every name for the old content is taken: the key file is not replaced either.
  write(identity_path(), "not a key");
  testkit::write_whole_file(platform::join_path(folder(), "kimlik-bozuk.txt"), "x");
  // The name without a number counts as the first, so numbering starts at 2. With the limit of 100
  // seen in the error below, that is 100 names, each taken by "x", which differs from the key
  // file's bytes and so cannot count as a copy already kept.
  for (size_t n = 2; n <= MAX_INVALID_IDENTITY_FILES; ++n) {
    testkit::write_whole_file(
        platform::join_path(folder(), "kimlik-bozuk-" + std::to_string(n) + ".txt"), "x");
  }
  const auto state = load_identity_state();
  ASSERT_FALSE(state.has_value());
  // The error names the last file that was tried.
  EXPECT_EQ(state.error().text, "kimlik-bozuk-100.txt var");
  EXPECT_EQ(testkit::read_whole_file(identity_path()), "not a key");
}

TEST_F(IdentityFiles, SettingsFolderThatCannotBeMade) {
  // A regular file stands where the folder should be, so it cannot be created and the load has
  // nowhere to put a key.
  testkit::write_whole_file(platform::join_path(appdata_.path(), "Ovelt"), "a file");
  EXPECT_FALSE(load_identity_state().has_value());
}

TEST_F(IdentityFiles, WithoutAppdataTheFolderIsRelative) {
  // Unsets the variable that the fixture has set, until the end of this test.
  testkit::ScopedEnv no_appdata("APPDATA", std::nullopt);
  const auto old = std::filesystem::current_path();
  // The working directory belongs to the whole process. It is put back right after the load and
  // before the first ASSERT, so a failure here does not move the tests that follow.
  std::filesystem::current_path(appdata_.path());
  const auto state = load_identity_state();
  std::filesystem::current_path(old);
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->paired_path, platform::join_path("Ovelt", "tabletler.txt"));
  // identity_path() starts from the temporary folder's path; finding the new key there shows that
  // the relative "Ovelt" was resolved against the working directory during the load.
  EXPECT_EQ(testkit::read_whole_file(identity_path()), NEW_SCALAR);
}

}  // namespace
}  // namespace ovelt
