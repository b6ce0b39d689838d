// Compile-time comparisons of the program's records with the system's declarations, for the
// tests that check what is copied field by field or exchanged as raw bytes.
#pragma once

#include <array>
#include <type_traits>

namespace ovelt::testkit {

// A field copied to or from one of the system's: of the same width and signedness.
template <class A, class B>
inline constexpr bool same_width_and_sign =
    sizeof(A) == sizeof(B) && std::is_signed_v<A> == std::is_signed_v<B>;

// A system array copied to or from a std::array: as many units, each of the same width.
template <class Member, class Array>
inline constexpr bool same_units = std::extent_v<Member> == std::tuple_size_v<Array> &&
                                   sizeof(std::remove_extent_t<Member>) ==
                                       sizeof(typename Array::value_type);

}  // namespace ovelt::testkit
