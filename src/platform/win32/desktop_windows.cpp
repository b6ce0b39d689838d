#include "platform/desktop_windows.h"

#include <dwmapi.h>
#include <windows.h>

#include "platform/os_error.h"

namespace ovelt::platform {
namespace {

HWND hwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }

struct EnumContext {
  EnumWindowsProc proc;
  intptr_t data;
};

// The data is the address of the EnumContext on enum_windows' stack, which is valid because
// EnumWindows returns only after the last callback. When proc returns false the enumeration stops
// and EnumWindows itself reports FALSE, so an early stop also arrives as an outcome that is not
// ok.
BOOL CALLBACK enum_proc(HWND window, LPARAM data) {
  const auto* context = reinterpret_cast<const EnumContext*>(data);
  return context->proc(reinterpret_cast<WindowHandle>(window), context->data) ? TRUE : FALSE;
}

Result<void> outcome(BOOL ok) {
  if (ok != FALSE) return {};
  return fail(win32_error(GetLastError()));
}

// The length field is copied from the platform's record, so the constant for it has to equal the
// native size.
static_assert(sizeof(WINDOWPLACEMENT) == WINDOWPLACEMENT_SIZE);

}  // namespace

Result<void> enum_windows(EnumWindowsProc proc, intptr_t data) {
  EnumContext context{proc, data};
  return outcome(EnumWindows(enum_proc, reinterpret_cast<LPARAM>(&context)));
}

bool is_window(WindowHandle window) { return IsWindow(hwnd(window)) != FALSE; }

bool is_window_visible(WindowHandle window) { return IsWindowVisible(hwnd(window)) != FALSE; }

// Returns the HRESULT itself, negative on failure; the last error plays no part here.
int32_t dwm_get_window_attribute(WindowHandle window, uint32_t attribute,
                                 std::span<std::byte> value) {
  return static_cast<int32_t>(DwmGetWindowAttribute(hwnd(window), attribute, value.data(),
                                                    static_cast<DWORD>(value.size())));
}

int32_t get_window_text_length(WindowHandle window) { return GetWindowTextLengthW(hwnd(window)); }

// The buffer's size includes the terminating NUL, so 10 units hold at most 9 of text. A result of
// 0 can mean an empty title or a failure.
int32_t get_window_text(WindowHandle window, std::span<char16_t> buffer) {
  return GetWindowTextW(hwnd(window), reinterpret_cast<wchar_t*>(buffer.data()),
                        static_cast<int>(buffer.size()));
}

WindowHandle get_window(WindowHandle window, uint32_t command) {
  return reinterpret_cast<WindowHandle>(GetWindow(hwnd(window), command));
}

int32_t get_window_long(WindowHandle window, int32_t index) {
  return static_cast<int32_t>(GetWindowLongW(hwnd(window), index));
}

int32_t get_class_name(WindowHandle window, std::span<char16_t> buffer) {
  return GetClassNameW(hwnd(window), reinterpret_cast<wchar_t*>(buffer.data()),
                       static_cast<int>(buffer.size()));
}

Result<void> get_window_placement(WindowHandle window, WindowPlacement& placement) {
  WINDOWPLACEMENT native{};
  native.length = placement.length;
  Result<void> result = outcome(GetWindowPlacement(hwnd(window), &native));
  if (!result) return result;
  placement.length = native.length;
  placement.flags = native.flags;
  placement.show_cmd = native.showCmd;
  placement.min_position = Point{native.ptMinPosition.x, native.ptMinPosition.y};
  placement.max_position = Point{native.ptMaxPosition.x, native.ptMaxPosition.y};
  placement.normal_position = Rect{native.rcNormalPosition.left, native.rcNormalPosition.top,
                                   native.rcNormalPosition.right, native.rcNormalPosition.bottom};
  return result;
}

Result<void> set_window_placement(WindowHandle window, const WindowPlacement& placement) {
  WINDOWPLACEMENT native{};
  native.length = placement.length;
  native.flags = placement.flags;
  native.showCmd = placement.show_cmd;
  native.ptMinPosition = POINT{placement.min_position.x, placement.min_position.y};
  native.ptMaxPosition = POINT{placement.max_position.x, placement.max_position.y};
  native.rcNormalPosition = RECT{placement.normal_position.left, placement.normal_position.top,
                                 placement.normal_position.right, placement.normal_position.bottom};
  return outcome(SetWindowPlacement(hwnd(window), &native));
}

}  // namespace ovelt::platform
