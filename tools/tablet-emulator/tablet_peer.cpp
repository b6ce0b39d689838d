/*
 * Plays the tablet's side of the protocol over real sockets, with one misbehaviour put in at its
 * step when asked. TabletServer gives each connection a thread, which reads a five-byte head and
 * goes on to pairing or to a link. Pairing enters the PC's key in KnownPcs, and a link is refused
 * unless the key is there, from a pairing or from the state file. On a confirmed link one thread
 * reads records while ScriptWriter sends the scripted ones. DiscoveryResponder answers UDP probes
 * on a thread of its own and shares no state with the server.
 */
#include "tablet_peer.h"

#include <algorithm>

#include "pair/pairing.h"
#include "pair/records.h"
#include "pair/secure_link.h"
#include "pair/socket_io.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random.h"
#include "platform/unicode.h"
#include "tablet/discovery.h"
#include "util/hex.h"
#include "util/lines.h"
#include "util/parse.h"

namespace ovelt::emulator {

using namespace ovelt::base;
using namespace ovelt::link;

namespace {

// The tablet's own time-outs: long enough for a person typing the code.
constexpr std::chrono::seconds CODE_SCREEN_TIMEOUT{130};
// In force from the first byte of a connection until pairing reaches the code screen or a link is
// confirmed.
constexpr std::chrono::seconds HANDSHAKE_TIMEOUT{30};

// Shows the PC that the tablet derived the same key, without sending the key. Pairing passes the
// pair key, a link its link key.
Key32 tablet_confirmation(const Key32& key) {
  return hmac_sha256_parts(confirm_key(key), {bytes_of(TABLET_ROLE)});
}

// Compared in constant time, so that the duration does not tell how many leading bytes were right.
bool pc_confirmation_matches(const Key32& key, ByteView received) {
  return constant_time_equal(confirmation_mac(key), received);
}

// A name as one printable line.
std::string printable(std::string_view bytes) {
  // A newline in the name would split an event line, or a line of the KnownPcs file. Bytes of
  // multi-byte characters are 0x80 or more and stay; without the cast to unsigned they could be
  // negative and would be replaced as well.
  std::string text = utf8_lossy(bytes);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

void emit(const PeerSinks& sinks, const std::string& line) {
  if (sinks.event) sinks.event(line);
}

// Reads until the PC ends the connection (or it fails), sending nothing.
void drain(platform::TcpSocket& socket) {
  std::array<uint8_t, 512> sink{};
  while (true) {
    auto got = socket.receive(sink);
    if (!got || *got == 0) return;
  }
}

// One byte, a pause, the next byte: a hostile tablet that holds the PC as long as it can.
bool write_trickled(platform::TcpSocket& socket, std::span<const uint8_t> bytes) {
  // The pause follows the last byte too, so n bytes take n pauses. When the server shuts the
  // connection down, the next write fails and ends this after one pause at most.
  for (const uint8_t byte : bytes) {
    if (!write_all(socket, std::span(&byte, 1))) return false;
    platform::sleep_for(TRICKLE_PAUSE);
  }
  return true;
}

// Leaves the length and layout intact, so that the receiver fails at its check of the value and
// not earlier while reading.
void flip_last_bit(std::span<uint8_t> bytes) {
  if (!bytes.empty()) bytes.back() ^= 0x01;
}

// After the head the PC sends a length byte, its name and its public key. The tablet answers with
// its key and a commitment to its nonce, the two nonces cross, both sides can compute the code,
// and then the PC confirms first and the tablet second.
void serve_pairing(platform::TcpSocket& socket, const PeerOptions& options, KnownPcs& known,
                   const PeerSinks& sinks) {
  std::array<uint8_t, 1> name_length{};
  if (!read_exact(socket, name_length)) return;
  // The length is one byte, so a name has 0 to 255 bytes.
  std::string name(name_length[0], '\0');
  PublicKey pc_key{};
  if (!read_exact(socket, std::span(reinterpret_cast<uint8_t*>(name.data()), name.size())) ||
      !read_exact(socket, pc_key)) {
    emit(sinks, "pair-failed short hello");
    return;
  }
  // Emitted before the misbehaviours act, so that a test sees the hello even when no answer
  // follows.
  emit(sinks, "pair-hello name=" + printable(name) + " pc=" + tablet_id(pc_key));
  switch (options.misbehaviour) {
    case Misbehaviour::CloseAfterHello: return;
    case Misbehaviour::Silence: drain(socket); return;
    case Misbehaviour::Reset: (void)socket.set_abortive_close(); return;
    default: break;
  }
  auto pc_point = parse_public_key(pc_key);
  if (!pc_point) {
    emit(sinks, "pair-failed invalid pc key");
    return;
  }
  const PublicKey tablet_key = encode_public_key(options.identity);
  Nonce tablet_nonce{};
  if (options.nonce) {
    tablet_nonce = *options.nonce;
  } else {
    platform::fill_random(tablet_nonce);
  }
  // Only this copy is changed. The real nonce is sent later, so the PC finds that it does not fit
  // the commitment.
  Nonce committed_nonce = tablet_nonce;
  if (options.misbehaviour == Misbehaviour::BrokenCommitment) flip_last_bit(committed_nonce);
  const Key32 commitment =
      sha256_parts({bytes_of(COMMIT_LABEL), pc_key, tablet_key, committed_nonce});
  std::vector<uint8_t> first(tablet_key.begin(), tablet_key.end());
  first.insert(first.end(), commitment.begin(), commitment.end());
  if (options.misbehaviour == Misbehaviour::Trickle) {
    if (!write_trickled(socket, first)) return;
  } else if (!write_all(socket, first)) {
    return;
  }
  Nonce pc_nonce{};
  // The tablet's nonce goes out only after the PC's has come in. The commitment already binds the
  // tablet to its choice, so neither side can pick a nonce to suit the other's and steer the code.
  if (!read_exact(socket, pc_nonce) || !write_all(socket, tablet_nonce)) return;

  const PairCode code = pair_code(pc_key, tablet_key, pc_nonce, tablet_nonce);
  if (sinks.show_code) sinks.show_code(code);
  emit(sinks, "code " + std::string(code.begin(), code.end()));
  if (options.misbehaviour == Misbehaviour::Decline) {
    // The user turned the PC down on the code screen; the connection is ended before anyone
    // hears of it, so that the PC's confirmation always finds it ended. (Shut down rather than
    // closed: the server holds a second handle of every connection.)
    (void)socket.shutdown_both();
    emit(sinks, "pair-declined");
    return;
  }
  (void)socket.set_read_timeout(CODE_SCREEN_TIMEOUT);
  Key32 pc_confirmation{};
  if (!read_exact(socket, pc_confirmation)) {
    emit(sinks, "pair-failed no confirmation");
    return;
  }
  const SharedCoordinate shared = ecdh_shared_x(options.identity, *pc_point);
  const Key32 pair_key = derive_pair_key(shared, pc_key, tablet_key, pc_nonce, tablet_nonce);
  // The confirmation depends on the shared secret, both public keys and both nonces, so a
  // difference in any of them ends here, and the PC gets no answer.
  if (!pc_confirmation_matches(pair_key, pc_confirmation)) {
    emit(sinks, "pair-failed wrong pc confirmation");
    return;
  }
  Key32 confirmation = tablet_confirmation(pair_key);
  // With a wrong confirmation the PC is not stored either, so it stays unknown to a later link
  // unless it was paired before.
  const bool pairs = options.misbehaviour != Misbehaviour::WrongConfirmation;
  if (!pairs) flip_last_bit(confirmation);
  // Known before the confirmation goes out: the PC may link the moment it has read it.
  if (pairs) known.add(pc_key, printable(name));
  if (!write_all(socket, confirmation)) return;
  if (pairs) emit(sinks, "paired pc=" + tablet_id(pc_key));
  // Leaves it to the PC to end the connection after it has read the confirmation.
  drain(socket);
}

// Sends the scripted messages until the script ends, a write fails or the link closes.
class ScriptWriter {
 public:
  // Takes over its own socket handle and the sending cipher, so it shares neither with the reading
  // loop. The script, options and sinks are only borrowed and must outlive it.
  ScriptWriter(platform::TcpSocket socket, RecordCipher cipher, std::span<const ScriptStep> script,
               const PeerOptions& options, const PeerSinks& sinks)
      : socket_(std::move(socket)),
        cipher_(std::move(cipher)),
        script_(script),
        options_(options),
        sinks_(sinks) {
    // Started in the constructor's body, when the mutex, the condition variable and stop_ are
    // already initialised, since the thread uses them at once.
    thread_ = std::thread([this] { run(); });
  }
  ScriptWriter(const ScriptWriter&) = delete;
  ScriptWriter& operator=(const ScriptWriter&) = delete;
  ~ScriptWriter() {
    {
      std::lock_guard lock(mutex_);
      // Set under the mutex: otherwise it could fall between the waiting thread's check and its
      // sleep, the wake-up would be lost, and the join would last for the rest of the delay.
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  void run() {
    bool first = true;
    for (const ScriptStep& step : script_) {
      {
        std::unique_lock lock(mutex_);
        // Each delay counts from the end of the step before, not from the start of the link: steps
        // of 100 and 200 ms go out at about 100 and 300 ms. A true result means that the writer
        // was told to stop.
        if (wake_.wait_for(lock, step.delay, [this] { return stop_; })) return;
      }
      auto record = seal_record(cipher_, step.payload);
      if (!record) return;
      // Changed after sealing, so that the PC meets a damaged record and not merely a different
      // message. Later records go out intact.
      if (first && options_.misbehaviour == Misbehaviour::BadRecord) flip_last_bit(*record);
      first = false;
      if (!write_all(socket_, *record)) {
        emit(sinks_, "send-failed");
        return;
      }
      // Logs the payload as it was before sealing, also for a record that was damaged on purpose.
      emit(sinks_, "sent " + hex_string(step.payload));
    }
  }

  platform::TcpSocket socket_;
  RecordCipher cipher_;
  std::span<const ScriptStep> script_;
  const PeerOptions& options_;
  const PeerSinks& sinks_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// The PC sends its identity key and an ephemeral key. The tablet answers with its own ephemeral
// key and its confirmation, the PC confirms in turn, and from then on records flow both ways.
void serve_link(platform::TcpSocket& socket, const PeerOptions& options, KnownPcs& known,
                const PeerSinks& sinks) {
  PublicKey pc_key{};
  PublicKey pc_ephemeral_key{};
  if (!read_exact(socket, pc_key) || !read_exact(socket, pc_ephemeral_key)) {
    emit(sinks, "link-failed short hello");
    return;
  }
  emit(sinks, "link-hello pc=" + tablet_id(pc_key) + " ephemeral=" + hex_string(pc_ephemeral_key));
  switch (options.misbehaviour) {
    case Misbehaviour::CloseAfterHello:
    // Decline ends a link here as well, right after the hello.
    case Misbehaviour::Decline: return;
    case Misbehaviour::Silence: drain(socket); return;
    case Misbehaviour::Reset: (void)socket.set_abortive_close(); return;
    default: break;
  }
  if (!known.knows(pc_key)) {
    // A PC the tablet never paired with gets no word.
    emit(sinks, "unknown-pc pc=" + tablet_id(pc_key));
    return;
  }
  auto pc_point = parse_public_key(pc_key);
  auto pc_ephemeral_point = parse_public_key(pc_ephemeral_key);
  if (!pc_point || !pc_ephemeral_point) {
    emit(sinks, "link-failed invalid pc key");
    return;
  }
  // New for each link unless the options fix it.
  const PrivateScalar ephemeral = options.ephemeral ? *options.ephemeral : random_scalar();
  const PublicKey tablet_key = encode_public_key(options.identity);
  const PublicKey tablet_ephemeral_key = encode_public_key(ephemeral);
  // The identity secret ties the link to the two paired devices; the ephemeral one makes the keys
  // differ from link to link.
  const SharedCoordinate identity_shared = ecdh_shared_x(options.identity, *pc_point);
  const SharedCoordinate ephemeral_shared = ecdh_shared_x(ephemeral, *pc_ephemeral_point);
  const LinkKeys keys = derive_link_keys(identity_shared, ephemeral_shared, pc_key,
                                         pc_ephemeral_key, tablet_key, tablet_ephemeral_key);
  Key32 confirmation = tablet_confirmation(keys.link_key);
  if (options.misbehaviour == Misbehaviour::WrongConfirmation) flip_last_bit(confirmation);
  // Unlike in pairing, the tablet confirms first, in the same message as its ephemeral key.
  std::vector<uint8_t> reply(tablet_ephemeral_key.begin(), tablet_ephemeral_key.end());
  reply.insert(reply.end(), confirmation.begin(), confirmation.end());
  if (options.misbehaviour == Misbehaviour::Trickle) {
    if (!write_trickled(socket, reply)) return;
  } else if (!write_all(socket, reply)) {
    return;
  }
  Key32 pc_confirmation{};
  if (!read_exact(socket, pc_confirmation)) {
    emit(sinks, "link-failed no confirmation");
    return;
  }
  if (!pc_confirmation_matches(keys.link_key, pc_confirmation)) {
    emit(sinks, "link-failed wrong pc confirmation");
    return;
  }
  // A key and a cipher for each direction, so the reading loop and the writer's thread need no
  // lock between them.
  auto receive = RecordCipher::create(keys.pc_to_tablet);
  auto send = RecordCipher::create(keys.tablet_to_pc);
  auto writer_socket = socket.duplicate();
  if (!receive || !send || !writer_socket) return;
  (void)socket.set_read_timeout(std::nullopt);
  emit(sinks, "linked pc=" + tablet_id(pc_key));

  auto reader_socket = socket.duplicate();
  if (!reader_socket) return;
  std::span<const ScriptStep> script = options.script;
  // test_and_set returns the earlier value: false for the first link, which keeps the script, and
  // true for later ones, which get an empty one. As this comes after the confirmation, a failed
  // handshake does not use up the script.
  if (options.script_once && options.script_once->test_and_set()) script = {};
  ScriptWriter writer(std::move(*writer_socket), std::move(*send), script, options, sinks);
  SocketReader reader(std::move(*reader_socket));
  while (true) {
    // Three outcomes: an error, an empty optional when the link was closed, or a payload, which
    // may itself be empty.
    auto payload = read_record(*receive, reader);
    if (!payload) {
      emit(sinks, "link-error " + payload.error().text);
      break;
    }
    if (!*payload) {
      emit(sinks, "link-closed");
      break;
    }
    const std::vector<uint8_t>& bytes = **payload;
    // A leading zero byte marks video, as an Annex B start code begins with one. The payload is
    // passed on whole, that byte included.
    if (!bytes.empty() && bytes[0] == 0x00) {
      if (sinks.video) sinks.video(bytes);
    } else {
      emit(sinks, "record " + hex_string(bytes));
    }
  }
  (void)socket.shutdown_both();
}

}  // namespace

// Compares with misbehaviour_name, so the spellings stand in one place. A new mode must also join
// this list, or its name is refused.
std::optional<Misbehaviour> parse_misbehaviour(std::string_view name) {
  for (const Misbehaviour m :
       {Misbehaviour::None, Misbehaviour::Decline, Misbehaviour::CloseAfterHello,
        Misbehaviour::BrokenCommitment, Misbehaviour::WrongConfirmation, Misbehaviour::Silence,
        Misbehaviour::Reset, Misbehaviour::BadRecord, Misbehaviour::Trickle}) {
    if (misbehaviour_name(m) == name) return m;
  }
  return std::nullopt;
}

std::string_view misbehaviour_name(Misbehaviour misbehaviour) {
  switch (misbehaviour) {
    case Misbehaviour::None: return "none";
    case Misbehaviour::Decline: return "decline";
    case Misbehaviour::CloseAfterHello: return "close-after-hello";
    case Misbehaviour::BrokenCommitment: return "broken-commitment";
    case Misbehaviour::WrongConfirmation: return "wrong-confirmation";
    case Misbehaviour::Silence: return "silence";
    case Misbehaviour::Reset: return "reset";
    case Misbehaviour::BadRecord: return "bad-record";
    case Misbehaviour::Trickle: return "trickle";
  }
  return "none";
}

// The line "250 01ff" gives a step of 250 ms with the bytes 01 and ff. Blank lines and comment
// lines are skipped; a single bad line refuses the whole script.
std::optional<std::vector<ScriptStep>> parse_script(std::string_view text) {
  std::vector<ScriptStep> steps;
  for (std::string_view line : split_lines(text)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    const size_t blank = line.find(' ');
    const std::string_view delay = line.substr(0, blank);
    std::string_view payload =
        blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    while (!payload.empty() && payload.front() == ' ') payload.remove_prefix(1);
    // The bound keeps the cast below from turning a large delay negative.
    const auto delay_ms = parse_decimal(delay, INT64_MAX);
    if (!delay_ms) return std::nullopt;
    auto bytes = decode_hex(payload);
    if (!bytes) return std::nullopt;
    steps.push_back(
        ScriptStep{std::chrono::milliseconds(static_cast<int64_t>(*delay_ms)), std::move(*bytes)});
  }
  return steps;
}

// ---- KnownPcs

KnownPcs::KnownPcs(std::string state_path) : state_path_(std::move(state_path)) {
  // A file that cannot be read leaves the list empty, which is also how a first run starts.
  const auto content = platform::read_file(state_path_);
  if (!content) return;
  size_t start = 0;
  while (start < content->size()) {
    size_t end = content->find('\n', start);
    // The last line may lack its newline; start then moves past the end and the loop stops.
    if (end == std::string::npos) end = content->size();
    const std::string_view line = std::string_view(*content).substr(start, end - start);
    start = end + 1;
    const size_t blank = line.find(' ');
    const auto key = decode_hex(line.substr(0, blank));
    // Lines without a key of the right size are dropped, and the next add writes the file without
    // them.
    if (!key || key->size() != PUBLIC_KEY_SIZE) continue;
    PublicKey pc{};
    std::copy(key->begin(), key->end(), pc.begin());
    // Everything after the first blank is the name, so it may contain blanks itself.
    pcs_.emplace_back(pc, blank == std::string_view::npos ? "" : line.substr(blank + 1));
  }
}

bool KnownPcs::knows(const PublicKey& key) const {
  std::lock_guard lock(mutex_);
  return std::any_of(pcs_.begin(), pcs_.end(), [&](const auto& pc) { return pc.first == key; });
}

void KnownPcs::add(const PublicKey& key, std::string_view name) {
  std::lock_guard lock(mutex_);
  // A PC that pairs again replaces its old entry, with its new name, and moves to the end.
  std::erase_if(pcs_, [&](const auto& pc) { return pc.first == key; });
  pcs_.emplace_back(key, std::string(name));
  if (state_path_.empty()) return;
  std::string text;
  // The whole file is rewritten while the lock is held, so of two pairings that finish together
  // the later list is the one that stays. A name must hold no newline, which printable sees to for
  // pairing.
  for (const auto& [pc, pc_name] : pcs_) {
    append_hex(pc, text);
    text += ' ';
    text += pc_name;
    text += '\n';
  }
  (void)platform::replace_file(state_path_, text);
}

size_t KnownPcs::size() const {
  std::lock_guard lock(mutex_);
  return pcs_.size();
}

// ---- Connections

void serve_connection(platform::TcpSocket socket, const PeerOptions& options, KnownPcs& known,
                      const PeerSinks& sinks) {
  (void)socket.set_no_delay(true);
  (void)socket.set_read_timeout(HANDSHAKE_TIMEOUT);
  std::array<uint8_t, 5> head{};
  if (!read_exact(socket, head)) return;
  // A connection with a wrong head is closed without an answer; only the event tells of it.
  if (!std::equal(HELLO_MAGIC.begin(), HELLO_MAGIC.end(), head.begin())) {
    emit(sinks, "bad-hello " + hex_string(head));
    return;
  }
  if (head[4] == PAIR_MODE) {
    serve_pairing(socket, options, known, sinks);
  } else if (head[4] == LINK_MODE) {
    serve_link(socket, options, known, sinks);
  } else {
    emit(sinks, "bad-hello " + hex_string(head));
  }
}

TabletServer::TabletServer(platform::TcpListener listener, platform::SocketAddress address,
                           PeerOptions options, KnownPcs& known, PeerSinks sinks)
    : listener_(std::move(listener)),
      address_(address),
      options_(std::move(options)),
      known_(known),
      sinks_(std::move(sinks)) {
  port_ = address.port;
}

Result<std::unique_ptr<TabletServer>> TabletServer::start(const platform::SocketAddress& address,
                                                          PeerOptions options, KnownPcs& known,
                                                          PeerSinks sinks) {
  auto listener = platform::TcpListener::bind(address, 16);
  if (!listener) return fail(listener.error());
  // Asked of the listener because the given port may be 0, and the real one is needed for port()
  // and for the connection that wakes the acceptor.
  auto local = listener->local_address();
  if (!local) return fail(local.error());
  std::unique_ptr<TabletServer> server(
      new TabletServer(std::move(*listener), *local, std::move(options), known, std::move(sinks)));
  // Captures the plain pointer, which stays valid when the unique_ptr is moved to the caller. The
  // destructor joins the thread before the object goes.
  server->acceptor_ = std::thread([raw = server.get()] { raw->accept_loop(); });
  return server;
}

void TabletServer::accept_loop() {
  int next_id = 0;
  while (true) {
    auto socket = listener_.accept();
    // Looked at before the result, since the connection that the destructor makes to wake this
    // loop arrives as an ordinary success.
    if (stopping_.load()) return;
    if (!socket) {
      // Keeps a lasting failure, such as no free descriptors, from spinning the loop.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    std::lock_guard lock(mutex_);
    const int id = next_id++;
    // A second handle to the connection, with which the destructor can shut it down while its
    // thread is blocked in a read. The thread removes it by id when it is done.
    if (auto watch = socket->duplicate()) open_.emplace(id, std::move(*watch));
    connections_.emplace_back([this, id, s = std::move(*socket)]() mutable {
      serve_connection(std::move(s), options_, known_, sinks_);
      std::lock_guard done(mutex_);
      open_.erase(id);
    });
  }
}

// The order matters: the acceptor is stopped first so that no connection is added, then the open
// ones are shut down to free their threads from blocked reads and writes, then those threads are
// joined.
TabletServer::~TabletServer() {
  stopping_.store(true);
  // Wakes the acceptor with a connection of its own.
  platform::SocketAddress self = address_;
  if (self.ip == platform::IpAddress::v4(0, 0, 0, 0))
    self.ip = platform::IpAddress::v4(127, 0, 0, 1);
  (void)platform::TcpSocket::connect(self, std::chrono::milliseconds(3000));
  acceptor_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, socket] : open_) (void)socket.shutdown_both();
    // Moved out and joined after the lock is released: each thread takes the mutex to erase its
    // entry, so joining under the lock would never end.
    threads = std::move(connections_);
  }
  for (auto& thread : threads) thread.join();
}

// ---- Discovery

std::string discovery_reply(std::string_view id, std::string_view model, std::string_view best,
                            std::string_view fps, std::string_view port) {
  // The magic, then one key=value line per field, each closed by a newline, as in "best=1280x800".
  // Values are not escaped, so a newline in one starts a further line.
  std::string reply(DISCOVERY_REPLY_MAGIC);
  for (const auto& [key, value] :
       {std::pair{"id", id}, std::pair{"model", model}, std::pair{"best", best},
        std::pair{"fps", fps}, std::pair{"port", port}}) {
    reply += '\n';
    reply += key;
    reply += '=';
    reply += value;
  }
  reply += '\n';
  return reply;
}

DiscoveryResponder::DiscoveryResponder(platform::UdpSocket socket, platform::SocketAddress address,
                                       std::vector<std::string> replies,
                                       std::chrono::milliseconds delay)
    : socket_(std::move(socket)), address_(address), replies_(std::move(replies)), delay_(delay) {}

Result<std::unique_ptr<DiscoveryResponder>> DiscoveryResponder::start(
    const platform::SocketAddress& address, std::vector<std::string> replies,
    std::chrono::milliseconds delay) {
  auto socket = platform::UdpSocket::bind(address);
  if (!socket) return fail(socket.error());
  // Short waits, so that the responder notices when it is told to stop.
  if (auto set = socket->set_receive_timeout(std::chrono::milliseconds(50)); !set) {
    return fail(set.error());
  }
  auto local = socket->local_address();
  if (!local) return fail(local.error());
  std::unique_ptr<DiscoveryResponder> responder(
      new DiscoveryResponder(std::move(*socket), *local, std::move(replies), delay));
  responder->thread_ = std::thread([raw = responder.get()] { raw->answer(); });
  return responder;
}

// Waits for the current receive to time out, and for a reply delay if one is running.
DiscoveryResponder::~DiscoveryResponder() {
  stopping_.store(true);
  thread_.join();
}

void DiscoveryResponder::answer() {
  std::array<uint8_t, 1500> buffer{};
  while (!stopping_.load()) {
    auto datagram = socket_.receive_from(buffer);
    // A time-out lands here too and leads back to the check of stopping_.
    if (!datagram) continue;
    const std::string_view bytes(reinterpret_cast<const char*>(buffer.data()), datagram->size);
    if (bytes != DISCOVERY_PROBE) continue;
    ++probes_;
    // Holds up the whole loop: probes that arrive meanwhile wait in the socket's buffer. The delay
    // comes once per probe, before the first of its replies.
    if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
    for (const std::string& reply : replies_) {
      (void)socket_.send_to(bytes_of(reply), datagram->from);
    }
  }
}

}  // namespace ovelt::emulator
