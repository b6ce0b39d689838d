#include <gtest/gtest.h>

#include <filesystem>

#include "gui/fonts.h"
#include "gui/screens.h"
#include "imgui.h"
#include "platform/files.h"
#include "platform/unicode.h"
#include "support/test_env.h"
#include "texts/texts.h"
#include "toolkit/context.h"
#ifndef _WIN32
#include "sim/sim_files.h"
#endif

namespace ovelt {
namespace {

using namespace ovelt::app;
using toolkit::DEFAULT_FONT_NAME;
using toolkit::FontFamily;

std::string test_font(const char* name) {
#ifdef _WIN32
  std::string path = std::string("Z:") + OVELT_TEST_FONT_DIR + "/" + name;
  std::ranges::replace(path, '/', '\\');
  return path;
#else
  return std::string(OVELT_TEST_FONT_DIR) + "/" + name;
#endif
}

std::string fixed_folder_file(const char* name) { return base::fill(FONTS_FOLDER_TEMPLATE, name); }

std::filesystem::path host_file(const std::string& path) {
#ifdef _WIN32
  return std::filesystem::path(utf8_to_utf16(path));
#else
  return sim::host_path(path);
#endif
}

// Puts a font file under the fixed folder (or takes it away) for the life of the object.
class FontFile {
 public:
  FontFile(const char* name, std::optional<std::string> bytes) : path_(fixed_folder_file(name)) {
    std::error_code ignored;
    std::filesystem::remove(host_file(path_), ignored);
    if (!bytes) return;
    EXPECT_TRUE(platform::create_directories("C:\\Windows\\Fonts"));
    EXPECT_TRUE(platform::replace_file(path_, *bytes));
  }
  ~FontFile() {
    std::error_code ignored;
    std::filesystem::remove(host_file(path_), ignored);
  }
  FontFile(const FontFile&) = delete;
  FontFile& operator=(const FontFile&) = delete;

 private:
  std::string path_;
};

// One test: the files under the fixed folder are shared by everything that runs at once here.
TEST(InstallFonts, WhichFontDrawsEachStyleWithBothOneOrNoneOfTheFiles) {
  const auto serif = platform::read_file(test_font("DejaVuSerif.ttf"));
  const auto bold = platform::read_file(test_font("DejaVuSans-Bold.ttf"));
  ASSERT_TRUE(serif && bold) << "the DejaVu fonts are missing: run scripts/setup";
  const std::string def(DEFAULT_FONT_NAME);
  const std::string def_bold(toolkit::DEFAULT_BOLD_FONT_NAME);
  struct Case {
    bool regular_present;
    bool semibold_present;
    std::string body_font;
    std::string heading_font;
  };
  const Case cases[] = {
      {true, true, "segoeui.ttf", "seguisb.ttf"},
      {true, false, "segoeui.ttf", def_bold},
      {false, true, def, "seguisb.ttf"},
      {false, false, def, def_bold},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body_font + " / " + c.heading_font);
    FontFile regular("segoeui.ttf",
                     c.regular_present ? std::optional<std::string>(*serif) : std::nullopt);
    FontFile semibold("seguisb.ttf",
                      c.semibold_present ? std::optional<std::string>(*bold) : std::nullopt);
    toolkit::Context ctx;
    install_fonts(ctx);
    EXPECT_EQ(ctx.font_name_for(FontFamily::proportional(), U'A'), c.body_font);
    EXPECT_EQ(ctx.font_name_for(bold_family(), U'A'), c.heading_font);
    // Segoe UI never joins the bold family's list, nor Semibold the proportional one.
    const auto& heading_list = ctx.fonts().families.at(bold_family());
    EXPECT_EQ(std::ranges::count(heading_list, "segoeui.ttf"), 0);
    const auto& body_list = ctx.fonts().families.at(FontFamily::proportional());
    EXPECT_EQ(std::ranges::count(body_list, "seguisb.ttf"), 0);
    EXPECT_EQ(body_list.back(), def);
    EXPECT_EQ(heading_list.back(), def);
    // The monospace family is the toolkit's own.
    EXPECT_EQ(ctx.fonts().families.at(FontFamily::monospace()), std::vector<std::string>{def});
    // What a font file lacks comes from the default font: find such a character, if any.
    if (c.regular_present) {
      for (size_t i = 0; i + 1 < toolkit::glyph_ranges().size(); i += 2) {
        for (char32_t ch = toolkit::glyph_ranges()[i]; ch <= toolkit::glyph_ranges()[i + 1]; ++ch) {
          const auto name = ctx.font_name_for(FontFamily::proportional(), ch);
          if (name && *name == def) {
            ASSERT_TRUE(ctx.prepare_fonts(1));
            ImFont* font = ctx.font({15, FontFamily::proportional()});
            ctx.prepare_fonts(1);
            font = ctx.font({15, FontFamily::proportional()});
            EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(ch)), nullptr);
            goto checked_fallback;
          }
        }
      }
    checked_fallback:;
    }
  }
  // A file that is no font is left out like a missing one.
  FontFile broken("segoeui.ttf", std::string("not a font"));
  toolkit::Context ctx;
  install_fonts(ctx);
  EXPECT_EQ(ctx.font_name_for(FontFamily::proportional(), U'A'), def);
  ctx.prepare_fonts(1);
  EXPECT_NE(ctx.font({15, FontFamily::proportional()})->FindGlyphNoFallback(U'A'), nullptr);
}

TEST(InstallFonts, EveryCharacterOfBothTextTablesHasAGlyph) {
  toolkit::Context ctx;
  install_fonts(ctx);  // the test folder has no Segoe UI: the default font draws everything
  // Besides the texts: a tablet's model name or a system message in another script.
  std::u32string all = U"×·…";
  for (const char32_t* script :
       {U"Ελληνικό Ωμέγα", U"Русский Планшет", U"Lỗi hệ thống: Ơ ư ạ", U"ǅ ƒ Ș ț ḁ ỹ"}) {
    all += script;
  }
  for (const base::Texts* table : {&base::ENGLISH_TEXTS, &base::TURKISH_TEXTS}) {
    for (const auto entry : table->entries) all += utf8_to_utf32(entry);
  }
  const toolkit::FontId styles[] = {{15, FontFamily::proportional()},
                                    {22, bold_family()},
                                    {30, bold_family()},
                                    {12, FontFamily::proportional()}};
  for (const auto& style : styles) (void)ctx.font(style);
  ctx.prepare_fonts(1);
  for (const auto& style : styles) {
    ImFont* font = ctx.font(style);
    EXPECT_EQ(font->FontSize, style.size);
    for (const char32_t c : all) {
      if (c == U'\n') continue;
      EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
          << "U+" << std::hex << static_cast<uint32_t>(c);
      EXPECT_TRUE(ctx.font_name_for(style.family, c).has_value());
    }
  }
  // Anything else is drawn with the toolkit's fallback glyph.
  EXPECT_EQ(ctx.font({15, FontFamily::proportional()})->FindGlyphNoFallback(0x4E2D), nullptr);
  EXPECT_NE(ctx.font({15, FontFamily::proportional()})->FindGlyph(0x4E2D), nullptr);
}

}  // namespace
}  // namespace ovelt
