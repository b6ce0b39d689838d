// The one owner of a system handle: move-only, released exactly once when it goes.
#pragma once

#include <utility>

namespace ovelt::platform {

// Traits say what a handle is and how it is released:
//   using value_type = ...;                 the raw handle
//   static value_type invalid();            the value that owns nothing
//   static void close(value_type handle);   releases a valid handle
// and, when more than one value owns nothing (a null and INVALID_HANDLE_VALUE, say):
//   static bool is_valid(value_type handle);
template <class Traits>
class UniqueHandle {
 public:
  using value_type = typename Traits::value_type;

  UniqueHandle() = default;
  explicit UniqueHandle(value_type handle) : handle_(handle) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~UniqueHandle() { reset(); }

  value_type get() const { return handle_; }
  bool valid() const { return is_valid(handle_); }
  explicit operator bool() const { return valid(); }

  // Gives up ownership without releasing the handle.
  value_type release() { return std::exchange(handle_, Traits::invalid()); }

  // Releases the handle owned now, then owns the given one.
  void reset(value_type handle = Traits::invalid()) {
    const value_type old = std::exchange(handle_, handle);
    if (is_valid(old)) Traits::close(old);
  }

 private:
  static bool is_valid(value_type handle) {
    if constexpr (requires { Traits::is_valid(handle); }) {
      return Traits::is_valid(handle);
    } else {
      return handle != Traits::invalid();
    }
  }

  value_type handle_ = Traits::invalid();
};

}  // namespace ovelt::platform
