#include "touch/touch_injection.h"

#include "dispatch/system_error.h"

namespace ovelt::input {
namespace {

constexpr uint32_t TABLET_MAX = 65535;

enum : uint8_t { KIND_DOWN_OR_MOVE = 0, KIND_UP = 1, KIND_CANCEL = 2 };

// 32-bit two's complement sums that wrap instead of overflowing.
int32_t add32(int32_t a, int64_t b) {
  // Adding as unsigned and converting back makes the wrap well defined: 2147483647 + 1 gives
  // -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

uint16_t be16(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

bool any_active(const ContactTable& table) {
  for (const auto& slot : table) {
    if (slot.active & 1) return true;
  }
  return false;
}

}  // namespace

// Each quarter turn moves a corner clockwise: (0, 0) goes to (65535, 0), then (65535, 65535), then
// (0, 65535).
TabletPoint rotate_tablet_point(uint16_t a, uint16_t b, screen::QuarterTurns quarter_turns) {
  switch (quarter_turns) {
    case 1: return TabletPoint{TABLET_MAX - b, a};
    case 2: return TabletPoint{TABLET_MAX - a, TABLET_MAX - b};
    case 3: return TabletPoint{b, TABLET_MAX - a};
    default: return TabletPoint{a, b};
  }
}

platform::Point map_to_screen(TabletPoint point, const screen::DisplayRect& rect) {
  // One less than the width, so that 65535 lands on the last pixel inside the rectangle: with a
  // width of 1920, it maps to left + 1919 and 32768 to left + 959.
  const int64_t width = add32(screen::wrapping_sub(rect.right, rect.left), -1);
  const int64_t height = add32(screen::wrapping_sub(rect.bottom, rect.top), -1);
  const int64_t dx = static_cast<int64_t>(point.x) * width / TABLET_MAX;
  const int64_t dy = static_cast<int64_t>(point.y) * height / TABLET_MAX;
  return platform::Point{add32(rect.left, dx), add32(rect.top, dy)};
}

std::optional<ContactList> apply_touch_frame(std::span<const uint8_t> frame, ContactTable& table,
                                             screen::QuarterTurns quarter_turns,
                                             screen::DisplayRect& rect,
                                             const std::string& device_name) {
  if (frame.empty()) return std::nullopt;
  const size_t count = frame[0];
  // Not read again while a contact is down, so one gesture keeps one mapping even if the display
  // changes under it.
  if (count != 0 && !any_active(table)) rect = screen::display_rect(device_name);
  // The length must match the count exactly: two records need 13 bytes. The limit also guarantees
  // that the push_back calls below find room.
  if (count > MAX_TOUCH_RECORDS || frame.size() - 1 != TOUCH_RECORD_SIZE * count) {
    return std::nullopt;
  }
  ContactList contacts;
  for (size_t i = 0; i < count; ++i) {
    const auto record = frame.subspan(1 + TOUCH_RECORD_SIZE * i, TOUCH_RECORD_SIZE);
    const uint8_t id = record[0];
    // Checked before the id is used as an index into the table.
    if (id >= CONTACT_SLOTS) return std::nullopt;
    const platform::Point at =
        map_to_screen(rotate_tablet_point(be16(record, 2), be16(record, 4), quarter_turns), rect);
    ContactSlot& slot = table[id];
    const bool active = (slot.active & 1) != 0;
    switch (record[1]) {
      case KIND_DOWN_OR_MOVE:
        // The tablet sends one kind for both down and move; the slot's earlier state tells them
        // apart.
        contacts.push_back(Contact{id, active ? FLAGS_HELD : FLAGS_DOWN, at.x, at.y});
        slot = ContactSlot{1, at.x, at.y};
        break;
      case KIND_UP:
      case KIND_CANCEL:
        // The contact may be unknown here, for example when a turn has cleared the table while the
        // finger was still on the glass.
        if (!active) break;
        contacts.push_back(
            Contact{id, record[1] == KIND_UP ? FLAGS_UP : FLAGS_CANCELED, at.x, at.y});
        slot.active = 0;
        break;
      default: return std::nullopt;
    }
  }
  return contacts;
}

InjectionCalls injection_calls(const ContactTable& before, const ContactList& contacts) {
  InjectionCalls calls;
  ContactTable injected = before;  // what Windows holds after the calls made so far
  ContactTable pending = before;   // and after the call being built
  ContactList call;
  const auto named = [&](uint32_t id) {
    for (const Contact& c : call) {
      if (c.id == id) return true;
    }
    return false;
  };
  const auto close_call = [&] {
    if (call.empty()) return;
    for (uint32_t id = 0; id < CONTACT_SLOTS; ++id) {
      if ((injected[id].active & 1) && !named(id)) {
        call.push_back(Contact{id, FLAGS_HELD, injected[id].x, injected[id].y});
      }
    }
    // Room enough: each record closes at most two calls (see MAX_CALLS_PER_FRAME).
    calls.push_back(call);
    injected = pending;
    call = ContactList{};
  };
  for (const Contact& contact : contacts) {
    if (named(contact.id)) close_call();
    const bool lifts = (contact.flags & platform::WIN_POINTER_FLAG_UP) != 0;
    const ContactSlot& last = pending[contact.id];
    if (lifts && (last.x != contact.x || last.y != contact.y)) {
      // Windows refuses a lift away from the contact's last place (and cancels every
      // contact): the finger moves there first.
      call.push_back(Contact{contact.id, FLAGS_HELD, contact.x, contact.y});
      pending[contact.id] = ContactSlot{1, contact.x, contact.y};
      close_call();
    }
    call.push_back(contact);
    pending[contact.id] = lifts ? ContactSlot{} : ContactSlot{1, contact.x, contact.y};
  }
  close_call();
  return calls;
}

ContactList active_contacts(const ContactTable& table, uint32_t flags) {
  ContactList contacts;
  for (size_t id = 0; id < table.size(); ++id) {
    if (table[id].active & 1) {
      contacts.push_back(Contact{static_cast<uint32_t>(id), flags, table[id].x, table[id].y});
    }
  }
  return contacts;
}

TouchInfoList contacts_to_touch_infos(const ContactList& contacts) {
  TouchInfoList infos;
  for (const Contact& contact : contacts) {
    platform::PointerTouchInfo info;
    info.pointer_info.pointer_type = platform::WIN_PT_TOUCH;
    info.pointer_info.pointer_id = contact.id;
    info.pointer_info.pointer_flags = contact.flags;
    info.pointer_info.pixel_location = platform::Point{contact.x, contact.y};
    info.touch_mask = platform::WIN_TOUCH_MASK_CONTACTAREA;
    // A contact at (100, 50) gets the area from (98, 48) to (102, 52).
    info.contact = platform::Rect{add32(contact.x, -2), add32(contact.y, -2), add32(contact.x, 2),
                                  add32(contact.y, 2)};
    infos.push_back(info);
  }
  return infos;
}

Result<void> inject_contacts(const ContactList& contacts) {
  if (contacts.empty()) return {};
  const TouchInfoList infos = contacts_to_touch_infos(contacts);
  auto injected = platform::inject_touch_input(infos.span());
  if (!injected) return fail(system_error(injected.error()));
  return {};
}

}  // namespace ovelt::input
