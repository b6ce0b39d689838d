// Control of the simulated registry, for tests. Only the Linux build has it.
//
// The current user's keys live in the folder OVELT_SIM_DIR (see sim.h), so that every process
// of one run sees the same values: registry/hkcu/<key>/<value>, each name in hexadecimal of its
// lower-case UTF-8 (names are compared without regard to ASCII case), each file holding the
// type in decimal, a line feed and the data's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovelt::sim {

struct SimRegistryValue {
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

// A value under HKEY_CURRENT_USER; key and value names in UTF-8.
std::optional<SimRegistryValue> registry_value(std::string_view key, std::string_view name);
void set_registry_value(std::string_view key, std::string_view name, const SimRegistryValue& value);
void delete_registry_value(std::string_view key, std::string_view name);

// Makes every call of that kind in this process return the status (0 removes the fault),
// without touching the registry: access denied is 5.
enum class RegistryCall : uint8_t { Get, Set, Delete };
void set_registry_fault(RegistryCall call, uint32_t status);

// The registry calls this process made, oldest first, with what they were given and the status
// they returned.
struct SimRegistryCallRecord {
  RegistryCall call = RegistryCall::Get;
  std::string key;
  std::string name;
  uint32_t flags = 0;
  uint32_t type = 0;
  std::vector<uint8_t> data;  // its size is the byte count the call was given
  uint32_t status = 0;
};
std::vector<SimRegistryCallRecord> registry_calls();
void clear_registry_calls();

}  // namespace ovelt::sim
