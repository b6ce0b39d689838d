/*
 * Does the elliptic-curve, hash and cipher work of pairing and the link on top of libgcrypt. Byte
 * arrays go in and out, while small owner structs hold the library's objects and free them on
 * every return. A public key from outside goes through parse_public_key, ecdh_shared_x multiplies
 * the resulting point by a private scalar, and the shared coordinate feeds the HMAC-based key
 * derivations. The one-time library setup is shared state, and new_curve, hash_buffers and
 * AesGcm::create each run it first.
 */
#include "pair/crypto.h"

#include <gcrypt.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/random.h"
#include "texts/texts.h"
#include "util/hex.h"

namespace ovelt::link {

using base::TextId;

using base::text;

namespace {

// libgcrypt is set up once per process before its first use.
void init_gcrypt() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The version check must come first, because it also initialises the library's internals; it
    // gives null when the loaded library is too old.
    if (gcry_check_version(GCRYPT_VERSION) == nullptr) std::abort();
    gcry_control(GCRYCTL_DISABLE_SECMEM_WARN);
    // Reserves 32768 bytes of secure memory for secret numbers and cipher handles, which has to
    // happen before INITIALIZATION_FINISHED ends the setup.
    gcry_control(GCRYCTL_INIT_SECMEM, 32768, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
}

// Owners of libgcrypt's objects; the library overwrites a number's limbs when it frees them.
struct Mpi {
  gcry_mpi_t value = nullptr;
  Mpi() = default;
  explicit Mpi(gcry_mpi_t v) : value(v) {}
  Mpi(const Mpi&) = delete;
  Mpi& operator=(const Mpi&) = delete;
  // Moving leaves null behind, so the number is released once; releasing null does nothing.
  Mpi(Mpi&& other) noexcept : value(std::exchange(other.value, nullptr)) {}
  ~Mpi() { gcry_mpi_release(value); }
};

struct Point {
  gcry_mpi_point_t value = nullptr;
  explicit Point(gcry_mpi_point_t v) : value(v) {}
  Point(const Point&) = delete;
  Point& operator=(const Point&) = delete;
  ~Point() { gcry_mpi_point_release(value); }
};

struct Context {
  gcry_ctx_t value = nullptr;
  Context() = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context() { gcry_ctx_release(value); }
};

Mpi mpi_from(ByteView bytes) {
  gcry_mpi_t value = nullptr;
  gcry_mpi_scan(&value, GCRYMPI_FMT_USG, bytes.data(), bytes.size(), nullptr);
  return Mpi(value);
}

// A secret number: kept in secure memory, and multiplied by libgcrypt's constant-time path.
Mpi secret_mpi_from(ByteView bytes) {
  Mpi value = mpi_from(bytes);
  gcry_mpi_set_flag(value.value, GCRYMPI_FLAG_SECURE);
  return value;
}

// The number as 32 bytes big-endian, zeros in front.
void write_padded(gcry_mpi_t value, std::array<uint8_t, 32>& out) {
  // The library prints no leading zeros, so the length varies: a 31-byte number is copied to
  // out[1] onwards and out[0] stays 0, while the number zero leaves 32 zeros.
  std::array<uint8_t, 32> raw{};
  size_t written = 0;
  gcry_mpi_print(GCRYMPI_FMT_USG, raw.data(), raw.size(), &written, value);
  out.fill(0);
  std::copy_n(raw.begin(), written, out.begin() + static_cast<std::ptrdiff_t>(32 - written));
  wipe_bytes(raw);
}

void new_curve(Context& ctx) {
  init_gcrypt();
  if (gcry_mpi_ec_new(&ctx.value, nullptr, "NIST P-256") != 0) std::abort();
}

Mpi curve_value(const char* name, const Context& ctx) {
  // The 1 asks for a copy, which the returned Mpi owns and releases apart from the context.
  return Mpi(gcry_mpi_ec_get_mpi(name, ctx.value, 1));
}

// n, the order of the base point, big-endian.
constexpr std::array<uint8_t, 32> ORDER_N = {
    0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xbc, 0xe6, 0xfa, 0xad, 0xa7, 0x17, 0x9e, 0x84, 0xf3, 0xb9, 0xca, 0xc2, 0xfc, 0x63, 0x25, 0x51};

// a < b for big-endian numbers of one length.
bool less_than(ByteView a, ByteView b) {
  // The first differing byte from the most significant end decides. Equal numbers give false,
  // which is why n itself is refused as a scalar.
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return false;
}

// Hashes the parts as one run of bytes with no lengths or separators between them, so both ends
// must keep to the same order and sizes.
void hash_buffers(int flags, ByteView key, std::initializer_list<ByteView> parts, Key32& out) {
  init_gcrypt();
  std::vector<gcry_buffer_t> buffers;
  buffers.reserve(parts.size() + 1);
  auto add = [&](ByteView part) {
    gcry_buffer_t buffer{};
    buffer.size = part.size();
    buffer.len = part.size();
    buffer.data = const_cast<uint8_t*>(part.data());
    buffers.push_back(buffer);
  };
  // In HMAC mode the library takes the first buffer as the key, so it has to go in before the
  // parts.
  if ((flags & GCRY_MD_FLAG_HMAC) != 0) add(key);
  for (const ByteView part : parts) add(part);
  if (gcry_md_hash_buffers(GCRY_MD_SHA256, static_cast<unsigned>(flags), out.data(), buffers.data(),
                           static_cast<int>(buffers.size())) != 0) {
    std::abort();
  }
}

}  // namespace

void wipe_bytes(std::span<uint8_t> bytes) {
  // Writes through a volatile pointer must be carried out, even when the memory is about to go and
  // is not read again.
  volatile uint8_t* p = bytes.data();
  for (size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void wipe_string(std::string& text) {
  wipe_bytes(std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data()), text.size()));
  text.clear();
}

bool is_valid_scalar(const std::array<uint8_t, 32>& bytes) {
  bool zero = true;
  for (const uint8_t b : bytes) zero = zero && b == 0;
  return !zero && less_than(bytes, ORDER_N);
}

Key32 sha256_parts(std::initializer_list<ByteView> parts) {
  Key32 out{};
  hash_buffers(0, {}, parts, out);
  return out;
}

Key32 hmac_sha256_parts(const Key32& key, std::initializer_list<ByteView> parts) {
  Key32 out{};
  hash_buffers(GCRY_MD_FLAG_HMAC, key, parts, out);
  return out;
}

PrivateScalar random_scalar() {
  PrivateScalar scalar;
  while (true) {
    platform::fill_random(scalar.bytes);
    // Draws out of range are thrown away rather than reduced modulo n, which keeps every valid
    // scalar equally likely. Since n begins ff ff ff ff 00, a draw is refused only about once in
    // 2^32.
    if (is_valid_scalar(scalar.bytes)) return scalar;
  }
}

PublicKey encode_public_key(const PrivateScalar& scalar) {
  Context ctx;
  new_curve(ctx);
  Mpi d = secret_mpi_from(scalar.bytes);
  Point g(gcry_mpi_ec_get_point("g", ctx.value, 1));
  Point product(gcry_mpi_point_new(0));
  gcry_mpi_ec_mul(product.value, d.value, g.value, ctx.value);
  Mpi x(gcry_mpi_new(0));
  Mpi y(gcry_mpi_new(0));
  PublicKey key{};
  key[0] = 0x04;
  if (gcry_mpi_ec_get_affine(x.value, y.value, product.value, ctx.value) == 0) {
    std::array<uint8_t, 32> coordinate{};
    write_padded(x.value, coordinate);
    std::copy(coordinate.begin(), coordinate.end(), key.begin() + 1);
    write_padded(y.value, coordinate);
    std::copy(coordinate.begin(), coordinate.end(), key.begin() + 33);
  }
  return key;
}

Result<PublicPoint> parse_public_key(ByteView key) {
  const auto invalid = [] { return fail(invalid_data_error(text(TextId::InvalidPublicKey))); };
  if (key.size() != PUBLIC_KEY_SIZE || key[0] != 0x04) return invalid();
  Context ctx;
  new_curve(ctx);
  Mpi p = curve_value("p", ctx);
  Mpi a = curve_value("a", ctx);
  Mpi b = curve_value("b", ctx);
  Mpi x = mpi_from(key.subspan(1, 32));
  Mpi y = mpi_from(key.subspan(33, 32));
  // A coordinate of p or more would be a second spelling of a smaller one, since the equation
  // below works modulo p.
  if (gcry_mpi_cmp(x.value, p.value) >= 0 || gcry_mpi_cmp(y.value, p.value) >= 0) return invalid();
  // y² = x³ + a·x + b (mod p), a being p − 3 on this curve.
  Mpi left(gcry_mpi_new(0));
  gcry_mpi_mulm(left.value, y.value, y.value, p.value);
  Mpi right(gcry_mpi_new(0));
  gcry_mpi_mulm(right.value, x.value, x.value, p.value);
  gcry_mpi_mulm(right.value, right.value, x.value, p.value);
  Mpi ax(gcry_mpi_new(0));
  gcry_mpi_mulm(ax.value, a.value, x.value, p.value);
  gcry_mpi_addm(right.value, right.value, ax.value, p.value);
  gcry_mpi_addm(right.value, right.value, b.value, p.value);
  // A point off the curve would belong to another group, where the product could reveal bits of
  // the private scalar, so it must not become a PublicPoint.
  if (gcry_mpi_cmp(left.value, right.value) != 0) return invalid();
  PublicPoint point;
  std::copy_n(key.begin() + 1, 32, point.x.begin());
  std::copy_n(key.begin() + 33, 32, point.y.begin());
  return point;
}

// Both ends reach the same x, since d·(e·G) = e·(d·G). The point must be one that parse_public_key
// accepted, as nothing is checked again here.
SharedCoordinate ecdh_shared_x(const PrivateScalar& scalar, const PublicPoint& point) {
  Context ctx;
  new_curve(ctx);
  Mpi d = secret_mpi_from(scalar.bytes);
  Mpi x = mpi_from(point.x);
  Mpi y = mpi_from(point.y);
  Mpi one(gcry_mpi_set_ui(nullptr, 1));
  Point q(gcry_mpi_point_set(nullptr, x.value, y.value, one.value));
  Point product(gcry_mpi_point_new(0));
  gcry_mpi_ec_mul(product.value, d.value, q.value, ctx.value);
  Mpi shared_x(gcry_mpi_snew(0));
  SharedCoordinate shared;
  if (gcry_mpi_ec_get_affine(shared_x.value, nullptr, product.value, ctx.value) == 0) {
    write_padded(shared_x.value, shared.bytes);
  }
  return shared;
}

std::string tablet_id(const PublicKey& key) {
  const Key32 h = sha256_parts({key});
  return base::hex_string(std::span(h).first(8));
}

// Fills the digits from last to first, so small remainders keep their leading zeros: 4294967295
// gives 967295, and 1000042 gives 000042.
PairCode pair_code_of_value(uint32_t value) {
  uint32_t v = value % 1000000;
  PairCode code{};
  for (size_t i = code.size(); i-- > 0;) {
    code[i] = static_cast<uint8_t>('0' + v % 10);
    v /= 10;
  }
  return code;
}

PairCode pair_code(const PublicKey& pc_key, const PublicKey& tablet_key, const Nonce& pc_nonce,
                   const Nonce& tablet_nonce) {
  // Both ends must hash the same fields in this order to get the same code. A hash starting 00 0f
  // 42 47 gives v = 1000007 and the code 000007.
  const Key32 h = sha256_parts({bytes_of(CODE_LABEL), pc_key, tablet_key, pc_nonce, tablet_nonce});
  const uint32_t v =
      (uint32_t{h[0]} << 24) | (uint32_t{h[1]} << 16) | (uint32_t{h[2]} << 8) | uint32_t{h[3]};
  return pair_code_of_value(v);
}

Key32 derive_pair_key(const SharedCoordinate& identity_shared, const PublicKey& pc_key,
                      const PublicKey& tablet_key, const Nonce& pc_nonce,
                      const Nonce& tablet_nonce) {
  const Key32 salt =
      sha256_parts({bytes_of(PAIR_SALT_LABEL), pc_key, tablet_key, pc_nonce, tablet_nonce});
  // This is HKDF's extract step: the salt is the HMAC key and the shared secret the message, which
  // ties the result to both public keys and both nonces.
  return hmac_sha256_parts(salt, {identity_shared.bytes});
}

LinkKeys derive_link_keys(const SharedCoordinate& identity_shared,
                          const SharedCoordinate& ephemeral_shared, const PublicKey& pc_key,
                          const PublicKey& pc_ephemeral_key, const PublicKey& tablet_key,
                          const PublicKey& tablet_ephemeral_key) {
  static constexpr uint8_t FIRST_BLOCK[] = {0x01};
  const Key32 salt = sha256_parts(
      {bytes_of(LINK_SALT_LABEL), pc_key, pc_ephemeral_key, tablet_key, tablet_ephemeral_key});
  LinkKeys keys;
  keys.link_key = hmac_sha256_parts(salt, {identity_shared.bytes, ephemeral_shared.bytes});
  // Expands the link key once per direction under different labels, so a nonce value used in both
  // directions does not repeat under one key. One 32-byte block, numbered 1, fills a whole key.
  keys.pc_to_tablet = hmac_sha256_parts(keys.link_key, {bytes_of(SEND_KEY_LABEL), FIRST_BLOCK});
  keys.tablet_to_pc = hmac_sha256_parts(keys.link_key, {bytes_of(RECEIVE_KEY_LABEL), FIRST_BLOCK});
  return keys;
}

Key32 confirm_key(const Key32& key) {
  static constexpr uint8_t FIRST_BLOCK[] = {0x01};
  // A label of its own keeps the MAC key apart from the two direction keys, which are expanded
  // from the same link key.
  return hmac_sha256_parts(key, {bytes_of(CONFIRM_LABEL), FIRST_BLOCK});
}

Key32 confirmation_mac(const Key32& key) {
  return hmac_sha256_parts(confirm_key(key), {bytes_of(PC_ROLE)});
}

bool constant_time_equal(ByteView a, ByteView b) {
  if (a.size() != b.size()) return false;
  // Differing bits gather here and stay set, for example 0x41 against 0x43 leaves 0x02; volatile
  // keeps the loop from being cut short at the first difference.
  volatile uint8_t difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference = difference | (a[i] ^ b[i]);
  return difference == 0;
}

bool verify_confirmation(const Key32& key, ByteView received) {
  // The role differs from the one in confirmation_mac, so the PC's own confirmation sent back to
  // it does not pass.
  const Key32 expected = hmac_sha256_parts(confirm_key(key), {bytes_of(TABLET_ROLE)});
  return received.size() == expected.size() && constant_time_equal(expected, received);
}

// ---- AES-256-GCM

struct AesGcm::State {
  gcry_cipher_hd_t handle = nullptr;
  ~State() { gcry_cipher_close(handle); }
};

AesGcm::AesGcm(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here, where State is complete, because unique_ptr needs that to delete it. A moved-from
// object has no state and must not seal or open.
AesGcm::AesGcm(AesGcm&&) noexcept = default;
AesGcm& AesGcm::operator=(AesGcm&&) noexcept = default;
AesGcm::~AesGcm() = default;

Result<AesGcm> AesGcm::create(const Key32& key) {
  init_gcrypt();
  auto state = std::make_unique<State>();
  if (gcry_cipher_open(&state->handle, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_GCM,
                       GCRY_CIPHER_SECURE) != 0 ||
      gcry_cipher_setkey(state->handle, key.data(), key.size()) != 0) {
    return fail(ErrorKind::Other, "AES-256-GCM");
  }
  return AesGcm(std::move(state));
}

Result<GcmTag> AesGcm::seal(const GcmNonce& nonce, std::span<uint8_t> bytes) {
  uint8_t empty = 0;
  uint8_t* data = bytes.empty() ? &empty : bytes.data();
  GcmTag tag{};
  // Setting the nonce starts a new message, and the tag is ready only after encryption, hence the
  // order. A nonce must not be used twice under one key.
  if (gcry_cipher_setiv(state_->handle, nonce.data(), nonce.size()) != 0 ||
      gcry_cipher_encrypt(state_->handle, data, bytes.size(), nullptr, 0) != 0 ||
      gcry_cipher_gettag(state_->handle, tag.data(), tag.size()) != 0) {
    return fail(ErrorKind::InvalidData, "AES-256-GCM");
  }
  return tag;
}

Result<GcmTag> AesGcm::seal(const GcmNonce& nonce, ByteView plain, std::span<uint8_t> out) {
  if (plain.empty()) return seal(nonce, out.first(0));
  if (out.size() != plain.size()) return fail(ErrorKind::InvalidData, "AES-256-GCM");
  GcmTag tag{};
  if (gcry_cipher_setiv(state_->handle, nonce.data(), nonce.size()) != 0 ||
      gcry_cipher_encrypt(state_->handle, out.data(), out.size(), plain.data(), plain.size()) !=
          0 ||
      gcry_cipher_gettag(state_->handle, tag.data(), tag.size()) != 0) {
    return fail(ErrorKind::InvalidData, "AES-256-GCM");
  }
  return tag;
}

// Decryption overwrites the bytes before the tag is checked, so after false the buffer may hold
// unverified data and must not be used.
bool AesGcm::open(const GcmNonce& nonce, std::span<uint8_t> bytes, const GcmTag& tag) {
  uint8_t empty = 0;
  uint8_t* data = bytes.empty() ? &empty : bytes.data();
  return gcry_cipher_setiv(state_->handle, nonce.data(), nonce.size()) == 0 &&
         gcry_cipher_decrypt(state_->handle, data, bytes.size(), nullptr, 0) == 0 &&
         gcry_cipher_checktag(state_->handle, tag.data(), tag.size()) == 0;
}

}  // namespace ovelt::link
