// Looking into H.264 access units in tests.
#pragma once

#include <cstdint>
#include <vector>

namespace ovelt::testkit {

// The types of the NAL units of an Annex B access unit (each behind 00 00 00 01).
inline std::vector<int> nal_types(const std::vector<uint8_t>& unit) {
  std::vector<int> types;
  for (size_t i = 0; i + 4 < unit.size(); ++i) {
    if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 0 && unit[i + 3] == 1) {
      types.push_back(unit[i + 4] & 0x1F);
      i += 3;
    }
  }
  return types;
}

}  // namespace ovelt::testkit
