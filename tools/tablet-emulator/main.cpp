// tablet-emulator: stands in for the tablet app on a Linux host. It answers the discovery probe,
// pairs (showing the code on standard output and in a file), links with the PCs it paired,
// stores what the PC sends and sends scripted tablet messages.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pair/crypto.h"
#include "platform/files.h"
#include "platform/net.h"
#include "tablet/discovery.h"
#include "tablet_peer.h"
#include "util/hex.h"
#include "util/parse.h"

namespace ovelt::emulator {

using namespace ovelt::base;
using namespace ovelt::link;

namespace {

// Printed as it stands by --help. The raw literal keeps the escapes in the --raw-reply text as
// typed. The defaults named here are plain text that repeats the values in Settings and
// build_reply, so a change there needs one here too.
constexpr const char* USAGE = R"(Usage: tablet-emulator [options]

Stands in for the tablet app: answers discovery probes on UDP, pairs and links on TCP, and
keeps what the PC sends.

Addresses and ports:
  --bind ADDR          IPv4 address to listen on (default 0.0.0.0)
  --tcp-port N         pairing and link port (default 5000; 0 lets the system choose)
  --udp-port N         discovery port (default 5001; 0 answers no probe)
  --ready-file FILE    written with the TCP port once both ports are open

Identity and state:
  --key HEX            the tablet's identity scalar (64 hex digits)
  --key-file FILE      the identity scalar in hex; made and written when missing
  --state FILE         the PCs paired with, kept across runs (default: none kept)

Discovery reply (each field as text, sent as given):
  --id TEXT            announced id (default: the id of the identity key)
  --model TEXT         announced model (default "Tablet Emulator")
  --best TEXT          preferred size, WIDTHxHEIGHT (default 1280x800)
  --fps TEXT           frame rate (default 60)
  --port TEXT          announced TCP port (default: the real one)
  --raw-reply TEXT     send this datagram instead (escapes \n \r \t \\ \xNN); repeat the
                       option to send several datagrams per probe

Pairing, link and records:
  --code-file FILE     the pairing code is written here (and to standard output)
  --video FILE         video access units from the PC are appended here (Annex B)
  --events FILE        one line per event is appended here (and to standard output):
                       probes, hellos, codes, pairings, links, PC records in hex, sent records
  --script FILE        tablet messages sent as records once a link is up, one per line:
                       "<delay in ms> <payload in hex>"; '#' starts a comment line
  --script-once        send the script on the first link only
  --nonce HEX          the tablet nonce of every pairing (32 hex digits; default random)
  --ephemeral HEX      the ephemeral scalar of every link (64 hex digits; default random)
  --misbehave MODE     one of:
                         decline             pairing: closes at the code screen, after its nonce
                         close-after-hello   closes right after reading a hello
                         broken-commitment   pairing: the commitment does not fit the nonce
                         wrong-confirmation  sends a confirmation with one bit changed
                         silence             reads the hello, then sends nothing
                         reset               resets the connection after the hello
                         bad-record          the first scripted record has a changed bit
                         trickle             answers a hello one byte every 4 s
  --help               this text
)";

// The parsed command line. For the paths an empty string means that the option was not given. The
// discovery fields are optionals because an empty value counts there: --model "" announces an
// empty model, while leaving the option out announces the default.
struct Settings {
  std::string bind = "0.0.0.0";
  uint16_t tcp_port = 5000;
  uint16_t udp_port = DISCOVERY_PORT;
  std::string ready_file;
  // Wins over key_file: when both are given, the file is neither read nor written.
  std::optional<std::string> key_hex;
  std::string key_file;
  std::string state_file;
  std::optional<std::string> id, model, best, fps, port;
  // When there is at least one, these replace the built reply altogether, and --id, --model,
  // --best, --fps and --port then change nothing that is sent.
  std::vector<std::string> raw_replies;
  std::string code_file;
  std::string video_file;
  std::string events_file;
  std::string script_file;
  bool script_once = false;
  std::optional<std::string> nonce_hex, ephemeral_hex;
  Misbehaviour misbehaviour = Misbehaviour::None;
};

// For start-up errors, with exit code 2. std::exit does not unwind the stack, so the locals of the
// callers are not destroyed.
[[noreturn]] void die(const std::string& message) {
  std::cerr << "tablet-emulator: " << message << "\n";
  std::exit(2);
}

// At most five characters, so "005000" is refused although its value would fit. The bound of 65535
// keeps the cast lossless. Zero passes, and run gives it a meaning of its own for each of the two
// ports.
std::optional<uint16_t> parse_port(const std::string& text) {
  if (text.size() > 5) return std::nullopt;
  const auto value = parse_decimal(text, 65535);
  if (!value) return std::nullopt;
  return static_cast<uint16_t>(*value);
}

std::string unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    if (c == 'n') {
      out += '\n';
    } else if (c == 'r') {
      out += '\r';
    } else if (c == 't') {
      out += '\t';
    } else if (c == 'x' && i + 2 < text.size()) {
      // Here i stands on the x and i + 2 on the second digit. With fewer than two characters left,
      // as in \x4, this branch is not taken and the x comes out as an ordinary character.
      const auto byte = decode_hex(std::string_view(text).substr(i + 1, 2));
      if (!byte) die("bad \\x escape in " + text);
      // The byte may be zero: the string carries its length, and sendto is given that length, so
      // \x00 does not cut the datagram short.
      out += static_cast<char>((*byte)[0]);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// The options followed by a value; an unknown one is refused as unknown whatever follows it.
bool takes_value(const std::string& option) {
  // Has to agree with the chain in parse_arguments. An option handled there but absent here is
  // refused as unknown before the chain is reached.
  static const std::set<std::string> options = {
      "--bind",     "--tcp-port", "--udp-port",  "--ready-file", "--key",
      "--key-file", "--state",    "--id",        "--model",      "--best",
      "--fps",      "--port",     "--raw-reply", "--code-file",  "--video",
      "--events",   "--script",   "--nonce",     "--ephemeral",  "--misbehave"};
  return options.contains(option);
}

// A file appended to while the emulator runs: a missing folder would lose every write
// silently, so it is refused at start.
void require_folder_of(const std::string& option, const std::string& path) {
  if (path.empty()) return;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code error;
  // A bare file name has an empty parent path and means the current folder, so it passes. With the
  // error_code overload a path that cannot be examined counts as no folder instead of throwing.
  if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
    die("the folder of " + option + " " + path + " does not exist");
  }
}

// Reads the arguments from left to right. A repeated option overwrites its earlier value, except
// --raw-reply, which collects them. --help ends the program where it is met, so mistakes after it
// go unnoticed and mistakes before it do not.
Settings parse_arguments(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help" || option == "-h") {
      std::cout << USAGE;
      std::exit(0);
    }
    if (option == "--script-once") {
      s.script_once = true;
      continue;
    }
    if (!takes_value(option)) die("unknown option " + option + " (see --help)");
    if (i + 1 >= argc) die("option " + option + " needs a value (see --help)");
    // Taken whatever it looks like: "--model --help" sets the model to "--help".
    const std::string value = argv[++i];
    if (option == "--bind") {
      s.bind = value;
    } else if (option == "--tcp-port" || option == "--udp-port") {
      const auto port = parse_port(value);
      if (!port) die("bad port " + value);
      (option == "--tcp-port" ? s.tcp_port : s.udp_port) = *port;
    } else if (option == "--ready-file") {
      s.ready_file = value;
    } else if (option == "--key") {
      s.key_hex = value;
    } else if (option == "--key-file") {
      s.key_file = value;
    } else if (option == "--state") {
      s.state_file = value;
    } else if (option == "--id") {
      s.id = value;
    } else if (option == "--model") {
      s.model = value;
    } else if (option == "--best") {
      s.best = value;
    } else if (option == "--fps") {
      s.fps = value;
    } else if (option == "--port") {
      s.port = value;
    } else if (option == "--raw-reply") {
      s.raw_replies.push_back(unescape(value));
    } else if (option == "--code-file") {
      s.code_file = value;
    } else if (option == "--video") {
      s.video_file = value;
    } else if (option == "--events") {
      s.events_file = value;
    } else if (option == "--script") {
      s.script_file = value;
    } else if (option == "--nonce") {
      s.nonce_hex = value;
    } else if (option == "--ephemeral") {
      s.ephemeral_hex = value;
    } else if (option == "--misbehave") {
      const auto m = parse_misbehaviour(value);
      if (!m) die("unknown misbehaviour " + value + " (see --help)");
      s.misbehaviour = *m;
    } else {
      // Reached only by a name that takes_value lists and this chain does not handle.
      die("unknown option " + option + " (see --help)");
    }
  }
  require_folder_of("--events", s.events_file);
  require_folder_of("--video", s.video_file);
  return s;
}

