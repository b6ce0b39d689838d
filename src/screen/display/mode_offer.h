// Making the virtual display offer a size: finding the display, testing its modes, adding an
// entry to the driver's settings file and telling the driver to reload it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace ovelt::screen {

inline constexpr std::string_view DRIVER_SETTINGS_PATH =
    "C:\\VirtualDisplayDriver\\vdd_settings.xml";
inline constexpr std::string_view RESOLUTIONS_CLOSING_TAG = "</resolutions>";
inline constexpr std::string_view DRIVER_PIPE_PATH = "\\\\.\\pipe\\MTTVirtualDisplayPipe";
inline constexpr std::string_view RELOAD_COMMAND = "RELOAD_DRIVER";
inline constexpr std::string_view NO_RESOLUTIONS_TEXT = "vdd_settings.xml'de <resolutions> yok";

// The display device whose first monitor is the virtual display driver's, attached or not.
std::optional<std::string> find_virtual_display();

// Whether the display lists a mode of width x height or height x width.
bool display_offers_mode(const std::string& name, uint32_t width, uint32_t height);

// Up to 20 tries 500 ms apart (the first after 500 ms): the virtual display's name once it
// offers the size.
std::optional<std::string> wait_for_mode(uint32_t width, uint32_t height);

// The text without any character of the Unicode White_Space property.
std::string strip_whitespace(std::string_view text);

// The text's UTF-16 code units, low byte first, without a terminator.
std::string utf16le_bytes(std::string_view text);

// The settings-file entry for a size, inserted directly before "</resolutions>".
std::string resolution_entry(uint32_t width, uint32_t height);

// "<width>W</width><height>H</height>": what the file holds for the size, white space removed.
std::string compact_resolution_entry(uint32_t width, uint32_t height);

// The settings file's new text for the size: unchanged when it lists the size already, else
// with the entry before the first "</resolutions>"; nothing when there is no such tag.
std::optional<std::string> settings_with_resolution(std::string_view file_text, uint32_t width,
                                                    uint32_t height);

// The whole offer: settings file, reload command, wait. The display name to use from then on,
// or an error whose text says what failed (with the kind of the failed call, where one failed).
Result<std::string> offer_mode(uint32_t width, uint32_t height);

}  // namespace ovelt::screen
