// The tablet's touch frames as Windows touch input on the virtual screen: the contact table,
// the mapping of a frame onto the screen, and the injection of the contacts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "display/display_query.h"
#include "display/rotation.h"
#include "platform/error.h"
#include "platform/input_injection.h"
#include "touch/fixed_list.h"

namespace ovelt::input {

// Contacts the tablet tracks at once (ids 0 to 9), and the most records of one frame.
inline constexpr size_t CONTACT_SLOTS = 10;
inline constexpr size_t MAX_TOUCH_RECORDS = 10;
inline constexpr size_t TOUCH_RECORD_SIZE = 6;

// Pointer flags of the contacts.
inline constexpr uint32_t FLAGS_DOWN = platform::WIN_POINTER_FLAG_DOWN |
                                       platform::WIN_POINTER_FLAG_INRANGE |
                                       platform::WIN_POINTER_FLAG_INCONTACT;
inline constexpr uint32_t FLAGS_HELD = platform::WIN_POINTER_FLAG_UPDATE |
                                       platform::WIN_POINTER_FLAG_INRANGE |
                                       platform::WIN_POINTER_FLAG_INCONTACT;
inline constexpr uint32_t FLAGS_UP = platform::WIN_POINTER_FLAG_UP;
inline constexpr uint32_t FLAGS_CANCELED =
    platform::WIN_POINTER_FLAG_UP | platform::WIN_POINTER_FLAG_CANCELED;
static_assert(FLAGS_DOWN == 0x10006 && FLAGS_HELD == 0x20006 && FLAGS_UP == 0x40000 &&
              FLAGS_CANCELED == 0x48000);

// One slot of the contact table: bit 0 of active is set while the contact is down; x and y
// are the desktop pixel of its last down or move.
struct ContactSlot {
  uint32_t active = 0;
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const ContactSlot&, const ContactSlot&) = default;
};

using ContactTable = std::array<ContactSlot, CONTACT_SLOTS>;

// One touch point to inject; id is the slot, used as the pointer id.
struct Contact {
  uint32_t id = 0;
  uint32_t flags = 0;
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const Contact&, const Contact&) = default;
};

using ContactList = FixedList<Contact, MAX_TOUCH_RECORDS>;
using TouchInfoList = FixedList<platform::PointerTouchInfo, MAX_TOUCH_RECORDS>;

// The tablet's coordinates (0..65535 across the screen, as sent) turned by the quarter turns.
struct TabletPoint {
  uint32_t x = 0;
  uint32_t y = 0;
  friend bool operator==(const TabletPoint&, const TabletPoint&) = default;
};
TabletPoint rotate_tablet_point(uint16_t a, uint16_t b, screen::QuarterTurns quarter_turns);

// The desktop pixel of a turned tablet point on the screen rectangle: left + x * (width - 1) /
// 65535 (and likewise down), the products in 64 bits, the divisions truncating, the sums in 32
// bits.
platform::Point map_to_screen(TabletPoint point, const screen::DisplayRect& rect);

// Checks the frame, maps its records and applies them to the table; the contacts to inject in
// record order, or nothing for a bad frame. A frame with records that finds no contact down
// starts a new gesture: the rectangle is read again from the display first. The changes of the
// records before a bad one stay in the table.
std::optional<ContactList> apply_touch_frame(std::span<const uint8_t> frame, ContactTable& table,
                                             screen::QuarterTurns quarter_turns,
                                             screen::DisplayRect& rect,
                                             const std::string& device_name);

// The InjectTouchInput calls of one frame, as Windows takes them: every call names every
// contact down (those the frame leaves out as held at their stored positions), no call names
// a pointer twice (a frame that would goes as successive calls, in record order), and a lift
// goes where that contact was last injected (a lift that moved goes as a move there first,
// then the lift). `before` is the table as the frame found it, `contacts` what
// apply_touch_frame made of the frame. Each record adds at most two calls.
inline constexpr size_t MAX_CALLS_PER_FRAME = 2 * MAX_TOUCH_RECORDS;
using InjectionCalls = FixedList<ContactList, MAX_CALLS_PER_FRAME>;
InjectionCalls injection_calls(const ContactTable& before, const ContactList& contacts);

// The active slots in slot order, with the flags and their stored positions.
ContactList active_contacts(const ContactTable& table, uint32_t flags);

// One POINTER_TOUCH_INFO per contact: a touch pointer with its id, flags and pixel, and a
// contact area of 2 pixels around it; every other field zero.
TouchInfoList contacts_to_touch_infos(const ContactList& contacts);

// One InjectTouchInput call with all the contacts (none for an empty list); the system error
// value of a failure.
Result<void> inject_contacts(const ContactList& contacts);

}  // namespace ovelt::input
