#include "known_answers.h"

#include <gtest/gtest.h>

#include "util/hex.h"

namespace ovelt::testkit {

using namespace ovelt::base;

std::string answer(std::string_view path) {
  for (const auto& entry : KNOWN_ANSWERS) {
    if (path == entry.path) return entry.value;
  }
  ADD_FAILURE() << "no known answer " << path;
  return {};
}

std::vector<uint8_t> answer_bytes(std::string_view path) {
  const auto bytes = decode_hex(answer(path));
  if (!bytes) ADD_FAILURE() << "known answer " << path << " is not hexadecimal";
  return bytes.value_or(std::vector<uint8_t>{});
}

size_t answer_count(std::string_view array_path) {
  return static_cast<size_t>(std::stoul(answer(std::string(array_path) + "#")));
}

}  // namespace ovelt::testkit
