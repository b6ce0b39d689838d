// The code prompt of pairing, where the program looks for its encoder and what follows the end
// of a stream.
#include <gtest/gtest.h>

#include "connection_support.h"
#include "main/connection.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace ovelt {

using namespace ovelt::testkit;
using namespace ovelt::app;

namespace {

using window_command::Cancel;
using window_command::Code;
using window_command::TryAgain;

// The array reference admits a literal of exactly six characters plus its closing zero, so a code
// of another length does not compile; the copy stops before the zero.
Code code_of(const char (&digits)[7]) {
  Code code;
  std::copy(digits, digits + 6, code.digits.begin());
  return code;
}

// Each digit stays a character: '1' is stored as 49, not as 1. The expected answer therefore
// matches only if ask_pair_code passes the typed characters on unchanged.
link::PairCode pair_code(const char (&digits)[7]) {
  link::PairCode code{};
  std::copy(digits, digits + 6, code.begin());
  return code;
}

// One run of the prompt. The time is kept relative because the cases are built before the tests
// run; the test body turns it into a deadline just before the call. An empty answer means that the
// prompt must end without a code.
struct PromptCase {
  const char* name;
  std::vector<WindowCommand> queued;  // before the prompt starts
  bool close_channel = false;
  std::chrono::milliseconds time_left{0};
  std::optional<link::PairCode> answer;
};
// GoogleTest finds this by argument lookup and prints the case's name in place of its raw bytes.
void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

class AskPairCode : public testing::TestWithParam<PromptCase> {};

// All input is in place before the call, so the prompt runs on the test's own thread: its answer
// depends on the queue's order, the deadline and whether the sending end still exists.
TEST_P(AskPairCode, AnswersAsTheWindowDid) {
  const PromptCase& c = GetParam();
  std::shared_ptr<StatusRecorder> recorder;
  auto shared = StatusRecorder::make_shared_state(recorder);
  auto [sender, receiver] = base::make_channel<WindowCommand>();
  for (const auto& command : c.queued) sender.send(command);
  // Moving the sender into this block destroys it at the closing brace while the receiver lives
  // on. Without the move it would last until the end of the test, and the prompt would wait out
  // its 30 seconds.
  if (c.close_channel) {
    auto gone = std::move(sender);
  }
  // The context refers to this variable, so the prompt's step from 6 to 7 is visible here
  // afterwards. Starting above 0 tells a real increment from a number that is always 1.
  uint32_t attempt = 6;
  PairPromptContext context{attempt, *shared, "Tab S9", receiver,
                            platform::monotonic_now() + c.time_left};
  EXPECT_EQ(ask_pair_code(context, true), c.answer);
  // One code request: the next attempt number, shown with the wrong-code flag and the model,
  // and the window raised for it.
  EXPECT_EQ(attempt, 7u);
  const auto history = recorder->history();
  // Stops the test here when nothing was published, as the next line reads the first entry.
  ASSERT_EQ(history.size(), 1u);
  const auto& shown = std::get<status::PairCode>(history[0]);
  EXPECT_TRUE(shown.wrong_code);
  EXPECT_EQ(shown.attempt, 7u);
  EXPECT_EQ(shown.model, "Tab S9");
  EXPECT_EQ(recorder->shown(), 1);
}

// The first decisive command wins: with Cancel queued before 123456 the answer is empty, while two
// TryAgain before 654321 are passed over. A deadline 1 ms in the past still yields the queued
// 111111, so the queue has to be read before the time is checked. In TimeRunsOut the TryAgain is
// used up and the remaining 100 ms pass without an answer.
INSTANTIATE_TEST_SUITE_P(
    Commands, AskPairCode,
    testing::Values(
        PromptCase{
            "Code", {code_of("123456")}, false, std::chrono::seconds(5), pair_code("123456")},
        PromptCase{"TryAgainIgnored",
                   {TryAgain{}, TryAgain{}, code_of("654321")},
                   false,
                   std::chrono::seconds(5),
                   pair_code("654321")},
        PromptCase{"Cancel", {Cancel{}, code_of("123456")}, false, std::chrono::seconds(5), {}},
        PromptCase{"QueuedCodeTakenWithNoTimeLeft",
                   {code_of("111111")},
                   false,
                   std::chrono::milliseconds(-1),
                   pair_code("111111")},
        PromptCase{"DeadlinePassed", {}, false, std::chrono::milliseconds(0), {}},
        PromptCase{"TimeRunsOut", {TryAgain{}}, false, std::chrono::milliseconds(100), {}},
        PromptCase{"WindowGone", {}, true, std::chrono::seconds(30), {}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// With an empty queue and a deadline of now, each call gives up without an answer, yet it still
// uses up a number. The counter lives outside the calls, so 0 becomes 1, 2 and 3.
TEST(AskPairCode, TheAttemptNumberNeverRepeats) {
  std::shared_ptr<StatusRecorder> recorder;
  auto shared = StatusRecorder::make_shared_state(recorder);
  auto [sender, receiver] = base::make_channel<WindowCommand>();
  uint32_t attempt = 0;
  PairPromptContext context{attempt, *shared, "?", receiver, platform::monotonic_now()};
  // Only the first request goes out without the wrong-code flag; the flag must not affect the
  // numbering.
  for (int i = 0; i < 3; ++i) (void)ask_pair_code(context, i > 0);
  std::vector<uint32_t> numbers;
  for (const auto& s : recorder->history())
    numbers.push_back(std::get<status::PairCode>(s).attempt);
  EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 2, 3}));
}

// Only the folder part of the program's path matters: ovelt.exe itself is never created in these
// folders.
TEST(EncoderPath, FfmpegExeNextToTheProgramElseTheSearch) {
  TempDir dir;
  const std::string with_file = dir.file("with_file");
  const std::string with_folder = dir.file("with_folder");
  const std::string without = dir.file("without");
  for (const auto& folder : {with_file, with_folder, without}) {
    ASSERT_TRUE(platform::create_directories(folder));
  }
  // An empty file will do, as the lookup tests for existence and not for content.
  write_whole_file(platform::join_path(with_file, "ffmpeg.exe"), "");
  ASSERT_TRUE(platform::create_directories(platform::join_path(with_folder, "ffmpeg.exe")));
  const auto program = [](const std::string& folder) {
    return std::optional<std::string>(platform::join_path(folder, "ovelt.exe"));
  };
  EXPECT_EQ(encoder_path_beside(program(with_file)), platform::join_path(with_file, "ffmpeg.exe"));
  // A folder of that name counts as existing.
  EXPECT_EQ(encoder_path_beside(program(with_folder)),
            platform::join_path(with_folder, "ffmpeg.exe"));
  EXPECT_EQ(encoder_path_beside(program(without)), "ffmpeg");
  // A bare file name must not turn into a lookup in the current folder; it gives the same plain
  // name as an unknown program path.
  EXPECT_EQ(encoder_path_beside(std::string("ovelt.exe")), "ffmpeg");  // no folder
  EXPECT_EQ(encoder_path_beside(std::nullopt), "ffmpeg");
}

// Each row is one ended stream, and quick_ends_before carries the count from the streams before
// it. With 2 before, an end after 4 seconds makes the third and gives up, while one after 5
// seconds resets the count to 0.
TEST(AfterStream, SwitchesToMfCountsQuickEndsAndGivesUpAtTheThird) {
  using after_stream::Counted;
  using after_stream::GiveUp;
  using after_stream::SwitchToMf;
  using media::Encoder;
  constexpr StreamEnder ITSELF = StreamEnder::Itself;
  constexpr StreamEnder USER = StreamEnder::User;
  struct Case {
    const char* what;
    Encoder encoder;
    uint64_t frames_sent;
    int64_t seconds;
    uint32_t quick_ends_before;
    StreamEnder ender;
    AfterStream expected;
  };
  // A user's quick end leaves the count as it was (1 stays 1, 2 stays 2), but a user's long stream
  // still resets it.
  const Case cases[] = {
      {"a hardware encoder without a frame", Encoder::Nvenc, 0, 0, 0, ITSELF, SwitchToMf{}},
      {"... is not counted, however quick", Encoder::Qsv, 0, 1, 2, ITSELF, SwitchToMf{}},
      {"... nor after a long time", Encoder::Amf, 0, 60, 1, ITSELF, SwitchToMf{}},
      {"Mf without a frame is counted", Encoder::Mf, 0, 0, 0, ITSELF, Counted{1}},
      {"a quick end", Encoder::Nvenc, 10, 2, 0, ITSELF, Counted{1}},
      {"4 whole seconds are still quick", Encoder::Nvenc, 10, QUICK_END_SECONDS, 1, ITSELF,
       Counted{2}},
      {"5 are not: the count starts again", Encoder::Nvenc, 10, QUICK_END_SECONDS + 1, 2, ITSELF,
       Counted{0}},
      {"the third quick end in a row", Encoder::Mf, 10, 0, 2, ITSELF, GiveUp{}},
      {"... also with Mf without a frame", Encoder::Mf, 0, 4, 2, ITSELF, GiveUp{}},
      // The user's end tells nothing about the encoder.
      {"the user before a hardware encoder's first frame: no switch", Encoder::Nvenc, 0, 0, 0, USER,
       Counted{0}},
      {"... nor after a long time", Encoder::Amf, 0, 60, 1, USER, Counted{0}},
      {"the user's quick end is not counted", Encoder::Nvenc, 10, 1, 1, USER, Counted{1}},
      {"... not even as the third", Encoder::Mf, 10, 0, 2, USER, Counted{2}},
      {"a long stream the user ended starts the count again", Encoder::Qsv, 10,
       QUICK_END_SECONDS + 1, 2, USER, Counted{0}},
  };
  for (const Case& c : cases) {
    // EXPECT lets the remaining rows run after a mismatch, and the row's text tells which one
    // failed.
    EXPECT_EQ(
        decide_after_stream(c.encoder, c.frames_sent, c.seconds, c.quick_ends_before, c.ender),
        c.expected)
        << c.what;
  }
}

}  // namespace
}  // namespace ovelt
