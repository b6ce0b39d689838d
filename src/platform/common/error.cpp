/*
 * Turns an Error into one line for people to read, such as "TimedOut: " followed by its text.
 */
#include "platform/error.h"

namespace ovelt {

std::string_view error_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::PermissionDenied: return "PermissionDenied";
    case ErrorKind::Interrupted: return "Interrupted";
    case ErrorKind::InvalidData: return "InvalidData";
    case ErrorKind::UnexpectedEof: return "UnexpectedEof";
    case ErrorKind::WouldBlock: return "WouldBlock";
    case ErrorKind::TimedOut: return "TimedOut";
    case ErrorKind::Other: return "Other";
  }
  // Reached by a value outside the enumerators; without a default label the compiler can warn
  // about an unhandled one.
  return "Other";
}

std::string describe_error(const Error& error) {
  std::string out(error_kind_name(error.kind));
  out += ": ";
  out += error.text;
  return out;
}

}  // namespace ovelt
