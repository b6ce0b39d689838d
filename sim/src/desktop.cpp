/*
 * Keeps a simulated desktop of adapters, displays, device nodes and a display driver as text in
 * the state directory, so the processes of a run share one desktop. Reads and changes alike go
 * through with_desktop, which takes the locks, parses the text, offers due driver modes, runs the
 * caller's function, formats the result and saves it when the text differs. parse_desktop and
 * format_desktop must mirror each other, because a field that one of them lacks is lost at the
 * next save. The journals are separate: they live in this process's memory under their own lock.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "call_record.h"
#include "desktop_state.h"
#include "platform/clock.h"
#include "posix/fd.h"
#include "sim/sim.h"
#include "sim/sim_display.h"

namespace ovelt::sim {
namespace {

using platform::posix::Fd;
using platform::posix::repeat_interrupted;

// ---- text form ----

std::string escape(std::string_view value) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so the bytes of UTF-8 text above 0x7F do not compare as negative and the digit
  // indexes stay within 0 to 15.
  for (unsigned char c : value) {
    // These are the characters the file format uses itself: blanks and line ends separate fields
    // and records, ';' separates hardware ids and '%' starts an escape. "a b;" becomes "a%20b%3B".
    // Commas pass unchanged, so lists such as sizes stay readable.
    if (c <= 0x20 || c == '%' || c == ';' || c == 0x7F) {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes escape. A '%' without two hex digits after it is kept as text, so a hand-written "50%"
// stays "50%" and "%2G" stays "%2G".
std::string unescape(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '%' && i + 2 < value.size()) {
      const int hi = hex_digit(value[i + 1]);
      const int lo = hex_digit(value[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += value[i];
  }
  return out;
}

// Keeps empty parts: "a,,b" gives three parts and "a," gives two. Only an empty text gives none,
// so an empty list in a file reads back as an empty list and not as one empty entry.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

// Base 0 accepts decimal, hex with 0x and octal with a leading zero: "0x8086" gives 32902 and
// "010" gives 8. Text that does not start with a number, or a number too large for the type, is
// reported and counts as 0, so a bad field does not stop the read.
int64_t to_int(const std::string& text) {
  try {
    return static_cast<int64_t>(std::stoll(text, nullptr, 0));
  } catch (...) {
    std::fprintf(stderr, "simulated desktop: not a number: %s\n", text.c_str());
    return 0;
  }
}

// Only a missing 'x' gives nullopt. Each half goes through to_int, so "1920x1080" gives 1920 and
// 1080, while "1920x" is reported and gives a height of 0.
std::optional<SimSize> to_size(const std::string& text) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return std::nullopt;
  return SimSize{static_cast<uint32_t>(to_int(text.substr(0, x))),
                 static_cast<uint32_t>(to_int(text.substr(x + 1)))};
}

// Parts without an 'x' are dropped, and the order of the others is kept.
std::vector<SimSize> to_sizes(const std::string& text) {
  std::vector<SimSize> sizes;
  for (const auto& part : split(text, ',')) {
    if (auto size = to_size(part)) sizes.push_back(*size);
  }
  return sizes;
}

std::string size_text(SimSize size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

std::string sizes_text(const std::vector<SimSize>& sizes) {
  std::string out;
  for (const auto& size : sizes) {
    if (!out.empty()) out += ',';
    out += size_text(size);
  }
  return out;
}

// Pads to four hex digits; to_int reads the form back because of its 0x prefix. The longest
// result, "0xFFFFFFFF", fits the buffer.
std::string hex_text(uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%04X", value);
  return buffer;
}

// Builds one record of the desktop files by chained calls: the kind, then " key=value" for each
// field. Only values are escaped, so kinds and keys must hold no blank or '='.
// Line("refuse").field("call", "a b") gives "refuse call=a%20b".
class Line {
 public:
  explicit Line(std::string kind) : text_(std::move(kind)) {}
  Line& field(std::string_view key, std::string_view value) {
    text_ += ' ';
    text_ += key;
    text_ += '=';
    text_ += escape(value);
    return *this;
  }
  Line& number(std::string_view key, int64_t value) { return field(key, std::to_string(value)); }
  // A value whose parts are escaped already.
  Line& raw_field(std::string_view key, std::string_view value) {
    text_ += ' ';
    text_ += key;
    text_ += '=';
    text_ += value;
    return *this;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Takes values that are already unescaped. A key that is absent leaves the default of SimDisplay
// in place, and an unknown key is reported and then gone from the file at the next save.
SimDisplay parse_display(const std::map<std::string, std::string>& fields) {
  SimDisplay d;
  for (const auto& [key, value] : fields) {
    if (key == "name")
      d.name = value;
    else if (key == "adapter")
      d.adapter = static_cast<uint32_t>(to_int(value));
    else if (key == "monitor")
      d.monitor_id = value;
    else if (key == "modes")
      d.modes = to_sizes(value);
    else if (key == "attached")
      d.attached = to_int(value) != 0;
    else if (key == "x")
      d.x = static_cast<int32_t>(to_int(value));
    else if (key == "y")
      d.y = static_cast<int32_t>(to_int(value));
    else if (key == "width")
      d.width = static_cast<uint32_t>(to_int(value));
    else if (key == "height")
      d.height = static_cast<uint32_t>(to_int(value));
    else if (key == "orientation")
      d.orientation = static_cast<uint32_t>(to_int(value));
    else if (key == "refuse")
      d.refuse = static_cast<int32_t>(to_int(value));
    else if (key == "forced")
      d.forced = to_size(value);
    else if (key == "dxgi_rotation")
      d.dxgi_rotation = static_cast<uint32_t>(to_int(value));
    else if (key == "dxgi")
      d.dxgi_hidden = value == "hidden";
    else if (key == "desc")
      d.desc_fails = value == "fail";
    else if (key == "scale_sets")
      d.scale_sets = static_cast<uint32_t>(to_int(value));
    else if (key == "source_name")
      d.source_name_fails = value == "fail";
    else if (key == "scale_get")
      d.scale_get_fails = value == "fail";
    else if (key == "scale_set")
      d.scale_set_fails = value == "fail";
    else if (key == "scale") {
      const auto parts = split(value, ',');
      // The order is minimum, current, maximum, as format_display writes it. With another number
      // of parts the three defaults stay, rather than a half-read scale.
      if (parts.size() == 3) {
        d.scale_min = static_cast<int32_t>(to_int(parts[0]));
        d.scale_current = static_cast<int32_t>(to_int(parts[1]));
        d.scale_max = static_cast<int32_t>(to_int(parts[2]));
      }
    } else if (key == "stored") {
      const auto parts = split(value, ',');
      // The order is attach, x, y, width, height, orientation; with another number of parts no
      // stored mode is set.
      if (parts.size() == 6) {
        d.stored = SimStoredMode{to_int(parts[0]) != 0,
                                 static_cast<int32_t>(to_int(parts[1])),
                                 static_cast<int32_t>(to_int(parts[2])),
                                 static_cast<uint32_t>(to_int(parts[3])),
                                 static_cast<uint32_t>(to_int(parts[4])),
                                 static_cast<uint32_t>(to_int(parts[5]))};
      }
    } else {
      std::fprintf(stderr, "simulated desktop: unknown display field %s\n", key.c_str());
    }
  }
  return d;
}

// Writes the keys that parse_display knows, in a fixed order. Optional fields appear only when
// they are set, so a new field of SimDisplay needs a line in both functions to survive a save.
std::string format_display(const SimDisplay& d) {
  Line line("display");
  line.field("name", d.name).number("adapter", d.adapter);
  if (!d.monitor_id.empty()) line.field("monitor", d.monitor_id);
  line.field("modes", sizes_text(d.modes))
      .number("attached", d.attached ? 1 : 0)
      .number("x", d.x)
      .number("y", d.y)
      .number("width", d.width)
      .number("height", d.height)
      .number("orientation", d.orientation);
  if (d.refuse != 0) line.number("refuse", d.refuse);
  if (d.forced) line.field("forced", size_text(*d.forced));
  if (d.dxgi_rotation) line.number("dxgi_rotation", *d.dxgi_rotation);
  if (d.dxgi_hidden) line.field("dxgi", "hidden");
  if (d.desc_fails) line.field("desc", "fail");
  line.field("scale", std::to_string(d.scale_min) + "," + std::to_string(d.scale_current) + "," +
                          std::to_string(d.scale_max));
  line.number("scale_sets", d.scale_sets);
  if (d.source_name_fails) line.field("source_name", "fail");
  if (d.scale_get_fails) line.field("scale_get", "fail");
  if (d.scale_set_fails) line.field("scale_set", "fail");
  if (d.stored) {
    const auto& s = *d.stored;
    line.field("stored", std::to_string(s.attach ? 1 : 0) + "," + std::to_string(s.x) + "," +
                             std::to_string(s.y) + "," + std::to_string(s.width) + "," +
                             std::to_string(s.height) + "," + std::to_string(s.orientation));
  }
  return line.text();
}

// ---- files and the lock ----

std::string desktop_file(const char* name) { return state_dir() + "/" + name; }

// A file that cannot be opened gives nullopt, an empty file gives an empty string. with_desktop
// relies on the difference: an empty desktop.state is a desktop without displays, not a reason to
// fall back to the default.
std::optional<std::string> read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the file by renaming a finished temporary one over it, so a reader that does not take
// the lock finds the old text or the new one, but no half-written text. The process id keeps the
// temporary names of different processes apart.
void write_text(const std::string& path, const std::string& text) {
  const std::string temp = path + ".tmp-" + std::to_string(::getpid());
  {
    // The inner block closes the stream, which flushes its buffer, before the rename makes the
    // file visible.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::filesystem::rename(temp, path);
}

// One line per DXGI output: adapter index, output index, width, height. A 1920x1080 screen that is
// the first output of the first adapter gives "0 0 1920 1080". The numbering is that of
// dxgi_outputs, so hidden and detached displays have no line.
std::string outputs_text(const SimDesktop& desktop) {
  std::string text;
  const auto outputs = detail::dxgi_outputs(desktop);
  for (size_t a = 0; a < outputs.size(); ++a) {
    for (size_t o = 0; o < outputs[a].size(); ++o) {
      const auto& d = desktop.displays[outputs[a][o]];
      text += std::to_string(a) + " " + std::to_string(o) + " " + std::to_string(d.width) + " " +
              std::to_string(d.height) + "\n";
    }
  }
  return text;
}

void save(const SimDesktop& desktop, const std::string& text) {
  write_text(desktop_file("desktop.state"), text);
  const std::string outputs = outputs_text(desktop);
  // A missing file compares unequal even to an empty text, so the first save creates it. Later it
  // is rewritten only when the outputs differ, not for each change of the desktop.
  if (read_text(desktop_file("outputs.txt")) != outputs) {
    write_text(desktop_file("outputs.txt"), outputs);
  }
}

// The lock of one process (threads) and of the run (processes, by flock).
std::recursive_mutex g_lock;

// Holds the exclusive flock of desktop.lock for as long as the object lives. The system drops such
// a lock when its holder ends, so a killed process does not leave the desktop locked for the
// others.
class RunLock {
 public:
  RunLock()
      : fd_(repeat_interrupted([] {
          // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor, which
          // would hold the lock beyond this object's life.
          return ::open(desktop_file("desktop.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        })) {
    // The wait for another process can be long and a signal may interrupt it, hence the repeat.
    if (fd_.valid()) repeat_interrupted([&] { return ::flock(fd_.get(), LOCK_EX); });
  }

 private:
  Fd fd_;  // closing it releases the lock
};

int g_depth = 0;  // nesting of with_desktop on this process's locked path

// Makes the driver's pending modes take effect once their time has come. No timer runs: the first
// access at or after ready_at does it, in whichever process that happens. With ready_at at 5000,
// an access at 4999 changes nothing and one at 5000 swaps the modes.
void offer_due_driver_modes(SimDesktop& desktop) {
  auto& driver = desktop.driver;
  if (!driver.ready_at) return;
  const int64_t now = platform::monotonic_now().time_since_epoch().count();
  if (now < *driver.ready_at) return;
  for (auto& d : desktop.displays) {
    if (!detail::is_driver_display(d)) continue;
    d.modes = driver.pending;
    // Renaming does not hide the display from later calls, since is_driver_display goes by the
    // monitor id and not by the name.
    if (!driver.reload_name.empty()) d.name = driver.reload_name;
  }
  // Cleared even when no driver display was found, so one set of pending modes is offered at most
  // once.
  driver.pending.clear();
  driver.ready_at.reset();
}

// Journals of this process.
std::mutex g_journal_lock;
// Never destroyed (as the other state of this process): detached threads may still use it while
// the process ends.
std::vector<SimModeChange>& g_mode_changes = *new std::vector<SimModeChange>;
std::vector<std::string>& g_setup_calls = *new std::vector<std::string>;
std::vector<std::string>& g_pipe_messages = *new std::vector<std::string>;
std::vector<std::string>& g_inf_paths = *new std::vector<std::string>;

}  // namespace

// Reads one record per line: a kind, then key=value fields in any order. The order of adapter and
// display lines matters, because other code refers to them by index. Blank lines and lines
// starting with '#' are skipped, so notes in desktop.conf do not reach desktop.state. Fields and
// kinds it does not know are reported and passed over.
SimDesktop parse_desktop(const std::string& text) {
  SimDesktop desktop;
  std::istringstream in(text);
  for (std::string raw; std::getline(in, raw);) {
    // Without this, the last value of a line with Windows line ends would keep a '\r'.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const auto words = split(raw, ' ');
    std::vector<std::string> tokens;
    for (const auto& w : words) {
      // Several blanks in a row give empty parts, which are no fields. Dropping them also makes
      // tokens[0][0] below valid.
      if (!w.empty()) tokens.push_back(w);
    }
    if (tokens.empty() || tokens[0][0] == '#') continue;
    std::map<std::string, std::string> fields;
    std::map<std::string, std::string> raw_fields;
    for (size_t i = 1; i < tokens.size(); ++i) {
      const size_t eq = tokens[i].find('=');
      if (eq == std::string::npos) {
        std::fprintf(stderr, "simulated desktop: field without '=': %s\n", tokens[i].c_str());
        continue;
      }
      // The escaped form is kept beside the plain one for the ids field, which must be split at
      // ';' before its parts are unescaped. "a%3Bb;c" holds the two ids "a;b" and "c"; unescaped
      // first, it would split into three.
      raw_fields[tokens[i].substr(0, eq)] = tokens[i].substr(eq + 1);
      fields[tokens[i].substr(0, eq)] = unescape(tokens[i].substr(eq + 1));
    }
    const std::string& kind = tokens[0];
    // An absent field gives nullopt, so each use below leaves the default of the struct alone.
    const auto get = [&](const char* key) -> std::optional<std::string> {
      const auto it = fields.find(key);
      if (it == fields.end()) return std::nullopt;
      return it->second;
    };
    if (kind == "desktop") {
      if (auto v = get("factory")) desktop.factory_fails = *v == "fail";
      if (auto v = get("buffer_sizes"))
        desktop.buffer_sizes_result = static_cast<int32_t>(to_int(*v));
      if (auto v = get("query")) desktop.query_result = static_cast<int32_t>(to_int(*v));
      if (auto v = get("config_changes")) {
        desktop.config_changes = static_cast<uint32_t>(to_int(*v));
      }
      if (auto v = get("apply")) desktop.apply_result = static_cast<int32_t>(to_int(*v));
    } else if (kind == "adapter") {
      SimAdapter adapter;
      if (auto v = get("vendor")) adapter.vendor_id = static_cast<uint32_t>(to_int(*v));
      if (auto v = get("desc1")) adapter.desc1_fails = *v == "fail";
      // The position in this list is the index that a display's adapter field names.
      desktop.adapters.push_back(adapter);
    } else if (kind == "display") {
      desktop.displays.push_back(parse_display(fields));
    } else if (kind == "device") {
      SimDevice device;
      if (auto v = get("inst")) device.inst = static_cast<uint32_t>(to_int(*v));
      if (const auto it = raw_fields.find("ids"); it != raw_fields.end()) {
        for (const auto& id : split(it->second, ';')) device.hardware_ids.push_back(unescape(id));
      }
      if (auto v = get("driver")) device.driver = to_int(*v) != 0;
      desktop.devices.push_back(device);
    } else if (kind == "driver") {
      auto& driver = desktop.driver;
      if (auto v = get("pipe")) driver.pipe = to_int(*v) != 0;
      if (auto v = get("delay_ms")) driver.delay_ms = to_int(*v);
      if (auto v = get("write_max")) driver.write_max = static_cast<uint32_t>(to_int(*v));
      if (auto v = get("write_error")) driver.write_error = static_cast<uint32_t>(to_int(*v));
      if (auto v = get("busy")) driver.busy_opens = static_cast<uint32_t>(to_int(*v));
      if (auto v = get("pipe_waits")) driver.pipe_waits = static_cast<uint32_t>(to_int(*v));
      if (auto v = get("reload_name")) driver.reload_name = *v;
      if (auto v = get("reloads")) driver.reloads = static_cast<uint32_t>(to_int(*v));
      if (auto v = get("pending")) driver.pending = to_sizes(*v);
      if (auto v = get("ready_at")) driver.ready_at = to_int(*v);
    } else if (kind == "refuse") {
      const auto call = get("call");
      const auto code = get("code");
      // A line needs both fields to count, and a later line for the same call replaces the earlier
      // code.
      if (call && code) desktop.refused_calls[*call] = static_cast<uint32_t>(to_int(*code));
    } else {
      std::fprintf(stderr, "simulated desktop: unknown line %s\n", raw.c_str());
    }
  }
  return desktop;
}

// with_desktop compares this text with the loaded one to decide whether to save, so the same
// desktop must give the same text: nothing that varies from call to call, such as a time of
// writing, may be added.
std::string format_desktop(const SimDesktop& desktop) {
  std::string text;
  Line head("desktop");
  head.field("factory", desktop.factory_fails ? "fail" : "ok")
      .number("buffer_sizes", desktop.buffer_sizes_result)
      .number("query", desktop.query_result)
      .number("config_changes", desktop.config_changes)
      .number("apply", desktop.apply_result);
  text += head.text() + "\n";
  for (const auto& adapter : desktop.adapters) {
    Line line("adapter");
    line.field("vendor", hex_text(adapter.vendor_id));
    if (adapter.desc1_fails) line.field("desc1", "fail");
    text += line.text() + "\n";
  }
  for (const auto& d : desktop.displays) text += format_display(d) + "\n";
  for (const auto& device : desktop.devices) {
    std::string ids;
    for (const auto& id : device.hardware_ids) {
      if (!ids.empty()) ids += ';';
      // Each id is escaped before the joining ';' is added, and raw_field then writes the list as
      // it is. A second escape would turn the separators into "%3B" and the list would read back
      // as a single id.
      ids += escape(id);
    }
    Line line("device");
    line.number("inst", device.inst).raw_field("ids", ids).number("driver", device.driver ? 1 : 0);
    text += line.text() + "\n";
  }
  const auto& driver = desktop.driver;
  Line line("driver");
  line.number("pipe", driver.pipe ? 1 : 0)
      .number("delay_ms", driver.delay_ms)
      .number("write_max", driver.write_max)
      .number("write_error", driver.write_error)
      .number("busy", driver.busy_opens)
      .number("pipe_waits", driver.pipe_waits);
  if (!driver.reload_name.empty()) line.field("reload_name", driver.reload_name);
  line.number("reloads", driver.reloads);
  if (!driver.pending.empty()) line.field("pending", sizes_text(driver.pending));
  // Saved with the desktop, so another process can offer the modes even after the one that planned
  // them has ended.
  if (driver.ready_at) line.number("ready_at", *driver.ready_at);
  text += line.text() + "\n";
  for (const auto& [call, code] : desktop.refused_calls) {
    Line refused("refuse");
    refused.field("call", call).number("code", code);
    text += refused.text() + "\n";
  }
  return text;
}

// The start state when neither desktop.state nor desktop.conf exists: one attached screen with
// three modes, one adapter and its device node. The adapter's vendor id and the VEN_ part of the
// hardware id name the same vendor, so change them together.
SimDesktop default_desktop() {
  SimDesktop desktop;
  desktop.adapters.push_back(SimAdapter{0x8086, false});
  SimDisplay screen;
  screen.name = "\\\\.\\DISPLAY1";
  screen.monitor_id = "MONITOR\\SIM0001\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0000";
  screen.modes = {{1920, 1080}, {1680, 1050}, {1280, 720}};
  screen.attached = true;
  screen.width = 1920;
  screen.height = 1080;
  desktop.displays.push_back(screen);
  desktop.devices.push_back(SimDevice{1, {"PCI\\VEN_8086&DEV_3E92&SUBSYS_00000000"}, true});
  return desktop;
}

// Adds a device node with its driver installed, makes sure the driver has a display, puts that
// display on the given adapter and returns its name. When a driver display exists already, its
// modes stay and the passed ones are ignored, but it still moves to the adapter.
std::string add_virtual_driver(SimDesktop& desktop, std::vector<SimSize> modes, uint32_t adapter) {
  uint32_t inst = 1;
  // Takes one more than the highest instance in use: with devices 1 and 4 the new one is 5. Gaps
  // are not filled.
  for (const auto& device : desktop.devices) inst = std::max(inst, device.inst + 1);
  desktop.devices.push_back(SimDevice{inst, {VIRTUAL_DRIVER_HARDWARE_ID}, true});
  detail::ensure_driver_display(desktop, std::move(modes));
  for (auto& d : desktop.displays) {
    if (detail::is_driver_display(d)) {
      d.adapter = adapter;
      return d.name;
    }
  }
  return {};
}

// A copy that later changes do not touch. Even this read can write files: the first access creates
// desktop.state, and due driver modes are applied on the way. As with the functions below that use
// with_desktop, a call from inside a change aborts.
SimDesktop desktop() {
  SimDesktop copy;
  detail::with_desktop([&](SimDesktop& current) { copy = current; });
  return copy;
}

void set_desktop(const SimDesktop& replacement) {
  detail::with_desktop([&](SimDesktop& current) { current = replacement; });
}

void update_desktop(const std::function<void(SimDesktop&)>& change) {
  detail::with_desktop(change);
}

// Returns a copy because the pointer from find_display dies with the desktop that with_desktop
// holds.
std::optional<SimDisplay> display(const std::string& name) {
  std::optional<SimDisplay> found;
  detail::with_desktop([&](SimDesktop& current) {
    if (auto* d = detail::find_display(current, name)) found = *d;
  });
  return found;
}

// The journal getters return copies made under the lock, so a test can walk them while other
// threads go on adding entries.
std::vector<SimModeChange> mode_changes() {
  std::lock_guard lock(g_journal_lock);
  return g_mode_changes;
}

std::vector<std::string> setup_calls() {
  std::lock_guard lock(g_journal_lock);
  return g_setup_calls;
}

std::vector<std::string> pipe_messages() {
  std::lock_guard lock(g_journal_lock);
  return g_pipe_messages;
}

std::vector<std::string> inf_paths() {
  std::lock_guard lock(g_journal_lock);
  return g_inf_paths;
}

// Empties only the memory of this process; lines already in calls.txt stay there.
void clear_journal() {
  std::lock_guard lock(g_journal_lock);
  g_inf_paths.clear();
  g_mode_changes.clear();
  g_setup_calls.clear();
  g_pipe_messages.clear();
}

namespace detail {

std::string unescape_field(std::string_view value) { return unescape(value); }
std::string escape_field(std::string_view value) { return escape(value); }

void with_desktop(const std::function<void(SimDesktop&)>& change) {
  std::lock_guard lock(g_lock);
  // g_lock is recursive so that a nested call from the same thread gets this far and fails loudly
  // instead of blocking for good. Nesting cannot work: the inner call would save its own copy of
  // the desktop, and the outer one would then overwrite it. Other threads wait at g_lock and so do
  // not see a depth above zero.
  if (g_depth > 0) {
    std::fprintf(stderr, "simulated desktop: nested change\n");
    std::abort();
  }
  ++g_depth;
  // Taken before the read and held until the function returns, so no other process can save
  // between this read and the save below.
  RunLock run_lock;
  // desktop.state wins over desktop.conf. The conf file matters only until the first access has
  // saved a state; later edits to it have no effect while that state exists.
  std::optional<std::string> loaded = read_text(desktop_file("desktop.state"));
  SimDesktop current;
  if (loaded) {
    current = parse_desktop(*loaded);
  } else if (auto conf = read_text(desktop_file("desktop.conf"))) {
    current = parse_desktop(*conf);
  } else {
    current = default_desktop();
  }
  // Comes before the change, so the caller's function already sees modes that are due.
  offer_due_driver_modes(current);
  change(current);
  const std::string text = format_desktop(current);
  // Without a loaded state the desktop is saved even if the change did nothing, which fixes the
  // start state for the other processes.
  if (!loaded || *loaded != text) save(current, text);
  --g_depth;
}

// The pointer goes into the displays vector: adding or removing a display may invalidate it, and
// it must not outlive the desktop. Names are compared exactly, including case.
SimDisplay* find_display(SimDesktop& desktop, std::string_view name) {
  for (auto& d : desktop.displays) {
    if (d.name == name) return &d;
  }
  return nullptr;
}

// Goes by a part of the monitor id, which stays the same when the display is renamed.
bool is_driver_display(const SimDisplay& display) {
  return display.monitor_id.find("MTT1337") != std::string::npos;
}

// The outer index is the adapter, the inner one the output number, and the value the display's
// index. With displays 0 and 2 on adapter 0 and display 1 on adapter 1 the result is {{0, 2},
// {1}}. An adapter without outputs keeps an empty list, so adapter numbers do not shift.
std::vector<std::vector<size_t>> dxgi_outputs(const SimDesktop& desktop) {
  std::vector<std::vector<size_t>> outputs(desktop.adapters.size());
  for (size_t i = 0; i < desktop.displays.size(); ++i) {
    const auto& d = desktop.displays[i];
    // Skipped displays take no output number, so the later ones on that adapter move up. The last
    // test keeps a display that names an adapter not in the list from indexing past the end.
    if (!d.attached || d.dxgi_hidden || d.adapter >= outputs.size()) continue;
    outputs[d.adapter].push_back(i);
  }
  return outputs;
}

std::vector<SimPath> active_paths(const SimDesktop& desktop) {
  std::vector<SimPath> paths;
  std::map<uint32_t, uint32_t> sources_per_adapter;
  for (size_t i = 0; i < desktop.displays.size(); ++i) {
    const auto& d = desktop.displays[i];
    if (!d.attached) continue;
    // Source ids count from 0 on each adapter, since the map starts a new entry at zero. Two
    // displays on adapter 0 and one on adapter 1 give 0x1000 with sources 0 and 1, then 0x1001
    // with source 0. Displays hidden from DXGI are included here.
    paths.push_back(SimPath{i, 0x1000 + d.adapter, 0, sources_per_adapter[d.adapter]++});
  }
  return paths;
}

// A plain text search, not an XML parser: tags in XML comments count too, and each width pairs
// with the next height after it. The first entry that lacks a tag or holds anything but digits and
// whitespace ends the search, and the sizes found before it are returned.
std::vector<SimSize> modes_in_settings(std::string_view text) {
  std::vector<SimSize> modes;
  const auto number_in = [&](std::string_view open, std::string_view close,
                             size_t& at) -> std::optional<uint32_t> {
    const size_t start = text.find(open, at);
    if (start == std::string_view::npos) return std::nullopt;
    const size_t digits = start + open.size();
    const size_t end = text.find(close, digits);
    if (end == std::string_view::npos) return std::nullopt;
    // Moves the shared position behind the closing tag, so the next search cannot find the same
    // entry again.
    at = end + close.size();
    uint32_t value = 0;
    for (size_t k = digits; k < end; ++k) {
      const char c = text[k];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value;
  };
  size_t at = 0;
  while (true) {
    const auto width = number_in("<width>", "</width>", at);
    if (!width) break;
    const auto height = number_in("<height>", "</height>", at);
    if (!height) break;
    modes.push_back(SimSize{*width, *height});
  }
  return modes;
}

// An existing driver display is left as it is, its modes included.
void ensure_driver_display(SimDesktop& desktop, std::vector<SimSize> modes) {
  for (const auto& d : desktop.displays) {
    if (is_driver_display(d)) return;
  }
  // Takes the lowest free number: with DISPLAY1 and DISPLAY3 present the new one is DISPLAY2.
  uint32_t number = 1;
  while (find_display(desktop, "\\\\.\\DISPLAY" + std::to_string(number)) != nullptr) ++number;
  SimDisplay display;
  display.name = "\\\\.\\DISPLAY" + std::to_string(number);
  display.monitor_id = VIRTUAL_MONITOR_ID;
  display.modes = std::move(modes);
  desktop.displays.push_back(display);
}

// One remaining node that has its driver and the matching hardware id keeps all the driver
// displays; a node whose driver flag is off does not count.
void drop_driver_displays_without_device(SimDesktop& desktop) {
  const auto serves_driver = [](const SimDevice& device) {
    if (!device.driver) return false;
    for (const auto& id : device.hardware_ids) {
      // Hardware ids are compared in lower case, so "Root\MttVDD" matches too.
      std::string lower = id;
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (lower == "root\\mttvdd") return true;
    }
    return false;
  };
  if (std::any_of(desktop.devices.begin(), desktop.devices.end(), serves_driver)) return;
  std::erase_if(desktop.displays, [](const SimDisplay& d) { return is_driver_display(d); });
}

// Goes to calls.txt for a test outside the process and to memory for one inside. The fields and
// flags are written in hex, a change without a display name appears as "apply", and a line longer
// than the buffer is cut.
void journal_mode_change(const SimModeChange& change) {
  char line[256];
  std::snprintf(line, sizeof line, "mode %s %x %d,%d %ux%u %u %x %d",
                change.name.empty() ? "apply" : change.name.c_str(), change.fields, change.x,
                change.y, change.width, change.height, change.orientation, change.flags,
                change.result);
  record_call(line);
  std::lock_guard lock(g_journal_lock);
  g_mode_changes.push_back(change);
}

void journal_setup_call(std::string name) {
  std::lock_guard lock(g_journal_lock);
  g_setup_calls.push_back(std::move(name));
}

void journal_inf_path(std::string path) {
  std::lock_guard lock(g_journal_lock);
  g_inf_paths.push_back(std::move(path));
}

void journal_pipe_message(std::string bytes) {
  std::lock_guard lock(g_journal_lock);
  g_pipe_messages.push_back(std::move(bytes));
}

}  // namespace detail
}  // namespace ovelt::sim
