// The registry calls over the simulated registry's folder.
#include "platform/registry.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "platform/unicode.h"
#include "sim/sim.h"
#include "sim/sim_files.h"
#include "sim/sim_registry.h"

namespace ovelt::sim {
namespace {

std::mutex g_lock;
// Never destroyed (as the other state of this process): detached threads may still use it while
// the process ends.
std::map<RegistryCall, uint32_t>& g_faults = *new std::map<RegistryCall, uint32_t>;
std::vector<SimRegistryCallRecord>& g_calls = *new std::vector<SimRegistryCallRecord>;

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::filesystem::path key_folder(std::string_view key) {
  return std::filesystem::path(state_dir()) / "registry" / "hkcu" / hex_name(lower_ascii(key));
}

std::filesystem::path value_file(std::string_view key, std::string_view name) {
  return key_folder(key) / (name.empty() ? std::string("default") : hex_name(lower_ascii(name)));
}

std::optional<SimRegistryValue> read_value(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string type_line;
  if (!std::getline(in, type_line)) return std::nullopt;
  SimRegistryValue value;
  value.type = static_cast<uint32_t>(std::stoul(type_line));
  value.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return value;
}

void write_value(std::string_view key, std::string_view name, const SimRegistryValue& value) {
  std::filesystem::create_directories(key_folder(key));
  const auto file = value_file(key, name);
  // Written beside and renamed, so that another process never reads half a value.
  const auto temporary = file.string() + ".new" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << value.type << '\n';
    out.write(reinterpret_cast<const char*>(value.data.data()),
              static_cast<std::streamsize>(value.data.size()));
  }
  std::filesystem::rename(temporary, file);
}

std::optional<uint32_t> fault_of(RegistryCall call) {
  std::lock_guard lock(g_lock);
  const auto found = g_faults.find(call);
  if (found == g_faults.end() || found->second == 0) return std::nullopt;
  return found->second;
}

uint32_t record(SimRegistryCallRecord call) {
  std::lock_guard lock(g_lock);
  g_calls.push_back(call);
  return call.status;
}

std::string text_of(const char16_t* text) {
  if (text == nullptr) return {};
  return utf16_to_utf8(std::u16string_view(text));
}

SimRegistryCallRecord new_call(RegistryCall kind, const char16_t* key, const char16_t* value) {
  SimRegistryCallRecord call;
  call.call = kind;
  call.key = text_of(key);
  call.name = text_of(value);
  return call;
}

// RegGetValueW's RRF_RT_* bit of each value type.
uint32_t type_flag(uint32_t type) {
  switch (type) {
    case 0: return 0x01;
    case platform::WIN_REG_SZ: return 0x02;
    case platform::WIN_REG_EXPAND_SZ: return 0x04;
    case platform::WIN_REG_BINARY: return 0x08;
    case platform::WIN_REG_DWORD: return 0x10;
    case platform::WIN_REG_MULTI_SZ: return 0x20;
    case 11: return 0x40;  // REG_QWORD
    default: return 0;
  }
}

}  // namespace

std::optional<SimRegistryValue> registry_value(std::string_view key, std::string_view name) {
  return read_value(value_file(key, name));
}

void set_registry_value(std::string_view key, std::string_view name,
                        const SimRegistryValue& value) {
  write_value(key, name, value);
}

void delete_registry_value(std::string_view key, std::string_view name) {
  std::error_code ignored;
  std::filesystem::remove(value_file(key, name), ignored);
}

void set_registry_fault(RegistryCall call, uint32_t status) {
  std::lock_guard lock(g_lock);
  g_faults[call] = status;
}

std::vector<SimRegistryCallRecord> registry_calls() {
  std::lock_guard lock(g_lock);
  return g_calls;
}

void clear_registry_calls() {
  std::lock_guard lock(g_lock);
  g_calls.clear();
}

}  // namespace ovelt::sim

namespace ovelt::platform {

using sim::RegistryCall;
using sim::SimRegistryCallRecord;

uint32_t reg_get_value(RegistryRoot, const char16_t* key, const char16_t* value, uint32_t flags) {
  SimRegistryCallRecord call = sim::new_call(RegistryCall::Get, key, value);
  call.flags = flags;
  if (const auto fault = sim::fault_of(RegistryCall::Get)) {
    call.status = *fault;
    return sim::record(call);
  }
  const uint32_t wanted = flags & 0xFFFF;
  if ((wanted & 0x04) != 0 && (flags & platform::WIN_RRF_NOEXPAND) == 0 && wanted != 0xFFFF) {
    call.status = 87;  // ERROR_INVALID_PARAMETER
    return sim::record(call);
  }
  std::error_code error;
  if (!std::filesystem::is_directory(sim::key_folder(call.key), error)) {
    call.status = WIN_ERROR_FILE_NOT_FOUND;
    return sim::record(call);
  }
  const auto found = sim::read_value(sim::value_file(call.key, call.name));
  if (!found) {
    call.status = WIN_ERROR_FILE_NOT_FOUND;
    return sim::record(call);
  }
  // As on Windows, an expandable string is expanded and then counts as a plain string.
  uint32_t type = found->type;
  if (type == WIN_REG_EXPAND_SZ && (flags & platform::WIN_RRF_NOEXPAND) == 0) type = WIN_REG_SZ;
  call.status =
      (sim::type_flag(type) & wanted) != 0 ? WIN_ERROR_SUCCESS : WIN_ERROR_UNSUPPORTED_TYPE;
  return sim::record(call);
}

uint32_t reg_set_key_value(RegistryRoot, const char16_t* key, const char16_t* value, uint32_t type,
                           std::span<const uint8_t> data) {
  SimRegistryCallRecord call = sim::new_call(RegistryCall::Set, key, value);
  call.type = type;
  call.data.assign(data.begin(), data.end());
  if (const auto fault = sim::fault_of(RegistryCall::Set)) {
    call.status = *fault;
    return sim::record(call);
  }
  sim::write_value(call.key, call.name, sim::SimRegistryValue{type, call.data});
  call.status = WIN_ERROR_SUCCESS;
  return sim::record(call);
}

uint32_t reg_delete_key_value(RegistryRoot, const char16_t* key, const char16_t* value) {
  SimRegistryCallRecord call = sim::new_call(RegistryCall::Delete, key, value);
  if (const auto fault = sim::fault_of(RegistryCall::Delete)) {
    call.status = *fault;
    return sim::record(call);
  }
  std::error_code error;
  const bool removed = std::filesystem::remove(sim::value_file(call.key, call.name), error);
  call.status = removed ? WIN_ERROR_SUCCESS : WIN_ERROR_FILE_NOT_FOUND;
  return sim::record(call);
}

}  // namespace ovelt::platform
