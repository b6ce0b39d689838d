#include <gtest/gtest.h>

#include "driver/driver_modes.h"
#include "platform/unicode.h"

namespace ovelt {

using namespace ovelt::screen;

namespace {

std::vector<uint8_t> multi_sz(std::u16string units) {
  std::vector<uint8_t> bytes;
  for (char16_t unit : units) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

TEST(HardwareIdList, IsTheIdAndTwoNulsIn26Bytes) {
  const auto list = driver_hardware_id_list();
  EXPECT_EQ(list.size(), 26u);
  EXPECT_EQ(list, multi_sz(std::u16string(u"Root\\MttVDD\0\0", 13)));
}

TEST(HardwareIds, NameTheDriverInAnyAsciiCase) {
  struct Case {
    std::u16string list;
    bool names_driver;
  };
  const Case cases[] = {
      {std::u16string(u"Root\\MttVDD\0\0", 13), true},
      {std::u16string(u"PCI\\VEN_1\0ROOT\\MTTVDD\0\0", 23), true},
      {std::u16string(u"Root\\MttVDD", 11), true},  // no terminator at all
      {std::u16string(u"Root\\MttVDD \0\0", 14), false},
      {std::u16string(u"Root\\Mtt\0VDD\0\0", 14), false},
      {std::u16string(u"R\xD800oot\\MttVDD\0\0", 14), false},
      {std::u16string(u"\0Root\\MttVDD\0\0", 14), true},  // after an empty text
      // Only ASCII letters are compared without regard to case.
      {std::u16string(u"Root\\MttVDD\0\0", 13).replace(0, 1, u"r"), true},
      {std::u16string(u"ROOT\\MTTVDD\0\0", 13).replace(1, 1, u"\u00D6"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hardware_ids_name_driver(multi_sz(c.list)), c.names_driver);
  }
}

TEST(DriverResultText, SuccessAndTheHresultOfAFailure) {
  EXPECT_EQ(driver_result_text(DriverResult{}), "tamam");
  const std::string text = driver_result_text(fail(driver_error(0x80070005)));
  EXPECT_NE(text.find("(0x80070005)"), std::string::npos) << text;
  EXPECT_NE(driver_result_text(fail(driver_error(0))).find("(0x00000000)"), std::string::npos);
}

}  // namespace
}  // namespace ovelt
