// The system records that the display code copies field by field or exchanges as raw bytes,
// checked against the Windows headers: sizes, offsets, array lengths and field widths.

// clang-format off
#include <windows.h>
#include <wingdi.h>
#include <dxgi.h>
// clang-format on

#include "display/display_scale.h"
#include "display/rotation.h"
#include "display/virtual_screen.h"
#include "platform/display.h"
#include "platform/display_config.h"
#include "platform/dxgi.h"
#include "support/record_layout.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

namespace ovelt {
namespace {

using namespace ovelt::screen;
using testkit::same_units;
using testkit::same_width_and_sign;

// DEVMODEW: the mode record, of which the program sets and reads only these fields.
static_assert(sizeof(DEVMODEW) == 220);
// The record opens with a name of 32 two-byte units and two 16-bit version words, so this member
// starts at 64 + 4 = 68.
static_assert(offsetof(DEVMODEW, dmSize) == 68);
static_assert(offsetof(DEVMODEW, dmDriverExtra) == 70);
static_assert(offsetof(DEVMODEW, dmFields) == 72);
// This member lies in a union of the header, so its offset holds only for the display form of the
// record. Two 4-byte coordinates start at 76, which puts the orientation at 76 + 8 = 84.
static_assert(offsetof(DEVMODEW, dmPosition) == 76);
static_assert(offsetof(DEVMODEW, dmPosition.x) == 76);
static_assert(offsetof(DEVMODEW, dmPosition.y) == 80);
static_assert(offsetof(DEVMODEW, dmDisplayOrientation) == 84);
static_assert(offsetof(DEVMODEW, dmPelsWidth) == 172);
static_assert(offsetof(DEVMODEW, dmPelsHeight) == 176);
// A field-by-field copy compiles even between unlike integer types, so a mismatch in width or sign
// would change values without an error. These checks turn that into a build failure.
static_assert(
    same_width_and_sign<decltype(DEVMODEW::dmFields), decltype(platform::DisplayMode::fields)>);
// The position is a POINTL, so the types come from its members. The sign matters: a screen left of
// the primary one has a negative x, such as -1920.
static_assert(
    same_width_and_sign<decltype(POINTL::x), decltype(platform::DisplayMode::position_x)>);
static_assert(
    same_width_and_sign<decltype(POINTL::y), decltype(platform::DisplayMode::position_y)>);
static_assert(same_width_and_sign<decltype(DEVMODEW::dmDisplayOrientation),
                                  decltype(platform::DisplayMode::display_orientation)>);
static_assert(same_width_and_sign<decltype(DEVMODEW::dmPelsWidth),
                                  decltype(platform::DisplayMode::pels_width)>);
static_assert(same_width_and_sign<decltype(DEVMODEW::dmPelsHeight),
                                  decltype(platform::DisplayMode::pels_height)>);

// DISPLAY_DEVICEW: the display device record, whose name, state and id are copied out.
static_assert(sizeof(DISPLAY_DEVICEW) == 840);
static_assert(offsetof(DISPLAY_DEVICEW, cb) == 0);
static_assert(offsetof(DISPLAY_DEVICEW, DeviceName) == 4);
// The offset follows from the strings before it: 4 bytes of size, 32 two-byte units of name and
// 128 of description give 4 + 64 + 256 = 324.
static_assert(offsetof(DISPLAY_DEVICEW, StateFlags) == 324);
static_assert(offsetof(DISPLAY_DEVICEW, DeviceID) == 328);
// The strings are arrays, so they are compared by units; a shorter array on the program's side
// could not hold the longest name.
static_assert(same_units<decltype(DISPLAY_DEVICEW::DeviceName),
                         decltype(platform::DisplayDeviceRecord::device_name)>);
static_assert(same_units<decltype(DISPLAY_DEVICEW::DeviceID),
                         decltype(platform::DisplayDeviceRecord::device_id)>);
static_assert(same_width_and_sign<decltype(DISPLAY_DEVICEW::StateFlags),
                                  decltype(platform::DisplayDeviceRecord::state_flags)>);

// DXGI_OUTPUT_DESC: the output description, whose name, rectangle and rotation are copied out.
static_assert(sizeof(DXGI_OUTPUT_DESC) == 96);
static_assert(offsetof(DXGI_OUTPUT_DESC, DeviceName) == 0);
static_assert(offsetof(DXGI_OUTPUT_DESC, DesktopCoordinates) == 64);
static_assert(offsetof(DXGI_OUTPUT_DESC, DesktopCoordinates.left) == 64);
static_assert(offsetof(DXGI_OUTPUT_DESC, DesktopCoordinates.top) == 68);
static_assert(offsetof(DXGI_OUTPUT_DESC, DesktopCoordinates.right) == 72);
static_assert(offsetof(DXGI_OUTPUT_DESC, DesktopCoordinates.bottom) == 76);
// The 16-byte rectangle ends at 80 and a 4-byte attached flag follows, hence 84. The monitor
// handle comes after it at 88, so the total of 96 holds where handles are 8 bytes wide.
static_assert(offsetof(DXGI_OUTPUT_DESC, Rotation) == 84);
static_assert(same_units<decltype(DXGI_OUTPUT_DESC::DeviceName),
                         decltype(platform::DxgiOutputDesc::device_name)>);
static_assert(same_width_and_sign<decltype(RECT::left), decltype(platform::DxgiOutputDesc::left)>);
static_assert(same_width_and_sign<decltype(RECT::top), decltype(platform::DxgiOutputDesc::top)>);
static_assert(
    same_width_and_sign<decltype(RECT::right), decltype(platform::DxgiOutputDesc::right)>);
static_assert(
    same_width_and_sign<decltype(RECT::bottom), decltype(platform::DxgiOutputDesc::bottom)>);
// The system's member is an enum, so only its size is compared here; the meaning of its values is
// checked by the DxgiRotationsAreTheSystemsValues test.
static_assert(sizeof(DXGI_MODE_ROTATION) == sizeof(platform::DxgiOutputDesc::rotation));

// The display-configuration packets, built and read as bytes by the scale step.
static_assert(sizeof(DISPLAYCONFIG_DEVICE_INFO_HEADER) == PACKET_HEADER_BYTES);
// The program addresses the packet through offset constants of its own, and these lines tie them
// to the struct: type, size, the two adapter halves and the source id, 4 bytes each, 20 in all.
static_assert(offsetof(DISPLAYCONFIG_DEVICE_INFO_HEADER, type) == PACKET_TYPE_OFFSET);
static_assert(offsetof(DISPLAYCONFIG_DEVICE_INFO_HEADER, size) == PACKET_SIZE_OFFSET);
static_assert(offsetof(DISPLAYCONFIG_DEVICE_INFO_HEADER, adapterId.LowPart) ==
              PACKET_ADAPTER_LOW_OFFSET);
static_assert(offsetof(DISPLAYCONFIG_DEVICE_INFO_HEADER, adapterId.HighPart) ==
              PACKET_ADAPTER_HIGH_OFFSET);
static_assert(offsetof(DISPLAYCONFIG_DEVICE_INFO_HEADER, id) == PACKET_SOURCE_ID_OFFSET);
static_assert(sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME) == SOURCE_NAME_PACKET_BYTES);
static_assert(offsetof(DISPLAYCONFIG_SOURCE_DEVICE_NAME, viewGdiDeviceName) == SOURCE_NAME_OFFSET);
// An array length in units, not bytes: 32 units take 64 bytes, and with the 20-byte header the
// packet is 84 bytes long.
static_assert(std::extent_v<decltype(DISPLAYCONFIG_SOURCE_DEVICE_NAME::viewGdiDeviceName)> ==
              SOURCE_NAME_UNITS);
static_assert(DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME == SOURCE_NAME_PACKET);
// The scale packets have no declaration in the headers: a header and three, or one, steps.
static_assert(GET_SOURCE_SCALE_PACKET_BYTES == sizeof(DISPLAYCONFIG_DEVICE_INFO_HEADER) + 3 * 4);
// That makes 20 + 4 = 24 bytes for setting, against 20 + 12 = 32 for getting. With no system
// struct to measure, the sizes can be checked only by this sum.
static_assert(SET_SOURCE_SCALE_PACKET_BYTES == sizeof(DISPLAYCONFIG_DEVICE_INFO_HEADER) + 4);
// The path's source, whose adapter id and source id are copied out.
static_assert(same_width_and_sign<decltype(LUID::LowPart),
                                  decltype(platform::DisplayConfigSource::adapter_low)>);
// The two halves of a LUID differ in sign: the low one is unsigned, the high one signed.
static_assert(same_width_and_sign<decltype(LUID::HighPart),
                                  decltype(platform::DisplayConfigSource::adapter_high)>);
static_assert(same_width_and_sign<decltype(DISPLAYCONFIG_PATH_SOURCE_INFO::id),
                                  decltype(platform::DisplayConfigSource::id)>);

// Copies the front of a packet into the system's struct. The memcpy avoids reading a byte buffer
// through a struct pointer, which would break aliasing and alignment rules. The packet must hold
// at least the 20 header bytes.
DISPLAYCONFIG_DEVICE_INFO_HEADER header_of(std::span<const uint8_t> packet) {
  DISPLAYCONFIG_DEVICE_INFO_HEADER header{};
  std::memcpy(&header, packet.data(), sizeof header);
  return header;
}

// The ids have four different bytes each, so a swapped byte order or exchanged fields would show,
// and the negative high half shows that the sign survives.
TEST(RecordLayout, PacketHeadersReadBackThroughTheSystemsHeader) {
  const platform::DisplayConfigSource source{0x89ABCDEFu, -2, 0x01020304u};
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t type;
  };
  const auto name = source_name_packet(source);
  const auto get = get_source_scale_packet(source);
  const auto set = set_source_scale_packet(source, -7);
  // Packets of different lengths are copied into vectors so that one loop can check them. The
  // scale types are written as -3 and -4 because the headers have no names for them.
  const Case cases[] = {
      {{name.begin(), name.end()}, DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME},
      {{get.begin(), get.end()}, -3},
      {{set.begin(), set.end()}, -4},
  };
  for (const auto& c : cases) {
    const auto header = header_of(c.bytes);
    EXPECT_EQ(header.type, c.type);
    // The size field counts the whole packet, header included: 84, 32 and 24 bytes for the three
    // cases.
    EXPECT_EQ(header.size, c.bytes.size());
    EXPECT_EQ(header.adapterId.LowPart, 0x89ABCDEFu);
    EXPECT_EQ(header.adapterId.HighPart, -2);
    EXPECT_EQ(header.id, 0x01020304u);
  }
  // The step has no struct member to read, so it is taken from the bytes right behind the header,
  // at offset 20.
  int32_t step = 0;
  std::memcpy(&step, set.data() + sizeof(DISPLAYCONFIG_DEVICE_INFO_HEADER), sizeof step);
  EXPECT_EQ(step, -7);
}

