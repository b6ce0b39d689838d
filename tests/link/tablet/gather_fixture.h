// A socket gathering discovery replies on 127.0.0.1, and loopback senders to feed it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "support/result_assertions.h"
#include "tablet/discovery.h"

namespace ovelt {

class GatherReplies : public testing::Test {
 protected:
  static constexpr std::chrono::milliseconds READ_TIMEOUT{300};

  void SetUp() override {
    auto socket = platform::UdpSocket::bind({platform::IpAddress::v4(127, 0, 0, 1), 0});
    ASSERT_OK(socket);
    ASSERT_TRUE(socket->set_receive_timeout(READ_TIMEOUT).has_value());
    address_ = *socket->local_address();
    socket_.emplace(std::move(*socket));
  }

  // Sends the datagram to the gathering socket from the given loopback address.
  void send_from(uint8_t last_octet, std::string_view datagram) {
    auto sender = platform::UdpSocket::bind({platform::IpAddress::v4(127, 0, 0, last_octet), 0});
    ASSERT_OK(sender);
    const auto sent = sender->send_to(
        std::span(reinterpret_cast<const uint8_t*>(datagram.data()), datagram.size()), address_);
    ASSERT_OK(sent);
  }

  std::optional<platform::UdpSocket> socket_;
  platform::SocketAddress address_;
};

}  // namespace ovelt
