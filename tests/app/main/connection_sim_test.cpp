// The connection loop's cycles over the simulated desktop and tablets on loopback.
#include <gtest/gtest.h>

#include "cycle_fixture.h"
#include "encoder/encoder_process.h"
#include "platform/os_error.h"
#include "platform/system.h"
#include "support/log_file.h"

namespace ovelt {

using namespace ovelt::testkit;

namespace {

// Runs the connection loop through whole cycles and judges it by what it leaves behind: the
// ordered list of published statuses, the events each simulated tablet logged, and the lines in
// the program's log. A test sets up tablets, faults and queued commands first, then calls start(),
// since the loop acts on them at once from its own thread. The small predicate builders feed
// StatusRecorder::wait_for, which scans the kept statuses from index 0 unless told otherwise, so a
// status that has already gone by is still found. Many tests remove the display driver on purpose:
// the run then ends in Failed right after the link, and the complete list of statuses can be
// compared.
bool is_searching_with(const Status& s, const std::optional<std::string>& note) {
  return is<status::Searching>(s) && std::get<status::Searching>(s).note == note;
}

// Both fields must match because wait_for scans from the beginning: after a wrong code,
// pair_code(true, 2) must not be satisfied by the first request, which is still in the history as
// (false, 1). The lambda copies its arguments, so it may outlive this call.
std::function<bool(const Status&)> pair_code(bool wrong, uint32_t attempt) {
  return [=](const Status& s) {
    const auto* p = std::get_if<status::PairCode>(&s);
    return p != nullptr && p->wrong_code == wrong && p->attempt == attempt;
  };
}

// The reason is moved into the closure, so the predicate owns its text and does not depend on the
// caller's string.
std::function<bool(const Status&)> pair_failed(std::string reason) {
  return [r = std::move(reason)](const Status& s) {
    const auto* p = std::get_if<status::PairFailed>(&s);
    return p != nullptr && p->reason == r;
  };
}

// The message must match exactly. A Failed status with another text does not end the wait, so such
// a test fails only after the recorder's wait limit of 60 seconds.
std::function<bool(const Status&)> failed(std::string message) {
  return [m = std::move(message)](const Status& s) {
    const auto* f = std::get_if<status::Failed>(&s);
    return f != nullptr && f->message == m;
  };
}

// The message a run ends with once remove_driver() has been called. Tests use it as a fixed end
// point that lies after the link and before any stream.
std::string screen_failure() {
  return fill(text(TextId::CouldNotOpenVirtualScreen), text(TextId::DriverMissing));
}

// ---- Choosing the tablet

TEST_F(ConnectionCycle, APairedTabletIsChosenEvenWhenItAnsweredLast) {
  auto& first = add_tablet({.model = "First", .host = 2});
  // The 300 ms delay lets the unpaired tablet answer first, so only the pairing can explain why
  // this one is chosen.
  auto& paired = add_tablet({.model = "Paired",
                             .host = 3,
                             .paired = true,
                             .knows_pc = true,
                             .reply_delay = std::chrono::milliseconds(300)});
  remove_driver();
  start();
  ASSERT_TRUE(statuses().wait_for(failed(screen_failure())));
  EXPECT_EQ(published(), (std::vector<std::string>{"Searching()", "Connecting(Paired)",
                                                   "Failed(" + screen_failure() + ")"}));
  EXPECT_TRUE(paired.log.wait_event("linked pc="));
  // These counts are read after the paired tablet has logged its link, when the choice is already
  // made; zero shows that the other tablet got neither kind of handshake.
  EXPECT_EQ(first.log.count("pair-hello"), 0u);
  EXPECT_EQ(first.log.count("link-hello"), 0u);
}

TEST_F(ConnectionCycle, WithNonePairedTheFirstAnswerIsPaired) {
  auto& first = add_tablet({.model = "First", .host = 2});
  auto& second =
      add_tablet({.model = "Second", .host = 3, .reply_delay = std::chrono::milliseconds(300)});
  start();
  ASSERT_TRUE(statuses().wait_for(pair_code(false, 1)));
  // The pair code is the last status here because the loop now waits for the user to type, so
  // back() is the one just found.
  EXPECT_EQ(std::get<status::PairCode>(statuses().history().back()).model, "First");
  EXPECT_TRUE(first.log.wait_event("pair-hello name=SIM-PC"));
  EXPECT_EQ(second.log.count("pair-hello"), 0u);
}

TEST_F(ConnectionCycle, IdsAreComparedByteForByte) {
  // The tablet knows the PC, so a link would succeed if the ids matched; the difference in case is
  // the one thing that can lead to pairing.
  auto& tablet = add_tablet({.model = "Cased", .paired = true, .knows_pc = true});
  // The paired list holds the id in upper case: no match, so the tablet is paired anew.
  std::string upper = tablet.id;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return static_cast<char>(std::toupper(c)); });
  tablet.setup.paired_id = upper;
  start();
  ASSERT_TRUE(statuses().wait_for(pair_code(false, 1)));
  EXPECT_EQ(tablet.log.count("link-hello"), 0u);
}

