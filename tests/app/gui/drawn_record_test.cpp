#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "support/test_env.h"
#include "texts/texts.h"
#include "toolkit/drawn_record.h"
#include "window_fixture.h"

namespace ovelt {
namespace {

using namespace ovelt::app;
using toolkit::Drawn;
using toolkit::DrawnButton;
using toolkit::DrawnText;
using toolkit::Rect;

DrawnText text_at(std::string text, Rect rect = {{0, 0}, {10, 10}}) {
  return DrawnText{std::move(text), {}, COLOR_BODY, rect};
}

std::vector<std::string> lines_of(const std::string& record) {
  std::vector<std::string> lines;
  std::istringstream in(record);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(DrawnRecord, TextsAndButtonsInPhysicalPixelsWithoutShapes) {
  const std::vector<Drawn> drawn = {
      toolkit::DrawnCircle{{20, 20}, 6, COLOR_ACCENT},
      text_at("Pairing failed", {{10.2f, 20.5f}, {100.7f, 42}}),
      toolkit::DrawnRect{{{155, 200}, {305, 238}}, 8, COLOR_ACCENT, {}},
      text_at("Try again", {{200, 210}, {260, 228}}),
      DrawnButton{"Try again", {{155, 200}, {305, 238}}},
  };
  // Halves round away from zero.
  EXPECT_EQ(toolkit::format_drawn_record(drawn, 1.5f, {690, 540}),
            "window 690 540\n"
            "text 15 31 151 63 Pairing failed\n"
            "text 300 315 390 342 Try again\n"
            "button 233 300 458 357 Try again\n");
}

TEST(DrawnRecord, TextsStayOnTheirLine) {
  struct Case {
    std::string text;
    std::string written;
  };
  const Case cases[] = {
      {"two\nlines", "two\\nlines"},
      {"C:\\Users", "C:\\\\Users"},
      {"\t\r\x01\x7f", "\\t\\r\\x01\\x7f"},
      {"Merhaba, dünya! 😀", "Merhaba, dünya! 😀"},
      {"", ""},
  };
  for (const auto& c : cases) {
    const std::vector<Drawn> drawn = {text_at(c.text)};
    EXPECT_EQ(toolkit::format_drawn_record(drawn, 1, {1, 1}),
              "window 1 1\ntext 0 0 10 10 " + c.written + "\n")
        << c.text;
  }
}

TEST(DrawnRecord, IsBoundedWhateverTheTexts) {
  // Texts are cut at a character's start.
  std::string long_text;
  for (int i = 0; i < 400; ++i) long_text += "ü";
  std::string almost = std::string(toolkit::DRAWN_RECORD_MAX_TEXT - 1, 'a') + "ü";
  const std::vector<Drawn> cut = {text_at(long_text), DrawnButton{almost, {}}};
  const auto lines = lines_of(toolkit::format_drawn_record(cut, 1, {1, 1}));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "text 0 0 10 10 " + long_text.substr(0, toolkit::DRAWN_RECORD_MAX_TEXT));
  EXPECT_EQ(lines[2], "button 0 0 0 0 " + almost.substr(0, toolkit::DRAWN_RECORD_MAX_TEXT - 1));

  // Items past the limit are left out, and the record says so.
  std::vector<Drawn> many(toolkit::DRAWN_RECORD_MAX_ITEMS + 5, text_at("x"));
  const auto many_lines = lines_of(toolkit::format_drawn_record(many, 1, {1, 1}));
  ASSERT_EQ(many_lines.size(), toolkit::DRAWN_RECORD_MAX_ITEMS + 2);
  EXPECT_EQ(many_lines[toolkit::DRAWN_RECORD_MAX_ITEMS], "text 0 0 10 10 x");
  EXPECT_EQ(many_lines.back(), "cut");
}

TEST(DrawnRecord, AScreenGivesItsWordsAndItsButton) {
  testkit::WindowFixture window;
  window.show(status::Failed{"first line\nsecond"});
  window.settle();
  const auto close = window.button(std::string(base::text(base::TextId::Close)));
  ASSERT_TRUE(close);
  const auto lines = lines_of(toolkit::format_drawn_record(window.harness.drawn(), 1, {460, 360}));
  std::vector<std::string> words;
  for (const auto& line : lines) {
    // The kind, then past the four numbers the text.
    std::istringstream in(line);
    std::string kind, rest;
    in >> kind;
    if (kind != "window") {
      for (int i = 0; i < 4; ++i) in >> rest;
    }
    in.get();
    std::getline(in, rest);
    words.push_back(kind + ":" + rest);
  }
  EXPECT_EQ(words, (std::vector<std::string>{
                       "window:460 360",
                       "text:OVELT",
                       "text:" + std::string(base::text(base::TextId::SomethingWentWrong)),
                       "text:first line\\nsecond",
                       "text:" + close->label,
                       "button:" + close->label,
                   }));
  const auto& r = close->rect;
  EXPECT_EQ(lines.back(), "button " + std::to_string(std::lround(r.min.x)) + " " +
                              std::to_string(std::lround(r.min.y)) + " " +
                              std::to_string(std::lround(r.max.x)) + " " +
                              std::to_string(std::lround(r.max.y)) + " " + close->label);
}

TEST(DrawnRecordFile, NamedByTheEnvironmentAndRewrittenOnlyWhenItChanges) {
  testkit::TempDir dir;
  const std::string path = dir.file("drawn.txt");
  {
    testkit::ScopedEnv unset(std::string(toolkit::DRAWN_RECORD_VARIABLE), std::nullopt);
    EXPECT_FALSE(toolkit::DrawnRecordFile::from_environment());
  }
  {
    testkit::ScopedEnv empty(std::string(toolkit::DRAWN_RECORD_VARIABLE), "");
    EXPECT_FALSE(toolkit::DrawnRecordFile::from_environment());
  }
  testkit::ScopedEnv set(std::string(toolkit::DRAWN_RECORD_VARIABLE), path);
  auto file = toolkit::DrawnRecordFile::from_environment();
  ASSERT_TRUE(file);

  const std::vector<Drawn> first = {text_at("Searching")};
  file->write(first, 1, {460, 360});
  EXPECT_EQ(testkit::read_whole_file(path), "window 460 360\ntext 0 0 10 10 Searching\n");
  // The same record again is not written: what another writer left stays.
  testkit::write_whole_file(path, "left");
  file->write(first, 1, {460, 360});
  EXPECT_EQ(testkit::read_whole_file(path), "left");
  const std::vector<Drawn> second = {text_at("Streaming")};
  file->write(second, 1, {460, 360});
  EXPECT_EQ(testkit::read_whole_file(path), "window 460 360\ntext 0 0 10 10 Streaming\n");
}

}  // namespace
}  // namespace ovelt
