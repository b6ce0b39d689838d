// What the virtual screen computes without asking the system: texts, bytes, packets, records.
#include <gtest/gtest.h>

#include "display/display_scale.h"
#include "display/mode_offer.h"
#include "display/rotation.h"
#include "display/virtual_screen.h"

namespace ovelt {

using namespace ovelt::screen;

namespace {

TEST(StripWhitespace, RemovesEveryWhiteSpaceCharacterAndKeepsTheRest) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // The long row puts a letter between the white-space characters, so any one left in shows up in
  // the result.
  const Case cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"<a> 1\r\n</a>", "<a>1</a>"},
      {"a\u0085b\u00A0c\u1680d\u2000e\u200Af\u2028g\u2029h\u202Fi\u205Fj\u3000k", "abcdefghijk"},
      // Not white space: zero width space, byte-order mark, next to a space.
      {"x\u200B y\uFEFF", "x\u200By\uFEFF"},
      {"ğüşiöç 𝄞", "ğüşiöç𝄞"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_whitespace(c.text), c.expected) << c.text;
}

TEST(Utf16leBytes, LowByteFirstWithoutTerminator) {
  // The length is given because the text contains zero bytes: 13 letters of two bytes make 26.
  EXPECT_EQ(utf16le_bytes("RELOAD_DRIVER"),
            std::string("R\0E\0L\0O\0A\0D\0_\0D\0R\0I\0V\0E\0R\0", 26));
  EXPECT_EQ(utf16le_bytes("ç"), std::string("\xE7\x00", 2));
  // Outside the basic plane a character takes a surrogate pair, D834 DD1E, each unit with its low
  // byte first.
  EXPECT_EQ(utf16le_bytes("𝄞"), std::string("\x34\xD8\x1E\xDD", 4));
  EXPECT_EQ(utf16le_bytes(""), "");
}

TEST(ResolutionEntry, IsTheExactTextInsertedBeforeTheClosingTag) {
  // The text ends in four spaces without a line break, so the closing tag that follows it in the
  // file is indented by them.
  EXPECT_EQ(resolution_entry(2560, 1600),
            "    <resolution>\n"
            "            <width>2560</width>\n"
            "            <height>1600</height>\n"
            "            <refresh_rate>60</refresh_rate>\n"
            "        </resolution>\n"
            "    ");
  // Has the form strip_whitespace leaves, without the refresh rate, so line breaks and indentation
  // in a file do not matter when looking for a size.
  EXPECT_EQ(compact_resolution_entry(1920, 1200), "<width>1920</width><height>1200</height>");
}

