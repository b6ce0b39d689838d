/*
 * Supplies random bytes from the system, preceded by any bytes queued through script_random_bytes.
 * The queue is shared by the whole process under one mutex, and each scripted byte is used once.
 */
#include "platform/random.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace ovelt::platform {
namespace {

struct RandomScript {
  std::mutex mutex;
  std::deque<uint8_t> bytes;
};

RandomScript& script() {
  static RandomScript instance;
  return instance;
}

}  // namespace

void fill_random(std::span<uint8_t> bytes) {
  {
    auto& s = script();
    std::lock_guard lock(s.mutex);
    // With three bytes queued and five wanted, three come from the queue and system_random fills
    // the last two, after the lock is released.
    const size_t scripted = std::min(bytes.size(), s.bytes.size());
    std::copy_n(s.bytes.begin(), scripted, bytes.begin());
    s.bytes.erase(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(scripted));
    bytes = bytes.subspan(scripted);
  }
  if (!bytes.empty()) system_random(bytes);
}

void script_random_bytes(std::span<const uint8_t> bytes) {
  auto& s = script();
  std::lock_guard lock(s.mutex);
  s.bytes.insert(s.bytes.end(), bytes.begin(), bytes.end());
}

void clear_random_script() {
  auto& s = script();
  std::lock_guard lock(s.mutex);
  s.bytes.clear();
}

}  // namespace ovelt::platform
