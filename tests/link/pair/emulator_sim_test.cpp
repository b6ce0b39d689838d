// The tablet emulator program itself on 127.0.0.1: its options, files and state across runs.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <thread>

#include "known_answers.h"
#include "pair/pairing.h"
#include "pair/secure_link.h"
#include "platform/files.h"
#include "support/loopback.h"
#include "support/result_assertions.h"
#include "support/test_env.h"
#include "tablet/discovery.h"
#include "util/hex.h"

// Declared outside the namespaces so that it names the C library's own variable. posix_spawn takes
// the environment as an argument, and passing this one gives the emulator the environment of the
// test process.
extern char** environ;

namespace ovelt {

using namespace ovelt::base;
using namespace ovelt::link;

namespace {

using testkit::answer;
using testkit::answer_key;
using testkit::answer_scalar;

// One run of the emulator, ended when the object goes.
class Emulator {
 public:
  // Starts the program and returns once its ready file exists, or after 1000 waits of 20 ms, about
  // 20 seconds. The ready file of an earlier run in the same folder has to go first, or the wait
  // would end at once with the old port. Port 0 lets the system choose, so runs do not collide.
  Emulator(const testkit::TempDir& dir, std::vector<std::string> extra) : dir_(dir) {
    std::remove(file("ready").c_str());
    std::vector<std::string> args = {OVELT_TABLET_EMULATOR,
                                     "--bind",
                                     "127.0.0.1",
                                     "--tcp-port",
                                     "0",
                                     "--udp-port",
                                     "0",
                                     "--key",
                                     answer("key_schedule.tablet_scalar"),
                                     "--ready-file",
                                     file("ready"),
                                     "--code-file",
                                     file("code"),
                                     "--video",
                                     file("video"),
                                     "--events",
                                     file("events"),
                                     "--state",
                                     file("state")};
    // The extra options come after the defaults because a test may repeat one of them: the probe
    // test gives --udp-port again and counts on its own value being used instead of the 0 above.
    args.insert(args.end(), extra.begin(), extra.end());
    // posix_spawn wants a null-terminated array of mutable pointers. They point into the strings
    // of args, so args must not grow or change between here and the spawn.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened for appending and not truncated, so a second run in the same folder adds to the
    // output of the first.
    posix_spawn_file_actions_addopen(&actions, 1, file("stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Generous: the emulator is a separate process, slow to start on a loaded machine.
    for (int i = 0; i < 1000 && !platform::path_exists(file("ready")); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto ready = testkit::read_whole_file(file("ready"));
    EXPECT_TRUE(ready.has_value()) << "the emulator did not start";
    // The ready file holds the TCP port in decimal. The fallback "0" keeps std::stoi from throwing
    // when the file is missing; the failure has been recorded above with EXPECT, since the ASSERT
    // macros return from the function and cannot be used in a constructor.
    port_ = static_cast<uint16_t>(std::stoi(ready.value_or("0")));
  }
  // Waits until the process has ended, not just until the signal is sent. Tests rely on this: they
  // read the video and state files after the object's block, and start the next run in the same
  // folder.
  ~Emulator() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

  std::string file(const std::string& name) const { return dir_.file(name); }
  // Describes the emulator as discovery would, without sending a probe. The id is the known answer
  // that belongs to the key passed on the command line; the port is the one read from the ready
  // file.
  TabletInfo tablet() const {
    TabletInfo info;
    info.id = answer("key_schedule.tablet_id");
    info.ip = testkit::loopback_ip();
    info.port = port_;
    return info;
  }
  std::string events() const { return testkit::read_whole_file(file("events")).value_or(""); }
  // Searches the whole file anew in each round, so an event written before the call is found too.
  // The text may be just the start of a line; a caller that ends it with "\n" also pins where the
  // line ends. Gives up after about 20 seconds.
  bool wait_event(const std::string& line) const {
    for (int i = 0; i < 1000; ++i) {
      if (events().find(line) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  // A reference, so the folder must outlive the emulator; the tests declare it first for that
  // reason.
  const testkit::TempDir& dir_;
  pid_t pid_ = 0;
  uint16_t port_ = 0;
};

// Stands in for the person who reads the code off the tablet and types it. A file that is missing
// or does not parse yet is tried again, up to 250 times 20 ms, about 5 seconds; after that the
// caller gets no code.
std::optional<PairCode> shown_code(const Emulator& emulator) {
  for (int i = 0; i < 250; ++i) {
    if (const auto text = testkit::read_whole_file(emulator.file("code"))) {
      if (auto code = parse_typed_code(*text)) return code;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

TEST(TabletEmulator, PairsLinksAndKeepsWhatThePcSends) {
  testkit::TempDir dir;
  // Lines of a number and a payload in hex, with "#" starting a comment. The two payloads are read
  // back below in this order.
  testkit::write_whole_file(dir.file("script"), "# tablet messages\n0 fe01\n5 fd0068656c6c6f\n");
  const PrivateScalar pc = answer_scalar("key_schedule.pc_scalar");
  const std::vector<uint8_t> frame = {0x00, 0x00, 0x00, 0x01, 0x65, 0x88};
  {
    Emulator emulator(dir, {"--script", dir.file("script")});
    const auto key =
        pair_tablet(emulator.tablet(), "PC", pc, [&](bool) { return shown_code(emulator); });
    ASSERT_OK(key);
    EXPECT_EQ(*key, answer_key("key_schedule.tablet_public_key"));
    auto connection = open_secure_link(emulator.tablet(), pc, *key);
    ASSERT_OK(connection);
    ASSERT_TRUE(write_record(connection->link.send, connection->socket, frame).has_value());
    ASSERT_TRUE(
        write_record(connection->link.send, connection->socket, std::vector<uint8_t>{0xFB, 0x02})
            .has_value());
    // SocketReader takes over the socket it is given, while the original is still needed for the
    // shutdown below, hence the duplicate.
    auto duplicate = connection->socket.duplicate();
    ASSERT_TRUE(duplicate.has_value());
    SocketReader reader(std::move(*duplicate));
    for (const char* expected : {"fe01", "fd0068656c6c6f"}) {
      const auto payload = read_record(connection->link.receive, reader);
      ASSERT_TRUE(payload.has_value() && payload->has_value());
      EXPECT_EQ(hex_string(**payload), expected);
    }
    // Shutdown acts on the connection itself, so the emulator sees the end although the reader
    // still holds its duplicate open; closing one descriptor would not do that.
    ASSERT_TRUE(connection->socket.shutdown_both().has_value());
    EXPECT_TRUE(emulator.wait_event("link-closed\n"));
    // No wait here: the record was sent before the shutdown, so its event must already be there
    // once "link-closed" is.
    EXPECT_NE(emulator.events().find("record fb02\n"), std::string::npos);
  }
  // The file equals the frame alone, byte for byte: the fb02 record went to the events and left
  // nothing in the video.
  EXPECT_EQ(testkit::read_whole_file(dir.file("video")), std::string(frame.begin(), frame.end()));
  const auto state = testkit::read_whole_file(dir.file("state")).value_or("");
  EXPECT_EQ(state, answer("key_schedule.pc_public_key") + " PC\n");

  // A new run remembers the PC from its state file.
  Emulator again(dir, {});
  auto connection =
      open_secure_link(again.tablet(), pc, answer_key("key_schedule.tablet_public_key"));
  EXPECT_OK(connection);
}

TEST(TabletEmulator, UnknownPcGetsNoWordAndMisbehavioursAreOptions) {
  testkit::TempDir dir;
  const PrivateScalar pc = answer_scalar("key_schedule.pc_scalar");
  {
    Emulator emulator(dir, {});
    // Opened without pairing first, in a new folder whose state file names no PC.
    const auto refused =
        open_secure_link(emulator.tablet(), pc, answer_key("key_schedule.tablet_public_key"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, ErrorKind::PermissionDenied);
    EXPECT_TRUE(emulator.wait_event("unknown-pc pc=" + answer("p256.keys[0].tablet_id")));
  }
  Emulator broken(dir, {"--misbehave", "broken-commitment"});
  const auto key = pair_tablet(broken.tablet(), "PC", pc, [](bool) { return std::nullopt; });
  ASSERT_FALSE(key.has_value());
  EXPECT_EQ(key.error().kind, ErrorKind::InvalidData);
}

TEST(TabletEmulator, AnswersProbesWithItsReplyOrRawTexts) {
  testkit::TempDir dir;
  // Sends one probe from a socket of its own and collects the parsed replies that arrive within
  // 300 ms.
  auto probe = [](uint16_t port) {
    auto socket = platform::UdpSocket::bind({testkit::loopback_ip(), 0});
    EXPECT_TRUE(socket.has_value());
    EXPECT_TRUE(socket->set_receive_timeout(std::chrono::milliseconds(300)).has_value());
    EXPECT_TRUE(socket->send_to(bytes_of(DISCOVERY_PROBE), {testkit::loopback_ip(), port}));
    return gather_replies(*socket, std::chrono::milliseconds(300));
  };
  // A port that was free a moment ago.
  const uint16_t udp_port = [] {
    // The ready file gives the TCP port alone, so the UDP port must be known beforehand. Binding
    // to port 0 finds one, and the socket closes when the lambda returns, which frees it for the
    // emulator.
    auto socket = platform::UdpSocket::bind({testkit::loopback_ip(), 0});
    return socket ? socket->local_address()->port : uint16_t{45901};
  }();
  {
    Emulator emulator(dir,
                      {"--udp-port", std::to_string(udp_port), "--model", "Tab", "--fps", "30"});
    const auto tablets = probe(udp_port);
    ASSERT_TRUE(tablets.has_value());
    ASSERT_EQ(tablets->size(), 1u);
    EXPECT_EQ((*tablets)[0].id, answer("key_schedule.tablet_id"));
    EXPECT_EQ((*tablets)[0].model, "Tab");
    EXPECT_EQ((*tablets)[0].fps, 30u);
    // The reply must carry the TCP port the system chose at start, not the 0 from the command
    // line.
    EXPECT_EQ((*tablets)[0].port, emulator.tablet().port);
    // The text stops at the colon because the probe's source port differs from run to run.
    EXPECT_TRUE(emulator.wait_event("probe to=127.0.0.1 from=127.0.0.1:"));
  }
  // The doubled backslashes reach the emulator as written escapes such as \r and \xff, which it
  // turns into bytes itself. Each --raw-reply is a datagram of its own.
  Emulator raw(dir, {"--udp-port", std::to_string(udp_port), "--raw-reply",
                     "BRASTOLEMIN1\\r\\nid=00AAbb\\r\\nfps=30\\r", "--raw-reply",
                     "BRASTOLEMIN1\\nid=abc\\nmodel=\\xff"});
  const auto tablets = probe(udp_port);
  ASSERT_TRUE(tablets.has_value());
  ASSERT_EQ(tablets->size(), 1u);  // the first datagram is no valid reply
  EXPECT_EQ((*tablets)[0].id, "abc");
  // The byte 0xFF is not valid UTF-8 and comes out as U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ((*tablets)[0].model, "\xef\xbf\xbd");
}

}  // namespace
}  // namespace ovelt
