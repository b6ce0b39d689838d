// The SetupAPI records that the driver modes copy field by field or pass as raw bytes, checked
// against the Windows headers.

// clang-format off
#include <windows.h>
#include <setupapi.h>
// clang-format on

#include "driver/driver_modes.h"
#include "platform/driver_setup.h"
#include "support/record_layout.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace ovelt {
namespace {

using namespace ovelt::screen;
using testkit::same_units;
using testkit::same_width_and_sign;

// SP_DEVINFO_DATA, copied field by field to and from DevInfoData around every call.
static_assert(sizeof(SP_DEVINFO_DATA) == 32);
static_assert(platform::DevInfoData{}.cb_size == sizeof(SP_DEVINFO_DATA));
static_assert(offsetof(SP_DEVINFO_DATA, cbSize) == 0);
static_assert(offsetof(SP_DEVINFO_DATA, ClassGuid) == 4);
static_assert(offsetof(SP_DEVINFO_DATA, DevInst) == 20);
static_assert(offsetof(SP_DEVINFO_DATA, Reserved) == 24);
static_assert(same_width_and_sign<decltype(SP_DEVINFO_DATA::cbSize),
                                  decltype(platform::DevInfoData::cb_size)>);
static_assert(same_width_and_sign<decltype(SP_DEVINFO_DATA::DevInst),
                                  decltype(platform::DevInfoData::dev_inst)>);
static_assert(same_width_and_sign<decltype(SP_DEVINFO_DATA::Reserved),
                                  decltype(platform::DevInfoData::reserved)>);

// GUID, copied field by field to and from Guid.
static_assert(sizeof(GUID) == 16);
static_assert(same_width_and_sign<decltype(GUID::Data1), decltype(platform::Guid::data1)>);
static_assert(same_width_and_sign<decltype(GUID::Data2), decltype(platform::Guid::data2)>);
static_assert(same_width_and_sign<decltype(GUID::Data3), decltype(platform::Guid::data3)>);
static_assert(same_units<decltype(GUID::Data4), decltype(platform::Guid::data4)>);

// SetupDiGetINFClassW fills a class name of 64 units.
static_assert(sizeof(WCHAR) == sizeof(char16_t));

TEST(RecordLayout, HardwareIdListIsTheSystemsMultiStringOfTheId) {
  // "Root\MttVDD", its NUL and the NUL of the empty text that ends the list.
  const wchar_t list[] = L"Root\\MttVDD\0";
  static_assert(sizeof list == 26);
  const auto bytes = driver_hardware_id_list();
  ASSERT_EQ(bytes.size(), sizeof list);
  EXPECT_EQ(std::memcmp(bytes.data(), list, sizeof list), 0);
}

// The wide text of a literal with every NUL written in it (the literal's own last NUL not counted).
template <size_t N>
std::wstring wide_units(const wchar_t (&text)[N]) {
  return std::wstring(text, N - 1);
}

TEST(RecordLayout, HardwareIdBufferWrittenAsWideTextIsRead) {
  struct Case {
    std::wstring list;
    bool names_driver;
  };
  const Case cases[] = {
      {wide_units(L"PCI\\VEN_10DE&DEV_1234\0ROOT\\MTTVDD\0\0"), true},
      {wide_units(L"Root\\MttVDD\0\0"), true},
      {wide_units(L"Root\\MttVDD2\0\0"), false},
      {wide_units(L"\0\0"), false},
  };
  for (const auto& c : cases) {
    uint8_t buffer[1024] = {};
    std::memcpy(buffer, c.list.data(), c.list.size() * sizeof(wchar_t));
    EXPECT_EQ(hardware_ids_name_driver(buffer), c.names_driver) << c.list.size();
  }
}

}  // namespace
}  // namespace ovelt
