// Values under the current user's registry keys, through RegGetValueW, RegSetKeyValueW and
// RegDeleteKeyValueW. Each call returns its status (ERROR_SUCCESS or a Win32 error code).
#pragma once

#include <cstdint>
#include <span>

namespace ovelt::platform {

enum class RegistryRoot : uint8_t { CurrentUser };  // HKEY_CURRENT_USER

// Statuses the program tells apart.
inline constexpr uint32_t WIN_ERROR_SUCCESS = 0;
inline constexpr uint32_t WIN_ERROR_FILE_NOT_FOUND = 2;
inline constexpr uint32_t WIN_ERROR_ACCESS_DENIED = 5;
inline constexpr uint32_t WIN_ERROR_UNSUPPORTED_TYPE = 1630;

// Value types.
inline constexpr uint32_t WIN_REG_SZ = 1;
inline constexpr uint32_t WIN_REG_EXPAND_SZ = 2;
inline constexpr uint32_t WIN_REG_BINARY = 3;
inline constexpr uint32_t WIN_REG_DWORD = 4;
inline constexpr uint32_t WIN_REG_MULTI_SZ = 7;

// RegGetValueW's type restriction: REG_SZ. Without RRF_NOEXPAND an expandable string is
// expanded and then counts as REG_SZ; with it, an expandable string is another type.
inline constexpr uint32_t WIN_RRF_RT_REG_SZ = 0x00000002;
inline constexpr uint32_t WIN_RRF_NOEXPAND = 0x10000000;

// RegGetValueW(root, key, value, flags, no type, no data, no size): whether the value exists
// with a type that the flags allow. Key and value names are NUL-terminated.
uint32_t reg_get_value(RegistryRoot root, const char16_t* key, const char16_t* value,
                       uint32_t flags);

// RegSetKeyValueW(root, key, value, type, data, byte count): creates the key and the value, or
// replaces the value's type and data. The byte count is data.size().
uint32_t reg_set_key_value(RegistryRoot root, const char16_t* key, const char16_t* value,
                           uint32_t type, std::span<const uint8_t> data);

// RegDeleteKeyValueW(root, key, value).
uint32_t reg_delete_key_value(RegistryRoot root, const char16_t* key, const char16_t* value);

}  // namespace ovelt::platform
