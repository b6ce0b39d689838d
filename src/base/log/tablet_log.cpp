#include "log/tablet_log.h"

#include <algorithm>

#include "log/log.h"
#include "texts/texts.h"

namespace ovelt::base {
namespace {

constexpr std::string_view LINES_LEFT_OUT = "bu akışta {} satır daha yazılmadı: \"{}\"";

}  // namespace

TabletLog::~TabletLog() {
  for (const Kind& kind : kinds_) {
    if (kind.left_out > 0) log_line(fill(LINES_LEFT_OUT, kind.left_out, kind.text));
  }
}

void TabletLog::line(std::string_view kind, std::string_view message) {
  {
    std::lock_guard guard(lock_);
    auto it = std::find_if(kinds_.begin(), kinds_.end(),
                           [&](const Kind& known) { return known.text == kind; });
    if (it == kinds_.end()) it = kinds_.insert(kinds_.end(), Kind{std::string(kind)});
    if (it->written == LINES_PER_KIND) {
      ++it->left_out;
      return;
    }
    ++it->written;
  }
  log_line(message);
}

void log_tablet_line(TabletLog* log, std::string_view kind, std::string_view message) {
  if (log != nullptr) {
    log->line(kind, message);
  } else {
    log_line(message);
  }
}

}  // namespace ovelt::base
