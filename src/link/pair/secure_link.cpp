#include "pair/secure_link.h"

#include <algorithm>

#include "pair/socket_io.h"
#include "texts/texts.h"

namespace ovelt::link {

using base::TextId;

using base::text;

Result<platform::TcpSocket> connect_tablet(const TabletInfo& tablet,
                                           const std::function<bool()>& stop) {
  auto socket = platform::TcpSocket::connect({tablet.ip, tablet.port}, CONNECT_TIMEOUT, stop);
  if (!socket) {
    return fail(socket.error().kind == ErrorKind::Interrupted ? read_stopped_error()
                                                              : socket.error());
  }
  if (auto set = socket->set_no_delay(true); !set) return fail(set.error());
  if (auto set = socket->set_write_timeout(WRITE_TIMEOUT); !set) return fail(set.error());
  return socket;
}

Result<LinkConnection> open_secure_link(const TabletInfo& tablet,
                                        const PrivateScalar& identity_secret,
                                        const PublicKey& tablet_key,
                                        const std::function<bool()>& stop) {
  const ReadLimits limits{LINK_READ_TIMEOUT, platform::monotonic_now() + LINK_HANDSHAKE_TIME, stop};
  auto socket = connect_tablet(tablet, stop);
  if (!socket) return fail(socket.error());
  // Every way out below closes the socket and overwrites the ephemeral scalar.
  const PrivateScalar ephemeral = random_scalar();
  const PublicKey pc_key = encode_public_key(identity_secret);
  const PublicKey pc_ephemeral_key = encode_public_key(ephemeral);

  std::array<uint8_t, LINK_HELLO_SIZE> hello{};
  std::copy(HELLO_MAGIC.begin(), HELLO_MAGIC.end(), hello.begin());
  hello[4] = LINK_MODE;
  std::copy(pc_key.begin(), pc_key.end(), hello.begin() + 5);
  std::copy(pc_ephemeral_key.begin(), pc_ephemeral_key.end(), hello.begin() + 5 + 65);
  if (auto written = write_all(*socket, hello); !written) return fail(written.error());

  if (auto set = socket->set_read_timeout(LINK_READ_TIMEOUT); !set) return fail(set.error());
  PublicKey tablet_ephemeral_key{};
  if (auto read = read_exact(*socket, tablet_ephemeral_key, limits); !read) {
    // A tablet that does not know this PC ends the connection without a word.
    if (read.error().kind == ErrorKind::UnexpectedEof) {
      return fail(permission_denied_error(text(TextId::TabletDoesNotKnowPc)));
    }
    return fail(read.error());
  }
  Key32 tablet_confirmation{};
  if (auto read = read_exact(*socket, tablet_confirmation, limits); !read) {
    return fail(read.error());
  }

  auto tablet_point = parse_public_key(tablet_key);
  if (!tablet_point) return fail(tablet_point.error());
  const SharedCoordinate identity_shared = ecdh_shared_x(identity_secret, *tablet_point);
  auto tablet_ephemeral_point = parse_public_key(tablet_ephemeral_key);
  if (!tablet_ephemeral_point) return fail(tablet_ephemeral_point.error());
  const SharedCoordinate ephemeral_shared = ecdh_shared_x(ephemeral, *tablet_ephemeral_point);

  const LinkKeys keys = derive_link_keys(identity_shared, ephemeral_shared, pc_key,
                                         pc_ephemeral_key, tablet_key, tablet_ephemeral_key);
  auto send = RecordCipher::create(keys.pc_to_tablet);
  if (!send) return fail(send.error());
  auto receive = RecordCipher::create(keys.tablet_to_pc);
  if (!receive) return fail(receive.error());
  SecureLink link{keys.link_key, std::move(*send), std::move(*receive)};

  if (!verify_confirmation(link.link_key, tablet_confirmation)) {
    return fail(permission_denied_error(text(TextId::TabletCouldNotProveIdentity)));
  }
  const Key32 pc_confirmation = confirmation_mac(link.link_key);
  if (auto written = write_all(*socket, pc_confirmation); !written) return fail(written.error());
  if (auto set = socket->set_read_timeout(std::nullopt); !set) return fail(set.error());
  return LinkConnection{std::move(*socket), std::move(link)};
}

}  // namespace ovelt::link
