// The link handshake: every connection to a paired tablet starts with it and ends up with one
// record cipher per direction.
#pragma once

#include <chrono>
#include <functional>

#include "pair/crypto.h"
#include "pair/records.h"
#include "platform/error.h"
#include "platform/net.h"
#include "tablet/discovery.h"

namespace ovelt::link {

inline constexpr std::chrono::milliseconds CONNECT_TIMEOUT{3000};
inline constexpr std::chrono::seconds WRITE_TIMEOUT{5};
inline constexpr std::chrono::seconds LINK_READ_TIMEOUT{5};
// The whole link handshake, from just before the TCP connection to the PC's confirmation: a
// tablet that trickles its answer cannot hold the PC longer.
inline constexpr std::chrono::seconds LINK_HANDSHAKE_TIME{10};

// The first bytes of both hellos, and the modes that follow them.
inline constexpr std::string_view HELLO_MAGIC = "BSL4";
inline constexpr uint8_t PAIR_MODE = 'P';
inline constexpr uint8_t LINK_MODE = 'S';
inline constexpr size_t LINK_HELLO_SIZE = 4 + 1 + 2 * PUBLIC_KEY_SIZE;

struct SecureLink {
  Key32 link_key{};
  RecordCipher send;     // PC to tablet
  RecordCipher receive;  // tablet to PC
};

struct LinkConnection {
  platform::TcpSocket socket;  // blocking, no-delay, 5 s write time-out, no read time-out
  SecureLink link;
};

// A TCP connection to the tablet's address and port: 3 s to connect, then no-delay and a 5 s
// write time-out. While it connects, stop (when given) is asked every 100 ms; when it says so,
// the connect ends with read_stopped_error (pair/socket_io.h).
Result<platform::TcpSocket> connect_tablet(const TabletInfo& tablet,
                                           const std::function<bool()>& stop = {});

// The link handshake with a paired tablet, whose stored identity key is tablet_key. While it
// waits for the tablet, stop (when given) is asked every 200 ms; when it says so, the
// handshake ends with read_stopped_error (pair/socket_io.h).
Result<LinkConnection> open_secure_link(const TabletInfo& tablet,
                                        const PrivateScalar& identity_secret,
                                        const PublicKey& tablet_key,
                                        const std::function<bool()>& stop = {});

}  // namespace ovelt::link
