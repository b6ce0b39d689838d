/*
 * Writes an HRESULT as "0x" and eight uppercase digits with leading zeros kept: 5 gives
 * "0x00000005".
 */
#include "platform/os_error.h"

namespace ovelt::platform {

std::string hresult_hex(uint32_t hresult) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) out += digits[(hresult >> shift) & 0xF];
  return out;
}

}  // namespace ovelt::platform
