// The cryptographic building blocks of pairing and the link: P-256 keys, Diffie-Hellman,
// SHA-256, HMAC-SHA256, the tablet id, the pairing code, the key derivations, the two
// confirmation MACs and AES-256-GCM.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace ovelt::link {

using ByteView = std::span<const uint8_t>;
using Key32 = std::array<uint8_t, 32>;
using PublicKey = std::array<uint8_t, 65>;
using Nonce = std::array<uint8_t, 16>;
using PairCode = std::array<uint8_t, 6>;
using GcmNonce = std::array<uint8_t, 12>;
using GcmTag = std::array<uint8_t, 16>;

inline constexpr size_t PUBLIC_KEY_SIZE = 65;

// The protocol labels; the tablet app holds the same bytes.
inline constexpr std::string_view LINK_SALT_LABEL = "link/salt/v1";
inline constexpr std::string_view PAIR_SALT_LABEL = "pair/salt";
inline constexpr std::string_view CODE_LABEL = "pair/code";
inline constexpr std::string_view COMMIT_LABEL = "pair/commit";
inline constexpr std::string_view SEND_KEY_LABEL = "link/pc>tb";
inline constexpr std::string_view RECEIVE_KEY_LABEL = "link/tb>pc";
inline constexpr std::string_view CONFIRM_LABEL = "confirm";
inline constexpr std::string_view PC_ROLE = "P";
inline constexpr std::string_view TABLET_ROLE = "T";

inline ByteView bytes_of(std::string_view text) {
  return ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Overwrites the bytes with zeros in a way the compiler keeps.
void wipe_bytes(std::span<uint8_t> bytes);
void wipe_string(std::string& text);

// A P-256 private scalar, 32 bytes big-endian, 1 <= d <= n - 1; overwritten with zeros when it
// goes.
struct PrivateScalar {
  std::array<uint8_t, 32> bytes{};

  PrivateScalar() = default;
  explicit PrivateScalar(const std::array<uint8_t, 32>& value) : bytes(value) {}
  PrivateScalar(const PrivateScalar&) = default;
  PrivateScalar& operator=(const PrivateScalar&) = default;
  ~PrivateScalar() { wipe_bytes(bytes); }
  void clear() { wipe_bytes(bytes); }
};

// The x-coordinate of a Diffie-Hellman product; overwritten with zeros when it goes.
struct SharedCoordinate {
  std::array<uint8_t, 32> bytes{};

  SharedCoordinate() = default;
  SharedCoordinate(const SharedCoordinate&) = default;
  SharedCoordinate& operator=(const SharedCoordinate&) = default;
  ~SharedCoordinate() { wipe_bytes(bytes); }
};

// A validated affine point of the curve, as parse_public_key accepts it.
struct PublicPoint {
  std::array<uint8_t, 32> x{};
  std::array<uint8_t, 32> y{};
};

// Whether the 32 bytes, read big-endian, are a valid private scalar (1..n-1).
bool is_valid_scalar(const std::array<uint8_t, 32>& bytes);

Key32 sha256_parts(std::initializer_list<ByteView> parts);
Key32 hmac_sha256_parts(const Key32& key, std::initializer_list<ByteView> parts);

// Draws 32 bytes from the system random source until they form a valid scalar.
PrivateScalar random_scalar();

// d·G as 0x04, x, y.
PublicKey encode_public_key(const PrivateScalar& scalar);

// Accepts exactly 65 bytes: 0x04, both coordinates below p, and the point on the curve.
// Otherwise InvalidData with the "invalid public key" text.
Result<PublicPoint> parse_public_key(ByteView key);

// The x-coordinate of d·Q.
SharedCoordinate ecdh_shared_x(const PrivateScalar& scalar, const PublicPoint& point);

// The first 8 bytes of SHA-256 of the key as 16 lower-case hexadecimal digits.
std::string tablet_id(const PublicKey& key);

PairCode pair_code(const PublicKey& pc_key, const PublicKey& tablet_key, const Nonce& pc_nonce,
                   const Nonce& tablet_nonce);
// The code of a hash whose first four bytes, big-endian, are the value.
PairCode pair_code_of_value(uint32_t value);

Key32 derive_pair_key(const SharedCoordinate& identity_shared, const PublicKey& pc_key,
                      const PublicKey& tablet_key, const Nonce& pc_nonce,
                      const Nonce& tablet_nonce);

struct LinkKeys {
  Key32 link_key{};
  Key32 pc_to_tablet{};
  Key32 tablet_to_pc{};
};
LinkKeys derive_link_keys(const SharedCoordinate& identity_shared,
                          const SharedCoordinate& ephemeral_shared, const PublicKey& pc_key,
                          const PublicKey& pc_ephemeral_key, const PublicKey& tablet_key,
                          const PublicKey& tablet_ephemeral_key);

// The first expand block of the confirm key, under which both confirmations are made.
Key32 confirm_key(const Key32& key);
// The PC's confirmation: HMAC of PC_ROLE under the confirm key.
Key32 confirmation_mac(const Key32& key);
// Whether the received bytes equal the tablet's confirmation, compared in constant time.
bool verify_confirmation(const Key32& key, ByteView received);
// Equality of two byte ranges of one length that looks at every byte.
bool constant_time_equal(ByteView a, ByteView b);

// AES-256-GCM under one key, 96-bit nonces, 128-bit tags, no associated data.
class AesGcm {
 public:
  static Result<AesGcm> create(const Key32& key);
  AesGcm(AesGcm&&) noexcept;
  AesGcm& operator=(AesGcm&&) noexcept;
  ~AesGcm();

  // Encrypts the bytes in place and gives the tag.
  Result<GcmTag> seal(const GcmNonce& nonce, std::span<uint8_t> bytes);
  // Encrypts the plain bytes into out, which has their size and does not overlap them, and
  // gives the tag.
  Result<GcmTag> seal(const GcmNonce& nonce, ByteView plain, std::span<uint8_t> out);
  // Decrypts the bytes in place; false when the tag does not match.
  bool open(const GcmNonce& nonce, std::span<uint8_t> bytes, const GcmTag& tag);

 private:
  struct State;
  explicit AesGcm(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace ovelt::link
