// The connection thread against the tablet emulator on another host, the test playing the
// window. It runs only inside the network namespaces that netns_e2e.sh makes, which tell it
// where the tablet is and where the emulator's files are; elsewhere it is skipped, so that no
// probe ever leaves the machine's own network.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "connection_support.h"
#include "main/connection.h"
#include "pair/pairing.h"
#include "platform/files.h"
#include "platform/system.h"
#include "support/test_network.h"
#include "tablet/discovery.h"
#include "texts/texts.h"
#ifndef _WIN32
#include "sim/sim.h"
#include "sim/sim_display.h"
#endif

namespace ovelt {

using namespace ovelt::testkit;
using namespace ovelt::app;

namespace {

constexpr uint32_t WIDTH = 1920;
constexpr uint32_t HEIGHT = 1200;
constexpr const char* MODEL = "Netns Tablet";

bool wait_frames(SharedState& shared, uint64_t count) {
  for (int i = 0; i < 600 && shared.frames_sent.load() < count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return shared.frames_sent.load() >= count;
}

// Where the virtual screen comes from. The simulated desktop has the virtual display driver;
// under Wine there is none, so the Windows run streams "onto" the system's first screen (the
// stand-in encoder captures nothing anyway). Taking the screen away makes the next connection
// fail, which ends the thread.
class Screens {
 public:
  Screens() {
#ifndef _WIN32
    sim::set_desktop(sim::default_desktop());
    sim::update_desktop([](sim::SimDesktop& desktop) {
      (void)sim::add_virtual_driver(desktop, {{WIDTH, HEIGHT}});
    });
#else
    functions_.add = [this](uint32_t, uint32_t) -> Result<screen::VirtualScreen> {
      if (gone_.load()) {
        return fail(ErrorKind::Other, std::string(base::text(base::TextId::DriverMissing)));
      }
      return screen::VirtualScreen{"\\\\.\\DISPLAY1", 0, 0, 0x10DE};
    };
    functions_.remove = [] {};
#endif
  }

  void take_away() {
#ifndef _WIN32
    sim::update_desktop([](sim::SimDesktop& desktop) {
      std::erase_if(desktop.displays, [](const sim::SimDisplay& d) {
        return d.monitor_id.find("MTT1337") != std::string::npos;
      });
    });
#endif
    gone_.store(true);
  }

  const ScreenFunctions& functions() const { return functions_; }

 private:
  ScreenFunctions functions_;
  std::atomic<bool> gone_{false};
};

TEST(EndToEnd, PairStreamDisconnectReconnectAndLoseTheTablet) {
  const auto tablet_text = platform::env_var("OVELT_E2E_TABLET");
  if (!tablet_text) GTEST_SKIP() << "runs inside the network namespaces that netns_e2e.sh makes";
  // Probes are broadcast: only where every address is loopback or on the test's own subnet.
  ASSERT_TRUE(inside_test_network());
  const std::string work = platform::env_var("OVELT_E2E_DIR").value_or("");
  ASSERT_FALSE(work.empty());
  TempDir appdata;
  ScopedEnv appdata_env("APPDATA", appdata.path());
  ScopedEnv computer_env("COMPUTERNAME", "NETNS-PC");
  Screens screens;
  std::shared_ptr<StatusRecorder> recorder;
  auto shared = StatusRecorder::make_shared_state(recorder);
  auto [sender, receiver] = base::make_channel<WindowCommand>();
  std::thread loop([&, r = std::move(receiver)]() mutable {
    run_connection_loop(Config{}, shared, std::move(r), screens.functions());
  });
  struct Join {
    std::thread& thread;
    StatusRecorder& recorder;
    ~Join() {
      if (!thread.joinable()) return;
      if (!recorder.wait_for_kind<status::Failed>()) std::_Exit(1);  // it would outlive the test
      thread.join();
    }
  } join{loop, *recorder};

  // Pairing: the code that the tablet shows, typed into the window.
  const auto code_at = recorder->wait_for_kind<status::PairCode>();
  ASSERT_TRUE(code_at) << recorder->text();
  EXPECT_EQ(std::get<status::PairCode>(recorder->history()[*code_at]).model, MODEL);
  std::optional<link::PairCode> code;
  for (int i = 0; i < 400 && !code; ++i) {
    if (const auto text = platform::read_file(platform::join_path(work, "code.txt"))) {
      code = link::parse_typed_code(*text);
    }
    if (!code) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(code.has_value());
  window_command::Code typed;
  std::copy(code->begin(), code->end(), typed.digits.begin());
  sender.send(typed);

  // Streaming at the tablet's size.
  const auto streaming = recorder->wait_for_kind<status::Streaming>(*code_at);
  ASSERT_TRUE(streaming) << recorder->text();
  EXPECT_EQ(describe(recorder->history()[*streaming]), "Streaming(1920x1200,Netns Tablet)");
  ASSERT_TRUE(wait_frames(*shared, 45));

  // Disconnect: Disconnected straight after the stream.
  PAUSED.store(true);
  const auto disconnected = recorder->wait_for_kind<status::Disconnected>(*streaming);
  ASSERT_TRUE(disconnected) << recorder->text();
  EXPECT_EQ(*disconnected, *streaming + 1) << recorder->text();

  // Connect again: the link handshake, no pairing.
  const uint64_t frames_before = shared->frames_sent.load();
  PAUSED.store(false);
  const auto again = recorder->wait_for_kind<status::Streaming>(*disconnected);
  ASSERT_TRUE(again) << recorder->text();
  for (size_t i = *disconnected; i < *again; ++i) {
    EXPECT_FALSE(is<status::PairCode>(recorder->history()[i])) << recorder->text();
  }
  ASSERT_TRUE(wait_frames(*shared, frames_before + 45));

  // The tablet goes away: a note of the dropped connection or the ended stream, and a new
  // search.
  write_whole_file(platform::join_path(work, "stop-emulator"), "");
  const auto noted = recorder->wait_for(
      [](const Status& s) {
        return is<status::Searching>(s) && std::get<status::Searching>(s).note.has_value();
      },
      *again);
  ASSERT_TRUE(noted) << recorder->text();
  const std::string note = *std::get<status::Searching>(recorder->history()[*noted]).note;
  const std::string dropped = base::fill(base::text(base::TextId::ConnectionDropped), "");
  const bool is_dropped = note.starts_with(dropped.substr(0, dropped.find('(')));
  EXPECT_TRUE(is_dropped || note == base::text(base::TextId::StreamEnded)) << note;

  // The end: the tablet comes back, the screen does not; the thread ends with Failed.
  screens.take_away();
  write_whole_file(platform::join_path(work, "start-emulator"), "");
  const auto failed = recorder->wait_for_kind<status::Failed>(*noted);
  ASSERT_TRUE(failed) << recorder->text();
  EXPECT_TRUE(is<status::Connecting>(recorder->history()[*failed - 1])) << recorder->text();
  std::cout << recorder->text();
}

}  // namespace
}  // namespace ovelt
