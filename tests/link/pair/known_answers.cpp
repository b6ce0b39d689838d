/*
 * Turns the embedded JSON files into one map from path to text and answers lookups from it. The
 * first lookup parses the three files, each under its own name as the root of its paths, and later
 * lookups share the same map. Byte and count lookups go through the text lookup, so a missing path
 * is reported in one place. Problems are added as test failures and do not stop the test that
 * asked.
 */
#include "known_answers.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <span>

#include "util/hex.h"

namespace ovelt::testkit {

// The files of data/, compiled in by the build (cmake/EmbedFile.cmake).
namespace known_answer_files {
std::span<const unsigned char> p256();
std::span<const unsigned char> key_schedule();
std::span<const unsigned char> transcripts();
}  // namespace known_answer_files

namespace {

using namespace ovelt::base;

// A reader of the JSON in data/ that keeps every value by its path, as text: objects give
// "<path>.<key>", arrays "<path>[<index>]" and their length as "<path>#". Strings are unescaped;
// numbers, true, false and null keep their spelling.
class JsonPaths {
 public:
  // Only a view is kept, so the bytes must outlive the reader; the embedded files do.
  explicit JsonPaths(std::string_view text) : text_(text) {}

  // False when the text is not JSON of that kind, with what went wrong in error().
  bool read(const std::string& path, std::map<std::string, std::string, std::less<>>& out) {
    skip_space();
    if (!value(path, out)) return false;
    skip_space();
    if (pos_ != text_.size()) return failed("text after the value");
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  // Reads one value at pos_ and recurses for nested ones. With path "p256", the text
  // {"keys":[{"scalar":"ab"}]} stores "ab" under p256.keys[0].scalar and "1" under p256.keys#. A
  // key that occurs twice in an object keeps its later value.
  bool value(const std::string& path, std::map<std::string, std::string, std::less<>>& out) {
    if (pos_ >= text_.size()) return failed("the text ends where a value should be");
    const char c = text_[pos_];
    if (c == '{') return object(path, out);
    if (c == '[') return array(path, out);
    if (c == '"') {
      auto text = string();
      if (!text) return false;
      out[path] = *text;
      return true;
    }
    // A bare word runs up to a comma, a closing bracket or a space, and its spelling is not
    // checked. In [1,] the second value would start at the bracket, so nothing is consumed and the
    // value counts as missing.
    const size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '}' && text_[pos_] != ']' &&
           !is_space(text_[pos_])) {
      ++pos_;
    }
    if (pos_ == start) return failed("a value is missing");
    out[path] = std::string(text_.substr(start, pos_ - start));
    return true;
  }

  bool object(const std::string& path, std::map<std::string, std::string, std::less<>>& out) {
    ++pos_;  // {
    skip_space();
    if (take('}')) return true;
    while (true) {
      skip_space();
      auto key = string();
      if (!key) return false;
      skip_space();
      if (!take(':')) return failed("':' is missing after a key");
      skip_space();
      if (!value(path + "." + *key, out)) return false;
      skip_space();
      if (take('}')) return true;
      if (!take(',')) return failed("',' or '}' is missing in an object");
    }
  }

  bool array(const std::string& path, std::map<std::string, std::string, std::less<>>& out) {
    ++pos_;  // [
    size_t count = 0;
    skip_space();
    if (!take(']')) {
      while (true) {
        skip_space();
        if (!value(path + "[" + std::to_string(count) + "]", out)) return false;
        ++count;
        skip_space();
        if (take(']')) break;
        if (!take(',')) return failed("',' or ']' is missing in an array");
      }
    }
    // Written for an empty array too, as "0", so that asking for its length finds an entry.
    out[path + "#"] = std::to_string(count);
    return true;
  }

  std::optional<std::string> string() {
    if (!take('"')) {
      failed("a string should start here");
      return std::nullopt;
    }
    std::string out;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      // A backslash as the last byte leaves the loop and is reported as a string that does not
      // end.
      if (pos_ >= text_.size()) break;
      const char escaped = text_[pos_++];
      switch (escaped) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          // The files hold ASCII only; a code unit beyond it is not read.
          if (pos_ + 4 > text_.size()) break;
          const auto unit = std::stoul(std::string(text_.substr(pos_, 4)), nullptr, 16);
          if (unit > 0x7F) {
            failed("a \\u escape beyond ASCII");
            return std::nullopt;
          }
          out += static_cast<char>(unit);
          pos_ += 4;
          break;
        }
        default: out += escaped; break;  // \" \\ and \/
      }
    }
    failed("a string does not end");
    return std::nullopt;
  }

  static bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  void skip_space() {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
  }
  bool take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Keeps the first message only, with the position reached by then. It returns false in every
  // case, so that callers can report and give up in one statement.
  bool failed(std::string what) {
    if (error_.empty()) error_ = what + " at byte " + std::to_string(pos_);
    return false;
  }

  std::string_view text_;
  size_t pos_ = 0;
  std::string error_;
};

// The static is filled once, by whichever test asks first, so a file that cannot be read is
// reported in that test alone; the entries read before the error stay in the map. std::less<> lets
// find take a string_view without building a string.
const std::map<std::string, std::string, std::less<>>& known_answers() {
  static const auto answers = [] {
    std::map<std::string, std::string, std::less<>> out;
    const std::pair<std::string, std::span<const unsigned char>> files[] = {
        {"p256", known_answer_files::p256()},
        {"key_schedule", known_answer_files::key_schedule()},
        {"transcripts", known_answer_files::transcripts()},
    };
    for (const auto& [name, bytes] : files) {
      JsonPaths reader(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      if (!reader.read(name, out)) ADD_FAILURE() << "data/" << name << ".json: " << reader.error();
    }
    return out;
  }();
  return answers;
}

}  // namespace

// A path that is not there fails the running test and gives an empty string, so the caller goes
// on.
std::string answer(std::string_view path) {
  const auto& answers = known_answers();
  if (const auto found = answers.find(path); found != answers.end()) return found->second;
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