TEST(SettingsWithResolution, InsertsOnlyWhereTheSizeIsNotListed) {
  struct Case {
    std::string file;
    std::optional<std::string> expected;
  };
  const std::string entry = resolution_entry(1920, 1200);
  // A size already listed gives the file back unchanged, while nullopt means there is no closing
  // tag, whose case matters. A new entry goes before the first closing tag, and 1200 by 1920 does
  // not count as 1920 by 1200.
  const Case cases[] = {
      {"<resolutions>\n  <width>1920</width>\n\n  <height>1200</height>\n</resolutions>",
       "<resolutions>\n  <width>1920</width>\n\n  <height>1200</height>\n</resolutions>"},
      {"<resolutions><width>1200</width><height>1920</height></resolutions>",
       "<resolutions><width>1200</width><height>1920</height>" + entry + "</resolutions>"},
      {"a</resolutions>b</resolutions>", "a" + entry + "</resolutions>b</resolutions>"},
      {"<resolutions></Resolutions>", std::nullopt},
      {"", std::nullopt},
      // An entry for another size does not count, even when it begins the same way.
      {"<width>1920</width><height>12000</height></resolutions>",
       "<width>1920</width><height>12000</height>" + entry + "</resolutions>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settings_with_resolution(c.file, 1920, 1200), c.expected) << c.file;
  }
}

TEST(DxgiRotation, QuarterTurnsOfEachRotationValue) {
  // Values 1 to 4 give one less in quarter turns; 0 and the out-of-range 5 count as not turned.
  EXPECT_EQ(quarter_turns_from_dxgi(0), 0);
  EXPECT_EQ(quarter_turns_from_dxgi(1), 0);
  EXPECT_EQ(quarter_turns_from_dxgi(2), 1);
  EXPECT_EQ(quarter_turns_from_dxgi(3), 2);
  EXPECT_EQ(quarter_turns_from_dxgi(4), 3);
  EXPECT_EQ(quarter_turns_from_dxgi(5), 0);
  EXPECT_EQ(dxgi_state_text(std::nullopt), "yok");
  EXPECT_EQ(dxgi_state_text(DxgiState{1, 1200, 1920}), "(1, 1200, 1920)");
}

TEST(DisplayModeRecord, AttachAndDetachRecords) {
  // Detaching asks for a size of zero. The size and the orientation 1 given in the change must not
  // reach the record.
  const auto detach = display_mode_record(DisplayModeChange{0, 1920, 1080, 1}, 0);
  EXPECT_EQ(detach.fields, 0x180020u);
  EXPECT_EQ(detach.pels_width, 0u);
  EXPECT_EQ(detach.pels_height, 0u);
  EXPECT_EQ(detach.display_orientation, 0u);
  for (QuarterTurns q = 0; q < 4; ++q) {
    const auto attach = display_mode_record(DisplayModeChange{1, 2000, 1200, q}, -1920);
    EXPECT_EQ(attach.fields, 0x1800A0u);
    // An odd number of quarter turns swaps the sides: 2000 by 1200 with q = 1 becomes 1200 by
    // 2000.
    EXPECT_EQ(attach.pels_width, q % 2 ? 1200u : 2000u);
    EXPECT_EQ(attach.pels_height, q % 2 ? 2000u : 1200u);
    EXPECT_EQ(attach.display_orientation, q);
    // The second argument becomes the horizontal position and may be negative; the vertical one
    // stays 0.
    EXPECT_EQ(attach.position_x, -1920);
    EXPECT_EQ(attach.position_y, 0);
  }
}

TEST(ScalePackets, HeaderAndFieldsAreLittleEndian) {
  // The values differ in every byte that matters, and one is negative, so a swapped field or wrong
  // byte order shows.
  const platform::DisplayConfigSource source{0x11223344, -2, 7};
  const auto name = source_name_packet(source);
  // The first 20 bytes are four each for type, packet size, the two adapter parts and the id. The
  // size 84 is these 20 plus 64 bytes left zero for the name.
  EXPECT_EQ(std::vector<uint8_t>(name.begin(), name.begin() + 20),
            (std::vector<uint8_t>{1,    0,    0,    0,    84,   0,    0, 0, 0x44, 0x33,
                                  0x22, 0x11, 0xFE, 0xFF, 0xFF, 0xFF, 7, 0, 0,    0}));
  EXPECT_EQ(std::vector<uint8_t>(name.begin() + 20, name.end()), std::vector<uint8_t>(64, 0));
  const auto get = get_source_scale_packet(source);
  // The type is -3 as a signed 32-bit number, and the size 32 is the 20-byte header plus 12 zero
  // bytes for the answer.
  EXPECT_EQ(std::vector<uint8_t>(get.begin(), get.begin() + 8),
            (std::vector<uint8_t>{0xFD, 0xFF, 0xFF, 0xFF, 32, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(get.begin() + 20, get.end()), std::vector<uint8_t>(12, 0));
  const auto set = set_source_scale_packet(source, -1);
  // The type is -4, and the size 24 is the header plus one 32-bit step.
  EXPECT_EQ(std::vector<uint8_t>(set.begin(), set.begin() + 8),
            (std::vector<uint8_t>{0xFC, 0xFF, 0xFF, 0xFF, 24, 0, 0, 0}));
  // The step -1 in two's complement.
  EXPECT_EQ(std::vector<uint8_t>(set.begin() + 20, set.end()),
            (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(SCALE_STEPS.front(), 100u);
  EXPECT_EQ(SCALE_STEPS.back(), 500u);
}

}  // namespace
}  // namespace ovelt
