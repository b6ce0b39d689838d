#include "dispatch/input_thread.h"

#include <variant>

#include "commands/tablet_commands.h"
#include "commands/window_pull.h"
#include "dispatch/system_error.h"
#include "dispatch/tablet_messages.h"
#include "dispatch/worker_pool.h"
#include "keys/keyboard.h"
#include "log/log.h"
#include "platform/input_injection.h"
#include "platform/thread.h"
#include "texts/texts.h"

namespace ovelt::input {
namespace {

using base::fill;
using base::log_line;

constexpr std::string_view TOUCH_INPUT_NOT_OPENED = "dokunmatik girdi açılamadı: {}";
constexpr std::string_view BAD_TOUCH_FRAME = "bozuk dokunma karesi, dokunma kapatıldı";
constexpr std::string_view BAD_ORIENTATION = "bozuk yön mesajı, dokunma kapatıldı";
constexpr std::string_view TOUCH_NOT_SENT = "dokunma iletilemedi: {}";
constexpr std::string_view LINK_CLOSED = "dokunma kanalı kapandı: {}";

constexpr uint32_t MAX_TOUCH_CONTACTS = 10;

// The next payload, waiting at most until the held contacts are due; with no contact down
// the wait has no end, so an idle connection never wakes the thread.
base::Received<std::vector<uint8_t>> next_payload(PayloadReceiver& receiver,
                                                  std::optional<platform::Instant> refresh_due) {
  if (refresh_due) return receiver.receive_for(*refresh_due - platform::monotonic_now());
  auto payload = receiver.receive();
  if (!payload) return {base::ReceiveStatus::Closed, std::nullopt};
  return {base::ReceiveStatus::Value, std::move(payload)};
}

}  // namespace

WorkerStarts detached_workers(std::shared_ptr<base::TabletLog> log) {
  auto pool = WorkerPool::make({}, platform::start_detached_thread, log);
  WorkerStarts workers;
  workers.command = [pool, log](std::string device_name, std::shared_ptr<OutgoingQueue> queue,
                                uint8_t code) {
    pool->submit(
        [device_name = std::move(device_name), queue = std::move(queue), code, log]() mutable {
          run_command_worker(std::move(device_name), std::move(queue), code, log.get());
        });
  };
  workers.window_pull = [pool, log](std::string device_name, uint64_t handle) {
    pool->submit([device_name = std::move(device_name), handle, log]() mutable {
      run_window_pull_worker(std::move(device_name), handle, log.get());
    });
  };
  return workers;
}

void begin_touch_handling(InputSession& session) {
  session.touch.contacts = ContactTable{};
  session.touch.quarter_turns = 0;
  session.touch.rect = screen::display_rect(session.device_name);
  session.touch.injection_failed = false;
  session.touch.last_injection.reset();
}

bool inject_logged(InputSession& session, const ContactList& contacts) {
  if (contacts.empty()) return true;
  // The time before the call: the refresh is then due no later than 50 ms after the frame the
  // system saw, however long the call took.
  session.touch.last_injection = platform::monotonic_now();
  auto injected = inject_contacts(contacts);
  if (injected) return true;
  session.touch.contacts = ContactTable{};
  if (!session.touch.injection_failed) {
    log_line(fill(TOUCH_NOT_SENT, injected.error().text));
    session.touch.injection_failed = true;
  }
  return false;
}

void refresh_held_contacts(InputSession& session) {
  inject_logged(session, active_contacts(session.touch.contacts, FLAGS_HELD));
}

std::optional<platform::Instant> held_contact_refresh_due(const TouchState& touch) {
  for (const ContactSlot& slot : touch.contacts) {
    if (slot.active & 1) {
      return touch.last_injection.value_or(platform::monotonic_now()) + HELD_CONTACT_REFRESH;
    }
  }
  return std::nullopt;
}

void change_orientation(InputSession& session, screen::QuarterTurns quarter_turns) {
  const ContactList cancelled = active_contacts(session.touch.contacts, FLAGS_CANCELED);
  session.touch.contacts = ContactTable{};
  session.touch.quarter_turns = quarter_turns;
  if (session.rotation) session.rotation->store(quarter_turns);
  if (session.slot) {
    std::lock_guard lock(session.slot->lock);
    if (session.slot->process) {
      session.slot->process->kill();
      session.slot->killed_for_turn = true;
    }
  }
  inject_logged(session, cancelled);
}

void end_touch_handling(InputSession& session) {
  const ContactList cancelled = active_contacts(session.touch.contacts, FLAGS_CANCELED);
  session.touch.contacts = ContactTable{};
  (void)inject_contacts(cancelled);
}

Dispatched dispatch_payload(InputSession& session, std::span<const uint8_t> payload) {
  struct Visitor {
    InputSession& session;
    std::span<const uint8_t> payload;

    Dispatched operator()(const EmptyPayload&) const {
      log_line(BAD_TOUCH_FRAME);
      return Dispatched::EndTouch;
    }
    Dispatched operator()(const KeyboardRecordMessage& message) const {
      handle_keyboard_record(message.record, session.log.get());
      return Dispatched::Continue;
    }
    Dispatched operator()(const BadOrientationMessage&) const {
      log_line(BAD_ORIENTATION);
      return Dispatched::EndTouch;
    }
    Dispatched operator()(const OrientationMessage& message) const {
      change_orientation(session, message.quarter_turns);
      return Dispatched::Continue;
    }
    Dispatched operator()(const WindowPullMessage& message) const {
      if (session.workers.window_pull)
        session.workers.window_pull(session.device_name, message.handle);
      return Dispatched::Continue;
    }
    Dispatched operator()(const TabletCommand& message) const {
      if (session.workers.command) {
        session.workers.command(session.device_name, session.queue, message.code);
      }
      return Dispatched::Continue;
    }
    Dispatched operator()(const TouchFrameMessage& message) const {
      const ContactTable before = session.touch.contacts;
      const auto contacts =
          apply_touch_frame(message.frame, session.touch.contacts, session.touch.quarter_turns,
                            session.touch.rect, session.device_name);
      if (!contacts) {
        // Nothing of the frame was injected: the final cancel names what Windows holds.
        session.touch.contacts = before;
        log_line(BAD_TOUCH_FRAME);
        return Dispatched::EndTouch;
      }
      // After a refused call the contacts are gone: the rest of the frame is dropped with them.
      for (const ContactList& call : injection_calls(before, *contacts)) {
        if (!inject_logged(session, call)) break;
      }
      return Dispatched::Continue;
    }
  };
  return std::visit(Visitor{session, payload}, classify_payload(payload));
}

void run_link_reader(PayloadSender sender, link::SocketReader reader, link::RecordCipher receive) {
  for (;;) {
    auto record = link::read_record(receive, reader);
    if (!record) {
      log_line(fill(LINK_CLOSED, record.error().text));
      break;
    }
    if (!*record) break;
    if (!sender.send(std::move(**record))) break;
  }
  // The socket duplicate and the buffer go first; the input thread sees the channel close when
  // the sending end goes with this function's return.
  { const link::SocketReader closing = std::move(reader); }
}

void run_input_thread(InputThreadContext context) {
  auto [sender, receiver] = base::make_channel<std::vector<uint8_t>>(PAYLOAD_CHANNEL_BOUND);
  link::SocketReader reader(std::move(context.socket), LINK_READ_BUFFER_SIZE);
  auto reader_started =
      platform::start_detached_thread([link_sender = std::move(sender), reader = std::move(reader),
                                       receive = std::move(context.receive)]() mutable {
        run_link_reader(std::move(link_sender), std::move(reader), std::move(receive));
      });
  if (!reader_started) return;

  const auto opened = platform::initialize_touch_injection(MAX_TOUCH_CONTACTS,
                                                           platform::WIN_TOUCH_FEEDBACK_DEFAULT);
  if (!opened) {
    log_line(fill(TOUCH_INPUT_NOT_OPENED, system_error(opened.error()).text));
    return;
  }

  auto log = std::make_shared<base::TabletLog>();
  InputSession session{std::move(context.device_name),
                       std::move(context.rotation),
                       std::move(context.slot),
                       std::move(context.queue),
                       detached_workers(log),
                       {},
                       log};
  begin_touch_handling(session);
  for (;;) {
    // Checked before every payload, so that a stream of other payloads never holds it off.
    const auto refresh_due = held_contact_refresh_due(session.touch);
    if (refresh_due && platform::monotonic_now() >= *refresh_due) {
      refresh_held_contacts(session);
      continue;
    }
    auto received = next_payload(receiver, refresh_due);
    switch (received.status) {
      case base::ReceiveStatus::TimedOut: continue;
      case base::ReceiveStatus::Closed: end_touch_handling(session); return;
      case base::ReceiveStatus::Value:
        if (dispatch_payload(session, *received.value) == Dispatched::EndTouch) {
          end_touch_handling(session);
          return;
        }
        continue;
    }
  }
}

}  // namespace ovelt::input
