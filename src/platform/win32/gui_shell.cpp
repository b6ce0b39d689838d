// The window of the Windows build: Win32 with Direct3D 11 and Dear ImGui's Win32 and DX11
// backends.
#include "platform/gui_shell.h"

#include <d3d11.h>
#include <dxgi.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "imgui.h"
#include "imgui_impl_dx11.h"
#include "imgui_impl_win32.h"
#include "platform/os_error.h"
#include "platform/tray.h"
#include "platform/unique_handle.h"
#include "win32/gui_shell_win32.h"
#include "win32/wide.h"
#include "win32/window_class.h"

extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND hwnd, UINT msg, WPARAM wparam,
                                                             LPARAM lparam);

namespace ovelt::platform {

namespace {
// The test seam's fault for the next present; S_OK: none.
std::atomic<HRESULT> g_present_fault{S_OK};
}  // namespace

void win32::fail_next_present(HRESULT result) { g_present_fault.store(result); }

namespace {

constexpr const wchar_t* kWindowClass = win32::PROGRAM_WINDOW_CLASS;
// Posted by GuiWaker::wake; it only ends the wait.
constexpr UINT kWakeMessage = WM_APP + 1;

struct WindowTraits {
  using value_type = HWND;
  static HWND invalid() { return nullptr; }
  // Windows lets a window be destroyed only by the thread that created it, so the owner must be
  // released there.
  static void close(HWND window) { DestroyWindow(window); }
};
template <class Interface>
struct ComTraits {
  using value_type = Interface*;
  static Interface* invalid() { return nullptr; }
  static void close(Interface* object) { object->Release(); }
};
template <class Interface>
using Com = UniqueHandle<ComTraits<Interface>>;

// GetDpiForWindow and AdjustWindowRectExForDpi exist from Windows 10 1607 on.
UINT window_dpi(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  // Looked up once, at the first call. Where the function is absent or returns 0, the default of
  // 96 is used.
  static const auto get_dpi = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  const UINT dpi = get_dpi != nullptr ? get_dpi(window) : 0;
  return dpi != 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

// Gives the outer rectangle for a wanted inner size. Left and top usually come out negative, since
// the frame lies outside an inner area that starts at 0,0; callers use the differences, not right
// and bottom.
RECT outer_rect(int inner_width, int inner_height, DWORD style, UINT dpi) {
  using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjust_for_dpi = reinterpret_cast<AdjustForDpiFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  RECT rect{0, 0, inner_width, inner_height};
  if (adjust_for_dpi != nullptr) {
    adjust_for_dpi(&rect, style, FALSE, 0, dpi);
  } else {
    AdjustWindowRectEx(&rect, style, FALSE, 0);
  }
  return rect;
}

Error hresult_error(const char* what, HRESULT result) {
  return Error{ErrorKind::Other,
               std::string(what) + ": " + hresult_text(static_cast<uint32_t>(result))};
}

// Lets other threads end the wait in pump_gui_shell. It is shared and can outlive the window, so
// the lock keeps a wake from posting to a handle that the shell is just giving up.
class Win32Waker final : public GuiWaker {
 public:
  explicit Win32Waker(HWND window) : window_(window) {}
  void wake() override {
    std::lock_guard guard(lock_);
    if (window_ != nullptr) PostMessageW(window_, kWakeMessage, 0, 0);
  }
  // Called before the window is destroyed; later wakes do nothing. Otherwise a message could go to
  // an unrelated window that was given the same handle value.
  void forget() {
    std::lock_guard guard(lock_);
    window_ = nullptr;
  }

 private:
  std::mutex lock_;
  HWND window_;
};

}  // namespace

struct GuiShell {
  Com<ID3D11Device> device;
  Com<ID3D11DeviceContext> context;
  Com<IDXGIFactory> factory;
  Icon icon;  // the window keeps it while it exists
  UniqueHandle<WindowTraits> window;
  Com<IDXGISwapChain> swap_chain;
  Com<ID3D11RenderTargetView> target;
  std::shared_ptr<Win32Waker> waker;
  bool win32_backend = false;
  bool dx11_backend = false;
  bool resize_pending = false;
  std::optional<std::string> lost_reason;  // the device was lost: why
  uint32_t renderers_made = 0;             // after a loss
  UINT dpi = USER_DEFAULT_SCREEN_DPI;
  char16_t high_surrogate = 0;
  // What the window procedure saw since the last pump: it also runs for messages sent to the
  // window outside the pump (a ShowWindow from a frame, say).
  PumpResult pending;
  std::vector<InputEvent> events;

