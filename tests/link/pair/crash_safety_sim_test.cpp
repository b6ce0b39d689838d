// The identity files survive a process killed at any moment: a child saves tablets one after
// another (and writes a new key when there is none) and is killed with SIGKILL at a random
// time; after each kill every pairing and the key that it reported as written are still there,
// whole. OVELT_CRASH_TRIALS sets the number of kills (bench/crash_safety runs thousands);
// OVELT_CRASH_SEED repeats a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "pair/identity.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/system.h"
#include "support/byte_streams.h"
#include "support/test_env.h"
#include "util/hex.h"

namespace ovelt {

using namespace ovelt::link;

namespace {

constexpr long SAVES_PER_CHILD = 30;
// A first start again (no files) every this many kills, so that writing a new key is killed
// too and the list stays far below its size limit.
constexpr int TRIALS_PER_FOLDER = 25;

long number_from_env(const char* name, long fallback) {
  const auto value = testkit::get_env(name);
  return value ? std::strtol(value->c_str(), nullptr, 10) : fallback;
}

std::string identity_child() {
  return platform::join_path(platform::parent_folder(platform::executable_path().value_or("")),
                             "ovelt-identity-child");
}

TEST(CrashSafety, KillsLoseNoPairingAndNoKey) {
  const long trials = number_from_env("OVELT_CRASH_TRIALS", 40);
  const auto seed = static_cast<uint64_t>(
      number_from_env("OVELT_CRASH_SEED", static_cast<long>(std::random_device{}() & 0x7FFFFFFF)));
  std::mt19937_64 random(seed);
  testkit::TempDir appdata;
  testkit::ScopedEnv env("APPDATA", appdata.path());
  const std::string folder = platform::join_path(appdata.path(), "Ovelt");
  const std::string paired_path = platform::join_path(folder, "tabletler.txt");

  std::optional<std::string> identity;        // the key known to be on disk
  std::map<std::string, std::string> paired;  // id -> key, known to be on disk
  long killed_before_key = 0, killed_while_saving = 0, finished = 0, reported_saves = 0;
  long killed_while_writing = 0;  // kills that left an unfinished new file beside a target
  size_t leftovers = 0;
  for (long trial = 0; trial < trials; ++trial) {
    if (trial % TRIALS_PER_FOLDER == 0) {
      std::filesystem::remove_all(folder);
      leftovers = 0;
      identity.reset();
      paired.clear();
    }
    auto started = platform::start_process(
        {identity_child(), {std::to_string(random()), std::to_string(SAVES_PER_CHILD)}}, nullptr);
    ASSERT_TRUE(started.has_value()) << started.error().text;
    // Every other kill comes early, while the child starts and may write a new key.
    const auto limit = trial % 2 == 0 ? 3000 : 60000;
    std::this_thread::sleep_for(std::chrono::microseconds(random() % limit));
    const bool kill_sent = started->process.kill().has_value();
    const auto output = testkit::read_to_end(*started->output);
    ASSERT_TRUE(output.has_value());
    const auto code = started->process.wait();
    ASSERT_TRUE(code.has_value());

    // What the child reported before it died: complete lines only.
    std::istringstream lines(output->substr(0, output->rfind('\n') + 1));
    bool key_reported = false;
    long saves = 0;
    for (std::string line; std::getline(lines, line);) {
      ASSERT_FALSE(line.starts_with("error"))
          << "trial " << trial << " (seed " << seed << "): " << line;
      if (line.starts_with("identity ")) {
        const std::string key = line.substr(9);
        if (identity) {
          EXPECT_EQ(key, *identity) << "trial " << trial;
        }
        identity = key;
        key_reported = true;
      } else if (line.starts_with("saved ")) {
        const size_t blank = line.find(' ', 6);
        paired[line.substr(6, blank - 6)] = line.substr(blank + 1);
        ++saves;
      }
    }
    reported_saves += saves;
    if (!key_reported) {
      ++killed_before_key;
    } else if (kill_sent && *code != 0) {
      ++killed_while_saving;
    } else {
      ++finished;
    }

    // A kill before the child made the folder leaves none.
    size_t now_left = 0;
    std::error_code no_folder;
    for (const auto& entry : std::filesystem::directory_iterator(folder, no_folder)) {
      if (entry.path().filename().string().find(".tmp-") != std::string::npos) ++now_left;
    }
    if (now_left > leftovers) ++killed_while_writing;
    leftovers = now_left;

    // The files as the next start finds them.
    const auto state = load_identity_state();
    ASSERT_TRUE(state.has_value()) << "trial " << trial << ": " << state.error().text;
    if (identity) {
      ASSERT_EQ(base::hex_string(state->secret.bytes), *identity) << "trial " << trial;
    }
    identity = base::hex_string(state->secret.bytes);
    ASSERT_FALSE(state->paired_read_error.has_value()) << state->paired_read_error->text;
    for (const auto& [id, key] : paired) {
      const auto found = find_paired_key(state->paired, id);
      ASSERT_TRUE(found.has_value()) << "trial " << trial << " (seed " << seed << ") lost " << id;
      EXPECT_EQ(base::hex_string(*found), key);
    }
    // Whole lines only, and never a key file that had to be put aside.
    const std::string text = testkit::read_whole_file(paired_path).value_or("");
    EXPECT_EQ(format_tablet_lines(parse_paired_text(text)), text) << "trial " << trial;
    EXPECT_FALSE(platform::path_exists(platform::join_path(folder, "kimlik-bozuk.txt")));
  }
  std::printf(
      "%ld kills (seed %llu): %ld before the key was reported, %ld while saving (%ld in the "
      "middle of writing a file), %ld after the child had finished; %ld saves reported, every "
      "one found again\n",
      trials, static_cast<unsigned long long>(seed), killed_before_key, killed_while_saving,
      killed_while_writing, finished, reported_saves);
}

// A process killed while it wrote leaves its new file unfinished beside the target, under a
// name made of the target, its process id and a count. A later process with the same id (ids
// come round again) still writes both files.
TEST(CrashSafety, LeftoversOfAKilledProcessWithTheSameIdDoNotStopWrites) {
  testkit::TempDir appdata;
  testkit::ScopedEnv env("APPDATA", appdata.path());
  const std::string folder = platform::join_path(appdata.path(), "Ovelt");
  ASSERT_TRUE(platform::create_directories(folder).has_value());
  const std::string go = platform::join_path(appdata.path(), "go");
  auto started = platform::start_process({identity_child(), {"7", "3", go}}, nullptr);
  ASSERT_TRUE(started.has_value()) << started.error().text;
  std::string first_line;
  uint8_t byte = 0;
  while (started->output->read(std::span<uint8_t>(&byte, 1)).value_or(0) == 1 && byte != '\n') {
    first_line += static_cast<char>(byte);
  }
  ASSERT_TRUE(first_line.starts_with("pid ")) << first_line;
  const std::string pid = first_line.substr(4);
  for (const char* name : {"kimlik.txt", "tabletler.txt"}) {
    for (int n = 0; n < 8; ++n) {
      testkit::write_whole_file(
          platform::join_path(folder, std::string(name) + ".tmp-" + pid + "-" + std::to_string(n)),
          "unfinished");
    }
  }
  testkit::write_whole_file(go, "");
  const auto output = testkit::read_to_end(*started->output);
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(started->process.wait().value_or(1), 0u) << *output;
  EXPECT_EQ(std::count(output->begin(), output->end(), '\n'), 4) << *output;
  const auto state = load_identity_state();
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->paired.size(), 3u);
}

}  // namespace
}  // namespace ovelt
