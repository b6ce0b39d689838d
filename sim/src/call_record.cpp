#include "call_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "sim/sim.h"

namespace ovelt::sim::detail {
namespace {

// The record's descriptor, opened once for appending; -1 when the file was not there.
int record_descriptor() {
  static const int fd =
      ::open((state_dir() + "/calls.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  return fd;
}

}  // namespace

void record_call(std::string_view line) {
  const int fd = record_descriptor();
  if (fd < 0) return;
  // One write per line: lines of the processes and threads of the run never mix.
  std::string text(line);
  text += '\n';
  (void)!::write(fd, text.data(), text.size());
}

}  // namespace ovelt::sim::detail
