// The PC's frame path end to end and the floor it is held against.
//
// BM_FramePath: the encoder's FLV (flv_stream.h, 1080p-like at 60 fps and 15 Mbit/s) written
// by a feeder thread into a pipe as an encoder writes it: each frame's tag in ffmpeg's 32 KiB
// pieces, one frame every 1/60 s. next_frame reads it from the pipe's read end, write_record
// sends it on a connected loopback TCP socket, and a reader thread opens it with read_record
// as the tablet would. "reusing" goes through next_frame_in_place and the calls with a
// RecordBuffer, as the stream loop runs it; "owning" through the calls that give each access
// unit and record storage of its own.
//
// BM_Floor: the same frames, each sealed with AES-256-GCM straight through libgcrypt into one
// buffer and handed to the socket in one send; a reader thread receives each record into one
// buffer and opens it in place. "seal_and_send" seals a buffer of each access unit's size,
// unpaced; "pipe_seal_and_send" reads each frame's tag from the same paced pipe through the
// FLV reader's buffer and seals the bytes it read: the least the frame path can do.
// The "large_pipe" runs give the pipe 1 MiB instead of the system's 64 KiB.
//
// At the end, each frame path against its floor over the same pipe: the ratio of the wall
// time per frame (both paced, so near 1 while the sender keeps up) and of the sending
// thread's CPU time per frame (what the frame path costs beyond the floor).
//
// BM_WriteRecord and BM_SealAndSend: one payload size at a time, write_record against the raw
// seal and send, both read by the raw reader. BM_Aes256Gcm: encryption alone over one buffer,
// as openssl speed -evp aes-256-gcm measures it.
//
// Time and CPU columns are per frame (CPU: the sending thread's). Counters: GB_per_s (payload
// bytes by wall time), cpu_GB_per_s (by the sending thread's CPU time), user_us and sys_us (the
// sending thread's CPU per frame in user space and in the kernel), allocs and syscalls (the
// sending thread's heap allocations and system calls per frame), reader_allocs and
// reader_syscalls (the reader thread's per record), budget_percent (the sending thread's CPU
// as a share of the 1/60 s a frame may take).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gcrypt.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "counters.h"
#include "flv/flv_reader.h"
#include "flv_stream.h"
#include "pair/records.h"
#include "pair/socket_io.h"
#include "platform/net.h"
#include "platform/process.h"

using namespace ovelt;
using namespace ovelt::bench;

namespace {

constexpr size_t FEEDER_WRITE = 32768;  // ffmpeg's output buffer
constexpr auto FRAME_INTERVAL = std::chrono::nanoseconds(1000000000 / FPS);
constexpr size_t FAILED = SIZE_MAX;
// A pipe as large as the FLV reader's buffer, so that the feeder and the reader meet at the
// pipe less often than at 64 KiB.
constexpr size_t LARGE_PIPE = 1048576;

const Stream& stream() {
  static const Stream s = make_stream();
  return s;
}

size_t largest_unit() {
  return *std::max_element(stream().unit_sizes.begin(), stream().unit_sizes.end());
}

link::Key32 test_key() {
  link::Key32 key{};
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(0xA0 + i);
  return key;
}

struct Connection {
  platform::TcpSocket pc;
  platform::TcpSocket tablet;
};

// Both ends of one loopback connection; the PC's end as the link handshake leaves it.
std::optional<Connection> connect_loopback() {
  auto listener = platform::TcpListener::bind({platform::IpAddress::v4(127, 0, 0, 1), 0}, 1);
  if (!listener) return std::nullopt;
  auto address = listener->local_address();
  if (!address) return std::nullopt;
  auto pc = platform::TcpSocket::connect(*address, std::chrono::seconds(3));
  if (!pc) return std::nullopt;
  auto tablet = listener->accept();
  if (!tablet) return std::nullopt;
  if (!pc->set_no_delay(true) || !pc->set_write_timeout(std::chrono::seconds(5))) {
    return std::nullopt;
  }
  return Connection{std::move(*pc), std::move(*tablet)};
}

// Writes the stream's head, then its group again and again, into a pipe until the read end
// is closed, paced as an encoder writes: each frame's tag in 32 KiB pieces, the next frame
// 1/60 s after it (or at once when the reader has fallen behind). The pipe holds what the
// system gives a new pipe (64 KiB on Linux), or LARGE_PIPE.
class PipeFeeder {
 public:
  explicit PipeFeeder(bool large_pipe = false) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    read_end_ = std::make_unique<platform::PipeReader>(platform::OwnedHandle(ends[0]));
    write_end_ = ends[1];
    if (large_pipe) (void)::fcntl(write_end_, F_SETPIPE_SZ, static_cast<int>(LARGE_PIPE));
    thread_ = std::thread([this] { run(); });
  }
  PipeFeeder(const PipeFeeder&) = delete;
  PipeFeeder& operator=(const PipeFeeder&) = delete;
  ~PipeFeeder() {
    if (thread_.joinable()) thread_.join();
    if (write_end_ >= 0) ::close(write_end_);
  }

