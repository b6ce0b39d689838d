/*
 * Simulates the display configuration queries and the device info packets on top of the simulated
 * desktop. A caller first asks for the buffer sizes, then queries the active sources with those
 * counts, and then puts a source's adapter and id into a packet header to read its name or to read
 * or set its scale. Packets are raw little-endian bytes, checked by header_of and matched to a
 * display by source_display before anything is read or written behind the header.
 */
#include "platform/display_config.h"

#include "desktop_state.h"
#include "platform/unicode.h"

namespace ovelt::platform {
namespace {

constexpr int32_t ERROR_GEN_FAILURE = 31;
constexpr int32_t ERROR_INVALID_PARAMETER = 87;
constexpr int32_t ERROR_INSUFFICIENT_BUFFER = 122;

// Assembles the value byte by byte, lowest first, so neither host byte order nor alignment
// matters: 54 01 00 00 in hex gives 0x154. The caller makes sure that offset + 4 lies within the
// span.
uint32_t get_u32(std::span<const uint8_t> bytes, size_t offset) {
  uint32_t value = 0;
  for (size_t k = 0; k < 4; ++k) value |= static_cast<uint32_t>(bytes[offset + k]) << (8 * k);
  return value;
}

void put_u32(std::span<uint8_t> bytes, size_t offset, uint32_t value) {
  for (size_t k = 0; k < 4; ++k) bytes[offset + k] = static_cast<uint8_t>(value >> (8 * k));
}

struct Header {
  int32_t type = 0;
  uint32_t size = 0;
  uint32_t adapter_low = 0;
  int32_t adapter_high = 0;
  uint32_t id = 0;
};

std::optional<Header> header_of(std::span<const uint8_t> packet) {
  // The header is five 4-byte fields, 20 bytes in all; a shorter packet must be turned away before
  // get_u32 indexes into it.
  if (packet.size() < 20) return std::nullopt;
  Header header{static_cast<int32_t>(get_u32(packet, 0)), get_u32(packet, 4), get_u32(packet, 8),
                static_cast<int32_t>(get_u32(packet, 12)), get_u32(packet, 16)};
  // The size the packet claims must equal the real span length. The callers rely on this: once
  // they have compared header.size, they use fixed offsets without checking the span again.
  if (header.size != packet.size()) return std::nullopt;
  return header;
}

// The display whose source the header names.
sim::SimDisplay* source_display(sim::SimDesktop& desktop, const Header& header) {
  // The result points into desktop.displays, so it is good only inside the with_desktop callback
  // that supplied the desktop.
  for (const auto& path : sim::detail::active_paths(desktop)) {
    if (path.adapter_low == header.adapter_low && path.adapter_high == header.adapter_high &&
        path.source_id == header.id) {
      return &desktop.displays[path.display];
    }
  }
  return nullptr;
}

}  // namespace

DisplayConfigBufferSizes get_display_config_buffer_sizes(uint32_t flags) {
  DisplayConfigBufferSizes sizes;
  sim::detail::with_desktop([&](sim::SimDesktop& desktop) {
    // A configured error takes precedence over the flags check, so it is returned even for flags
    // that would be refused anyway.
    if (desktop.buffer_sizes_result != 0 || flags != WIN_QDC_ONLY_ACTIVE_PATHS) {
      sizes.result =
          desktop.buffer_sizes_result != 0 ? desktop.buffer_sizes_result : ERROR_INVALID_PARAMETER;
      return;
    }
    const auto paths = static_cast<uint32_t>(sim::detail::active_paths(desktop).size());
    sizes.path_count = paths;
    // Two modes are counted per path, so three active paths give a mode count of 6.
    // query_display_config uses the same factor, and the two have to stay in step.
    sizes.mode_count = 2 * paths;
  });
  return sizes;
}

DisplayConfigQuery query_display_config(uint32_t flags, uint32_t path_count, uint32_t mode_count) {
  DisplayConfigQuery query;
  sim::detail::with_desktop([&](sim::SimDesktop& desktop) {
    if (desktop.query_result != 0 || flags != WIN_QDC_ONLY_ACTIVE_PATHS) {
      query.result = desktop.query_result != 0 ? desktop.query_result : ERROR_INVALID_PARAMETER;
      return;
    }
    const auto paths = sim::detail::active_paths(desktop);
    // Acts as if the configuration had changed between the size call and this one. With
    // config_changes at 2, the next two queries that get this far fail even with large enough
    // counts, and the third goes on to the real check.
    if (desktop.config_changes > 0) {
      --desktop.config_changes;
      query.result = ERROR_INSUFFICIENT_BUFFER;
      return;
    }
    if (paths.size() > path_count || 2 * paths.size() > mode_count) {
      query.result = ERROR_INSUFFICIENT_BUFFER;
      return;
    }
    for (const auto& path : paths) {
      query.sources.push_back(
          DisplayConfigSource{path.adapter_low, path.adapter_high, path.source_id});
    }
  });
  return query;
}

int32_t display_config_get_device_info(std::span<uint8_t> packet) {
  const auto header = header_of(packet);
  if (!header) return ERROR_INVALID_PARAMETER;
  int32_t result = 0;
  sim::detail::with_desktop([&](sim::SimDesktop& desktop) {
    const auto* d = source_display(desktop, *header);
    if (d == nullptr) {
      result = ERROR_INVALID_PARAMETER;
    } else if (header->type == 1 && header->size == 84) {
      if (d->source_name_fails) {
        result = ERROR_GEN_FAILURE;
        return;
      }
      const std::u16string units = utf8_to_utf16(d->name);
      // All 32 units are written, which fills bytes 20 to 83 of the 84-byte packet and overwrites
      // what the caller left there. Unit 31 is always zero, so a longer name is cut to 31 units
      // and stays terminated.
      for (size_t k = 0; k < 32; ++k) {
        const char16_t unit = k < units.size() && k < 31 ? units[k] : u'\0';
        packet[20 + 2 * k] = static_cast<uint8_t>(unit & 0xFF);
        packet[21 + 2 * k] = static_cast<uint8_t>(unit >> 8);
      }
    } else if (header->type == -3 && header->size == 32) {
      if (d->scale_get_fails) {
        result = ERROR_GEN_FAILURE;
        return;
      }
      // Three values behind the 20-byte header make up the 32 bytes checked above: minimum,
      // current, maximum.
      put_u32(packet, 20, static_cast<uint32_t>(d->scale_min));
      put_u32(packet, 24, static_cast<uint32_t>(d->scale_current));
      put_u32(packet, 28, static_cast<uint32_t>(d->scale_max));
    } else {
      result = ERROR_INVALID_PARAMETER;
    }
  });
  return result;
}

int32_t display_config_set_device_info(std::span<const uint8_t> packet) {
  const auto header = header_of(packet);
  if (!header) return ERROR_INVALID_PARAMETER;
  int32_t result = 0;
  sim::detail::with_desktop([&](sim::SimDesktop& desktop) {
    auto* d = source_display(desktop, *header);
    if (d == nullptr || header->type != -4 || header->size != 24) {
      result = ERROR_INVALID_PARAMETER;
    } else if (d->scale_set_fails) {
      result = ERROR_GEN_FAILURE;
    } else {
      // The new value is the single field behind the header (20 + 4 = 24 bytes), and a later type
      // -3 packet reads it back as the current scale. Only successful sets are counted.
      d->scale_current = static_cast<int32_t>(get_u32(packet, 20));
      ++d->scale_sets;
    }
  });
  return result;
}

}  // namespace ovelt::platform
