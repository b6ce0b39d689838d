// Error values: every fallible operation returns its result or one of these.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ovelt {

// The kinds the program tells apart; everything else is Other.
enum class ErrorKind : uint8_t {
  PermissionDenied,
  Interrupted,
  InvalidData,
  UnexpectedEof,
  WouldBlock,
  TimedOut,
  Other,
};

struct Error {
  Error() = default;
  Error(ErrorKind error_kind, std::string message, std::optional<uint32_t> system_code = {})
      : kind(error_kind), text(std::move(message)), code(system_code) {}

  ErrorKind kind = ErrorKind::Other;
  std::string text;
  // The system's code behind the text (a Win32 error; errno in the Linux build), for the
  // callers that compare it or show it in another form; empty for the program's own errors.
  std::optional<uint32_t> code;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(ErrorKind kind, std::string text) {
  return std::unexpected<Error>(Error{kind, std::move(text)});
}
inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

inline Error permission_denied_error(std::string_view text) {
  return Error{ErrorKind::PermissionDenied, std::string(text)};
}
inline Error invalid_data_error(std::string_view text) {
  return Error{ErrorKind::InvalidData, std::string(text)};
}

// A stream that ended before the wanted bytes arrived.
inline Error unexpected_eof_error() {
  return Error{ErrorKind::UnexpectedEof, "failed to fill whole buffer"};
}
// A write that took no byte.
inline Error write_zero_error() { return Error{ErrorKind::Other, "failed to write whole buffer"}; }

// Name of a kind, for log lines that show an error's text form.
std::string_view error_kind_name(ErrorKind kind);

// "kind: text", the text form used in log lines.
std::string describe_error(const Error& error);

}  // namespace ovelt
