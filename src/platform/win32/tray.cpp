// The tray facility over Shell_NotifyIconW, a popup menu and a hidden top-level window of the
// thread that builds the tray icon.
#include <windows.h>
// shellapi.h needs the types of windows.h.
#include <shellapi.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <string>
#include <vector>

#include "common/tray_state.h"
#include "platform/os_error.h"
#include "win32/tray_win32.h"
#include "win32/wide.h"

namespace ovelt::platform {
namespace {

constexpr wchar_t kWindowClass[] = L"OveltTrayWindow";

// DestroyWindow works only on the thread that created the window, so a tray icon must be destroyed
// on the thread that built it.
struct WindowTraits {
  using value_type = HWND;
  static value_type invalid() { return nullptr; }
  static void close(value_type window) { DestroyWindow(window); }
};

struct GdiObjectTraits {
  using value_type = HGDIOBJ;
  static value_type invalid() { return nullptr; }
  static void close(value_type object) { DeleteObject(object); }
};

// The icon's place in the notification area, by its owner window; closing removes it.
struct NotifyIconTraits {
  using value_type = HWND;
  static value_type invalid() { return nullptr; }
  static void close(value_type window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = win32::TRAY_ICON_UID;
    Shell_NotifyIconW(NIM_DELETE, &data);
  }
};

// Errors of calls that may leave no last error behind (Shell_NotifyIconW among them).
Error call_error(std::string_view call) {
  const DWORD code = GetLastError();
  std::string text = std::string(call) + " failed";
  if (code != 0) {
    text += ": ";
    // A code with the top bit set is taken as an HRESULT: 0x80004005 goes to hresult_text, while 5
    // goes to os_error.
    text += (code & 0x80000000u) != 0 ? hresult_text(code) : os_error(code).text;
  }
  return Error{ErrorKind::Other, std::move(text)};
}

// The hidden windows of the tray icons, for dispatch_tray_events.
std::mutex g_windows_lock;
// build_tray_icon adds a window and TrayIconStateDeleter takes it out, both under g_windows_lock.
// Windows of several threads may stand here side by side.
std::vector<HWND> g_windows;

LRESULT CALLBACK tray_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Registers the class once per process. The outcome stays in a static, so a failed first attempt
// is reported again to later callers without another try.
Result<void> register_window_class() {
  static std::once_flag once;
  static DWORD error = 0;
  std::call_once(once, [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = tray_window_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kWindowClass;
    if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      error = GetLastError();
    }
  });
  if (error != 0) return fail(os_error(error));
  return {};
}

}  // namespace

// What one tray icon owns. The window's user data holds this object's address, so it must not move
// while the window can receive messages. Members are destroyed in reverse order, so the icon and
// the menu outlive the window that uses them.
struct TrayIconState {
  Menu menu;
  Icon icon;
  std::wstring tooltip;
  UniqueHandle<WindowTraits> window;
  // Declared last so that the icon leaves the notification area before its window goes.
  UniqueHandle<NotifyIconTraits> notify_icon;
  bool menu_open = false;
};

namespace {

bool add_notify_icon(const TrayIconState& state) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = state.window.get();
  data.uID = win32::TRAY_ICON_UID;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
  data.uCallbackMessage = win32::TRAY_CALLBACK_MESSAGE;
  data.hIcon = reinterpret_cast<HICON>(state.icon.get());
  // A tooltip that is too long is cut to leave room for the NUL: szTip has 128 units, so 200
  // become 127.
  const size_t length = std::min(state.tooltip.size(), std::size(data.szTip) - 1);
  std::copy_n(state.tooltip.data(), length, data.szTip);
  data.szTip[length] = L'\0';
  // Clears an older code so that call_error in build_tray_icon cannot report it as this call's
  // reason.
  SetLastError(0);
  if (!Shell_NotifyIconW(NIM_ADD, &data)) return false;
  data.uVersion = NOTIFYICON_VERSION_4;
  // The version must be set after each add; it puts the event into the low word of lParam, where
  // tray_window_proc reads it.
  Shell_NotifyIconW(NIM_SETVERSION, &data);
  return true;
}

void open_menu(TrayIconState& state) {
  if (state.menu_open || !state.menu.state->native) return;
  POINT cursor{};
  GetCursorPos(&cursor);
  HWND window = state.window.get();
  // The menu closes when the user clicks elsewhere only while its owner is the foreground
  // window; the message posted after it lets the menu's close take effect at once.
  HWND const foreground_before = GetForegroundWindow();
  SetForegroundWindow(window);
  const UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0 ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  state.menu_open = true;
  TrackPopupMenu(reinterpret_cast<HMENU>(state.menu.state->native.get()),
                 align | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, window, nullptr);
  state.menu_open = false;
  PostMessageW(window, WM_NULL, 0, 0);
  // The hidden owner keeps the foreground after the menu, and with it the keyboard: give it
  // back to the window that had it (the program's window after a left click showed it). A
  // chosen Open raises the program's window after this.
  if (GetForegroundWindow() == window && foreground_before != nullptr &&
      foreground_before != window && IsWindowVisible(foreground_before)) {
    SetForegroundWindow(foreground_before);
  }
}