TEST_F(ConnectionCycle, WithAnIpOptionThatNoTabletAnswersFromItKeepsSearching) {
  auto& tablet = add_tablet({.model = "Elsewhere", .paired = true, .knows_pc = true});
  finisher_host_ = 9;
  Config config;
  config.ip = "127.0.0.9";
  start(config);
  // Waits up to 200 times 50 ms, ten seconds in all, for three probes. They prove that the loop
  // kept searching, which the statuses alone cannot show.
  for (int i = 0; i < 200 && tablet.responder->probes() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_GE(tablet.responder->probes(), 3u);
  // Repeated searches publish nothing new: after three probes or more there is still a single
  // Searching().
  EXPECT_EQ(published(), std::vector<std::string>{"Searching()"});
  EXPECT_EQ(tablet.log.count("link-hello"), 0u);
}

// ---- The link handshake

TEST_F(ConnectionCycle, ARefusingTabletIsSkippedForTheSkipTime) {
  auto& tablet = add_tablet({.model = "Stranger", .paired = true, .knows_pc = false});
  start();
  const std::string note =
      fill(text(TextId::Skipped), "127.0.0.2", text(TextId::TabletDoesNotKnowPc));
  const auto at = statuses().wait_for([&](const Status& s) { return is_searching_with(s, note); });
  ASSERT_TRUE(at);
  // The next cycle starts at once, without a pause.
  const auto slept = statuses().slept();
  // Compares slept time, not elapsed time: on a busy machine the clock could pass RETRY_PAUSE
  // although the loop never paused. The status before the note is Connecting, so the difference
  // covers just the refused link.
  EXPECT_LT(slept[*at] - slept[*at - 1], app::RETRY_PAUSE);
  EXPECT_EQ(published(), (std::vector<std::string>{"Searching()", "Connecting(Stranger)",
                                                   "Searching(" + note + ")"}));
  // Not tried again within the skip time, even as the only tablet.
  const size_t probes = tablet.responder->probes();
  // Counts from the probes seen so far, so three further searches pass in which the loop could
  // have tried the tablet again. Without them, the single link-hello below would prove nothing.
  for (int i = 0; i < 200 && tablet.responder->probes() < probes + 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_GE(tablet.responder->probes(), probes + 3);
  EXPECT_EQ(tablet.log.count("link-hello"), 1u);
  EXPECT_EQ(statuses().size(), 3u);
  // count_of compares whole lines, so the note must stand alone after its prefix, and the further
  // searches must not have logged it again.
  EXPECT_EQ(count_of(log_messages(), "not: " + note), 1u);
}

TEST_F(ConnectionCycle, OtherLinkErrorsPauseASecondAndTryAgain) {
  auto& tablet = add_tablet({.model = "Flaky",
                             .paired = true,
                             .knows_pc = true,
                             .misbehaviour = emulator::Misbehaviour::Reset});
  start();
  // Accepts any note, because the end of the text comes from the socket error and is not fixed.
  // The checks below require the known beginning and then at least one more character.
  const auto note_at = statuses().wait_for([](const Status& s) {
    const auto* searching = std::get_if<status::Searching>(&s);
    return searching != nullptr && searching->note.has_value();
  });
  ASSERT_TRUE(note_at);
  const auto note = std::get<status::Searching>(statuses().history()[*note_at]).note.value();
  EXPECT_TRUE(note.starts_with(fill(text(TextId::CouldNotConnectToTablet), ""))) << note;
  EXPECT_GT(note.size(), fill(text(TextId::CouldNotConnectToTablet), "").size());
  const auto times = statuses().times();
  // Elapsed time is right for a lower bound, since load can only lengthen it. The gap between
  // Connecting and the note shows that the pause comes before the note is published, not after it.
  EXPECT_GE(times[*note_at] - times[*note_at - 1], std::chrono::seconds(1));
  // Searches from the note onwards; from index 0 the wait would be met by the Connecting of the
  // first try.
  ASSERT_TRUE(statuses().wait_for_kind<status::Connecting>(*note_at));
  EXPECT_TRUE(tablet.log.wait_event("link-hello", 2));
}

// ---- Pairing

TEST_F(ConnectionCycle, AWrongCodeAsksAgainAndTheRightOnePairs) {
  auto& tablet = add_tablet({.model = "New"});
  remove_driver();
  start();
  ASSERT_TRUE(statuses().wait_for(pair_code(false, 1)));
  // The code is taken from the tablet's log, which stands in for the user reading it off the
  // tablet's screen.
  const auto code = tablet.log.wait_code();
  ASSERT_TRUE(code.has_value());
  send(wrong(*code));
  ASSERT_TRUE(statuses().wait_for(pair_code(true, 2)));
  // The same code is still accepted after the wrong entry, so a wrong entry does not make the
  // tablet choose a new one.
  send(typed(*code));
  ASSERT_TRUE(statuses().wait_for(failed(screen_failure())));
  EXPECT_EQ(published(),
            (std::vector<std::string>{"Searching()", "PairCode(0,1,New)", "PairCode(1,2,New)",
                                      "Connecting(New)", "Failed(" + screen_failure() + ")"}));
  EXPECT_TRUE(tablet.log.wait_event("paired pc="));
  EXPECT_TRUE(tablet.log.wait_event("linked pc="));
  // One pair-hello for two entries: the second code went through the pairing already begun,
  // without a new handshake.
  EXPECT_EQ(tablet.log.count("pair-hello"), 1u);
  // A missing file becomes an empty text, so the search below fails as an ordinary expectation.
  const auto list = read_whole_file(paired_path_).value_or("");
  EXPECT_NE(list.find(tablet.id), std::string::npos);
}

enum class Ending { Cancel, Deadline, WindowGone, SaveFails };

struct PairingCase {
  const char* name;
  Ending ending;
};
// GoogleTest finds this overload through the argument's namespace and prints the case's name in
// failure messages in place of the raw bytes of the struct.
void PrintTo(const PairingCase& c, std::ostream* os) { *os << c.name; }

class PairingEnds : public ConnectionCycle, public testing::WithParamInterface<PairingCase> {};

TEST_P(PairingEnds, WithItsReason) {
  auto& tablet = add_tablet({.model = "New"});
  remove_driver();
  // The fault is set before the thread starts, so it is in place when the accepted code leads to
  // writing the list.
  if (GetParam().ending == Ending::SaveFails) {
    sim::set_file_fault(paired_path_, {0, EACCES});
  }
  start();
  ASSERT_TRUE(statuses().wait_for(pair_code(false, 1)));
  std::string reason;
  switch (GetParam().ending) {
    case Ending::Cancel:
      send(window_command::Cancel{});
      reason = text(TextId::YouCancelledPairing);
      break;
    case Ending::Deadline:
      // Moves the simulated clock on by the whole pairing time, so the deadline passes without a
      // real wait.
      sim::advance_clock(PAIRING_TIME);
      reason = text(TextId::CodeExpired);
      break;
    // Closing the window must end the pairing with the same reason as Cancel, although no command
    // is sent.
    case Ending::WindowGone:
      close_window();
      reason = text(TextId::YouCancelledPairing);
      break;
    case Ending::SaveFails: {
      const auto code = tablet.log.wait_code();
      ASSERT_TRUE(code.has_value());
      send(typed(*code));
      reason = fill(text(TextId::CouldNotSavePairing), platform::os_error(EACCES).text);
      break;
    }
  }
  const auto at = statuses().wait_for(pair_failed(reason));
  ASSERT_TRUE(at) << statuses().text();
  // Index 2 means that PairFailed follows directly on Searching and PairCode, with no second code
  // request in between.
  EXPECT_EQ(*at, 2u);
  if (GetParam().ending == Ending::SaveFails) {
    // The list in memory holds the tablet although its file could not be written: after
    // TryAgain the link follows without a new pairing.
    send(window_command::TryAgain{});
    // With the driver removed, the run that TryAgain starts gets as far as Connecting and then
    // ends in Failed, which bounds the list compared below.
    ASSERT_TRUE(statuses().wait_for_kind<status::Failed>());
    EXPECT_EQ(published(),
              (std::vector<std::string>{"Searching()", "PairCode(0,1,New)",
                                        "PairFailed(" + reason + ")", "Searching()",
                                        "Connecting(New)", "Failed(" + screen_failure() + ")"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Reasons, PairingEnds,
                         testing::Values(PairingCase{"Cancel", Ending::Cancel},
                                         PairingCase{"Deadline", Ending::Deadline},
                                         PairingCase{"WindowGone", Ending::WindowGone},
                                         PairingCase{"SaveFails", Ending::SaveFails}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ConnectionCycle, OnlyTryAgainGoesOnAfterAFailedPairing) {
  add_tablet({.model = "New"});
  start();
  ASSERT_TRUE(statuses().wait_for(pair_code(false, 1)));
  send(window_command::Cancel{});
  ASSERT_TRUE(statuses().wait_for_kind<status::PairFailed>());
  // Code, Cancel and PAUSED change nothing while the thread waits.
  send(wrong({'1', '2', '3', '4', '5', '6'}));
  send(window_command::Cancel{});
  PAUSED.store(true);
  // Nothing signals that a command was ignored, so the test gives the thread half a second to
  // react wrongly before it counts the statuses.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(statuses().size(), 3u);
  send(window_command::TryAgain{});
  // TryAgain: Searching without a note, then the cycle starts again because of PAUSED.
  const auto disconnected = statuses().wait_for_kind<status::Disconnected>();
  ASSERT_TRUE(disconnected);
  // Cleared only after Disconnected was seen; cleared earlier, the loop might pass its check of
  // PAUSED and that status would be missing from the list.
  PAUSED.store(false);
  // The next pairing goes on counting the attempts.
  ASSERT_TRUE(statuses().wait_for(pair_code(false, 2)));
  const auto all = published();
  // The range of seven is valid because the wait above returned only once PairCode(0,2,New), the
  // seventh status, had been kept.
  EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 7),
            (std::vector<std::string>{
                "Searching()", "PairCode(0,1,New)",
                "PairFailed(" + std::string(text(TextId::YouCancelledPairing)) + ")", "Searching()",
                "Disconnected", "Searching()", "PairCode(0,2,New)"}));
}

// One command sent before any code is asked for, and its effect. An empty after_code means that no
// status may follow the first PairCode.
struct LeftoverCase {
  const char* name;
  std::vector<WindowCommand> queued;
  std::string after_code;  // the status that follows the first PairCode
};
void PrintTo(const LeftoverCase& c, std::ostream* os) { *os << c.name; }

class LeftoverCommands : public ConnectionCycle,
                         public testing::WithParamInterface<LeftoverCase> {};

TEST_P(LeftoverCommands, AreTakenByTheNextCodeRequest) {
  add_tablet({.model = "New"});
  // Queued before the thread exists, so the commands lie in the queue during the search and are
  // met by the first code request.
  for (const auto& command : GetParam().queued) send(command);
  start();
  ASSERT_TRUE(statuses().wait_for(pair_code(false, 1)));
  if (GetParam().after_code.empty()) {
    // A TryAgain left over is ignored: the request still waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(statuses().size(), 2u);
    return;
  }
  // Accepts both possible outcomes, so if the wrong one comes, the comparison below shows it at
  // once and the test does not run into the wait limit.
  ASSERT_TRUE(statuses().wait_for([](const Status& s) {
    return is<status::PairFailed>(s) ||
           (is<status::PairCode>(s) && std::get<status::PairCode>(s).attempt == 2);
  }));
  EXPECT_EQ(published().at(2), GetParam().after_code);
}

// A code left in the queue counts as a real entry: it uses up attempt 1, and the next request is
// PairCode(1,2,New), with the wrong flag set.
INSTANTIATE_TEST_SUITE_P(
    Commands, LeftoverCommands,
    testing::Values(
        LeftoverCase{"TryAgainIgnored", {window_command::TryAgain{}}, ""},
        LeftoverCase{"CancelTaken",
                     {window_command::Cancel{}},
                     "PairFailed(" + std::string(text(TextId::YouCancelledPairing)) + ")"},
        LeftoverCase{"CodeTaken", {wrong({'0', '0', '0', '0', '0', '0'})}, "PairCode(1,2,New)"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- The four ends of the thread

enum class Fatal { Identity, Screen, Encoder, QuickEndsWithLogLine, QuickEndsWithoutDetails };

// Pairs a way for the thread to end with the name shown for it. The expected message is built in
// the test body, since some of them depend on paths or on errors known only at run time.
struct FatalCase {
  const char* name;
  Fatal fatal;
};
void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }

class FatalEnds : public ConnectionCycle, public testing::WithParamInterface<FatalCase> {};

TEST_P(FatalEnds, PublishFailedOnceAndEndTheThread) {
  add_tablet({.model = "Tab", .paired = true, .knows_pc = true});
  std::string message;
  // Declared outside the switch so that the changed APPDATA lasts through start() and the checks,
  // not just until the end of its case.
  std::optional<testkit::ScopedEnv> appdata;
  switch (GetParam().fatal) {
    case Fatal::Identity: {
      // APPDATA names a file: the settings folder cannot be made.
      const std::string file = scratch_.file("not-a-folder");
      write_whole_file(file, "");
      appdata.emplace("APPDATA", file);
      // Calls the loader directly to get the very error text that the thread will meet, and makes
      // sure that the prepared file does cause a failure.
      const auto error = link::load_identity_state();
      ASSERT_FALSE(error.has_value());
      message =
          fill(text(TextId::CouldNotOpenSettingsFolder), base::settings_dir(), error.error().text);
      break;
    }
    case Fatal::Screen:
      remove_driver();
      message = screen_failure();
      break;
    case Fatal::Encoder:
      // Makes starting the encoder process fail with ENOENT. The expected message names the
      // encoder path beside the running executable.
      sim::fail_calls(sim::START_PROCESS_CALL, ENOENT);
      message =
          fill(text(TextId::CouldNotRunFfmpeg), encoder_path_beside(platform::executable_path()),
               platform::os_error(ENOENT).text);
      break;
    case Fatal::QuickEndsWithLogLine:
      sim::set_encoder_misbehaviour("exit");
      message = fill(text(TextId::StreamKeptStopping), "stand-in encoder: told to exit at once");
      break;
    case Fatal::QuickEndsWithoutDetails:
      sim::set_encoder_misbehaviour("frames:2");
      message = fill(text(TextId::StreamKeptStopping), text(TextId::NoDetails));
      break;
  }
  start();
  ASSERT_TRUE(statuses().wait_for_kind<status::Failed>()) << statuses().text();
  finish();  // the thread has ended by itself
  const auto history = statuses().history();
  // Counted after finish(), when the thread can publish nothing more, so a second Failed could not
  // slip in later.
  EXPECT_EQ(count_published([](const Status& s) { return is<status::Failed>(s); }), 1u);
  EXPECT_EQ(describe(history.back()), "Failed(" + message + ")");
  const auto streams = count_published([](const Status& s) { return is<status::Streaming>(s); });
  const auto log = log_messages();
  if (GetParam().fatal != Fatal::Identity) {  // else there is no folder for the log
    // The reason as shown, its line feed written as every log line writes one.
    std::string logged = "başarısız: " + message;
    // Replaces the first line feed by a backslash and the letter n, so "a\nb" on two lines becomes
    // one log line. This is enough for messages with at most one line feed.
    if (const size_t at = logged.find('\n'); at != std::string::npos) logged.replace(at, 1, "\\n");
    EXPECT_EQ(count_of(log, logged), 1u) << testing::PrintToString(log);
  }
  switch (GetParam().fatal) {
    case Fatal::Identity:
    case Fatal::Screen: EXPECT_EQ(streams, 0u); break;
    case Fatal::Encoder: {
      // Streaming is published before the encoder is started, so one appears even though no
      // process ever ran.
      EXPECT_EQ(streams, 1u);
      const auto display = sim::display(virtual_display_name());
      ASSERT_TRUE(display.has_value());
      EXPECT_FALSE(display->attached);  // detached again
      break;
    }
    case Fatal::QuickEndsWithLogLine:
      // The hardware encoder's connection sent no frame: Media Foundation from then on, and
      // that connection is not counted.
      EXPECT_EQ(streams, 4u);
      EXPECT_EQ(count_of(log, "Qsv hemen kapandı, Media Foundation denenecek"), 1u);
      EXPECT_EQ(count_of(log, testkit::as_logged("sanal ekran " + virtual_display_name() +
                                                 " 1280x800, Mf")),
                3u)
          << testing::PrintToString(log);
      break;
    // Here each connection did send two frames, so there is no switch of encoder and the first one
    // counts too: three streams, not four.
    case Fatal::QuickEndsWithoutDetails: EXPECT_EQ(streams, 3u); break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, FatalEnds,
    testing::Values(FatalCase{"SettingsFolder", Fatal::Identity},
                    FatalCase{"VirtualScreen", Fatal::Screen},
                    FatalCase{"EncoderStart", Fatal::Encoder},
                    FatalCase{"QuickEndsWithLogLine", Fatal::QuickEndsWithLogLine},
                    FatalCase{"QuickEndsWithoutDetails", Fatal::QuickEndsWithoutDetails}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- After a stream

// The user's Disconnect tells nothing about the encoder: before the first frame it does not
// switch to Media Foundation, and three quick ones in a row do not end the run.
TEST_F(ConnectionCycle, QuickDisconnectsCountForNeitherTheSwitchNorTheQuickEnds) {
  auto& tablet = add_tablet({.model = "Tab", .paired = true, .knows_pc = true});
  // The hook runs on the publishing thread before the loop goes on, so PAUSED is already set when
  // the stream starts and no frame can come first. The count rises only for Streaming: streams 1
  // to 3 are cut off and the fourth runs.
  statuses().on_publish([this](const Status& s) {
    if (is<status::Streaming>(s) && ++streams_seen_ <= 3) PAUSED.store(true);
    if (is<status::Disconnected>(s)) PAUSED.store(false);
  });
  start();
  // A frame reaches the tablet only when a stream is left running, so this wait also lets the
  // three cut ones pass.
  ASSERT_TRUE(tablet.log.wait_frames(1));
  EXPECT_EQ(streams_seen_.load(), 4);
  const auto log = log_messages();
  EXPECT_EQ(count_of(log, "Qsv hemen kapandı, Media Foundation denenecek"), 0u);
  const std::string screen =
      testkit::as_logged("sanal ekran " + virtual_display_name() + " 1280x800, ");
  EXPECT_EQ(count_of(log, screen + "Qsv"), 4u);
  EXPECT_EQ(count_of(log, screen + "Mf"), 0u);
  EXPECT_EQ(count_published([](const Status& s) { return is<status::Failed>(s); }), 0u);
  const auto all = published();
  // Guards the range below, which would run past the end of a shorter list. Seven statuses cover
  // the first cut stream and the cycle after it.
  ASSERT_GE(all.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 7),
            (std::vector<std::string>{"Searching()", "Connecting(Tab)", "Streaming(1280x800,Tab)",
                                      "Disconnected", "Searching()", "Connecting(Tab)",
                                      "Streaming(1280x800,Tab)"}));
}

TEST_F(ConnectionCycle, ThreeQuickEndsInARowEndTheRunAndALongStreamStartsTheCountAgain) {
  add_tablet({.model = "Tab", .paired = true, .knows_pc = true});
  sim::set_encoder_misbehaviour("frames:2");
  statuses().on_publish([this](const Status& s) {
    // The third stream lasts five seconds.
    if (is<status::Streaming>(s) && ++streams_seen_ == 3) {
      sim::advance_clock(std::chrono::seconds(5));
    }
  });
  start();
  ASSERT_TRUE(statuses().wait_for_kind<status::Failed>());
  // Six is two quick ends, the long stream that sets the count back to zero, and three quick ends
  // more. If the long stream merely did not count, the run would end after four; if it counted as
  // quick, after three.
  EXPECT_EQ(count_published([](const Status& s) { return is<status::Streaming>(s); }), 6u);
  EXPECT_EQ(describe(statuses().history().back()),
            "Failed(" + fill(text(TextId::StreamKeptStopping), text(TextId::NoDetails)) + ")");
}

TEST_F(ConnectionCycle, ADisconnectWhileStreamingGivesDisconnectedWithoutANoteOrAPause) {
  auto& tablet = add_tablet({.model = "Tab", .paired = true, .knows_pc = true});
  start();
  // Waits for frames to arrive so that the disconnect hits a running stream and not one that is
  // still starting.
  ASSERT_TRUE(tablet.log.wait_frames(3));
  PAUSED.store(true);
  const auto at = statuses().wait_for_kind<status::Disconnected>();
  ASSERT_TRUE(at);
  const auto slept = statuses().slept();
  EXPECT_EQ(describe(statuses().history()[*at - 1]), "Streaming(1280x800,Tab)");
  // Measured in slept time, so a slow machine cannot make the loop seem to have paused.
  EXPECT_LT(slept[*at] - slept[*at - 1], app::RETRY_PAUSE);
  EXPECT_TRUE(tablet.log.wait_event("link-closed"));  // the socket was closed at once
  PAUSED.store(false);
  // Starts at the Disconnected status, because the Streaming from before the disconnect would
  // otherwise match.
  ASSERT_TRUE(statuses().wait_for([](const Status& s) { return is<status::Streaming>(s); }, *at));
  EXPECT_EQ(describe(statuses().history()[*at + 1]), "Searching()");
  EXPECT_EQ(tablet.log.count("pair-hello"), 0u);
}

// A way for the encoder to misbehave, passed to the simulation as a word, and the note that the
// next Searching must carry.
struct StreamEndCase {
  const char* name;
  const char* misbehaviour;
  std::string note;
};
void PrintTo(const StreamEndCase& c, std::ostream* os) { *os << c.name; }

class StreamEnds : public ConnectionCycle, public testing::WithParamInterface<StreamEndCase> {};

TEST_P(StreamEnds, GiveTheirNoteAfterAPause) {
  add_tablet({.model = "Tab", .paired = true, .knows_pc = true});
  sim::set_encoder_misbehaviour(GetParam().misbehaviour);
  start();
  // Skips the first Searching, which has no note, and stops at the one that reports how the stream
  // ended.
  const auto at = statuses().wait_for([](const Status& s) {
    return is<status::Searching>(s) && std::get<status::Searching>(s).note;
  });
  ASSERT_TRUE(at);
  EXPECT_EQ(describe(statuses().history()[*at]), "Searching(" + GetParam().note + ")");
  EXPECT_EQ(describe(statuses().history()[*at - 1]), "Streaming(1280x800,Tab)");
  EXPECT_EQ(count_of(log_messages(), "not: " + GetParam().note), 1u);
  const auto times = statuses().times();
  // The second passes between Streaming and the note, so the pause comes before the note is shown,
  // as it does after a link error.
  EXPECT_GE(times[*at] - times[*at - 1], std::chrono::seconds(1));
}

// Both ends are met after a successful link: in one the encoder's output simply stops after five
// frames, in the other it cannot be parsed and the parser's own text becomes part of the note.
INSTANTIATE_TEST_SUITE_P(Notes, StreamEnds,
                         testing::Values(StreamEndCase{"EncoderOutputEnded", "frames:5",
                                                       std::string(text(TextId::StreamEnded))},
                                         StreamEndCase{"FlvError", "broken",
                                                       fill(text(TextId::ConnectionDropped),
                                                            "FLV: NAL uzunluğu taşıyor")}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace ovelt
