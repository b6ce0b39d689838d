/*
 * Reads, writes and deletes registry values through thin calls that hand back the system's own
 * status code, so 0 means success and the caller interprets the rest.
 */
#include "platform/registry.h"

#include <windows.h>

namespace ovelt::platform {
namespace {

HKEY root_key(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::CurrentUser: return HKEY_CURRENT_USER;
  }
  return HKEY_CURRENT_USER;
}

// wchar_t has 16 bits on Windows, so only the pointer's type changes.
const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

}  // namespace

uint32_t reg_get_value(RegistryRoot root, const char16_t* key, const char16_t* value,
                       uint32_t flags) {
  // With no type, data or size pointer, this tells only whether the value exists and passes the
  // type limits in flags.
  return static_cast<uint32_t>(
      RegGetValueW(root_key(root), wide(key), wide(value), flags, nullptr, nullptr, nullptr));
}

uint32_t reg_set_key_value(RegistryRoot root, const char16_t* key, const char16_t* value,
                           uint32_t type, std::span<const uint8_t> data) {
  return static_cast<uint32_t>(RegSetKeyValueW(root_key(root), wide(key), wide(value), type,
                                               data.data(), static_cast<DWORD>(data.size())));
}

uint32_t reg_delete_key_value(RegistryRoot root, const char16_t* key, const char16_t* value) {
  return static_cast<uint32_t>(RegDeleteKeyValueW(root_key(root), wide(key), wide(value)));
}

}  // namespace ovelt::platform
