// Socket addresses in the sockaddr form that both socket backends' system calls take. Included
// by those backends only, after their own socket headers.
#pragma once

#include <cstring>

#include "platform/net.h"

namespace ovelt::platform {

// Converts between SocketAddress, whose port is in host byte order, and the sockaddr_storage that
// socket calls take, with Length as the including backend's type for address lengths.
template <class Length>
struct BasicNativeAddress {
  // Zeroed, so the fields that to_native_address leaves unset, such as the IPv6 scope id and flow
  // information, are 0.
  sockaddr_storage storage{};
  Length length = 0;
};

template <class Length>
BasicNativeAddress<Length> to_native_address(const SocketAddress& address) {
  BasicNativeAddress<Length> out;
  if (address.ip.family == IpAddress::Family::V4) {
    auto* in = reinterpret_cast<sockaddr_in*>(&out.storage);
    in->sin_family = AF_INET;
    // Only the port is swapped: 8080 (0x1F90) is stored as bytes 1F 90, while the address bytes
    // are already in network order.
    in->sin_port = htons(address.port);
    std::memcpy(&in->sin_addr, address.ip.bytes.data(), 4);
    out.length = sizeof(sockaddr_in);
  } else {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&out.storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(address.port);
    std::memcpy(&in6->sin6_addr, address.ip.bytes.data(), 16);
    out.length = sizeof(sockaddr_in6);
  }
  return out;
}

// Any family except AF_INET6 is read as IPv4, and an IPv6 scope id is dropped.
inline SocketAddress from_native(const sockaddr_storage& storage) {
  SocketAddress out;
  if (storage.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&storage);
    out.ip.family = IpAddress::Family::V6;
    std::memcpy(out.ip.bytes.data(), &in6->sin6_addr, 16);
    out.port = ntohs(in6->sin6_port);
  } else {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&storage);
    std::memcpy(out.ip.bytes.data(), &in->sin_addr, 4);
    out.port = ntohs(in->sin_port);
  }
  return out;
}

}  // namespace ovelt::platform
