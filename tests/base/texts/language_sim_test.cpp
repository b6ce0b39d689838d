#include <gtest/gtest.h>

#include "sim/sim.h"
#include "support/test_env.h"
#include "texts/texts.h"

namespace ovelt {

using namespace ovelt::base;

namespace {

TEST(ChooseTexts, DisplayLanguageByPrimaryLanguage) {
  testkit::ScopedEnv no_lang("OVELT_LANG", std::nullopt);
  testkit::ScopedEnv keep("OVELT_SIM_UI_LANGUAGE", testkit::get_env("OVELT_SIM_UI_LANGUAGE"));
  struct Case {
    unsigned language;
    const Texts* expected;
  };
  const Case cases[] = {
      {0x041F, &TURKISH_TEXTS},  // Turkish (Turkey)
      {0x081F, &TURKISH_TEXTS},  // Turkish, another sublanguage
      {0x0409, &ENGLISH_TEXTS}, {0x0407, &ENGLISH_TEXTS},
      {0x001F, &TURKISH_TEXTS}, {0x041E, &ENGLISH_TEXTS},
  };
  for (const auto& c : cases) {
    sim::set_ui_language(c.language);
    EXPECT_EQ(&choose_texts(), c.expected) << std::hex << c.language;
  }
  // The override wins over a Turkish display language.
  sim::set_ui_language(0x041F);
  testkit::ScopedEnv lang("OVELT_LANG", "en");
  EXPECT_EQ(&choose_texts(), &ENGLISH_TEXTS);
}

}  // namespace
}  // namespace ovelt