  // Also runs for a shell that was only partly built, hence the checks. The backends stop while
  // the device and window still exist, and the view goes before the swap chain whose buffer it
  // refers to.
  ~GuiShell() {
    if (dx11_backend) ImGui_ImplDX11_Shutdown();
    if (win32_backend) ImGui_ImplWin32_Shutdown();
    if (waker) waker->forget();
    target.reset();
    swap_chain.reset();
    // Destroying the window sends more messages; with the pointer cleared they go to the default
    // handling and not to a shell that is being torn down.
    if (window) SetWindowLongPtrW(window.get(), GWLP_USERDATA, 0);
    window.reset();
  }
};

void GuiShellDeleter::operator()(GuiShell* shell) const { delete shell; }

namespace {

// Turns the UTF-16 units of WM_CHAR into text events. A character beyond U+FFFF arrives as two
// messages: for U+1F600, 0xD83D is held back and 0xDE00 completes it into one event. A low half
// without a held high half is dropped, and so is a high half followed by an ordinary character.
void text_unit(GuiShell& shell, char16_t unit) {
  if (unit >= 0xD800 && unit < 0xDC00) {
    shell.high_surrogate = unit;
    return;
  }
  std::u16string units;
  if (unit >= 0xDC00 && unit < 0xE000) {
    if (shell.high_surrogate == 0) return;
    units = {shell.high_surrogate, unit};
  } else if (unit < 0x20 || unit == 0x7F) {
    shell.high_surrogate = 0;
    return;  // control characters (Backspace, Enter, Escape, Tab) come as key events
  } else {
    units = {unit};
  }
  shell.high_surrogate = 0;
  shell.events.emplace_back(std::in_place_type<TextEvent>, TextEvent{utf16_to_utf8(units)});
}

Key key_of(WPARAM virtual_key) {
  switch (virtual_key) {
    case VK_BACK: return Key::Backspace;
    case VK_TAB: return Key::Tab;
    case VK_RETURN: return Key::Enter;
    case VK_SPACE: return Key::Space;
    default: return Key::Other;
  }
}

void key(GuiShell& shell, WPARAM virtual_key, LPARAM flags, bool pressed) {
  shell.events.emplace_back(
      std::in_place_type<KeyEvent>,
      KeyEvent{key_of(virtual_key), pressed, pressed && (flags & (1 << 30)) != 0,
               GetKeyState(VK_SHIFT) < 0});
}

bool is_mouse_button(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
    case WM_XBUTTONDBLCLK: return true;
    default: return false;
  }
}

// Records events, redraw requests and the wish to close in the shell; it draws nothing itself.
// Cases that return have dealt with the message fully, while those that break also get the default
// handling, which Alt+F4 needs to become WM_CLOSE.
LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* shell = reinterpret_cast<GuiShell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // The pointer is stored after CreateWindowExW returns, so messages sent during creation end
  // here.
  if (shell == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  // Dear ImGui sees each message first. One it reports as handled stops here and leaves no event
  // or redraw mark.
  if (ImGui_ImplWin32_WndProcHandler(window, message, wparam, lparam)) return TRUE;
  switch (message) {
    case WM_CLOSE:
      // The window stays open: the default handling would destroy it under the shell, so the
      // caller decides.
      shell->pending.close_requested = true;
      shell->pending.redraw = true;
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      key(*shell, wparam, lparam, true);
      shell->pending.redraw = true;
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      key(*shell, wparam, lparam, false);
      shell->pending.redraw = true;
      break;
    case WM_CHAR:
      text_unit(*shell, static_cast<char16_t>(wparam));
      shell->pending.redraw = true;
      return 0;
    case WM_PAINT:
      // Windows keeps producing WM_PAINT until the area is marked valid, so without this the
      // pump's loop would not run dry.
      ValidateRect(window, nullptr);
      shell->pending.redraw = true;
      return 0;
    // Claims the background is erased, which avoids a flash of it before the next frame.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
      // A minimized window reports a size of zero, so the buffers keep their old size.
      if (wparam != SIZE_MINIMIZED) shell->resize_pending = true;
      shell->pending.redraw = true;
      return 0;
    case WM_DPICHANGED: {
      shell->dpi = HIWORD(wparam);
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      // Moves the window to the rectangle Windows suggests for the new DPI; a changed size comes
      // back as WM_SIZE and sets resize_pending.
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      shell->pending.redraw = true;
      return 0;
    }
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_SHOWWINDOW:
    case WM_DISPLAYCHANGE: shell->pending.redraw = true; break;
    default:
      if (is_mouse_button(message)) shell->pending.redraw = true;
      // Other messages need no frame; timers among them: Wine posts WM_SYSTIMER every 400 ms
      // while the pointer is over a window, and it carries no input.
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Messages after which the pump stops, so that quick presses and releases do not merge into one
// frame.
bool is_press_or_release(UINT message) {
  if (is_mouse_button(message)) return true;
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: return true;
    default: return false;
  }
}

// Makes the view that frames are drawn into. On failure shell.target is left as it was, which
// after a resize means empty.
Result<void> make_render_target(GuiShell& shell) {
  Com<ID3D11Texture2D> back_buffer;
  ID3D11Texture2D* buffer = nullptr;
  HRESULT result = shell.swap_chain.get()->GetBuffer(0, __uuidof(ID3D11Texture2D),
                                                     reinterpret_cast<void**>(&buffer));
  if (FAILED(result)) return fail(hresult_error("IDXGISwapChain::GetBuffer", result));
  // GetBuffer added a reference, given up when this function returns. The view keeps its own, so
  // the buffer stays in use until shell.target is reset.
  back_buffer.reset(buffer);
  ID3D11RenderTargetView* view = nullptr;
  result = shell.device.get()->CreateRenderTargetView(back_buffer.get(), nullptr, &view);
  if (FAILED(result)) return fail(hresult_error("CreateRenderTargetView", result));
  shell.target.reset(view);
  return {};
}

Result<void> make_device(GuiShell& shell) {
  const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0};
  ID3D11Device* device = nullptr;
  ID3D11DeviceContext* context = nullptr;
  HRESULT result = E_FAIL;
  // A hardware device first; WARP where there is none (virtual machines, remote sessions).
  for (const D3D_DRIVER_TYPE type : {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP}) {
    // Feature level 11_0 is tried before 10_0 for each driver type.
    result = D3D11CreateDevice(nullptr, type, nullptr, 0, levels, 2, D3D11_SDK_VERSION, &device,
                               nullptr, &context);
    if (SUCCEEDED(result)) break;
  }
  // No device of either kind: the window cannot draw at all.
  if (FAILED(result)) return fail(hresult_error("D3D11CreateDevice", result));
  shell.device.reset(device);
  shell.context.reset(context);

  IDXGIDevice* dxgi_device = nullptr;
  // The swap chain has to come from the factory that made the device, so it is reached through the
  // device and its adapter instead of being created anew.
  result = device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&dxgi_device));
  if (FAILED(result)) return fail(hresult_error("IDXGIDevice", result));
  Com<IDXGIDevice> dxgi(dxgi_device);
  IDXGIAdapter* adapter = nullptr;
  result = dxgi.get()->GetAdapter(&adapter);
  if (FAILED(result)) return fail(hresult_error("IDXGIDevice::GetAdapter", result));
  Com<IDXGIAdapter> owned_adapter(adapter);
  IDXGIFactory* factory = nullptr;
  result = adapter->GetParent(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&factory));
  if (FAILED(result)) return fail(hresult_error("IDXGIAdapter::GetParent", result));
  shell.factory.reset(factory);
  return {};
}

