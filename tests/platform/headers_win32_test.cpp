// The Windows headers first, then every public platform header: the platform's names must never
// meet a macro or a declaration of the system headers, and its Windows values must be the
// system's.

// clang-format off
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#include <wingdi.h>
#include <setupapi.h>
#include <initguid.h>
#include <devguid.h>
#include <newdev.h>
#include <dxgi.h>
#include <iphlpapi.h>
#include <shellapi.h>
#include <dwmapi.h>
// clang-format on

#include "platform/byte_stream.h"
#include "platform/clock.h"
#include "platform/desktop_windows.h"
#include "platform/display.h"
#include "platform/display_config.h"
#include "platform/driver_setup.h"
#include "platform/dxgi.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/geometry.h"
#include "platform/input_injection.h"
#include "platform/monitors.h"
#include "platform/native_address.h"
#include "platform/net.h"
#include "platform/os_error.h"
#include "platform/pipe_client.h"
#include "platform/process.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/thread.h"
#include "platform/tray.h"
#include "platform/unicode.h"
#include "platform/unique_handle.h"
#include "platform/window.h"

#include <gtest/gtest.h>

// Unqualified, as code that includes the system headers would use them.
using namespace ovelt::platform;

namespace {

// display.h
static_assert(WIN_DISPLAY_DEVICE_ATTACHED_TO_DESKTOP == DISPLAY_DEVICE_ATTACHED_TO_DESKTOP);
static_assert(WIN_DM_POSITION == DM_POSITION);
static_assert(WIN_DM_DISPLAYORIENTATION == DM_DISPLAYORIENTATION);
static_assert(WIN_DM_PELSWIDTH == DM_PELSWIDTH);
static_assert(WIN_DM_PELSHEIGHT == DM_PELSHEIGHT);
// ENUM_CURRENT_SETTINGS is (DWORD)-1, while mode numbers count up from 0, so a wrong value here
// could ask Windows for some listed mode instead of the one in use.
static_assert(WIN_ENUM_CURRENT_SETTINGS == ENUM_CURRENT_SETTINGS);
static_assert(WIN_DISP_CHANGE_SUCCESSFUL == DISP_CHANGE_SUCCESSFUL);
static_assert(WIN_CDS_UPDATEREGISTRY == CDS_UPDATEREGISTRY);
// Windows stores a mode without applying it when CDS_NORESET goes together with
// CDS_UPDATEREGISTRY, so both bits must be right.
static_assert(WIN_CDS_NORESET == CDS_NORESET);
// Counted out: 4 for cb, 64 for the name, 256 for the string, 4 for the flags and 256 each for the
// ID and the key make 840.
static_assert(sizeof(DISPLAY_DEVICEW) == 840);
// The fixed part alone; private driver data, which dmDriverExtra counts, would follow these 220
// bytes.
static_assert(sizeof(DEVMODEW) == 220);

// desktop_windows.h
static_assert(WIN_DWMWA_CLOAKED == DWMWA_CLOAKED);
static_assert(WIN_GW_OWNER == GW_OWNER);
static_assert(WIN_GWL_EXSTYLE == GWL_EXSTYLE);
static_assert(WIN_WS_EX_TOOLWINDOW == WS_EX_TOOLWINDOW);
static_assert(WIN_SW_SHOWNORMAL == SW_SHOWNORMAL);
static_assert(WIN_SW_SHOWMINIMIZED == SW_SHOWMINIMIZED);
static_assert(WIN_SW_SHOWMAXIMIZED == SW_SHOWMAXIMIZED);
// Windows expects the length member to hold this size before GetWindowPlacement is called.
static_assert(WINDOWPLACEMENT_SIZE == sizeof(WINDOWPLACEMENT));

// display_config.h
static_assert(WIN_QDC_ONLY_ACTIVE_PATHS == QDC_ONLY_ACTIVE_PATHS);
static_assert(WIN_ERROR_INSUFFICIENT_BUFFER == ERROR_INSUFFICIENT_BUFFER);

// driver_setup.h
static_assert(WIN_DICD_GENERATE_ID == DICD_GENERATE_ID);
static_assert(WIN_SPDRP_HARDWAREID == SPDRP_HARDWAREID);
static_assert(WIN_DIF_REMOVE == DIF_REMOVE);
static_assert(WIN_DIF_REGISTERDEVICE == DIF_REGISTERDEVICE);
static_assert(WIN_INSTALLFLAG_FORCE == INSTALLFLAG_FORCE);
// A default-made value must already carry the right size, since SetupAPI checks cbSize. It depends
// on the pointer width: 4 + 16 + 4 + 8 = 32 bytes in a 64-bit build, 28 in a 32-bit one.
static_assert(DevInfoData{}.cb_size == sizeof(SP_DEVINFO_DATA));

// input_injection.h
static_assert(WIN_PT_TOUCH == PT_TOUCH);
static_assert(WIN_POINTER_FLAG_INRANGE == POINTER_FLAG_INRANGE);
static_assert(WIN_POINTER_FLAG_INCONTACT == POINTER_FLAG_INCONTACT);
static_assert(WIN_POINTER_FLAG_CANCELED == POINTER_FLAG_CANCELED);
static_assert(WIN_POINTER_FLAG_DOWN == POINTER_FLAG_DOWN);
static_assert(WIN_POINTER_FLAG_UPDATE == POINTER_FLAG_UPDATE);
static_assert(WIN_POINTER_FLAG_UP == POINTER_FLAG_UP);
static_assert(WIN_TOUCH_MASK_CONTACTAREA == TOUCH_MASK_CONTACTAREA);
static_assert(WIN_TOUCH_FEEDBACK_DEFAULT == TOUCH_FEEDBACK_DEFAULT);
static_assert(WIN_INPUT_KEYBOARD == INPUT_KEYBOARD);
static_assert(WIN_KEYEVENTF_EXTENDEDKEY == KEYEVENTF_EXTENDEDKEY);
static_assert(WIN_KEYEVENTF_KEYUP == KEYEVENTF_KEYUP);
static_assert(WIN_KEYEVENTF_UNICODE == KEYEVENTF_UNICODE);
// SendInput fails when its size argument differs from this. The union is as large as its mouse
// member, so a 64-bit build has 4 + 4 of padding + 32 = 40 bytes even for a key press.
static_assert(INPUT_SIZE == sizeof(INPUT));

// monitors.h
static_assert(WIN_MONITOR_DEFAULTTONULL == MONITOR_DEFAULTTONULL);
static_assert(WIN_MONITOR_DEFAULTTOPRIMARY == MONITOR_DEFAULTTOPRIMARY);
static_assert(WIN_MONITOR_DEFAULTTONEAREST == MONITOR_DEFAULTTONEAREST);
static_assert(WIN_MONITORINFOF_PRIMARY == MONITORINFOF_PRIMARY);
// cbSize also tells GetMonitorInfo which structure to fill: 40 bytes mean MONITORINFO, the larger
// size MONITORINFOEX with its device name.
static_assert(MONITORINFO_SIZE == sizeof(MONITORINFO));

// net.h
static_assert(INVALID_NATIVE_SOCKET == INVALID_SOCKET);
// The three bits are 0x2, 0x4 and 0x8, so the constant must be 0xE; bit 0x1, which would skip the
// unicast addresses, stays clear.
static_assert(ADAPTER_FLAGS_SKIP_ANYCAST_MULTICAST_DNS ==
              (GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER));
static_assert(ADAPTERS_SUCCESS == ERROR_SUCCESS);
// GetAdaptersAddresses returns this when the buffer is too small, so it calls for a larger buffer
// rather than meaning a final failure.
static_assert(ADAPTERS_BUFFER_OVERFLOW == ERROR_BUFFER_OVERFLOW);

// registry.h
static_assert(WIN_ERROR_SUCCESS == ERROR_SUCCESS);
static_assert(WIN_ERROR_FILE_NOT_FOUND == ERROR_FILE_NOT_FOUND);
static_assert(WIN_ERROR_ACCESS_DENIED == ERROR_ACCESS_DENIED);
// RegGetValue reports this when the value exists but its type is not among the RRF_RT_ flags
// passed.
static_assert(WIN_ERROR_UNSUPPORTED_TYPE == ERROR_UNSUPPORTED_TYPE);
static_assert(WIN_REG_SZ == REG_SZ);
static_assert(WIN_REG_EXPAND_SZ == REG_EXPAND_SZ);
static_assert(WIN_REG_BINARY == REG_BINARY);
static_assert(WIN_REG_DWORD == REG_DWORD);
static_assert(WIN_REG_MULTI_SZ == REG_MULTI_SZ);
static_assert(WIN_RRF_RT_REG_SZ == RRF_RT_REG_SZ);
static_assert(WIN_RRF_NOEXPAND == RRF_NOEXPAND);

// system.h
static_assert(ERROR_ALREADY_EXISTS_CODE == ERROR_ALREADY_EXISTS);

// window.h
static_assert(static_cast<int>(ShowCommand::Hide) == SW_HIDE);
static_assert(static_cast<int>(ShowCommand::Show) == SW_SHOW);
static_assert(static_cast<int>(ShowCommand::Restore) == SW_RESTORE);
static_assert(static_cast<int>(ShowCommand::ShowMaximized) == SW_SHOWMAXIMIZED);

// Compared at run time and field by field, because the system's GUID is a const object that a
// static_assert cannot read. The fields cover all 16 bytes: 4 + 2 + 2 + 8.
TEST(PlatformHeaders, DisplayClassIsTheSystemsGuid) {
  const GUID& system = GUID_DEVCLASS_DISPLAY;
  EXPECT_EQ(WIN_GUID_DEVCLASS_DISPLAY.data1, system.Data1);
  EXPECT_EQ(WIN_GUID_DEVCLASS_DISPLAY.data2, system.Data2);
  EXPECT_EQ(WIN_GUID_DEVCLASS_DISPLAY.data3, system.Data3);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(WIN_GUID_DEVCLASS_DISPLAY.data4[i], system.Data4[i]) << i;
  }
}

// INVALID_HANDLE_VALUE is an integer cast to a pointer, which is no constant expression, so these
// checks cannot be static_asserts either.
TEST(PlatformHeaders, InvalidHandleValuesAreTheSystems) {
  // This constant is compared unsigned, all bits set, and the two traits below signed, as -1; both
  // are the same bit pattern.
  EXPECT_EQ(DeviceInfoSet::INVALID, reinterpret_cast<uintptr_t>(INVALID_HANDLE_VALUE));
  EXPECT_EQ(KernelHandleTraits::invalid(), reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE));
  EXPECT_EQ(PipeClientTraits::invalid(), reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE));
}

}  // namespace
