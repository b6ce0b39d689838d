// Until the tablet's messages are applied on the PC: reads the tablet's records and drops them.
#include "touch/input_thread.h"

#include "pair/stream.h"

namespace ovelt::input {

void run_input_thread(InputThreadContext context) {
  link::SocketReader reader(std::move(context.socket));
  for (;;) {
    auto record = link::read_record(context.receive, reader);
    if (!record || !*record) return;
  }
}

}  // namespace ovelt::input
