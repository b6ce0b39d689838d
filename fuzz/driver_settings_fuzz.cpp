// The virtual display driver's settings file, as the mode offer reads it and adds a size to
// it. The file belongs to another party; the program takes it as text and never parses it as
// XML.
//
// Input: the width and height to offer (32 bits each), then the file's bytes.
#include "display/mode_offer.h"
#include "fuzz_support.h"
#include "platform/unicode.h"

using namespace ovelt;
using namespace ovelt::screen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::Input input(data, size);
  const uint32_t width = input.u32();
  const uint32_t height = input.u32();
  const std::string_view text = fuzzing::as_text(input.rest());
  // A file that is not UTF-8 is refused before it is looked at.
  if (!is_valid_utf8(text)) return 0;

  const std::string compact = compact_resolution_entry(width, height);
  const bool listed = strip_whitespace(text).find(compact) != std::string::npos;
  const size_t closing = text.find(RESOLUTIONS_CLOSING_TAG);
  const auto updated = settings_with_resolution(text, width, height);
  if (listed) {
    FUZZ_CHECK(updated == std::string(text));
    return 0;
  }
  FUZZ_CHECK(updated.has_value() == (closing != std::string_view::npos));
  if (!updated) return 0;
  // The entry goes before the first closing tag; every other byte stays where it was.
  FUZZ_CHECK(*updated == std::string(text.substr(0, closing)) + resolution_entry(width, height) +
                             std::string(text.substr(closing)));
  FUZZ_CHECK(is_valid_utf8(*updated));
  // The file now lists the size, so a second offer leaves it as it is.
  FUZZ_CHECK(strip_whitespace(*updated).find(compact) != std::string::npos);
  FUZZ_CHECK(settings_with_resolution(*updated, width, height) == updated);
  return 0;
}
