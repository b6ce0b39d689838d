/*
 * Starts from the toolkit's default fonts, puts each Windows face that can be read at the head of
 * its family's list, then hands the finished set to the context along with the dark visuals.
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
  // The compiled-in bold face heads the toolkit's list, so headings stay bold without Semibold.
  auto& bold_list = fonts.families[bold_family()];
  bold_list = fonts.families[FontFamily::proportional()];
  bold_list.insert(bold_list.begin(), std::string(toolkit::DEFAULT_BOLD_FONT_NAME));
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
    // With both files read, "bold" tries seguisb.ttf first, then the compiled-in bold face, then
    // the default proportional fonts.
    list.insert(list.begin(), name);
  }
  ctx.set_fonts(std::move(fonts));
  ctx.set_visuals_dark();
}

}  // namespace ovelt::app