bool is_device_loss(HRESULT result) {
  return result == DXGI_ERROR_DEVICE_REMOVED || result == DXGI_ERROR_DEVICE_RESET;
}

// Why the device was lost, as the device says; kept until the renderer is made again.
void note_device_loss(GuiShell& shell) {
  const HRESULT reason = shell.device.get()->GetDeviceRemovedReason();
  shell.lost_reason = "GetDeviceRemovedReason: " + hresult_text(static_cast<uint32_t>(reason));
}

Result<void> make_swap_chain(GuiShell& shell);

// A lost device takes everything made on it: the device (hardware, else WARP), the swap chain,
// its render target and the toolkit's renderer are all made anew.
Result<void> remake_renderer(GuiShell& shell) {
  if (shell.dx11_backend) ImGui_ImplDX11_Shutdown();
  shell.dx11_backend = false;
  shell.target.reset();
  shell.swap_chain.reset();
  if (shell.context) shell.context.get()->ClearState();
  shell.context.reset();
  shell.device.reset();
  shell.factory.reset();
  if (auto made = make_device(shell); !made) return fail(made.error());
  if (auto made = make_swap_chain(shell); !made) return fail(made.error());
  shell.dx11_backend = ImGui_ImplDX11_Init(shell.device.get(), shell.context.get());
  if (!shell.dx11_backend) return fail(ErrorKind::Other, "the toolkit's renderer did not start");
  shell.lost_reason.reset();
  shell.resize_pending = false;  // the new swap chain has the window's size
  ++shell.renderers_made;
  return {};
}

