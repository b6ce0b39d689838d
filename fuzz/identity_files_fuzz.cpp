// "kimlik.txt" and "tabletler.txt" as load_identity_state reads them, then a pairing saved and
// the files read again: whatever the files held, no pairing and no key is lost.
//
// Input: which files are there, how many blanks to put after the key file's bytes (to reach
// past its size limit), the key file's length, its bytes, then the paired list's bytes.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz_support.h"
#include "pair/identity.h"
#include "platform/random.h"
#include "util/hex.h"

using namespace ovelt;
using namespace ovelt::link;

namespace {

enum Choice : uint8_t {
  KEY_FILE = 1,
  PAIRED_FILE_THERE = 2,
};

const std::string NEW_SCALAR = "efca767f4799094360a8673bdab2a37e6c6f89662ae447b51e47d2593facc113";
const PublicKey NEW_TABLET = fuzzing::array_of<65>(
    "0423b17e5105eb694eeba8c2fcb29640d838cb2423249d0245bf99ad3bd2e647b44722ddd942c5203f1e689d"
    "593022565dac9eed2641f13cd8a78638fe21e85a9d");

namespace fs = std::filesystem;

// The settings folder of this process, on a memory file system when there is one; removed
// after each input.
const fs::path& appdata() {
  static const fs::path path = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path dir = base / ("ovelt-fuzz-identity-" + std::to_string(::getpid()));
    ::setenv("APPDATA", dir.c_str(), 1);
    return dir;
  }();
  return path;
}

// Removes the folder when the input is done, whichever way it ends.
struct RemovedAfter {
  ~RemovedAfter() {
    std::error_code ignored;
    fs::remove_all(appdata(), ignored);
  }
};

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> ids_of(const std::vector<PairedTablet>& list) {
  std::vector<std::string> ids;
  for (const auto& entry : list) ids.push_back(entry.id);
  return ids;
}

bool same_list(const std::vector<PairedTablet>& a, const std::vector<PairedTablet>& b) {
  return format_tablet_lines(a) == format_tablet_lines(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::Input input(data, size);
  const uint8_t choices = input.byte();
  const size_t blanks = input.u16() % (2 * MAX_IDENTITY_FILE_SIZE);
  std::string key_text(fuzzing::as_text(input.take(input.u16())));
  key_text.append(blanks, ' ');
  const std::string paired_text(fuzzing::as_text(input.rest()));

  const RemovedAfter removed;
  const fs::path folder = appdata() / "Ovelt";
  fs::create_directories(folder);
  const fs::path key_path = folder / "kimlik.txt";
  const fs::path paired_path = folder / "tabletler.txt";
  const fs::path kept_path = folder / "kimlik-bozuk.txt";
  if (choices & KEY_FILE) write_file(key_path, key_text);
  if (choices & PAIRED_FILE_THERE) write_file(paired_path, paired_text);

  platform::script_random_bytes(*base::decode_hex(NEW_SCALAR));
  auto state = load_identity_state();
  platform::clear_random_script();

  const bool key_there = (choices & KEY_FILE) != 0;
  if (key_there && key_text.size() > MAX_IDENTITY_FILE_SIZE) {
    // Too large to be the program's: an error, and nothing changes.
    FUZZ_CHECK(!state.has_value());
    FUZZ_CHECK(read_file(key_path) == key_text);
    FUZZ_CHECK(!fs::exists(kept_path));
    return 0;
  }
  FUZZ_CHECK(state.has_value());
  const std::string secret = base::hex_string(state->secret.bytes);
  const auto parsed = key_there ? parse_identity_text(key_text) : std::nullopt;
  if (parsed) {
    // A valid key is the identity, and its file stays as it was.
    FUZZ_CHECK(secret == base::hex_string(parsed->bytes));
    FUZZ_CHECK(read_file(key_path) == key_text);
    FUZZ_CHECK(!fs::exists(kept_path));
  } else {
    // Otherwise a new key, and what the file held is kept beside it.
    FUZZ_CHECK(secret == NEW_SCALAR);
    FUZZ_CHECK(read_file(key_path) == NEW_SCALAR);
    if (key_there && !key_text.empty()) {
      FUZZ_CHECK(read_file(kept_path) == key_text);
    } else {
      FUZZ_CHECK(!fs::exists(kept_path));
    }
  }

  const bool list_readable =
      !(choices & PAIRED_FILE_THERE) || paired_text.size() <= MAX_PAIRED_FILE_SIZE;
  FUZZ_CHECK(state->paired_read_error.has_value() == !list_readable);
  if (!list_readable) return 0;
  const std::vector<PairedTablet> before = state->paired;
  FUZZ_CHECK(same_list(before, (choices & PAIRED_FILE_THERE) ? parse_paired_text(paired_text)
                                                             : std::vector<PairedTablet>{}));

  // A pairing saved keeps every earlier one (but those of the same id) in its order.
  const auto saved = save_paired_tablet(*state, NEW_TABLET);
  std::vector<PairedTablet> expected = before;
  remove_paired_by_id(expected, tablet_id(NEW_TABLET));
  expected.push_back({tablet_id(NEW_TABLET), NEW_TABLET});
  if (format_tablet_lines(expected).size() > MAX_PAIRED_FILE_SIZE) {
    FUZZ_CHECK(!saved.has_value());
    FUZZ_CHECK(read_file(paired_path) == paired_text);
    return 0;
  }
  FUZZ_CHECK(saved.has_value());
  FUZZ_CHECK(same_list(state->paired, expected));
  FUZZ_CHECK(read_file(paired_path) == format_tablet_lines(expected));

  // And the file reads back as the same list, with the same identity.
  const auto again = load_identity_state();
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(base::hex_string(again->secret.bytes) == secret);
  FUZZ_CHECK(same_list(again->paired, expected));
  FUZZ_CHECK(ids_of(again->paired) == ids_of(expected));
  return 0;
}