  // The read end; the feeder stops once it is closed.
  std::unique_ptr<platform::PipeReader> take_read_end() { return std::move(read_end_); }

 private:
  void run() {
    if (!write(stream().head.data(), stream().head.size())) return;
    auto next = std::chrono::steady_clock::now();
    while (true) {
      const char* tag = stream().group.data();
      for (const size_t size : stream().tag_sizes) {
        std::this_thread::sleep_until(next);
        if (!write(tag, size)) return;
        tag += size;
        next += FRAME_INTERVAL;
      }
    }
  }
  bool write(const char* bytes, size_t size) {
    for (size_t at = 0; at < size;) {
      const ssize_t n = ::write(write_end_, bytes + at, std::min(FEEDER_WRITE, size - at));
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }

  std::unique_ptr<platform::PipeReader> read_end_;
  int write_end_ = -1;
  std::thread thread_;
};

struct RawGcm {
  gcry_cipher_hd_t handle = nullptr;
  RawGcm() {
    // The records' cipher brings libgcrypt up as the program does.
    (void)link::RecordCipher::create(test_key());
    const link::Key32 key = test_key();
    gcry_cipher_open(&handle, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_GCM, GCRY_CIPHER_SECURE);
    gcry_cipher_setkey(handle, key.data(), key.size());
  }
  RawGcm(const RawGcm&) = delete;
  RawGcm& operator=(const RawGcm&) = delete;
  ~RawGcm() { gcry_cipher_close(handle); }
};

// What a reader thread saw, read after it ended.
struct ReaderTotals {
  uint64_t records = 0;
  uint64_t payload_bytes = 0;
  uint64_t allocations = 0;
  uint64_t syscalls = 0;
  bool failed = false;
};

// Counts what next() gives until it gives nothing: each payload's size, or FAILED.
template <typename Next>
ReaderTotals count_records(Next&& next) {
  ReaderTotals totals;
  const SyscallCounter syscalls;
  const uint64_t syscalls_before = syscalls.value();
  const uint64_t allocations_before = thread_allocations();
  while (const std::optional<size_t> size = next()) {
    if (*size == FAILED) {
      totals.failed = true;
      break;
    }
    ++totals.records;
    totals.payload_bytes += *size;
  }
  totals.allocations = thread_allocations() - allocations_before;
  totals.syscalls = syscalls.value() - syscalls_before;
  return totals;
}

// The two ways through the frame path: the calls that build each access unit in the FLV
// reader's buffer and each record in a buffer kept for the connection, or those that give each
// access unit and record storage of its own.
enum class Calls { Reusing, Owning };

// The tablet's side of the frame path: read_record until the stream ends.
ReaderTotals open_records(platform::TcpSocket socket, Calls calls) {
  auto cipher = link::RecordCipher::create(test_key());
  link::SocketReader reader(std::move(socket));
  link::RecordBuffer buffer;
  return count_records([&]() -> std::optional<size_t> {
    if (calls == Calls::Reusing) {
      auto payload = link::read_record(*cipher, reader, buffer);
      if (!payload) return FAILED;
      if (!*payload) return std::nullopt;
      return (*payload)->size();
    }
    auto payload = link::read_record(*cipher, reader);
    if (!payload) return FAILED;
    if (!*payload) return std::nullopt;
    return (*payload)->size();
  });
}

// Reads exactly size bytes; false at the end of the stream or on an error.
bool receive_exact(platform::TcpSocket& socket, uint8_t* data, size_t size) {
  while (size > 0) {
    auto got = socket.receive(std::span<uint8_t>(data, size));
    if (!got || *got == 0) return false;
    data += *got;
    size -= *got;
  }
  return true;
}

// The tablet's side of the floor: each record received into one buffer and opened in place.
ReaderTotals open_raw_records(platform::TcpSocket socket, size_t largest) {
  RawGcm gcm;
  std::vector<uint8_t> body(largest + link::RECORD_TAG_SIZE);
  uint64_t counter = 0;
  return count_records([&]() -> std::optional<size_t> {
    uint8_t length_bytes[4];
    if (!receive_exact(socket, length_bytes, 4)) return std::nullopt;
    const uint32_t length = (uint32_t{length_bytes[0]} << 24) | (uint32_t{length_bytes[1]} << 16) |
                            (uint32_t{length_bytes[2]} << 8) | length_bytes[3];
    if (length < link::RECORD_TAG_SIZE || length > body.size() ||
        !receive_exact(socket, body.data(), length)) {
      return FAILED;
    }
    const size_t size = length - link::RECORD_TAG_SIZE;
    const link::GcmNonce nonce = link::record_nonce(counter++);
    if (gcry_cipher_setiv(gcm.handle, nonce.data(), nonce.size()) != 0 ||
        gcry_cipher_decrypt(gcm.handle, body.data(), size, nullptr, 0) != 0 ||
        gcry_cipher_checktag(gcm.handle, body.data() + size, link::RECORD_TAG_SIZE) != 0) {
      return FAILED;
    }
    return size;
  });
}

// What the sending thread measured around its loop.
struct SenderTotals {
  uint64_t frames = 0;
  uint64_t payload_bytes = 0;
  uint64_t allocations = 0;
  uint64_t syscalls = 0;
  double wall_ns = 0;
  double cpu_ns = 0;
  ThreadTimes times;
};

// Runs send() once per iteration (it gives the payload's size, or FAILED) with the sending
// thread's counters around the loop.
template <typename Send>
SenderTotals measure(benchmark::State& state, Send&& send) {
  SenderTotals totals;
  const SyscallCounter syscalls;
  const ThreadTimes times_before = thread_times();
  const uint64_t allocations_before = thread_allocations();
  const double cpu_before = thread_cpu_ns();
  const auto start = std::chrono::steady_clock::now();
  const uint64_t syscalls_before = syscalls.value();
  for (auto _ : state) {
    const size_t sent = send();
    if (sent == FAILED) break;
    totals.payload_bytes += sent;
    ++totals.frames;
  }
  // Less the counter's own read at the end.
  totals.syscalls = syscalls.value() - syscalls_before - (syscalls.available() ? 1 : 0);
  totals.wall_ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  totals.cpu_ns = thread_cpu_ns() - cpu_before;
  totals.allocations = thread_allocations() - allocations_before;
  const ThreadTimes times_after = thread_times();
  totals.times = {times_after.user_ns - times_before.user_ns,
                  times_after.system_ns - times_before.system_ns};
  return totals;
}

void report(benchmark::State& state, const SenderTotals& sender, const ReaderTotals& reader) {
  if (reader.failed) state.SkipWithError("the reader failed");
  if (reader.records < sender.frames || reader.payload_bytes < sender.payload_bytes) {
    state.SkipWithError("the reader missed records");
  }
  const auto frames = static_cast<double>(std::max<uint64_t>(sender.frames, 1));
  const auto records = static_cast<double>(std::max<uint64_t>(reader.records, 1));
  const auto bytes = static_cast<double>(sender.payload_bytes);
  state.SetBytesProcessed(static_cast<int64_t>(sender.payload_bytes));
  state.counters["GB_per_s"] = bytes / sender.wall_ns;
  state.counters["cpu_GB_per_s"] = bytes / sender.cpu_ns;
  state.counters["user_us"] = sender.times.user_ns / frames / 1e3;
  state.counters["sys_us"] = sender.times.system_ns / frames / 1e3;
  state.counters["allocs"] = static_cast<double>(sender.allocations) / frames;
  state.counters["syscalls"] = static_cast<double>(sender.syscalls) / frames;
  // The reader also opened the records sent before the clock started.
  state.counters["reader_allocs"] = static_cast<double>(reader.allocations) / records;
  state.counters["reader_syscalls"] = static_cast<double>(reader.syscalls) / records;
  state.counters["budget_percent"] = sender.cpu_ns / frames / FRAME_BUDGET_NS * 100.0;
}

// The sending thread's wall and CPU time per frame of each paced run, by its name; the last run
// of a benchmark (the one it reports) stays.
struct PerFrame {
  double wall_ns = 0;
  double cpu_ns = 0;
};
std::map<std::string, PerFrame>& per_frame_results() {
  static std::map<std::string, PerFrame> results;
  return results;
}
void remember(const std::string& name, const SenderTotals& sender) {
  const auto frames = static_cast<double>(std::max<uint64_t>(sender.frames, 1));
  per_frame_results()[name] = {sender.wall_ns / frames, sender.cpu_ns / frames};
}

// Each frame path against its floor over the same pipe.
void print_ratios() {
  const auto& results = per_frame_results();
  const std::pair<const char*, const char*> pairs[] = {
      {"BM_FramePath/reusing", "BM_Floor/pipe_seal_and_send"},
      {"BM_FramePath/owning", "BM_Floor/pipe_seal_and_send"},
      {"BM_FramePath/reusing_large_pipe", "BM_Floor/large_pipe_seal_and_send"},
  };
  for (const auto& [path, floor] : pairs) {
    const auto p = results.find(path);
    const auto f = results.find(floor);
    if (p == results.end() || f == results.end()) continue;
    std::printf("%s / %s: wall %.3f (%.0f / %.0f us), sending-thread CPU %.3f (%.1f / %.1f us)\n",
                path, floor, p->second.wall_ns / f->second.wall_ns, p->second.wall_ns / 1e3,
                f->second.wall_ns / 1e3, p->second.cpu_ns / f->second.cpu_ns,
                p->second.cpu_ns / 1e3, f->second.cpu_ns / 1e3);
  }
}

// A connection with a reader thread on its tablet end; the report when it ends.
class Link {
 public:
  template <typename Open>
  explicit Link(benchmark::State& state, Open&& open) : state_(state) {
    auto connection = connect_loopback();
    if (!connection) {
      state.SkipWithError("no loopback connection");
      return;
    }
    pc_ = std::move(connection->pc);
    reader_ = std::thread(
        [this, open = std::forward<Open>(open), socket = std::move(connection->tablet)]() mutable {
          totals_ = open(std::move(socket));
        });
  }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  bool valid() const { return pc_.valid(); }
  platform::TcpSocket& pc() { return pc_; }

