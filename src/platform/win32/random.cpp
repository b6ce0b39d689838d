#include "platform/random.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <cstdlib>

namespace ovelt::platform {
namespace {

using ProcessPrngFunction = BOOL(WINAPI*)(PBYTE data, SIZE_T size);

// ProcessPrng lives in bcryptprimitives.dll on current Windows; systems without it (Wine among
// them) get BCryptGenRandom with the system's preferred generator.
ProcessPrngFunction resolve_process_prng() {
  HMODULE module = LoadLibraryExW(L"bcryptprimitives.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<ProcessPrngFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "ProcessPrng")));
}

}  // namespace

void system_random(std::span<uint8_t> bytes) {
  static const ProcessPrngFunction process_prng = resolve_process_prng();
  if (process_prng != nullptr) {
    // Its result is documented to be always TRUE.
    process_prng(bytes.data(), bytes.size());
    return;
  }
  while (!bytes.empty()) {
    const ULONG chunk = static_cast<ULONG>(std::min<size_t>(bytes.size(), 1u << 30));
    if (!BCRYPT_SUCCESS(
            BCryptGenRandom(nullptr, bytes.data(), chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      // Without a random source no key can be made safely.
      std::abort();
    }
    bytes = bytes.subspan(chunk);
  }
}

}  // namespace ovelt::platform
