#include "flv/flv_reader.h"

#include <algorithm>
#include <cstring>

#include "texts/texts.h"

namespace ovelt::media {

using base::fill;

namespace {

constexpr uint8_t START_CODE[] = {0, 0, 0, 1};
constexpr uint8_t VIDEO_TAG = 9;
constexpr uint8_t AVC_CODEC = 7;
constexpr uint8_t KEY_FRAME = 1;
constexpr uint8_t SEQUENCE_HEADER = 0;
constexpr uint8_t NAL_UNITS = 1;
constexpr uint8_t NAL_TYPE_SPS = 7;
constexpr size_t TAG_HEADER_SIZE = 11;
constexpr size_t VIDEO_HEADER_SIZE = 5;
constexpr size_t PREVIOUS_TAG_SIZE = 4;

Error flv_error(const char* detail) { return invalid_data_error(fill("FLV: {}", detail)); }
Error header_error() { return flv_error("başlık yok"); }
Error avcc_error() { return flv_error("bozuk avcC"); }
Error nal_error() { return flv_error("NAL uzunluğu taşıyor"); }

uint32_t be16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }
uint32_t be24(const uint8_t* p) { return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]; }
uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void append(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// Appends count NAL units at pos of the record (each behind a 16-bit length) in Annex B
// form; false when one runs past the record.
bool append_parameter_sets(std::span<const uint8_t> record, size_t& pos, size_t count,
                           std::vector<uint8_t>& out) {
  for (size_t i = 0; i < count; ++i) {
    if (pos + 2 > record.size()) return false;
    const size_t length = be16(&record[pos]);
    pos += 2;
    if (pos + length > record.size()) return false;
    append(out, START_CODE);
    append(out, record.subspan(pos, length));
    pos += length;
  }
  return true;
}

// The SPS and PPS of an AVCDecoderConfigurationRecord in Annex B form. Its first five bytes
// (version, profile, compatibility, level, NAL length size) are not needed.
Result<std::vector<uint8_t>> parse_sequence_header(std::span<const uint8_t> record) {
  if (record.size() < 6) return fail(avcc_error());
  std::vector<uint8_t> sets;
  size_t pos = 6;
  if (!append_parameter_sets(record, pos, record[5] & 0x1F, sets)) return fail(avcc_error());
  if (pos >= record.size()) return fail(avcc_error());
  const size_t pps_count = record[pos++];
  if (!append_parameter_sets(record, pos, pps_count, sets)) return fail(avcc_error());
  return sets;
}

// Checks that the payload is whole NAL units, each behind a four-byte length; whether one of
// them is an SPS.
Result<bool> check_nal_units(std::span<const uint8_t> payload) {
  bool carries_sps = false;
  for (size_t pos = 0; pos < payload.size();) {
    if (payload.size() - pos < 4) return fail(nal_error());
    const size_t length = be32(&payload[pos]);
    pos += 4;
    if (length > payload.size() - pos) return fail(nal_error());
    if (length > 0 && (payload[pos] & 0x1F) == NAL_TYPE_SPS) carries_sps = true;
    pos += length;
  }
  return carries_sps;
}

}  // namespace

BufferedReader::BufferedReader(std::unique_ptr<platform::ByteStream> source, size_t capacity)
    : source_(std::move(source)),
      buffer_(std::make_unique_for_overwrite<uint8_t[]>(FRONT_ROOM + capacity)),
      capacity_(capacity) {}

Result<void> BufferedReader::fill() {
  auto got = source_->read(std::span<uint8_t>(buffer_.get() + FRONT_ROOM, capacity_));
  if (!got) return fail(std::move(got.error()));
  if (*got == 0) return fail(unexpected_eof_error());
  begin_ = FRONT_ROOM;
  end_ = FRONT_ROOM + *got;
  return {};
}

Result<void> BufferedReader::fill_more() {
  const size_t limit = FRONT_ROOM + capacity_;
  auto got = source_->read(std::span<uint8_t>(buffer_.get() + end_, limit - end_));
  if (!got) return fail(std::move(got.error()));
  if (*got == 0) return fail(unexpected_eof_error());
  end_ += *got;
  return {};
}

Result<void> BufferedReader::read_exact(std::span<uint8_t> out) {
  while (!out.empty()) {
    if (begin_ == end_) {
      // A large read goes straight into its target instead of through the buffer.
      if (out.size() >= capacity_) {
        auto got = source_->read(out);
        if (!got) return fail(std::move(got.error()));
        if (*got == 0) return fail(unexpected_eof_error());
        out = out.subspan(*got);
        continue;
      }
      if (auto filled = fill(); !filled) return filled;
    }
    const size_t n = std::min(out.size(), end_ - begin_);
    std::memcpy(out.data(), buffer_.get() + begin_, n);
    begin_ += n;
    out = out.subspan(n);
  }
  return {};
}

Result<void> BufferedReader::skip(uint64_t count) {
  while (count > 0) {
    if (begin_ == end_) {
      if (auto filled = fill(); !filled) return filled;
    }
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, end_ - begin_));
    begin_ += n;
    count -= n;
  }
  return {};
}

