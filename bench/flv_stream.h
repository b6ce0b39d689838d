// An FLV stream shaped like the encoder's 1080p output at 15 Mbit/s and 60 frames per second:
// the FLV header and one sequence header, then groups of 120 frames whose first is a key frame
// of 200 KB, the others about 30 KB each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace ovelt::bench {

inline constexpr uint32_t BITRATE = 15'000'000;
inline constexpr uint32_t FPS = 60;
inline constexpr uint32_t GROUP = 2 * FPS;
inline constexpr size_t KEY_FRAME_BYTES = 200'000;
// What is left of a group's bits, spread over its other frames.
inline constexpr size_t INTER_FRAME_BYTES =
    (BITRATE / 8 * GROUP / FPS - KEY_FRAME_BYTES) / (GROUP - 1);
// The share of the 1/60 s that each frame may take.
inline constexpr double FRAME_BUDGET_NS = 1e9 / FPS;

inline std::string be(uint32_t value, int width) {
  std::string out;
  for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
    out += static_cast<char>((value >> shift) & 0xFF);
  }
  return out;
}

inline std::string video_tag(uint8_t first_byte, uint8_t packet_type, const std::string& body) {
  const std::string data = std::string(1, static_cast<char>(first_byte)) +
                           std::string(1, static_cast<char>(packet_type)) + std::string(3, '\0') +
                           body;
  return std::string(1, '\x09') + be(static_cast<uint32_t>(data.size()), 3) + std::string(7, '\0') +
         data + be(static_cast<uint32_t>(data.size() + 11), 4);
}

inline std::string nal(uint8_t header, size_t size, std::mt19937& random) {
  std::string unit(size, '\0');
  unit[0] = static_cast<char>(header);
  for (size_t i = 1; i < size; ++i) unit[i] = static_cast<char>(random());
  return be(static_cast<uint32_t>(size), 4) + unit;
}

struct Stream {
  std::string head;   // FLV header and the sequence header
  std::string group;  // one group of frames, repeated for ever
  // The size of each access unit of the group as next_frame gives it (Annex B, SPS and PPS in
  // front of the key frame), and of its whole tag in the FLV.
  std::vector<size_t> unit_sizes;
  std::vector<size_t> tag_sizes;
};

inline Stream make_stream() {
  std::mt19937 random(1);
  Stream s;
  s.head = std::string("FLV\x01\x01", 5) + be(9, 4) + be(0, 4);
  std::string avcc("\x01\x64\x00\x2a\xff\xe1", 6);
  const std::string sps("\x67\x64\x00\x2a\xac\xd9\x40\x78\x02\x27\xe5\x9a\x80\x80\x80\xa0", 16);
  const std::string pps("\x68\xeb\xe3\xcb\x22\xc0", 6);
  avcc += be(static_cast<uint32_t>(sps.size()), 2) + sps + "\x01" +
          be(static_cast<uint32_t>(pps.size()), 2) + pps;
  s.head += video_tag(0x17, 0, avcc);
  const size_t sps_pps_size = 4 + sps.size() + 4 + pps.size();
  std::uniform_int_distribution<int> spread(-20, 20);
  for (uint32_t i = 0; i < GROUP; ++i) {
    if (i == 0) {
      const std::string body = nal(0x06, 40, random) + nal(0x65, KEY_FRAME_BYTES, random);
      s.group += video_tag(0x17, 1, body);
      s.unit_sizes.push_back(sps_pps_size + body.size());
      s.tag_sizes.push_back(video_tag(0x17, 1, body).size());
    } else {
      const size_t size = INTER_FRAME_BYTES * static_cast<size_t>(100 + spread(random)) / 100;
      const std::string body = nal(0x41, size, random);
      s.group += video_tag(0x27, 1, body);
      s.unit_sizes.push_back(body.size());
      s.tag_sizes.push_back(video_tag(0x27, 1, body).size());
    }
  }
  return s;
}

}  // namespace ovelt::bench
