// The Windows window's test seam: a present that fails as a lost device would make it fail.
#pragma once

#include <windows.h>

namespace ovelt::platform::win32 {

// The next Present of any window reports `result` instead of showing the frame.
void fail_next_present(HRESULT result);

}  // namespace ovelt::platform::win32
