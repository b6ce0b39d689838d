#include "platform/byte_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ovelt {
namespace {

// What one read or write call does: moves at most that many bytes, or fails.
using Step = std::variant<size_t, Error>;

const Error DENIED{ErrorKind::PermissionDenied, "Access is denied. (os error 5)"};
const Error TIMED_OUT{ErrorKind::TimedOut, "timed out"};

std::vector<uint8_t> counting_bytes(size_t size) {
  std::vector<uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), uint8_t{1});
  return bytes;
}

// Takes bytes as the steps say (and claims what the step says, even more than it was given);
// once they are used up, every call takes nothing.
class ScriptedSink final : public platform::ByteSink {
 public:
  explicit ScriptedSink(std::vector<Step> steps) : steps_(std::move(steps)) {}

  Result<size_t> write(std::span<const uint8_t> bytes) override {
    const size_t call = calls_++;
    if (call >= steps_.size()) return size_t{0};
    const Step& step = steps_[call];
    if (const auto* error = std::get_if<Error>(&step)) return fail(*error);
    const size_t claimed = std::get<size_t>(step);
    const size_t count = std::min(claimed, bytes.size());
    taken_.insert(taken_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
    return claimed;
  }

  const std::vector<uint8_t>& taken() const { return taken_; }
  size_t calls() const { return calls_; }

 private:
  std::vector<Step> steps_;
  std::vector<uint8_t> taken_;
  size_t calls_ = 0;
};

// Gives the source's bytes as the steps say; once they are used up, the stream has ended.
class ScriptedStream final : public platform::ByteStream {
 public:
  ScriptedStream(std::vector<uint8_t> source, std::vector<Step> steps)
      : source_(std::move(source)), steps_(std::move(steps)) {}

  Result<size_t> read(std::span<uint8_t> buffer) override {
    const size_t call = calls_++;
    if (call >= steps_.size()) return size_t{0};
    const Step& step = steps_[call];
    if (const auto* error = std::get_if<Error>(&step)) return fail(*error);
    const size_t count =
        std::min({std::get<size_t>(step), buffer.size(), source_.size() - position_});
    std::copy_n(source_.begin() + static_cast<std::ptrdiff_t>(position_), count, buffer.begin());
    position_ += count;
    return count;
  }

  size_t calls() const { return calls_; }

 private:
  std::vector<uint8_t> source_;
  std::vector<Step> steps_;
  size_t position_ = 0;
  size_t calls_ = 0;
};

struct WholeCase {
  std::string name;
  size_t size = 0;
  std::vector<Step> steps;
  std::optional<Error> error;  // none: every byte moved
  size_t moved = 0;            // bytes moved before the call returned
  size_t calls = 0;
};

void expect_outcome(const Result<void>& result, const WholeCase& c) {
  if (!c.error) {
    EXPECT_TRUE(result.has_value()) << result.error().text;
    return;
  }
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, c.error->kind);
  EXPECT_EQ(result.error().text, c.error->text);
}

TEST(WriteAll, GoesOnAfterShortWritesAndStopsAtTheFirstFailure) {
  const Error write_zero{ErrorKind::Other, "failed to write whole buffer"};
  const std::vector<WholeCase> cases = {
      {"one write", 8, {size_t{8}}, std::nullopt, 8, 1},
      {"short writes", 8, {size_t{1}, size_t{3}, size_t{2}, size_t{2}}, std::nullopt, 8, 4},
      {"nothing to write", 0, {}, std::nullopt, 0, 0},
      {"a write that takes nothing", 8, {size_t{3}, size_t{0}}, write_zero, 3, 2},
      {"a sink that takes nothing at all", 8, {}, write_zero, 0, 1},
      {"an error midway", 8, {size_t{5}, DENIED, size_t{3}}, DENIED, 5, 2},
      {"an error first", 8, {TIMED_OUT}, TIMED_OUT, 0, 1},
      {"a sink that claims more than it was given", 4, {size_t{100}}, std::nullopt, 4, 1},
  };
  for (const WholeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = counting_bytes(c.size);
    ScriptedSink sink(c.steps);
    expect_outcome(platform::write_all(sink, bytes), c);
    EXPECT_EQ(sink.taken(), std::vector<uint8_t>(bytes.begin(), bytes.begin() + c.moved));
    EXPECT_EQ(sink.calls(), c.calls);
  }
}

TEST(WriteAll, TakesTextAsItsBytes) {
  ScriptedSink sink({size_t{2}, size_t{10}});
  ASSERT_TRUE(platform::write_all(sink, std::string_view("R\0L", 3)).has_value());
  EXPECT_EQ(sink.taken(), (std::vector<uint8_t>{'R', 0, 'L'}));
}

TEST(ReadExact, GoesOnAfterShortReadsAndStopsAtTheFirstFailure) {
  const Error eof{ErrorKind::UnexpectedEof, "failed to fill whole buffer"};
  const std::vector<WholeCase> cases = {
      {"one read", 8, {size_t{8}}, std::nullopt, 8, 1},
      {"short reads", 8, {size_t{1}, size_t{4}, size_t{3}}, std::nullopt, 8, 3},
      {"nothing to read", 0, {}, std::nullopt, 0, 0},
      {"the end of the stream midway", 8, {size_t{6}, size_t{0}}, eof, 6, 2},
      {"an empty stream", 8, {}, eof, 0, 1},
      {"an error midway", 8, {size_t{2}, DENIED, size_t{6}}, DENIED, 2, 2},
      {"an error first", 8, {TIMED_OUT}, TIMED_OUT, 0, 1},
  };
  for (const WholeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> source = counting_bytes(c.size);
    ScriptedStream stream(source, c.steps);
    std::vector<uint8_t> buffer(c.size, 0);
    expect_outcome(platform::read_exact(stream, buffer), c);
    std::vector<uint8_t> expected(source.begin(), source.begin() + c.moved);
    expected.resize(c.size, 0);
    EXPECT_EQ(buffer, expected);
    EXPECT_EQ(stream.calls(), c.calls);
  }
}

}  // namespace
}  // namespace ovelt