// Creates the window hidden and at a default size, because its DPI is known only once it exists;
// the wanted size is set afterwards.
Result<void> make_window(GuiShell& shell, const WindowOptions& options) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = kWindowClass;
  RegisterClassExW(&window_class);  // a second registration of the same class fails harmlessly

  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  if (options.resizable) style |= WS_THICKFRAME;
  if (options.maximize_button) style |= WS_MAXIMIZEBOX;
  const std::wstring title = win32::wide(options.title);
  HWND window = CreateWindowExW(0, kWindowClass, title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return fail(last_os_error());
  shell.window.reset(window);
  // From here on the window procedure reports to the shell, including the messages caused by the
  // resize below.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&shell));

  // The inner size is in logical points: scaled to the monitor the window opens on.
  shell.dpi = window_dpi(window);
  const float scale = static_cast<float>(shell.dpi) / USER_DEFAULT_SCREEN_DPI;
  // Adding 0.5 rounds to the nearest pixel: 301 points at 144 DPI are 301 * 1.5 = 451.5, which
  // gives 452.
  const RECT outer =
      outer_rect(static_cast<int>(options.inner_width * scale + 0.5f),
                 static_cast<int>(options.inner_height * scale + 0.5f), style, shell.dpi);
  SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  if (options.icon) {
    // The same picture as the tray's; a window without its icon is no reason to fail.
    if (auto icon =
            make_icon_from_rgba(options.icon->rgba, options.icon->width, options.icon->height)) {
      shell.icon = std::move(*icon);
      SendMessageW(window, WM_SETICON, ICON_BIG, static_cast<LPARAM>(shell.icon.get()));
      SendMessageW(window, WM_SETICON, ICON_SMALL, static_cast<LPARAM>(shell.icon.get()));
    }
  }
  return {};
}

Result<void> make_swap_chain(GuiShell& shell) {
  DXGI_SWAP_CHAIN_DESC desc{};
  desc.BufferCount = 2;
  desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  desc.OutputWindow = shell.window.get();
  desc.SampleDesc.Count = 1;
  desc.Windowed = TRUE;
  desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
  IDXGISwapChain* swap_chain = nullptr;
  const HRESULT result =
      shell.factory.get()->CreateSwapChain(shell.device.get(), &desc, &swap_chain);
  if (FAILED(result)) return fail(hresult_error("IDXGIFactory::CreateSwapChain", result));
  shell.swap_chain.reset(swap_chain);
  // Without it Alt+Enter would make the window full-screen; losing that is harmless.
  (void)shell.factory.get()->MakeWindowAssociation(shell.window.get(), DXGI_MWA_NO_ALT_ENTER);
  return make_render_target(shell);
}

}  // namespace

// Builds the shell in order of dependence; on any failure the shell's destructor undoes the steps
// already done. A Dear ImGui context must exist before the call, since both backends attach to the
// current one.
Result<GuiShellPtr> create_gui_shell(const WindowOptions& options) {
  GuiShellPtr shell(new GuiShell);
  // The device comes first, so that no window appears when nothing can draw in it.
  if (auto made = make_device(*shell); !made) return fail(made.error());
  if (auto made = make_window(*shell, options); !made) return fail(made.error());
  if (auto made = make_swap_chain(*shell); !made) return fail(made.error());
  // Each flag records what started, so the destructor shuts down exactly that; the second backend
  // is not tried when the first fails.
  shell->win32_backend = ImGui_ImplWin32_Init(shell->window.get());
  shell->dx11_backend =
      shell->win32_backend && ImGui_ImplDX11_Init(shell->device.get(), shell->context.get());
  if (!shell->dx11_backend) return fail(ErrorKind::Other, "the toolkit's backends did not start");
  shell->waker = std::make_shared<Win32Waker>(shell->window.get());
  // Shown last, when drawing can work. The messages this sends mark a redraw, so the first pump
  // does not wait.
  ShowWindow(shell->window.get(), SW_SHOWNORMAL);
  return shell;
}