// Decodes text that must give exactly N bytes: for N = 32 that is 64 hex digits. The parameter
// what names the source of the text in the error message.
template <size_t N>
std::array<uint8_t, N> fixed_hex(const std::string& text, const char* what) {
  const auto bytes = decode_hex(text);
  if (!bytes || bytes->size() != N) die(std::string("bad ") + what + ": " + text);
  std::array<uint8_t, N> out{};
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

// Picks the identity in this order: --key, the content of the key file, a new random scalar. The
// last is stored when a key file is named; without one, the public key and the id derived from it
// differ from run to run.
PrivateScalar load_identity(const Settings& s) {
  if (s.key_hex) {
    PrivateScalar key(fixed_hex<32>(*s.key_hex, "--key"));
    if (!is_valid_scalar(key.bytes)) die("--key is not a valid P-256 scalar");
    return key;
  }
  if (!s.key_file.empty()) {
    if (const auto text = platform::read_file(s.key_file)) {
      // The file is written below with a newline at its end, and fixed_hex accepts nothing but the
      // digits, so line ends are removed first. A file with other content stops the program and is
      // not overwritten.
      std::string hex = *text;
      while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
      PrivateScalar key(fixed_hex<32>(hex, "key file"));
      if (!is_valid_scalar(key.bytes)) die("the key file holds no valid P-256 scalar");
      return key;
    }
  }
  PrivateScalar key = random_scalar();
  if (!s.key_file.empty()) {
    // Readable by the owner only, since this is the private scalar. A failed write is fatal
    // because the next run could not take up this identity again.
    if (!platform::replace_file(s.key_file, hex_string(key.bytes) + "\n",
                                platform::FileAccess::OwnerOnly)) {
      die("cannot write " + s.key_file);
    }
  }
  return key;
}

// Where the peer's events, codes and video end up. The server calls it from its connection
// threads, so the mutex keeps lines whole and gives standard output and the events file the same
// order. It holds a reference to the settings, which must outlive it.
class Output {
 public:
  explicit Output(const Settings& s) : settings_(s) {}

  // std::endl flushes, so that a program reading the output through a pipe sees the event at once.
  void event(std::string_view line) {
    std::lock_guard lock(mutex_);
    std::cout << line << std::endl;
    if (!settings_.events_file.empty()) {
      (void)platform::append_file(settings_.events_file, std::string(line) + "\n");
    }
  }
  // Replaces the file, so it holds the latest code alone. Standard output gets the code from the
  // "code" event that serve_pairing emits.
  void code(const PairCode& code) {
    const std::string digits(code.begin(), code.end());
    if (!settings_.code_file.empty())
      (void)platform::replace_file(settings_.code_file, digits + "\n");
  }
  // Appends the bytes as they come, with no length or separator between access units.
  void video(ByteView access_unit) {
    if (settings_.video_file.empty()) return;
    std::lock_guard lock(mutex_);
    (void)platform::append_file(
        settings_.video_file,
        std::string_view(reinterpret_cast<const char*>(access_unit.data()), access_unit.size()));
  }

 private:
  const Settings& settings_;
  std::mutex mutex_;
};

// The tcp_port is the one the server really listens on, so with --tcp-port 0 the reply names the
// port the system chose. --port changes only what is announced.
std::string build_reply(const Settings& s, const PublicKey& key, uint16_t tcp_port) {
  return discovery_reply(s.id.value_or(tablet_id(key)), s.model.value_or("Tablet Emulator"),
                         s.best.value_or("1280x800"), s.fps.value_or("60"),
                         s.port.value_or(std::to_string(tcp_port)));
}

// Answers every probe with the reply datagrams, logging where the probe was sent to.
[[noreturn]] void answer_probes(int fd, const std::vector<std::string>& replies, Output& out) {
  while (true) {
    // recvmsg cuts a longer datagram to this size. The message header is built anew in each round
    // because recvmsg overwrites its name and control lengths.
    std::array<char, 1500> buffer{};
    sockaddr_in from{};
    iovec io{buffer.data(), buffer.size()};
    std::array<char, 256> control{};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    const ssize_t n = ::recvmsg(fd, &message, 0);
    if (n < 0) continue;
    std::string destination = "?";
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
        in_pktinfo info{};
        // Copied out because the control data need not be aligned for in_pktinfo.
        std::memcpy(&info, CMSG_DATA(c), sizeof info);
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &info.ipi_addr, text, sizeof text);
        destination = text;
      }
    }
    char sender[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, sender, sizeof sender);
    const std::string_view datagram(buffer.data(), static_cast<size_t>(n));
    // The whole datagram must equal the probe, so one with a newline added is not answered. It is
    // logged in hex since it may hold any bytes.
    if (datagram != DISCOVERY_PROBE) {
      out.event("not-a-probe from=" + std::string(sender) + " " +
                hex_string(
                    std::span(reinterpret_cast<const uint8_t*>(datagram.data()), datagram.size())));
      continue;
    }
    out.event("probe to=" + destination + " from=" + sender + ":" +
              std::to_string(ntohs(from.sin_port)));
    for (const std::string& reply : replies) {
      ::sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&from),
               sizeof from);
    }
  }
}

