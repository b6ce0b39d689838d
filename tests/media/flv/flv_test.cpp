/*
 * Feeds hand-built FLV byte streams to FlvReader and compares what it returns with H.264 units in
 * Annex B form. Small builders nest into each other: NAL units go into a payload, the payload into
 * a video tag, and tags follow the file header. read_all then turns each unit, the end or an error
 * into a line of text, so that a whole run compares as one list. Later tests use streams larger
 * than the reader's buffer and sources that fail midway, and check that units don't depend on how
 * the bytes arrive.
 */
#include "flv/flv_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "support/byte_streams.h"
#include "util/hex.h"

namespace ovelt {

using namespace ovelt::media;

namespace {

using testkit::MemoryStream;
using Bytes = std::string;

// Writes the lowest width bytes of value, highest byte first: be(4096, 4) gives 00 00 10 00.
// Higher bytes that don't fit are dropped.
Bytes be(uint32_t value, int width) {
  Bytes out;
  for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
    out += static_cast<char>((value >> shift) & 0xFF);
  }
  return out;
}

// The regular header is 9 bytes plus the 4 of PreviousTagSize0, 13 in all. An offset above 9 adds
// filler, so 20 puts in 11 bytes of 'h'. An offset below 9 is written as given while the header
// keeps its 9 bytes, which makes an invalid header.
Bytes flv_header(uint32_t data_offset = 9, const Bytes& signature = "FLV") {
  Bytes out = signature + Bytes("\x01\x01", 2) + be(data_offset, 4);
  if (data_offset > 9) out += Bytes(data_offset - 9, 'h');
  return out + be(0, 4);  // PreviousTagSize0
}

// The tag header takes 11 bytes: type, three bytes of data size, and seven zero bytes for
// timestamp and stream ID. The size after the data counts this header too, hence the + 11.
Bytes tag(uint8_t type, const Bytes& data) {
  return Bytes(1, static_cast<char>(type)) + be(static_cast<uint32_t>(data.size()), 3) +
         Bytes(7, '\0') + data + be(static_cast<uint32_t>(data.size() + 11), 4);
}

// A video tag: FrameType and CodecID, AVCPacketType, CompositionTime, then the body.
Bytes video(uint8_t frame_type, uint8_t codec, uint8_t packet_type, const Bytes& body) {
  // Frame type and codec share a byte: 1 and 7 give 0x17. Five bytes thus stand before the body,
  // and they count towards the tag's data size.
  return tag(9, Bytes(1, static_cast<char>((frame_type << 4) | codec)) +
                    Bytes(1, static_cast<char>(packet_type)) + Bytes(3, '\0') + body);
}

// The SPS count sits in the low five bits of its byte, under three set bits, so one SPS gives
// 0xE1. The PPS count has a whole byte. Each set follows its own two-byte length.
Bytes avcc(std::initializer_list<Bytes> sps, std::initializer_list<Bytes> pps) {
  Bytes out("\x01\x64\x00\x1f\xff", 5);
  out += static_cast<char>(0xE0 | sps.size());
  for (const auto& s : sps) out += be(static_cast<uint32_t>(s.size()), 2) + s;
  out += static_cast<char>(pps.size());
  for (const auto& p : pps) out += be(static_cast<uint32_t>(p.size()), 2) + p;
  return out;
}

Bytes sequence_header(std::initializer_list<Bytes> sps, std::initializer_list<Bytes> pps) {
  // Packet type 0 marks a sequence header; the frames below use 1.
  return video(1, 7, 0, avcc(sps, pps));
}

// NAL units behind four-byte lengths.
Bytes nals(std::initializer_list<Bytes> units) {
  Bytes out;
  for (const auto& u : units) out += be(static_cast<uint32_t>(u.size()), 4) + u;
  return out;
}

Bytes key_frame(std::initializer_list<Bytes> units) { return video(1, 7, 1, nals(units)); }
Bytes inter_frame(std::initializer_list<Bytes> units) { return video(2, 7, 1, nals(units)); }

// NAL units of the given types, with a marker byte after the type.
const Bytes SPS_A("\x67\xA1", 2);
const Bytes SPS_B("\x67\xB1", 2);
const Bytes PPS_A("\x68\xA2", 2);
const Bytes PPS_B("\x68\xB2", 2);
// The low five bits of the first byte are the NAL type: 0x67 gives 7 (SPS), 0x68 gives 8 (PPS),
// 0x65 gives 5 (IDR), 0x41 gives 1 (slice) and 0x06 gives 6 (SEI).
const Bytes IDR("\x65\x01\x02\x03", 4);
const Bytes SLICE("\x41\x04\x05", 3);
const Bytes SEI("\x06\x07", 2);

// The form the reader must produce: each unit behind a four-byte start code. The length in the
// Bytes constructor is needed, because the literal begins with zero bytes.
Bytes annexb(std::initializer_list<Bytes> units) {
  Bytes out;
  for (const auto& u : units) out += Bytes("\0\0\0\1", 4) + u;
  return out;
}

Bytes hex(const Bytes& bytes) {
  return base::hex_string(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::string unit(const Bytes& bytes) { return "unit " + hex(bytes); }
const std::string END = "end";
// Kind and text both go into the string, so a right message under the wrong kind still fails.
std::string error(ErrorKind kind, const std::string& text) {
  return "error " + std::string(error_kind_name(kind)) + ": " + text;
}
const std::string HEADER_ERROR = error(ErrorKind::InvalidData, "FLV: başlık yok");
const std::string AVCC_ERROR = error(ErrorKind::InvalidData, "FLV: bozuk avcC");
const std::string NAL_ERROR = error(ErrorKind::InvalidData, "FLV: NAL uzunluğu taşıyor");
// Expected where the bytes stop inside something already begun, unlike END, the regular finish
// between tags.
const std::string EARLY_END = error(ErrorKind::UnexpectedEof, "failed to fill whole buffer");

// Every result of next_frame up to the first end or error.
std::vector<std::string> read_all(FlvReader& reader) {
  // The list's last entry is END or an error. An error ends the run as well, so nothing is read
  // from a reader after it has failed.
  std::vector<std::string> results;
  while (true) {
    auto frame = next_frame(reader);
    if (!frame) {
      results.push_back(error(frame.error().kind, frame.error().text));
      return results;
    }
    if (!*frame) {
      results.push_back(END);
      return results;
    }
    // The bytes are turned into text at once, before the next call to the reader.
    results.push_back(unit(Bytes(frame->value().begin(), frame->value().end())));
  }
}

std::vector<std::string> read_all(const Bytes& stream, size_t chunk) {
  FlvReader reader(std::make_unique<MemoryStream>(stream, chunk));
  return read_all(reader);
}

struct Case {
  const char* name;
  Bytes stream;
  std::vector<std::string> expected;
};

// Streams and every result that next_frame gives for them.
std::vector<Case> stream_cases() {
  // 13 bytes: a cut at 5 falls inside the header proper, a cut at 11 after two bytes of
  // PreviousTagSize0.
  const Bytes header = flv_header();
  // The record in this tag is 15 bytes long, with the PPS count at index 10: five fixed bytes, the
  // SPS count, then two bytes of length and two of SPS. The broken records below cut or overwrite
  // it there.
  const Bytes seq_a = sequence_header({SPS_A}, {PPS_A});
  // The second tag in the cut-off cases has 11 bytes of header, 12 of data (5 + 4 + 3) and 4 of
  // trailing size. Cuts at 5 and 10 stay within the header and count as a regular end. A cut at 14
  // leaves 3 data bytes and one at 25 leaves half the trailing size; both are early ends, though
  // the frame before them is still returned.
  const Bytes one_frame = header + inter_frame({SLICE});
  // Stored sets go in front of a frame only if its tag says key frame and it holds no SPS itself;
  // a PPS alone does not prevent it. The tag decides, not the NAL type: an IDR in a frame of type
  // 3 gets none. Type 0x29 is 9 with the filter bit 0x20 set, so that tag is skipped. Every
  // sequence header replaces the whole stored list, even with an empty one. A NAL length must fit
  // in what is left: 4 announced with 3 bytes present is an error.
  return {
      // The header.
      {"empty stream", "", {EARLY_END}},
      {"ends inside the header", header.substr(0, 5), {EARLY_END}},
      {"ends inside PreviousTagSize0", header.substr(0, 11), {EARLY_END}},
      {"header alone", header, {END}},
      {"wrong signature", flv_header(9, "FLX"), {HEADER_ERROR}},
      {"lower-case signature", flv_header(9, "flv"), {HEADER_ERROR}},
      {"DataOffset 0", flv_header(0), {HEADER_ERROR}},
      {"DataOffset 8", flv_header(8), {HEADER_ERROR}},
      {"DataOffset 9 skips exactly PreviousTagSize0",
       header + inter_frame({SLICE}),
       {unit(annexb({SLICE})), END}},
      {"DataOffset 20 skips the rest of the header",
       flv_header(20) + inter_frame({SLICE}),
       {unit(annexb({SLICE})), END}},
      {"DataOffset past the end",
       flv_header(9).substr(0, 9).replace(5, 4, be(4096, 4)) + "x",
       {EARLY_END}},
      // Where the stream may end.
      {"ends after PreviousTagSize", one_frame, {unit(annexb({SLICE})), END}},
      {"ends after 5 bytes of a tag header",
       one_frame + inter_frame({SLICE}).substr(0, 5),
       {unit(annexb({SLICE})), END}},
      {"ends after 10 bytes of a tag header",
       one_frame + inter_frame({SLICE}).substr(0, 10),
       {unit(annexb({SLICE})), END}},
      {"ends inside tag data",
       one_frame + inter_frame({SLICE}).substr(0, 14),
       {unit(annexb({SLICE})), EARLY_END}},
      {"ends inside PreviousTagSize",
       one_frame + inter_frame({SLICE}).substr(0, 11 + 12 + 2),
       {unit(annexb({SLICE})), EARLY_END}},
      {"ends inside a skipped tag", header + tag(8, "audio-data").substr(0, 15), {EARLY_END}},
      // Tags that are skipped.
      {"audio, script data, other codec, filtered video, short video, other packet types",
       header + tag(8, "audio") + tag(18, "script") + video(1, 2, 1, nals({IDR})) +
           tag(0x29, video(1, 7, 1, nals({IDR})).substr(11, 13)) + tag(9, "\x17\x01\0\0") +
           tag(9, "") + video(1, 7, 2, "") + video(1, 7, 0xFF, nals({IDR})) + inter_frame({SLICE}),
       {unit(annexb({SLICE})), END}},
      {"a skipped tag with DataSize 0",
       header + tag(8, "") + inter_frame({SLICE}),
       {unit(annexb({SLICE})), END}},
      // Sequence headers and key frames.
      {"key frame before any sequence header",
       header + key_frame({IDR}),
       {unit(annexb({IDR})), END}},
      {"key frame gets the stored SPS and PPS",
       header + seq_a + key_frame({IDR}),
       {unit(annexb({SPS_A, PPS_A, IDR})), END}},
      {"several SPS and PPS in their order",
       header + sequence_header({SPS_A, SPS_B}, {PPS_A, PPS_B}) + key_frame({IDR}),
       {unit(annexb({SPS_A, SPS_B, PPS_A, PPS_B, IDR})), END}},
      {"sequence header without SPS and PPS",
       header + sequence_header({}, {}) + key_frame({IDR}),
       {unit(annexb({IDR})), END}},
      {"SPS without PPS",
       header + sequence_header({SPS_A}, {}) + key_frame({IDR}),
       {unit(annexb({SPS_A, IDR})), END}},
      {"bytes after the last PPS are ignored",
       header + video(1, 7, 0, avcc({SPS_A}, {PPS_A}) + "\xFD\xF8\xF8\0") + key_frame({IDR}),
       {unit(annexb({SPS_A, PPS_A, IDR})), END}},
      {"the sequence header's frame type does not matter",
       header + video(2, 7, 0, avcc({SPS_A}, {PPS_A})) + key_frame({IDR}),
       {unit(annexb({SPS_A, PPS_A, IDR})), END}},
      {"key frame with its own SPS is sent unchanged",
       header + seq_a + key_frame({SEI, SPS_B, PPS_B, IDR}),
       {unit(annexb({SEI, SPS_B, PPS_B, IDR})), END}},
      {"key frame with a PPS but no SPS still gets the stored ones",
       header + seq_a + key_frame({PPS_B, IDR}),
       {unit(annexb({SPS_A, PPS_A, PPS_B, IDR})), END}},
      {"an empty NAL unit is no SPS",
       header + seq_a + key_frame({"", IDR}),
       {unit(annexb({SPS_A, PPS_A, "", IDR})), END}},
      {"non-key frames never get them",
       header + seq_a + inter_frame({SLICE}) + video(3, 7, 1, nals({IDR})),
       {unit(annexb({SLICE})), unit(annexb({IDR})), END}},
      {"empty payload of an inter frame", header + seq_a + inter_frame({}), {unit(""), END}},
      {"empty payload of a key frame",
       header + seq_a + key_frame({}),
       {unit(annexb({SPS_A, PPS_A})), END}},
      {"empty payload of a key frame before any sequence header",
       header + key_frame({}),
       {unit(""), END}},
      {"NAL unit of length 0", header + inter_frame({""}), {unit(annexb({""})), END}},
      {"a second sequence header replaces the first",
       header + seq_a + key_frame({IDR}) + sequence_header({SPS_B}, {PPS_B}) + key_frame({IDR}) +
           key_frame({IDR}),
       {unit(annexb({SPS_A, PPS_A, IDR})), unit(annexb({SPS_B, PPS_B, IDR})),
        unit(annexb({SPS_B, PPS_B, IDR})), END}},
      {"a second empty sequence header empties the list",
       header + seq_a + sequence_header({}, {}) + key_frame({IDR}),
       {unit(annexb({IDR})), END}},
      // Broken sequence headers.
      {"sequence header of DataSize 10",
       header + video(1, 7, 0, Bytes("\x01\x64\x00\x1f\xff", 5)),
       {AVCC_ERROR}},
      {"sequence header of DataSize 11 with no PPS count",
       header + video(1, 7, 0, Bytes("\x01\x64\x00\x1f\xff\xe0", 6)),
       {AVCC_ERROR}},
      {"smallest sequence header: no SPS, no PPS",
       header + seq_a + video(1, 7, 0, Bytes("\x01\x64\x00\x1f\xff\xe0", 6) + Bytes(1, '\0')) +
           key_frame({IDR}),
       {unit(annexb({IDR})), END}},
      {"SPS length field cut",
       header + video(1, 7, 0, Bytes("\x01\x64\x00\x1f\xff\xe1\x00", 7)),
       {AVCC_ERROR}},
      {"SPS longer than the record",
       header + video(1, 7, 0, Bytes("\x01\x64\x00\x1f\xff\xe1\x00\x05\x67\x01", 10)),
       {AVCC_ERROR}},
      {"PPS longer than the record",
       header + video(1, 7, 0, avcc({SPS_A}, {}).substr(0, 10) + "\x01\x00\x09\x68"),
       {AVCC_ERROR}},
      {"more PPS announced than present",
       header + video(1, 7, 0, avcc({SPS_A}, {PPS_A}).replace(10, 1, "\x02")),
       {AVCC_ERROR}},
      // Broken NAL lengths.
      {"three bytes left after the last NAL unit",
       header + video(2, 7, 1, nals({SLICE}) + "abc"),
       {NAL_ERROR}},
      {"NAL length past the payload", header + video(2, 7, 1, be(4, 4) + "abc"), {NAL_ERROR}},
      {"huge NAL length",
       header + video(1, 7, 1, nals({IDR}) + be(0xFFFFFFFF, 4) + "x"),
       {NAL_ERROR}},
      {"a broken frame after a good one",
       header + seq_a + key_frame({IDR}) + video(2, 7, 1, "ab"),
       {unit(annexb({SPS_A, PPS_A, IDR})), NAL_ERROR}},
  };
}

TEST(FlvReader, StreamsGiveTheirUnitsEndsAndErrors) {
  for (const auto& c : stream_cases()) {
    // The results must not depend on how the bytes are dealt out. Sizes 1 and 3 break up the
    // multi-byte fields, and 11 is exactly the length of a tag header.
    for (const size_t chunk : {size_t{1}, size_t{3}, size_t{11}, SIZE_MAX}) {
      EXPECT_EQ(read_all(c.stream, chunk), c.expected) << c.name << ", chunk " << chunk;
    }
  }
}

TEST(FlvReader, BrokenSequenceHeaderKeepsTheStoredSets) {
  // The second record announces one SPS of 9 bytes and ends right after that length.
  const Bytes stream = flv_header() + sequence_header({SPS_A}, {PPS_A}) +
                       video(1, 7, 0, Bytes("\x01\x64\x00\x1f\xff\xe1\x00\x09", 8));
  FlvReader reader(std::make_unique<MemoryStream>(stream));
  EXPECT_EQ(read_all(reader), std::vector<std::string>{AVCC_ERROR});
  // The new record must be parsed completely before it replaces the old sets. They are stored in
  // Annex B form, ready to be put in front of a key frame.
  EXPECT_EQ(Bytes(reader.sps_pps.begin(), reader.sps_pps.end()), annexb({SPS_A, PPS_A}));
}

TEST(FlvReader, ReadErrorsOfTheSourcePassThrough) {
  const Error broken{ErrorKind::Other, "The pipe has been ended (os error 109)"};
  const Error ended{ErrorKind::UnexpectedEof, "the source ended"};
  const Bytes stream = flv_header() + inter_frame({SLICE}) + inter_frame({SLICE});
  // 13 bytes of header and 27 of the first tag put the boundary at 40. Adding 3 lands within the
  // next tag's header, and adding 13 lands two bytes into its data.
  const size_t first_tag_end = flv_header().size() + inter_frame({SLICE}).size();
  struct FailureCase {
    const char* name;
    size_t offset;
    Error failure;
    std::vector<std::string> expected;
  };
  const FailureCase cases[] = {
      {"in the header", 4, broken, {error(broken.kind, broken.text)}},
      {"at a tag header",
       first_tag_end,
       broken,
       {unit(annexb({SLICE})), error(broken.kind, broken.text)}},
      {"inside a tag header",
       first_tag_end + 3,
       broken,
       {unit(annexb({SLICE})), error(broken.kind, broken.text)}},
      {"inside tag data",
       first_tag_end + 13,
       broken,
       {unit(annexb({SLICE})), error(broken.kind, broken.text)}},
      // An early end that the source itself reports counts as the end at a tag header, and
      // passes through anywhere else.
      {"source's own early end at a tag header",
       first_tag_end + 3,
       ended,
       {unit(annexb({SLICE})), END}},
      {"source's own early end in tag data",
       first_tag_end + 13,
       ended,
       {unit(annexb({SLICE})), error(ended.kind, ended.text)}},
  };
  for (const auto& c : cases) {
    // The source's own error must come through with kind and text unchanged, whether the bytes
    // before it came singly or together.
    for (const size_t chunk : {size_t{1}, SIZE_MAX}) {
      FlvReader reader(std::make_unique<MemoryStream>(stream, chunk, c.offset, c.failure));
      EXPECT_EQ(read_all(reader), c.expected) << c.name << ", chunk " << chunk;
    }
  }
}

TEST(FlvReader, TagsLargerThanTheBuffer) {
  // More than three buffers long, so the frame can't be held in the reader's buffer at once. The
  // odd length keeps its end off a buffer boundary.
  Bytes big(3 * FLV_BUFFER_SIZE + 12345, '\0');
  // The pattern repeats only every 256 bytes, so blocks that are swapped or shifted by another
  // distance show up.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  // Makes the first byte a slice's NAL header again, after the pattern has overwritten it.
  big[0] = 0x41;
  // The audio tag is one byte larger than the buffer, so skipping has to work across refills too.
  const Bytes stream = flv_header() + tag(8, Bytes(FLV_BUFFER_SIZE + 1, 'a')) + inter_frame({big}) +
                       inter_frame({SLICE});
  for (const size_t chunk : {size_t{4096}, size_t{65536}, SIZE_MAX}) {
    FlvReader reader(std::make_unique<MemoryStream>(stream, chunk));
    auto first = next_frame(reader);
    ASSERT_TRUE(first && *first) << chunk;
    // EXPECT_TRUE around the comparison keeps a mismatch from printing both large units.
    EXPECT_TRUE(Bytes((*first)->begin(), (*first)->end()) == annexb({big})) << chunk;
    // The small frame after the large one proves that the reader stopped at the right byte.
    EXPECT_EQ(read_all(reader), (std::vector<std::string>{unit(annexb({SLICE})), END})) << chunk;
  }
}

TEST(FlvReader, ReadExactVec) {
  FlvReader reader(std::make_unique<MemoryStream>("abcdefgh", 3));
  auto first = read_exact_vec(reader, 5);
  ASSERT_TRUE(first);
  EXPECT_EQ(Bytes(first->begin(), first->end()), "abcde");
  // A length of 0 is valid and gives an empty vector, not an end or an error.
  auto none = read_exact_vec(reader, 0);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // Three of the eight bytes are left, so a request for four must fail instead of returning a
  // shorter vector.
  auto rest = read_exact_vec(reader, 4);
  ASSERT_FALSE(rest);
  EXPECT_EQ(rest.error().kind, ErrorKind::UnexpectedEof);
}

// A long stream of frames of many sizes, with the units next_frame must give for it and where
// each of its tags ends.
struct LongStream {
  Bytes stream;
  std::vector<Bytes> units;
  // Ascending positions, in which the same one may stand twice in a row. The end of the last tag
  // is missing from the list, because it is the stream's size.
  std::vector<size_t> tag_ends;
};

// Gives the stream as an encoder that writes each tag at once does: no read goes past the end
// of a tag, so the reader's buffer runs empty after each one.
class TagByTagStream final : public platform::ByteStream {
 public:
  // Keeps only a reference, so the LongStream must outlive this source.
  explicit TagByTagStream(const LongStream& s) : s_(s) {}
  Result<size_t> read(std::span<uint8_t> buffer) override {
    while (next_ < s_.tag_ends.size() && s_.tag_ends[next_] <= position_) ++next_;
    // The loop above has passed every end already reached, repeated ones included, so end lies
    // beyond position_ until the stream is used up. The subtraction below can't wrap around.
    const size_t end = next_ < s_.tag_ends.size() ? s_.tag_ends[next_] : s_.stream.size();
    // At the end of the stream this is 0, which tells the reader that there is no more.
    const size_t n = std::min(buffer.size(), end - position_);
    std::memcpy(buffer.data(), s_.stream.data() + position_, n);
    position_ += n;
    return n;
  }

 private:
  const LongStream& s_;
  size_t position_ = 0;
  size_t next_ = 0;
};

// Builds the stream and its expected units side by side. The fixed seed gives the same stream on
// every run, so a failing unit number can be found again.
LongStream long_stream() {
  std::mt19937 random(7);
  const auto nal_of = [&](uint8_t type, size_t size) {
    Bytes unit(size, '\0');
    unit[0] = static_cast<char>(type);
    for (size_t i = 1; i < size; ++i) unit[i] = static_cast<char>(random());
    return unit;
  };
  const auto size_between = [&](size_t low, size_t high) {
    return std::uniform_int_distribution<size_t>(low, high)(random);
  };
  LongStream out;
  out.stream = flv_header();
  // The sets now in force, in the form in which the next key frame without its own must carry
  // them. add_sets changes them together with the stream; changing one alone would make the
  // expected units wrong.
  Bytes sets;
  const auto add_sets = [&](const Bytes& sps, const Bytes& pps) {
    out.stream += sequence_header({sps}, {pps});
    sets = annexb({sps, pps});
  };
  add_sets(SPS_A, PPS_A);
  for (int i = 0; i < 300; ++i) {
    out.tag_ends.push_back(out.stream.size());
    // An audio tag now and then, which gives no unit and must be skipped without disturbing its
    // neighbours.
    if (i % 7 == 3) {
      out.stream += tag(8, Bytes(size_between(1, 3000), 'a'));
      out.tag_ends.push_back(out.stream.size());
    }
    // Sets longer than the room the reader keeps in front, and back to short ones.
    if (i == 100) add_sets(nal_of(0x67, BufferedReader::FRONT_ROOM + 1900), PPS_B);
    // Comes before the frame of the same pass, so key frame 200 already carries the short sets.
    // The long ones stand in front of key frames 120 and 160.
    if (i == 200) add_sets(SPS_B, PPS_A);
    out.tag_ends.push_back(out.stream.size());
    // Eight key frames, from 0 to 280, that rely on the stored sets.
    if (i % 40 == 0) {
      const Bytes sei = nal_of(0x06, 30);
      const Bytes idr = nal_of(0x65, size_between(60000, 250000));
      out.stream += key_frame({sei, idr});
      out.units.push_back(sets + annexb({sei, idr}));
    } else if (i % 61 == 0) {
      // Frames 61, 122, 183 and 244 bring their own SPS, so the stored sets must stay out. At 122
      // and 183 those are the long ones. Pass 0 never gets here, as the branch above takes it.
      const Bytes idr = nal_of(0x65, size_between(1000, 80000));
      out.stream += key_frame({SPS_B, PPS_B, idr});
      out.units.push_back(annexb({SPS_B, PPS_B, idr}));
    } else if (i == 150 || i == 230) {
      // Larger than the reader's buffer.
      const Bytes slice = nal_of(0x41, FLV_BUFFER_SIZE + size_between(0, 5000));
      out.stream += inter_frame({slice});
      out.units.push_back(annexb({slice}));
    } else {
      // Two NAL units in one tag, so a second length has to be turned into a start code in the
      // middle of the payload.
      const Bytes first = nal_of(0x41, size_between(100, 40000));
      const Bytes second = nal_of(0x01, size_between(0, 2000));
      out.stream += inter_frame({first, second});
      out.units.push_back(annexb({first, second}));
    }
  }
  return out;
}

TEST(FlvReader, UnitsStayWholeWhereTheBufferRunsOutOrIsTooSmall) {
  const LongStream s = long_stream();
  // Guards the test itself: only a stream of many buffer lengths makes tags fall across the
  // buffer's end in varied places.
  ASSERT_GT(s.stream.size(), 8 * FLV_BUFFER_SIZE);
  // Chunk 0: tag by tag.
  for (const size_t chunk : {size_t{0}, size_t{4096}, size_t{32771}, size_t{65536}, SIZE_MAX}) {
    // Gives a new source at each call, since reading uses one up and the two readers must not
    // share a position.
    const auto source = [&]() -> std::unique_ptr<platform::ByteStream> {
      if (chunk == 0) return std::make_unique<TagByTagStream>(s);
      return std::make_unique<MemoryStream>(s.stream, chunk);
    };
    FlvReader in_place(source());
    FlvReader copying(source());
    for (size_t i = 0; i < s.units.size(); ++i) {
      // Both ways of reading must give the same units. Each one is compared before the next call
      // on its reader, so the test does not rely on an in-place unit surviving that call.
      auto unit = next_frame_in_place(in_place);
      ASSERT_TRUE(unit && *unit) << "chunk " << chunk << ", unit " << i;
      // An assertion, not an expectation: once a unit is wrong, those after it would probably fail
      // as well.
      ASSERT_TRUE(Bytes((*unit)->begin(), (*unit)->end()) == s.units[i])
          << "chunk " << chunk << ", unit " << i << " of " << (*unit)->size() << " bytes";
      auto copy = next_frame(copying);
      ASSERT_TRUE(copy && *copy) << "chunk " << chunk << ", unit " << i;
      ASSERT_TRUE(Bytes((*copy)->begin(), (*copy)->end()) == s.units[i])
          << "chunk " << chunk << ", unit " << i;
    }
    auto end = next_frame_in_place(in_place);
    ASSERT_TRUE(end) << end.error().text;
    // After the last unit comes a success without a frame, not an error.
    EXPECT_FALSE(*end) << "chunk " << chunk;
  }
}

TEST(AvccToAnnexb, ReservesRoomForTheWholeUnitAtOnce) {
  const Bytes sets = annexb({SPS_A, PPS_A});
  // Four NAL units, one of them empty. It has no bytes of its own but still takes a length here
  // and a start code in the result.
  const Bytes payload = nals({SEI, "", IDR, SLICE});
  const std::vector<uint8_t> stored(sets.begin(), sets.end());
  const std::vector<uint8_t> data(payload.begin(), payload.end());
  // The payload holds no SPS, so with true as the last argument the stored sets come first.
  auto unit_bytes = avcc_to_annexb(stored, data, true);
  ASSERT_TRUE(unit_bytes);
  EXPECT_EQ(Bytes(unit_bytes->begin(), unit_bytes->end()),
            annexb({SPS_A, PPS_A, SEI, "", IDR, SLICE}));
  // A four-byte length becomes a four-byte start code, so the result is as long as both inputs
  // together: 12 + 25 = 37 bytes. The capacity must lie between 53 and 69, which allows 16 spare
  // bytes and up to 16 more.
  EXPECT_GE(unit_bytes->capacity(), sets.size() + payload.size() + 16);
  EXPECT_LE(unit_bytes->capacity(), sets.size() + payload.size() + 16 + 16);
}

}  // namespace
}  // namespace ovelt