  // Ends the stream, waits for the reader and reports.
  void finish(const SenderTotals& sender) {
    (void)pc_.shutdown_both();
    reader_.join();
    report(state_, sender, totals_);
  }

 private:
  benchmark::State& state_;
  platform::TcpSocket pc_;
  std::thread reader_;
  ReaderTotals totals_;
};

// One record of the given payload size sealed in place in the record's buffer and handed to
// the socket in one send call; FAILED when that failed.
class RawRecordSender {
 public:
  explicit RawRecordSender(size_t largest) : record_(largest + 4 + link::RECORD_TAG_SIZE) {
    std::mt19937 random(2);
    for (auto& byte : record_) byte = static_cast<uint8_t>(random());
  }

  // Seals the buffer's own bytes, as many as size.
  size_t send(platform::TcpSocket& socket, size_t size) { return seal_and_send(socket, {}, size); }

  // Seals these bytes (read from somewhere else) into the buffer.
  size_t send(platform::TcpSocket& socket, std::span<const uint8_t> bytes) {
    return seal_and_send(socket, bytes, bytes.size());
  }

 private:
  size_t seal_and_send(platform::TcpSocket& socket, std::span<const uint8_t> from, size_t size) {
    if (size + 4 + link::RECORD_TAG_SIZE > record_.size()) return FAILED;
    const auto length = static_cast<uint32_t>(size + link::RECORD_TAG_SIZE);
    for (size_t i = 0; i < 4; ++i) record_[i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    const link::GcmNonce nonce = link::record_nonce(counter_++);
    uint8_t* payload = record_.data() + 4;
    if (gcry_cipher_setiv(gcm_.handle, nonce.data(), nonce.size()) != 0 ||
        gcry_cipher_encrypt(gcm_.handle, payload, size, from.empty() ? nullptr : from.data(),
                            from.size()) != 0 ||
        gcry_cipher_gettag(gcm_.handle, payload + size, link::RECORD_TAG_SIZE) != 0) {
      return FAILED;
    }
    const auto bytes = std::span<const uint8_t>(record_).first(size + 4 + link::RECORD_TAG_SIZE);
    auto sent = socket.send(bytes);
    if (!sent || *sent != bytes.size()) return FAILED;
    return size;
  }

  RawGcm gcm_;
  std::vector<uint8_t> record_;
  uint64_t counter_ = 0;
};

void BM_FramePath(benchmark::State& state, const char* name, Calls calls, bool large_pipe) {
  Link link(state,
            [calls](platform::TcpSocket socket) { return open_records(std::move(socket), calls); });
  if (!link.valid()) return;
  PipeFeeder feeder(large_pipe);
  auto cipher = link::RecordCipher::create(test_key());
  link::RecordBuffer records;
  SenderTotals totals;
  {
    media::FlvReader flv(feeder.take_read_end());
    auto send_next = [&]() -> size_t {
      if (calls == Calls::Reusing) {
        auto frame = media::next_frame_in_place(flv);
        if (!frame || !*frame || !link::write_record(*cipher, link.pc(), **frame, records)) {
          return FAILED;
        }
        return (*frame)->size();
      }
      auto frame = media::next_frame(flv);
      if (!frame || !*frame || !link::write_record(*cipher, link.pc(), **frame)) return FAILED;
      return (*frame)->size();
    };
    // The FLV header, the sequence header and the first frame before the clock starts.
    if (send_next() == FAILED) state.SkipWithError("bad stream");
    totals = measure(state, [&] {
      const size_t sent = send_next();
      if (sent == FAILED) state.SkipWithError("the stream ended or a write failed");
      return sent;
    });
  }  // The read end closes here, which stops the feeder.
  remember(name, totals);
  link.finish(totals);
}

void BM_Floor(benchmark::State& state, const char* name, bool from_pipe, bool large_pipe) {
  const size_t largest = std::max(
      largest_unit(), *std::max_element(stream().tag_sizes.begin(), stream().tag_sizes.end()));
  Link link(state, [largest](platform::TcpSocket socket) {
    return open_raw_records(std::move(socket), largest);
  });
  if (!link.valid()) return;
  PipeFeeder feeder(large_pipe);
  RawRecordSender sender(largest);
  SenderTotals totals;
  {
    media::BufferedReader pipe(feeder.take_read_end(), media::FLV_BUFFER_SIZE);
    // As in the frame path, the clock starts at the group's second frame.
    if (from_pipe && !pipe.skip(stream().head.size() + stream().tag_sizes[0])) {
      state.SkipWithError("the pipe failed");
    }
    size_t frame = 1;
    totals = measure(state, [&] {
      size_t sent = 0;
      if (from_pipe) {
        auto tag = pipe.read_in_place(stream().tag_sizes[frame], 0);
        if (!tag) {
          state.SkipWithError("the pipe failed");
          return FAILED;
        }
        sent = sender.send(link.pc(), *tag);
      } else {
        sent = sender.send(link.pc(), stream().unit_sizes[frame]);
      }
      if (sent == FAILED) state.SkipWithError("sealing or the one send failed");
      frame = (frame + 1) % stream().unit_sizes.size();
      return sent;
    });
  }
  remember(name, totals);
  link.finish(totals);
}

// Payloads of one size: write_record (through a RecordBuffer, or with a record of its own)
// against the raw seal and send, on the same socket set-up and raw reader.
void BM_WriteRecord(benchmark::State& state, Calls calls) {
  const auto size = static_cast<size_t>(state.range(0));
  Link link(state, [size](platform::TcpSocket socket) {
    return open_raw_records(std::move(socket), size);
  });
  if (!link.valid()) return;
  auto cipher = link::RecordCipher::create(test_key());
  link::RecordBuffer records;
  std::vector<uint8_t> payload(size);
  std::mt19937 random(3);
  for (auto& byte : payload) byte = static_cast<uint8_t>(random());
  const SenderTotals totals = measure(state, [&] {
    const auto written = calls == Calls::Reusing
                             ? link::write_record(*cipher, link.pc(), payload, records)
                             : link::write_record(*cipher, link.pc(), payload);
    if (!written) state.SkipWithError("write_record failed");
    return written ? size : FAILED;
  });
  link.finish(totals);
}

void BM_SealAndSend(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  Link link(state, [size](platform::TcpSocket socket) {
    return open_raw_records(std::move(socket), size);
  });
  if (!link.valid()) return;
  RawRecordSender sender(size);
  const SenderTotals totals = measure(state, [&] {
    const size_t sent = sender.send(link.pc(), size);
    if (sent == FAILED) state.SkipWithError("sealing or the one send failed");
    return sent;
  });
  link.finish(totals);
}

// AES-256-GCM alone over one buffer of the given size.
void BM_Aes256Gcm(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  RawGcm gcm;
  std::vector<uint8_t> buffer(size + link::RECORD_TAG_SIZE, 0x5A);
  uint64_t counter = 0;
  for (auto _ : state) {
    const link::GcmNonce nonce = link::record_nonce(counter++);
    gcry_cipher_setiv(gcm.handle, nonce.data(), nonce.size());
    gcry_cipher_encrypt(gcm.handle, buffer.data(), size, nullptr, 0);
    gcry_cipher_gettag(gcm.handle, buffer.data() + size, link::RECORD_TAG_SIZE);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

}  // namespace

int main(int argc, char** argv) {
  // The feeder learns of the closed read end from its write's error.
  signal(SIGPIPE, SIG_IGN);
  // 16 KiB, an average inter frame of the stream, its key frame, the largest payload a tablet
  // accepts.
  const size_t sizes[] = {16384, INTER_FRAME_BYTES + 4, stream().unit_sizes[0], 1048560};
  const auto per_size = [&](benchmark::internal::Benchmark* benchmark) {
    for (const size_t size : sizes) benchmark->Arg(static_cast<int64_t>(size));
    benchmark->Unit(benchmark::kMicrosecond)->UseRealTime();
  };
  const auto per_frame = [](benchmark::internal::Benchmark* benchmark) {
    benchmark->Unit(benchmark::kMicrosecond)->UseRealTime();
  };
  // A paced run lasts as long as its frames take to come: four seconds, two key frames.
  const auto paced = [&](benchmark::internal::Benchmark* benchmark) {
    per_frame(benchmark);
    benchmark->Iterations(4 * FPS);
  };
  const auto frame_path = [&](const char* name, Calls calls, bool large_pipe) {
    paced(benchmark::RegisterBenchmark(name, BM_FramePath, name, calls, large_pipe));
  };
  const auto floor = [&](const char* name, bool from_pipe, bool large_pipe) {
    auto* benchmark = benchmark::RegisterBenchmark(name, BM_Floor, name, from_pipe, large_pipe);
    from_pipe ? paced(benchmark) : per_frame(benchmark);
  };
  frame_path("BM_FramePath/reusing", Calls::Reusing, false);
  frame_path("BM_FramePath/owning", Calls::Owning, false);
  floor("BM_Floor/seal_and_send", false, false);
  floor("BM_Floor/pipe_seal_and_send", true, false);
  frame_path("BM_FramePath/reusing_large_pipe", Calls::Reusing, true);
  floor("BM_Floor/large_pipe_seal_and_send", true, true);
  per_size(benchmark::RegisterBenchmark("BM_WriteRecord/reusing", BM_WriteRecord, Calls::Reusing));
  per_size(benchmark::RegisterBenchmark("BM_WriteRecord/owning", BM_WriteRecord, Calls::Owning));
  per_size(benchmark::RegisterBenchmark("BM_SealAndSend", BM_SealAndSend));
  auto* aes = benchmark::RegisterBenchmark("BM_Aes256Gcm", BM_Aes256Gcm);
  for (const size_t size : sizes) aes->Arg(static_cast<int64_t>(size));
  aes->Unit(benchmark::kMicrosecond);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  print_ratios();
  benchmark::Shutdown();
  return 0;
}
