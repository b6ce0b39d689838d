/*
 * Builds the font set in full, then hands it to the toolkit context in one call, so a font file
 * that can't be read only leaves its family on the defaults.
 */
#include "gui/fonts.h"

#include <utility>

#include "gui/screens.h"
#include "platform/files.h"
#include "texts/texts.h"

namespace ovelt::app {

using toolkit::FontFamily;

void install_fonts(toolkit::Context& ctx) {
  toolkit::FontDefinitions fonts = toolkit::FontDefinitions::defaults();
  // Copied before the loop, so bold falls back to the toolkit's defaults and does not pick up
  // segoeui.ttf.
  fonts.families[bold_family()] = fonts.families[FontFamily::proportional()];
  const std::pair<std::string_view, FontFamily> wanted[] = {
      {"segoeui.ttf", FontFamily::proportional()},
      {"seguisb.ttf", bold_family()},
  };
  for (const auto& [file, family] : wanted) {
    auto bytes = platform::read_file(base::fill(FONTS_FOLDER_TEMPLATE, file));
    if (!bytes) continue;
    const std::string name(file);
    fonts.font_data[name] = std::make_shared<const std::string>(std::move(*bytes));
    auto& list = fonts.families[family];
    list.insert(list.begin(), name);
  }
  ctx.set_fonts(std::move(fonts));
  ctx.set_visuals_dark();
}

}  // namespace ovelt::app
