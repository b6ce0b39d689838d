// The tablet's messages after the link, as the input thread takes them: one payload after
// another through dispatch_payload, touch frames, keyboard records, orientation messages,
// commands (run inline: the window list and display scale) and window pulls (run inline, on a
// simulated desktop with a few windows), with touch handling begun again after a payload that
// ends it.
//
// Input: payloads one after another, each a length (one byte, or two after a first byte with
// its high bit set) and its bytes.
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "commands/tablet_commands.h"
#include "commands/window_list.h"
#include "commands/window_pull.h"
#include "dispatch/input_thread.h"
#include "fuzz_support.h"
#include "platform/files.h"
#include "sim/sim.h"
#include "sim/sim_injection.h"
#include "sim/sim_windows.h"
#include "support/sim_desktops.h"

using namespace ovelt;
using namespace ovelt::input;

namespace {

using testkit::TABLET_NAME;
constexpr platform::Rect TABLET_RECT{1920, 0, 3200, 800};

// The desktop of every input: the primary screen and the attached virtual screen to its right,
// and windows on both (one of them without a title, one of them owned).
void set_up_desktop() {
  sim::set_desktop(testkit::desktop_with_tablet_screen());
  sim::clear_desktop_windows();
  sim::SimWindow editor;
  editor.title = u"Notlar \xD800 \u00e7";
  const auto first = sim::add_desktop_window(editor);
  sim::SimWindow on_tablet;
  on_tablet.title = u"On the tablet";
  on_tablet.rect = {2000, 100, 2600, 500};
  sim::add_desktop_window(on_tablet);
  sim::SimWindow owned;
  owned.owner = first;
  sim::add_desktop_window(owned);
  sim::SimWindow untitled;
  untitled.title = u"";
  untitled.rect = {1950, 700, 2100, 900};  // partly off the tablet's screen
  sim::add_desktop_window(untitled);
  sim::clear_input_calls();
}

bool inside(const platform::Point& point, const platform::Rect& rect) {
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top &&
         point.y < rect.bottom;
}

}  // namespace

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The log goes into a settings folder of this process, removed after each input.
  static const fs::path appdata = [] {
    fs::path path = "/dev/shm/ovelt-fuzz-messages-" + std::to_string(::getpid());
    ::setenv("APPDATA", path.c_str(), 1);
    return path;
  }();
  set_up_desktop();

  InputSession session;
  session.device_name = TABLET_NAME;
  session.rotation = std::make_shared<RequestedRotation>(0);
  session.slot = std::make_shared<EncoderSlot>();
  session.queue = std::make_shared<OutgoingQueue>();
  session.workers.command = [](std::string name, std::shared_ptr<OutgoingQueue> queue,
                               uint8_t code) { run_command_worker(std::move(name), queue, code); };
  session.workers.window_pull = [](std::string name, uint64_t handle) {
    run_window_pull_worker(std::move(name), handle);
  };
  begin_touch_handling(session);

  fuzzing::Input input(data, size);
  while (!input.empty()) {
    const uint8_t first = input.byte();
    const size_t length = first & 0x80 ? ((first & 0x7F) << 8 | input.byte()) : first;
    const auto payload = input.take(length);
    if (dispatch_payload(session, payload) == Dispatched::EndTouch) {
      end_touch_handling(session);
      begin_touch_handling(session);
    }
    FUZZ_CHECK(session.rotation->load() <= 3);
  }
  end_touch_handling(session);

  // Touches land on the tablet's screen only, whatever the frames and turns said, in calls
  // that Windows takes.
  for (const auto& injection : sim::touch_injections()) {
    FUZZ_CHECK(injection.ok);
    for (const auto& contact : injection.contacts) {
      FUZZ_CHECK(inside(contact.pointer_info.pixel_location, TABLET_RECT));
    }
  }
  std::error_code ignored;
  fs::remove_all(appdata, ignored);

  // Replies to the tablet are scale replies and window lists only.
  for (const auto& message : session.queue->messages) {
    FUZZ_CHECK(!message.empty());
    FUZZ_CHECK(message[0] == SCALE_REPLY_MESSAGE || message[0] == WINDOW_LIST_MESSAGE);
    if (message[0] == SCALE_REPLY_MESSAGE) FUZZ_CHECK(message.size() == 2);
  }
  return 0;
}
