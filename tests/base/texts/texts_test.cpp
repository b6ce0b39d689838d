#include "texts/texts.h"

#include <gtest/gtest.h>

#include "platform/unicode.h"
#include "support/test_env.h"

namespace ovelt {

using namespace ovelt::base;

namespace {

TEST(FillTemplate, FillsPlaceholdersLeftToRight) {
  struct Case {
    std::string_view text;
    std::vector<std::string> args;
    std::string expected;
  };
  const Case cases[] = {
      {"Found {}", {}, "Found "},
      {"{} ({}); skipped.", {"10.0.0.7"}, "10.0.0.7 (); skipped."},
      {"{} ({}); skipped.", {"a", "b", "c"}, "a (b); skipped."},
      {"{}{}", {"x", "y"}, "xy"},
      {"{{}}", {"v"}, "{v}"},
      {"{}}", {"v"}, "v}"},
      {"no placeholder", {"v"}, "no placeholder"},
      {"", {"v"}, ""},
      {"{} and {}", {"{}", "z"}, "{} and z"},
  };
  for (const auto& c : cases) EXPECT_EQ(fill_template(c.text, c.args), c.expected) << c.text;
}

TEST(FillTemplate, NumbersAreDecimal) {
  EXPECT_EQ(fill(ENGLISH_TEXTS[TextId::CouldNotAddVirtualScreenAt], 2560u, 1600),
            "Could not add the virtual screen at 2560×1600");
  EXPECT_EQ(fill(TURKISH_TEXTS[TextId::DriverDidNotOffer], uint32_t{1920}, uint32_t{1200}),
            "sürücü 1920×1200 modunu göstermedi");
}

TEST(Texts, BothTablesHaveTheSameShape) {
  for (size_t i = 0; i < kTextCount; ++i) {
    const auto english = ENGLISH_TEXTS.entries[i];
    const auto turkish = TURKISH_TEXTS.entries[i];
    EXPECT_FALSE(english.empty()) << i;
    EXPECT_TRUE(is_valid_utf8(english)) << i;
    EXPECT_TRUE(is_valid_utf8(turkish)) << i;
    auto count = [](std::string_view s) {
      size_t n = 0;
      for (size_t at = s.find("{}"); at != std::string_view::npos; at = s.find("{}", at + 2)) ++n;
      return n;
    };
    EXPECT_EQ(count(english), count(turkish)) << i;
  }
}

TEST(Texts, SpecialCharactersAreSingleCharacters) {
  EXPECT_EQ(ENGLISH_TEXTS[TextId::Checking], "Checking\u2026");
  EXPECT_EQ(TURKISH_TEXTS[TextId::Connecting], "Bağlanılıyor\u2026");
  EXPECT_EQ(ENGLISH_TEXTS[TextId::DriverDidNotOffer], "The driver did not offer {}\u00d7{}");
  EXPECT_EQ(ENGLISH_TEXTS[TextId::StreamKeptStopping], "The stream kept stopping right away.\n{}");
  EXPECT_EQ(TURKISH_TEXTS[TextId::OpenApp], "Ovelt'yu aç");
  EXPECT_EQ(ENGLISH_TEXTS[TextId::BrokeCommitment],
            "The tablet broke its commitment; someone on the network may be in between");
  EXPECT_EQ(TURKISH_TEXTS[TextId::CouldNotConfirmPairing], "tablet eşleşmeyi doğrulayamadı");
}

TEST(ChooseTexts, ForcedLanguage) {
  {
    testkit::ScopedEnv lang("OVELT_LANG", "tr");
    EXPECT_EQ(&choose_texts(), &TURKISH_TEXTS);
  }
  {
    testkit::ScopedEnv lang("OVELT_LANG", "en");
    EXPECT_EQ(&choose_texts(), &ENGLISH_TEXTS);
  }
}

TEST(ChooseTexts, OtherValuesFollowTheDisplayLanguage) {
  const Texts* by_display;
  {
    testkit::ScopedEnv lang("OVELT_LANG", std::nullopt);
    by_display = &choose_texts();
  }
  for (const char* value : {"TR", "EN", "tr-TR", "", " tr", "en "}) {
    testkit::ScopedEnv lang("OVELT_LANG", value);
    EXPECT_EQ(&choose_texts(), by_display) << value;
  }
}

TEST(ChooseTexts, IsFixedForTheProcess) {
  const Texts* first = &texts();
  testkit::ScopedEnv lang("OVELT_LANG", first == &ENGLISH_TEXTS ? "tr" : "en");
  EXPECT_EQ(&texts(), first);
}

}  // namespace
}  // namespace ovelt