// Checks the settings and loads the files before it opens a port, then starts the TCP server, then
// discovery. It does not return: the main thread ends up waiting or answering probes while the
// server's threads do the rest.
int run(int argc, char** argv) {
  const Settings s = parse_arguments(argc, argv);
  const auto bind_ip = platform::parse_ipv4(s.bind);
  if (!bind_ip) die("bad --bind address " + s.bind);

  PeerOptions options;
  options.identity = load_identity(s);
  options.misbehaviour = s.misbehaviour;
  if (s.nonce_hex) options.nonce = fixed_hex<16>(*s.nonce_hex, "--nonce");
  if (s.ephemeral_hex) {
    options.ephemeral = PrivateScalar(fixed_hex<32>(*s.ephemeral_hex, "--ephemeral"));
    if (!is_valid_scalar(options.ephemeral->bytes)) die("--ephemeral is not a valid scalar");
  }
  if (!s.script_file.empty()) {
    const auto text = platform::read_file(s.script_file);
    if (!text) die("cannot read " + s.script_file);
    auto script = parse_script(*text);
    if (!script) die("bad script " + s.script_file);
    options.script = std::move(*script);
  }
  // One flag shared by all links; the first link to set it gets the script. Left null, each link
  // sends the script.
  if (s.script_once) options.script_once = std::make_shared<std::atomic_flag>();
  // Taken now because options, with the identity in it, is moved into the server below.
  const PublicKey key = encode_public_key(options.identity);

  // This and known are declared before the server, whose threads reach both by reference.
  Output out(s);
  KnownPcs known(s.state_file);
  PeerSinks sinks;
  sinks.event = [&](std::string_view line) { out.event(line); };
  sinks.show_code = [&](const PairCode& code) { out.code(code); };
  sinks.video = [&](ByteView au) { out.video(au); };
  auto server = TabletServer::start({*bind_ip, s.tcp_port}, std::move(options), known, sinks);
  if (!server) die("cannot listen on TCP: " + server.error().text);

  int udp = -1;
  if (s.udp_port != 0) {
    udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Both options are set before the bind: bind itself looks at SO_REUSEADDR, and IP_PKTINFO is
    // then in force for the first probe that arrives.
    const int on = 1;
    ::setsockopt(udp, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(udp, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    // Bound to the same address as TCP. On Linux a socket bound to one interface's address
    // receives no broadcasts, so broadcast probes need the default 0.0.0.0.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(s.udp_port);
    std::memcpy(&local.sin_addr, bind_ip->bytes.data(), 4);
    if (::bind(udp, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      die("cannot bind UDP port " + std::to_string(s.udp_port) + ": " + std::strerror(errno));
    }
  }
  out.event("tablet id=" + tablet_id(key) + " tcp-port=" + std::to_string((*server)->port()) +
            " misbehave=" + std::string(misbehaviour_name(s.misbehaviour)));
  // Written only now, with both ports open, so that a script waiting for the file can connect as
  // soon as it appears.
  if (!s.ready_file.empty()) {
    (void)platform::replace_file(s.ready_file, std::to_string((*server)->port()) + "\n");
  }
  if (udp < 0) {
    while (true) ::pause();
  }
  std::vector<std::string> replies = s.raw_replies;
  if (replies.empty()) replies.push_back(build_reply(s, key, (*server)->port()));
  answer_probes(udp, replies, out);
}

}  // namespace
}  // namespace ovelt::emulator

int main(int argc, char** argv) { return ovelt::emulator::run(argc, argv); }