TEST(RecordLayout, SourceNameWrittenByTheSystemIsDecoded) {
  // The header part stays zero, so the decoded name cannot depend on the packet's type or size
  // fields.
  DISPLAYCONFIG_SOURCE_DEVICE_NAME system{};
  const wchar_t name[] = L"\\\\.\\DISPLAY12";
  // Since sizeof name counts the terminator, 13 characters and a NUL are copied, 28 bytes.
  std::memcpy(system.viewGdiDeviceName, name, sizeof name);
  SourceNamePacket packet{};
  std::memcpy(packet.data(), &system, sizeof system);
  EXPECT_EQ(source_name(packet), "\\\\.\\DISPLAY12");

  // A name that fills the whole array has no NUL; all 32 units are the name.
  std::fill(std::begin(system.viewGdiDeviceName), std::end(system.viewGdiDeviceName), L'x');
  std::memcpy(packet.data(), &system, sizeof system);
  EXPECT_EQ(source_name(packet), std::string(32, 'x'));
}

TEST(RecordLayout, ModeRecordsUseTheSystemsFlagsAndOrientations) {
  // A detach is a mode of size zero without an orientation flag. The position and size flags must
  // still be set, because the system reads only the members that the flags name.
  const auto detach = display_mode_record(DisplayModeChange{0, 0, 0, 0}, 0);
  EXPECT_EQ(detach.fields, static_cast<uint32_t>(DM_POSITION | DM_PELSWIDTH | DM_PELSHEIGHT));
  // The system numbers its orientations 0 to 3 in this order, so a quarter-turn count can be
  // stored unchanged.
  const uint32_t orientations[] = {DMDO_DEFAULT, DMDO_90, DMDO_180, DMDO_270};
  for (uint8_t q = 0; q < 4; ++q) {
    const auto attach = display_mode_record(DisplayModeChange{1, 2000, 1200, q}, 5);
    EXPECT_EQ(attach.fields, static_cast<uint32_t>(DM_POSITION | DM_DISPLAYORIENTATION |
                                                   DM_PELSWIDTH | DM_PELSHEIGHT));
    EXPECT_EQ(attach.display_orientation, orientations[q]);
  }
}

// DXGI counts from 1 for an upright output, unlike the mode record, which counts from 0; ROTATE90
// is 2 there but one quarter turn here. Unspecified also reads as upright.
TEST(RecordLayout, DxgiRotationsAreTheSystemsValues) {
  EXPECT_EQ(quarter_turns_from_dxgi(DXGI_MODE_ROTATION_UNSPECIFIED), 0);
  EXPECT_EQ(quarter_turns_from_dxgi(DXGI_MODE_ROTATION_IDENTITY), 0);
  EXPECT_EQ(quarter_turns_from_dxgi(DXGI_MODE_ROTATION_ROTATE90), 1);
  EXPECT_EQ(quarter_turns_from_dxgi(DXGI_MODE_ROTATION_ROTATE180), 2);
  EXPECT_EQ(quarter_turns_from_dxgi(DXGI_MODE_ROTATION_ROTATE270), 3);
}

}  // namespace
}  // namespace ovelt
