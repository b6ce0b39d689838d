/*
 * Compares the error helpers with Windows itself, taking real system messages and the SDK's own
 * macro as the reference.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/os_error.h"

namespace ovelt {
namespace {

// The size check comes first because the subtraction would wrap around for a text shorter than its
// end.
bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The system's messages end in a period and a line break; only the line break goes.
TEST(SystemMessageText, KeepsTheMessagesFinalPeriod) {
  const std::string os_text = platform::os_error(ERROR_ACCESS_DENIED).text;
  EXPECT_TRUE(ends_with(os_text, ". (os error 5)")) << os_text;
  const std::string hresult = platform::hresult_text(0x80070005);
  EXPECT_TRUE(ends_with(hresult, ". (0x80070005)")) << hresult;
  for (const auto& text : {os_text, hresult}) {
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  }
}

TEST(SetupApiHresult, IsTheSystemsMacro) {
  // 0x20000001 has the top bit clear and lacks the SetupAPI bits, so the macro treats it as a
  // Win32 code and gives 0x80070001.
  for (const uint32_t code : {0xE0000203u, 0xE000020Bu, 0xE0000219u, 0xE0000100u, 5u, 0u, 87u,
                              0x80070057u, 0xA0000001u, 0x20000001u}) {
    EXPECT_EQ(platform::hresult_from_setupapi(code),
              static_cast<uint32_t>(HRESULT_FROM_SETUPAPI(code)))
        << std::hex << code;
  }
}

}  // namespace
}  // namespace ovelt
