#include "platform/input_injection.h"

#include <windows.h>

#include <vector>

#include "platform/os_error.h"

namespace ovelt::platform {
namespace {

// INPUT_SIZE has to match the native structure on each target; a difference stops the build here.
static_assert(sizeof(INPUT) == INPUT_SIZE);

// The native form of one call's array: on the stack when it fits (every call the program makes),
// on the heap otherwise.
template <class T, size_t OnStack>
class NativeArray {
 public:
  explicit NativeArray(size_t count) {
    if (count > OnStack) {
      heap_.resize(count);
      data_ = heap_.data();
    }
  }
  NativeArray(const NativeArray&) = delete;
  NativeArray& operator=(const NativeArray&) = delete;
  T* data() { return data_; }
  T& operator[](size_t i) { return data_[i]; }

 private:
  T stack_[OnStack];
  std::vector<T> heap_;
  T* data_ = stack_;
};

using InitializeTouchInjectionFn = BOOL(WINAPI*)(UINT32, DWORD);
using InjectTouchInputFn = BOOL(WINAPI*)(UINT32, const POINTER_TOUCH_INFO*);

// The touch injection functions, looked up once: Wine and systems before Windows 8 lack them,
// and a program that imported them would not start there.
struct TouchFunctions {
  InitializeTouchInjectionFn initialize = nullptr;
  InjectTouchInputFn inject = nullptr;
  // Each error code stays 0 when its function was found.
  DWORD initialize_error = 0;
  DWORD inject_error = 0;
};

// A null module skips GetProcAddress, so GetLastError still holds the code of the failed module
// lookup. A code of 0 is replaced, since the caller would otherwise report a failure with a
// success code.
template <class Fn>
Fn lookup(HMODULE module, const char* name, DWORD& error) {
  FARPROC address = module != nullptr ? GetProcAddress(module, name) : nullptr;
  if (address == nullptr) {
    error = GetLastError();
    if (error == 0) error = ERROR_PROC_NOT_FOUND;
    return nullptr;
  }
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(address));
}

const TouchFunctions& touch_functions() {
  static const TouchFunctions functions = [] {
    TouchFunctions found;
    // SendInput is imported from user32.dll, so the module is already loaded here.
    // GetModuleHandleW adds no reference, so there is nothing to free.
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    found.initialize = lookup<InitializeTouchInjectionFn>(user32, "InitializeTouchInjection",
                                                          found.initialize_error);
    found.inject = lookup<InjectTouchInputFn>(user32, "InjectTouchInput", found.inject_error);
    return found;
  }();
  return functions;
}

POINT point(const Point& p) { return POINT{p.x, p.y}; }
RECT rect(const Rect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// Starts from a zeroed structure and copies field by field, because handles and enum values need a
// cast.
POINTER_TOUCH_INFO native(const PointerTouchInfo& info) {
  POINTER_TOUCH_INFO out{};
  const PointerInfo& p = info.pointer_info;
  out.pointerInfo.pointerType = static_cast<POINTER_INPUT_TYPE>(p.pointer_type);
  out.pointerInfo.pointerId = p.pointer_id;
  out.pointerInfo.frameId = p.frame_id;
  out.pointerInfo.pointerFlags = p.pointer_flags;
  out.pointerInfo.sourceDevice = reinterpret_cast<HANDLE>(p.source_device);
  out.pointerInfo.hwndTarget = reinterpret_cast<HWND>(p.hwnd_target);
  out.pointerInfo.ptPixelLocation = point(p.pixel_location);
  out.pointerInfo.ptHimetricLocation = point(p.himetric_location);
  out.pointerInfo.ptPixelLocationRaw = point(p.pixel_location_raw);
  out.pointerInfo.ptHimetricLocationRaw = point(p.himetric_location_raw);
  out.pointerInfo.dwTime = p.time;
  out.pointerInfo.historyCount = p.history_count;
  out.pointerInfo.InputData = p.input_data;
  out.pointerInfo.dwKeyStates = p.key_states;
  out.pointerInfo.PerformanceCount = p.performance_count;
  out.pointerInfo.ButtonChangeType = static_cast<POINTER_BUTTON_CHANGE_TYPE>(p.button_change_type);
  out.touchFlags = info.touch_flags;
  out.touchMask = info.touch_mask;
  out.rcContact = rect(info.contact);
  out.rcContactRaw = rect(info.contact_raw);
  out.orientation = info.orientation;
  out.pressure = info.pressure;
  return out;
}

}  // namespace

Result<void> initialize_touch_injection(uint32_t max_count, uint32_t feedback_mode) {
  const TouchFunctions& functions = touch_functions();
  if (functions.initialize == nullptr) return fail(win32_error(functions.initialize_error));
  if (functions.initialize(max_count, feedback_mode) == FALSE) {
    return fail(win32_error(GetLastError()));
  }
  return {};
}

Result<void> inject_touch_input(std::span<const PointerTouchInfo> contacts) {
  const TouchFunctions& functions = touch_functions();
  if (functions.inject == nullptr) return fail(win32_error(functions.inject_error));
  // A frame carries at most ten contacts.
  NativeArray<POINTER_TOUCH_INFO, 10> native_contacts(contacts.size());
  for (size_t i = 0; i < contacts.size(); ++i) native_contacts[i] = native(contacts[i]);
  if (functions.inject(static_cast<UINT32>(contacts.size()), native_contacts.data()) == FALSE) {
    return fail(win32_error(GetLastError()));
  }
  return {};
}

uint32_t send_input(std::span<const Input> inputs, int32_t input_size) {
  // The program sends at most a few hundred events per call, so a call makes no copy on the
  // heap.
  NativeArray<INPUT, 256> native_inputs(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    INPUT& out = native_inputs[i];
    out = INPUT{};
    out.type = inputs[i].type;
    out.ki.wVk = inputs[i].ki.vk;
    out.ki.wScan = inputs[i].ki.scan;
    out.ki.dwFlags = inputs[i].ki.flags;
    out.ki.time = inputs[i].ki.time;
    out.ki.dwExtraInfo = static_cast<ULONG_PTR>(inputs[i].ki.extra_info);
  }
  return SendInput(static_cast<UINT>(inputs.size()), native_inputs.data(), input_size);
}

}  // namespace ovelt::platform