// Waits for at most the timeout unless something is already pending, then dispatches messages and
// hands over what they left behind. Must run on the thread that created the window, because a
// message queue belongs to its thread. New events are appended to the caller's list.
PumpResult pump_gui_shell(GuiShell& shell, std::chrono::nanoseconds timeout,
                          std::vector<InputEvent>& events) {
  MSG message;
  if (!shell.pending.redraw && !shell.pending.close_requested &&
      !PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
    // Rounded up, so 0.2 ms waits 1 ms; rounding down to 0 would make a caller with a near
    // deadline spin.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
    // A timeout too long for 32 bits would wrap to a short one, so it becomes an endless wait.
    const DWORD wait = ms >= static_cast<long long>(INFINITE) ? INFINITE : static_cast<DWORD>(ms);
    // The last flag makes the wait return for input that is still queued even if an earlier peek
    // has seen it.
    MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  bool stopped_early = false;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    const bool ours = message.hwnd == shell.window.get();
    // Not dispatched and no redraw marked: the caller just gets control back.
    if (ours && message.message == kWakeMessage) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
    // A click queued as press and release takes two calls, so the caller can draw a frame with the
    // button down. Text from a key press also comes with a later call, since TranslateMessage only
    // queues its WM_CHAR.
    if (ours && is_press_or_release(message.message)) {
      stopped_early = true;
      break;
    }
  }
  // Taking and clearing in one step leaves an empty record for messages sent to the window before
  // the next pump.
  PumpResult result = std::exchange(shell.pending, PumpResult{});
  result.stopped_early = stopped_early;
  events.insert(events.end(), std::make_move_iterator(shell.events.begin()),
                std::make_move_iterator(shell.events.end()));
  shell.events.clear();
  return result;
}

std::shared_ptr<GuiWaker> gui_shell_waker(GuiShell& shell) { return shell.waker; }

// A minimized window still counts as visible to Windows, hence the second test.
bool gui_shell_visible(GuiShell& shell) {
  return IsWindowVisible(shell.window.get()) && !IsIconic(shell.window.get());
}

float gui_shell_scale(GuiShell& shell) {
  return static_cast<float>(shell.dpi) / USER_DEFAULT_SCREEN_DPI;
}

Result<void> begin_gui_shell_frame(GuiShell& shell) {
  if (shell.lost_reason) {
    // Lost while resizing: made again before anything is drawn with it.
    if (auto remade = remake_renderer(shell); !remade) return fail(remade.error());
  }
  if (shell.resize_pending) {
    shell.resize_pending = false;
    shell.target.reset();
    const HRESULT result = shell.swap_chain.get()->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0);
    if (is_device_loss(result)) {
      note_device_loss(shell);
      if (auto remade = remake_renderer(shell); !remade) return fail(remade.error());
    } else if (FAILED(result)) {
      return fail(hresult_error("IDXGISwapChain::ResizeBuffers", result));
    } else if (auto made = make_render_target(shell); !made) {
      return fail(made.error());
    }
  }
  ImGui_ImplDX11_NewFrame();
  ImGui_ImplWin32_NewFrame();
  return {};
}

Result<PresentOutcome> present_gui_shell_frame(GuiShell& shell, const float (&clear_rgba)[4]) {
  PresentOutcome outcome;
  if (!shell.lost_reason) {
    ID3D11RenderTargetView* target = shell.target.get();
    shell.context.get()->OMSetRenderTargets(1, &target, nullptr);
    shell.context.get()->ClearRenderTargetView(target, clear_rgba);
    ImGui_ImplDX11_RenderDrawData(ImGui::GetDrawData());
    const HRESULT injected = g_present_fault.exchange(S_OK);
    const HRESULT result = FAILED(injected) ? injected : shell.swap_chain.get()->Present(1, 0);
    if (is_device_loss(result)) {
      note_device_loss(shell);
    } else if (FAILED(result)) {
      return fail(hresult_error("IDXGISwapChain::Present", result));
    }
  }
  if (shell.lost_reason) {
    outcome.device_lost = shell.lost_reason;
    if (auto remade = remake_renderer(shell); !remade) return fail(remade.error());
  }
  return outcome;
}

void reload_gui_shell_fonts(GuiShell&) {
  // The backend makes its font texture again at its next frame.
  ImGui_ImplDX11_InvalidateDeviceObjects();
}

}  // namespace ovelt::platform