std::optional<TrayIconEvent> icon_event_of(UINT message) {
  using namespace tray_event;
  switch (message) {
    case WM_MOUSEMOVE: return Move{};
    case NIN_POPUPOPEN: return Enter{};
    case NIN_POPUPCLOSE: return Leave{};
    case WM_LBUTTONDOWN: return Click{MouseButton::Left, ButtonState::Pressed};
    case WM_LBUTTONUP: return Click{MouseButton::Left, ButtonState::Released};
    case WM_LBUTTONDBLCLK: return DoubleClick{MouseButton::Left};
    case WM_RBUTTONDOWN: return Click{MouseButton::Right, ButtonState::Pressed};
    case WM_RBUTTONUP: return Click{MouseButton::Right, ButtonState::Released};
    case WM_RBUTTONDBLCLK: return DoubleClick{MouseButton::Right};
    case WM_MBUTTONDOWN: return Click{MouseButton::Middle, ButtonState::Pressed};
    case WM_MBUTTONUP: return Click{MouseButton::Middle, ButtonState::Released};
    case WM_MBUTTONDBLCLK: return DoubleClick{MouseButton::Middle};
    default: return std::nullopt;
  }
}

// The releases open the menu. WM_CONTEXTMENU, which the notification area sends after a
// right-button release, and NIN_SELECT, after a left one, would open it a second time.
void on_icon_message(TrayIconState& state, UINT message) {
  const auto event = icon_event_of(message);
  if (event && tray::deliver_icon_event(*event)) open_menu(state);
}

LRESULT CALLBACK tray_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* state = reinterpret_cast<TrayIconState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // The user data is zero until build_tray_icon sets it and again after the deleter clears it, so
  // messages sent while the window is created or destroyed go straight to DefWindowProcW.
  if (state != nullptr) {
    if (message == win32::TRAY_CALLBACK_MESSAGE) {
      on_icon_message(*state, LOWORD(lparam));
      return 0;
    }
    // A menu choice has both the high word and lParam zero; an accelerator has 1 in the high word,
    // and a control passes its window in lParam.
    if (message == WM_COMMAND && HIWORD(wparam) == 0 && lparam == 0) {
      tray::deliver_menu_command(*state->menu.state, LOWORD(wparam));
      return 0;
    }
    // The message number is 0 when registration failed, and WM_NULL, which open_menu posts, is
    // also 0; the second test keeps the two apart.
    if (message == win32::taskbar_created_message() && message != 0) {
      // A new notification area holds none of the old icons.
      state->notify_icon.release();
      if (add_notify_icon(*state)) state->notify_icon.reset(window);
      return 0;
    }
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

// Detaches the window before the state goes: with the user data cleared, messages sent by
// DestroyWindow no longer reach a half-destroyed state, and later calls of dispatch_tray_events no
// longer find the window in the list.
void TrayIconStateDeleter::operator()(TrayIconState* state) const {
  HWND window = state->window.get();
  if (window != nullptr) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    std::lock_guard lock(g_windows_lock);
    std::erase(g_windows, window);
  }
  delete state;
}

void NativeMenuTraits::close(value_type menu) { DestroyMenu(reinterpret_cast<HMENU>(menu)); }

void IconTraits::close(value_type icon) { DestroyIcon(reinterpret_cast<HICON>(icon)); }

Result<NativeMenu> native_create_menu() {
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return fail(last_os_error());
  return NativeMenu(reinterpret_cast<uintptr_t>(menu));
}

Result<void> native_append_item(uintptr_t menu, const MenuItemState& item) {
  UINT flags = MF_STRING;
  if (item.kind == MenuItemState::Kind::Separator) flags = MF_SEPARATOR;
  if (!item.enabled) flags |= MF_GRAYED;
  if (item.kind == MenuItemState::Kind::Check && item.checked) flags |= MF_CHECKED;
  const std::wstring text = win32::wide(item.text);
  // A separator has no text, so AppendMenuW gets null. The command passed here is the number that
  // WM_COMMAND brings back in its low word.
  if (!AppendMenuW(reinterpret_cast<HMENU>(menu), flags, item.command,
                   item.kind == MenuItemState::Kind::Separator ? nullptr : text.c_str())) {
    return fail(last_os_error());
  }
  return {};
}

// Takes entries off the end: with 5 entries and a count of 2, positions 4 and 3 go. A failed
// GetMenuItemCount gives -1 and ends the loop.
void native_remove_last_items(uintptr_t menu, size_t count) {
  HMENU handle = reinterpret_cast<HMENU>(menu);
  for (size_t i = 0; i < count; ++i) {
    const int entries = GetMenuItemCount(handle);
    if (entries <= 0) return;
    DeleteMenu(handle, static_cast<UINT>(entries - 1), MF_BYPOSITION);
  }
}

