/*
 * Recognises an encoder command line by rebuilding it: the variable values are read from their
 * known positions, passed to build_encoder_command, and the result is compared with the arguments
 * received. When no encoder fits, a second pass over the same shapes finds the first argument to
 * complain about. The rest turns a test's word into a misbehaviour and builds the bytes of a
 * damaged FLV stream. The functions keep no state between calls.
 */
#include "standin.h"

#include <initializer_list>

#include "util/parse.h"

namespace ovelt::standin {

using media::Encoder;

namespace {

// At most ten digits, as the encoder's own parser reads them.
std::optional<uint32_t> parse_decimal(std::string_view text) {
  // The length is checked apart from the value, so leading zeros count: "00000000007" is refused
  // although it means 7.
  if (text.size() > 10) return std::nullopt;
  const auto value = base::parse_decimal(text, UINT32_MAX);
  if (!value) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

// The number at the start of the text, up to the first character that is not a digit.
std::optional<uint32_t> leading_decimal(std::string_view text) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  return parse_decimal(text.substr(0, digits));
}

// Ignores what follows the number. That is enough here because match compares the complete
// argument afterwards.
std::optional<uint32_t> after_prefix(const std::vector<std::string>& args, size_t index,
                                     std::string_view prefix) {
  if (index >= args.size() || !std::string_view(args[index]).starts_with(prefix)) {
    return std::nullopt;
  }
  return leading_decimal(std::string_view(args[index]).substr(prefix.size()));
}

constexpr std::initializer_list<Encoder> ENCODERS = {Encoder::Nvenc, Encoder::Amf, Encoder::Qsv,
                                                     Encoder::Mf};

// Reads the values out of the positions where the program puts them, builds the command
// line those values give and compares the whole list.
std::optional<Capture> match(const std::vector<std::string>& args, Encoder encoder) {
  // Built with placeholder values, for the number of arguments and the places of the options. The
  // equal size checked next is also what lets args be indexed by positions found in shape.
  const auto shape = media::build_encoder_command("", encoder, 0, 0, 0, "");
  if (args.size() != shape.arguments.size()) return std::nullopt;
  Capture capture;
  capture.encoder = encoder;
  const auto adapter = after_prefix(args, 4, "d3d11va=d:");
  const auto output = after_prefix(args, 8, "ddagrab=output_idx=");
  if (!adapter || !output) return std::nullopt;
  // The frame rate sits behind the output index in the same argument, so its prefix has to contain
  // the index just read. From "ddagrab=output_idx=1:framerate=60" come first 1, then 60. An index
  // written as "01" fails here, because the prefix is rebuilt with "1".
  const std::string framerate_prefix =
      "ddagrab=output_idx=" + std::to_string(*output) + ":framerate=";
  const auto fps = after_prefix(args, 8, framerate_prefix);
  if (!fps) return std::nullopt;
  size_t bitrate_index = 0;
  for (size_t i = 0; i + 1 < shape.arguments.size(); ++i) {
    if (shape.arguments[i] == "-b:v") bitrate_index = i + 1;
  }
  capture.adapter = *adapter;
  capture.output = *output;
  capture.fps = *fps;
  capture.bitrate = args[bitrate_index];
  // The comparison covers what was not extracted, such as the tails of arguments 4 and 8. A value
  // that was misread above cannot slip through, since it would give a different list.
  const auto expected = media::build_encoder_command("", encoder, capture.adapter, capture.output,
                                                     capture.fps, capture.bitrate);
  if (expected.arguments != args) return std::nullopt;
  return capture;
}

// FLV numbers are big-endian: 11 becomes 00 00 0B.
void put_u24(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 16));
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

void put_u32(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 24));
  put_u24(out, value);
}

}  // namespace

std::optional<Capture> match_arguments(const std::vector<std::string>& args) {
  for (const Encoder e : ENCODERS) {
    if (auto capture = match(args, e)) return capture;
  }
  return std::nullopt;
}

std::string mismatch_message(const std::vector<std::string>& args) {
  if (args.empty()) return "At least one output file must be specified";
  // Argument 10 is used to pick the encoder to compare with. If it fits none of them, or the list
  // is too short, the message is worded against Mf.
  Encoder closest = Encoder::Mf;
  for (const Encoder e : ENCODERS) {
    const auto shape = media::build_encoder_command("", e, 0, 0, 0, "");
    if (args.size() > 10 && args[10] == shape.arguments[10]) closest = e;
  }
  const auto shape = media::build_encoder_command("", closest, 0, 0, 0, "");
  for (size_t i = 0; i < args.size() || i < shape.arguments.size(); ++i) {
    if (i >= args.size()) return "Missing arguments after '" + args.back() + "'.";
    if (i >= shape.arguments.size()) return "Unrecognized option '" + args[i] + "'.";
    // These positions hold values that differ from call to call, so a difference from the
    // placeholder shape says nothing about them.
    const bool variable = i == 4 || i == 8 || (i > 0 && shape.arguments[i - 1] == "-b:v") ||
                          (i > 0 && shape.arguments[i - 1] == "-g");
    if (!variable && args[i] != shape.arguments[i]) {
      return "Unrecognized option '" + args[i] + "' (expected '" + shape.arguments[i] + "').";
    }
  }
  // Reached when the count and the fixed arguments fit, which leaves one of the skipped values as
  // the cause.
  return "Invalid value in the argument list.";
}

std::optional<Misbehaviour> parse_misbehaviour(std::string_view word) {
  using Kind = Misbehaviour::Kind;
  if (word.empty()) return Misbehaviour{};
  if (word == "exit") return Misbehaviour{Kind::Exit, 0};
  if (word == "silent") return Misbehaviour{Kind::Silent, 0};
  if (word == "broken") return Misbehaviour{Kind::Broken, 0};
  if (word.starts_with("frames:")) {
    // "frames:" is 7 characters long, so "frames:12" gives 12. A count that does not parse falls
    // through to the refusal below.
    const auto count = parse_decimal(word.substr(7));
    if (count) return Misbehaviour{Kind::Frames, *count};
  }
  return std::nullopt;
}

std::vector<uint8_t> broken_flv() {
  // The FLV header and PreviousTagSize0, then a key frame of NAL units whose one length
  // claims 255 bytes where 2 follow.
  std::vector<uint8_t> out = {'F', 'L', 'V', 1, 1, 0, 0, 0, 9, 0, 0, 0, 0};
  const std::vector<uint8_t> data = {0x17, 0x01, 0, 0, 0, 0, 0, 0, 0xFF, 0x65, 0x88};
  out.push_back(9);
  put_u24(out, static_cast<uint32_t>(data.size()));
  // Three bytes of timestamp, one of its extension and three of stream id complete the tag header.
  out.insert(out.end(), {0, 0, 0, 0, 0, 0, 0});
  out.insert(out.end(), data.begin(), data.end());
  // The trailing size counts the tag header as well: 11 header bytes and 11 data bytes make 22.
  put_u32(out, static_cast<uint32_t>(11 + data.size()));
  return out;
}

}  // namespace ovelt::standin