Result<std::span<uint8_t>> BufferedReader::read_in_place(size_t count, size_t room) {
  const size_t limit = FRONT_ROOM + capacity_;
  if (begin_ < room || count > limit - begin_) {
    // Too little room in front or behind: what is buffered moves to the front.
    const size_t target = std::max(room, FRONT_ROOM);
    const size_t held = end_ - begin_;
    if (target > limit || std::max(count, held) > limit - target) {
      if (oversized_size_ < room + count) {
        oversized_ = std::make_unique_for_overwrite<uint8_t[]>(room + count);
        oversized_size_ = room + count;
      }
      const auto out = std::span<uint8_t>(oversized_.get() + room, count);
      if (auto read = read_exact(out); !read) return fail(std::move(read.error()));
      return out;
    }
    std::memmove(buffer_.get() + target, buffer_.get() + begin_, held);
    begin_ = target;
    end_ = target + held;
  }
  while (end_ - begin_ < count) {
    if (auto more = fill_more(); !more) {
      begin_ = end_;
      return fail(std::move(more.error()));
    }
  }
  const auto out = std::span<uint8_t>(buffer_.get() + begin_, count);
  begin_ += count;
  return out;
}

FlvReader::FlvReader(std::unique_ptr<platform::ByteStream> source)
    : reader(std::move(source), FLV_BUFFER_SIZE) {}

Result<std::vector<uint8_t>> read_exact_vec(FlvReader& reader, size_t count) {
  std::vector<uint8_t> bytes(count);
  if (auto read = reader.reader.read_exact(bytes); !read) return fail(std::move(read.error()));
  return bytes;
}

Result<AccessUnit> avcc_to_annexb(std::span<const uint8_t> sps_pps,
                                  std::span<const uint8_t> payload, bool key_frame) {
  // The whole payload is checked before anything is built.
  auto checked = check_nal_units(payload);
  if (!checked) return fail(std::move(checked.error()));
  const bool carries_sps = *checked;

  AccessUnit unit;
  // Each four-byte length becomes a four-byte start code, so this is never outgrown.
  unit.reserve(sps_pps.size() + payload.size() + 16);
  if (key_frame && !carries_sps) append(unit, sps_pps);
  for (size_t pos = 0; pos < payload.size();) {
    const size_t length = be32(&payload[pos]);
    pos += 4;
    append(unit, START_CODE);
    append(unit, payload.subspan(pos, length));
    pos += length;
  }
  return unit;
}

Result<std::optional<std::span<const uint8_t>>> next_frame_in_place(FlvReader& reader) {
  using Unit = std::optional<std::span<const uint8_t>>;
  if (!reader.header_read) {
    uint8_t header[9];
    if (auto read = reader.reader.read_exact(header); !read) return fail(std::move(read.error()));
    if (header[0] != 'F' || header[1] != 'L' || header[2] != 'V') return fail(header_error());
    const uint32_t data_offset = be32(&header[5]);
    if (data_offset < 9) return fail(header_error());
    // The rest of the header, then PreviousTagSize0.
    if (auto skipped = reader.reader.skip(uint64_t{data_offset} - 5); !skipped) {
      return fail(std::move(skipped.error()));
    }
    reader.header_read = true;
  }

  while (true) {
    uint8_t tag_header[TAG_HEADER_SIZE];
    if (auto read = reader.reader.read_exact(tag_header); !read) {
      if (read.error().kind == ErrorKind::UnexpectedEof) return Unit();
      return fail(std::move(read.error()));
    }
    const uint8_t tag_type = tag_header[0];
    const size_t data_size = be24(&tag_header[1]);
    if (tag_type != VIDEO_TAG || data_size < VIDEO_HEADER_SIZE) {
      // The data and PreviousTagSize of a tag that is not used are read and dropped.
      if (auto skipped = reader.reader.skip(data_size + PREVIOUS_TAG_SIZE); !skipped) {
        return fail(std::move(skipped.error()));
      }
      continue;
    }
    // The data with its PreviousTagSize in one piece, so that nothing read after the data
    // moves it. The SPS and PPS of a key frame go in front of its NAL units: over the tag's
    // five video bytes and the room asked for.
    const size_t sets = reader.sps_pps.size();
    auto tag = reader.reader.read_in_place(data_size + PREVIOUS_TAG_SIZE,
                                           sets > VIDEO_HEADER_SIZE ? sets - VIDEO_HEADER_SIZE : 0);
    if (!tag) return fail(std::move(tag.error()));
    const auto data = tag->first(data_size);
    if ((data[0] & 0x0F) != AVC_CODEC) continue;
    const auto body = data.subspan(VIDEO_HEADER_SIZE);
    const uint8_t packet_type = data[1];
    if (packet_type == SEQUENCE_HEADER) {
      auto parsed = parse_sequence_header(body);
      if (!parsed) return fail(std::move(parsed.error()));
      reader.sps_pps = std::move(*parsed);
    } else if (packet_type == NAL_UNITS) {
      const bool key_frame = (data[0] >> 4) == KEY_FRAME;
      auto carries_sps = check_nal_units(body);
      if (!carries_sps) return fail(std::move(carries_sps.error()));
      // Each four-byte length becomes a four-byte start code where it stands.
      for (size_t pos = 0; pos < body.size();) {
        const size_t length = be32(&body[pos]);
        std::memcpy(&body[pos], START_CODE, sizeof START_CODE);
        pos += sizeof START_CODE + length;
      }
      if (!key_frame || *carries_sps) return Unit(body);
      uint8_t* const front = body.data() - sets;
      if (sets > 0) std::memcpy(front, reader.sps_pps.data(), sets);
      return Unit(std::span<const uint8_t>(front, sets + body.size()));
    }
  }
}

Result<std::optional<AccessUnit>> next_frame(FlvReader& reader) {
  auto unit = next_frame_in_place(reader);
  if (!unit) return fail(std::move(unit.error()));
  if (!*unit) return std::optional<AccessUnit>();
  AccessUnit out;
  // One list, its capacity reserved at once with room for a record's tag.
  out.reserve((*unit)->size() + 16);
  out.assign((*unit)->begin(), (*unit)->end());
  return std::optional<AccessUnit>(std::move(out));
}

}  // namespace ovelt::media
