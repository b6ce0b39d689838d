// ASSERT_OK / EXPECT_OK: a result that holds an error fails the test with the error's kind and
// text (or, for other error types, the error as it prints).
#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <sstream>
#include <string>

#include "platform/error.h"

namespace ovelt::testkit {

inline std::string error_description(const Error& error) { return describe_error(error); }

template <class E>
std::string error_description(const E& error) {
  std::ostringstream out;
  out << error;
  return out.str();
}

template <class T, class E>
testing::AssertionResult result_is_ok(const char* expression, const std::expected<T, E>& result) {
  if (result.has_value()) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << expression << " failed: " << error_description(result.error());
}

}  // namespace ovelt::testkit

#define ASSERT_OK(result) ASSERT_PRED_FORMAT1(::ovelt::testkit::result_is_ok, result)
#define EXPECT_OK(result) EXPECT_PRED_FORMAT1(::ovelt::testkit::result_is_ok, result)