void native_check_item(uintptr_t menu, uint16_t command, bool checked) {
  ::CheckMenuItem(reinterpret_cast<HMENU>(menu), command,
                  MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

Result<Icon> make_icon_from_rgba(std::span<const uint8_t> rgba, uint32_t width, uint32_t height) {
  // The caps hold the pixels to 1024 * 1024 * 4 = 4194304 bytes and keep the casts to LONG and int
  // below in range. A 16 by 16 icon needs exactly 1024 bytes.
  if (width == 0 || height == 0 || width > 1024 || height > 1024 ||
      rgba.size() != size_t{width} * height * 4) {
    return fail(ErrorKind::InvalidData, "the pixels do not fill the icon's width and height");
  }
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(width);
  header.bV5Height = -static_cast<LONG>(height);  // rows top first
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  UniqueHandle<GdiObjectTraits> color(CreateDIBSection(
      screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0));
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  if (!color || bits == nullptr) return fail(call_error("CreateDIBSection"));
  auto* out = static_cast<uint8_t*>(bits);
  // The masks above lay a pixel out as blue, green, red, alpha, so red and blue trade places: 11
  // 22 33 44 becomes 33 22 11 44.
  for (size_t i = 0; i < rgba.size(); i += 4) {
    out[i + 0] = rgba[i + 2];
    out[i + 1] = rgba[i + 1];
    out[i + 2] = rgba[i + 0];
    out[i + 3] = rgba[i + 3];
  }
  // The colour bitmap's alpha decides what shows; the mask only has to be there.
  const size_t mask_stride = ((width + 15) / 16) * 2;
  // Each row of a 1-bit bitmap is padded to 16 bits: width 17 gives ((17 + 15) / 16) * 2 = 4
  // bytes.
  const std::vector<uint8_t> mask_bits(mask_stride * height, 0);
  UniqueHandle<GdiObjectTraits> mask(
      CreateBitmap(static_cast<int>(width), static_cast<int>(height), 1, 1, mask_bits.data()));
  if (!mask) return fail(call_error("CreateBitmap"));
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmMask = static_cast<HBITMAP>(mask.get());
  info.hbmColor = static_cast<HBITMAP>(color.get());
  // CreateIconIndirect copies both bitmaps, so color and mask can free theirs on return.
  HICON icon = CreateIconIndirect(&info);
  if (icon == nullptr) return fail(call_error("CreateIconIndirect"));
  return Icon(reinterpret_cast<uintptr_t>(icon));
}

// Once result exists, an early return destroys it through TrayIconStateDeleter, which undoes just
// the steps already taken. The calling thread owns the window and must be the one to run
// dispatch_tray_events for it.
Result<TrayIcon> build_tray_icon(Menu menu, std::string_view tooltip, Icon icon) {
  const auto native = tray::native_menu_of(*menu.state);
  if (!native) return fail(native.error());
  if (auto registered = register_window_class(); !registered) return fail(registered.error());
  TrayIcon result{std::unique_ptr<TrayIconState, TrayIconStateDeleter>(new TrayIconState{})};
  TrayIconState& state = *result.state;
  state.menu = std::move(menu);
  state.icon = std::move(icon);
  state.tooltip = win32::wide(tooltip);
  // A top-level window that is never shown, not a message-only one: only top-level windows
  // hear "TaskbarCreated", and a popup menu needs a foreground owner. Its title stays empty, so
  // that a search for the program's window by title never finds it.
  HWND window = CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) return fail(last_os_error());
  state.window.reset(window);
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  {
    std::lock_guard lock(g_windows_lock);
    g_windows.push_back(window);
  }
  // An elevated program still hears a new Explorer, which runs without elevation.
  if (const UINT taskbar_created = win32::taskbar_created_message(); taskbar_created != 0) {
    ChangeWindowMessageFilterEx(window, taskbar_created, MSGFLT_ALLOW, nullptr);
  }
  if (!add_notify_icon(state)) return fail(call_error("Shell_NotifyIconW(NIM_ADD)"));
  // Set only after a successful add, so that a failed one sends no NIM_DELETE.
  state.notify_icon.reset(window);
  return result;
}

// Drains the waiting messages without blocking for new ones. PeekMessageW sees only windows of the
// calling thread, so those of other threads yield nothing.
void dispatch_tray_events() {
  std::vector<HWND> windows;
  {
    std::lock_guard lock(g_windows_lock);
    // The loop works on a copy with the lock released: a handler may build or destroy a tray icon,
    // which takes the same non-recursive lock and changes the list.
    windows = g_windows;
  }
  for (HWND window : windows) {
    MSG message;
    while (IsWindow(window) && PeekMessageW(&message, window, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

namespace win32 {

HWND tray_window(const TrayIcon& icon) { return icon.state->window.get(); }

HMENU tray_menu(const TrayIcon& icon) { return menu_handle(icon.state->menu); }

HMENU menu_handle(const Menu& menu) { return reinterpret_cast<HMENU>(menu.state->native.get()); }

std::optional<uint16_t> menu_command_of(std::string_view id) {
  uint16_t command = 0;
  const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), command);
  // The whole id must be a number from 1 to 65535: "12" gives 12, while "", "12a", "0" and "70000"
  // give nothing.
  if (error != std::errc() || end != id.data() + id.size() || command == 0) return std::nullopt;
  return command;
}

UINT taskbar_created_message() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

}  // namespace win32
}  // namespace ovelt::platform
