// The encoder's FLV output, read as the stream loop reads it: access unit after access unit
// until the end or an error.
//
// Input: how many bytes each read of the pipe gives (0: as many as asked), then the stream.
#include <memory>

#include "flv/flv_reader.h"
#include "fuzz_support.h"

using namespace ovelt;
using namespace ovelt::media;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::Input input(data, size);
  const uint8_t chunk = input.byte();
  const auto stream = input.rest();
  FlvReader reader(
      std::make_unique<fuzzing::MemoryStream>(stream, chunk == 0 ? SIZE_MAX : size_t{chunk}));
  size_t frames = 0;
  while (true) {
    auto frame = next_frame(reader);
    if (!frame) {
      FUZZ_CHECK(frame.error().kind == ErrorKind::InvalidData ||
                 frame.error().kind == ErrorKind::UnexpectedEof);
      break;
    }
    if (!*frame) break;
    // Each NAL unit's four-byte length became a four-byte start code; only the stored
    // parameter sets can come in front.
    const AccessUnit& au = **frame;
    FUZZ_CHECK(au.size() <= reader.sps_pps.size() + stream.size());
    if (!au.empty())
      FUZZ_CHECK(au.size() >= 4 && au[0] == 0 && au[1] == 0 && au[2] == 0 && au[3] == 1);
    FUZZ_CHECK(++frames <= stream.size());
  }
  return 0;
}
