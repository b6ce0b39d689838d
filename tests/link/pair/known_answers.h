// The shared known answers, by path: "key_schedule.pair_key", "p256.keys[0].scalar",
// "transcripts.link.pc_records#" (the length of an array).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pair/crypto.h"

namespace ovelt::testkit {

std::string answer(std::string_view path);
std::vector<uint8_t> answer_bytes(std::string_view path);
size_t answer_count(std::string_view array_path);

// Copies only when the decoded length is exactly N: a longer answer would run past the end of the
// array.
template <size_t N>
std::array<uint8_t, N> answer_array(std::string_view path) {
  const std::vector<uint8_t> bytes = answer_bytes(path);
  std::array<uint8_t, N> out{};
  if (bytes.size() == N) std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

// A public key is an uncompressed P-256 point of 65 bytes: one lead byte and two coordinates of 32
// bytes each.
inline link::PublicKey answer_key(std::string_view path) { return answer_array<65>(path); }
inline link::PrivateScalar answer_scalar(std::string_view path) {
  return link::PrivateScalar(answer_array<32>(path));
}

}  // namespace ovelt::testkit
