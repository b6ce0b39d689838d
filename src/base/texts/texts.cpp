/*
 * Picks the English or Turkish table from the environment or the UI language, keeps that pick for
 * the process, and fills the "{}" holes of texts.
 */
#include "texts/texts.h"

#include "platform/system.h"

namespace ovelt::base {

namespace {
constexpr uint16_t kPrimaryLanguageMask = 0x3FF;
constexpr uint16_t kLangTurkish = 0x1F;
}  // namespace

const Texts& choose_texts() {
  if (const auto forced = platform::env_var("OVELT_LANG")) {
    if (*forced == "tr") return TURKISH_TEXTS;
    if (*forced == "en") return ENGLISH_TEXTS;
  }
  const uint16_t language = platform::user_default_ui_language();
  // The low 10 bits hold the primary language: 0x041F, Turkish in Turkey, gives 0x1F.
  return (language & kPrimaryLanguageMask) == kLangTurkish ? TURKISH_TEXTS : ENGLISH_TEXTS;
}

const Texts& texts() {
  static const Texts& chosen = choose_texts();
  return chosen;
}

std::string fill_template(std::string_view text, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(text.size());
  size_t next_arg = 0;
  size_t start = 0;
  while (true) {
    const size_t at = text.find("{}", start);
    if (at == std::string_view::npos) break;
    out.append(text.substr(start, at - start));
    if (next_arg < args.size()) out += args[next_arg];
    ++next_arg;
    // Goes on behind the hole in the template, not in the output, so a "{}" inside an argument
    // stays as text.
    start = at + 2;
  }
  out.append(text.substr(start));
  return out;
}

}  // namespace ovelt::base
