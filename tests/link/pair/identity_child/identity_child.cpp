// A program that loads the identity files of $APPDATA/Ovelt and saves new tablets in them one
// after another, for the crash-safety tests, which kill it at random moments. It reports on
// standard output "identity <key>" once the key is loaded (and so on disk) and "saved <id>"
// after each save that succeeded, so that the test knows what must survive.
//
// Usage: ovelt-identity-child SEED COUNT [GO_FILE]
// With GO_FILE it first reports "pid <process id>" and waits until that file exists.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "pair/identity.h"
#include "platform/files.h"
#include "util/hex.h"

namespace {

uint64_t next(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

void report(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  uint64_t state = std::strtoull(argv[1], nullptr, 10);
  const long count = std::strtol(argv[2], nullptr, 10);
  if (argc == 4) {
    report("pid " + std::to_string(::getpid()));
    while (!ovelt::platform::path_exists(argv[3])) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  auto identity = ovelt::link::load_identity_state();
  if (!identity) {
    report("error " + identity.error().text);
    return 1;
  }
  report("identity " + ovelt::base::hex_string(identity->secret.bytes));
  for (long i = 0; i < count; ++i) {
    // Keys are not checked when saved; any 65 bytes with distinct ids do.
    ovelt::link::PublicKey key{};
    key[0] = 0x04;
    for (size_t j = 1; j < key.size(); ++j) key[j] = static_cast<uint8_t>(next(state));
    if (auto saved = ovelt::link::save_paired_tablet(*identity, key); !saved) {
      report("error " + saved.error().text);
      return 1;
    }
    report("saved " + ovelt::link::tablet_id(key) + " " + ovelt::base::hex_string(key));
  }
  return 0;
}
