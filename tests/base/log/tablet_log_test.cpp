#include "log/tablet_log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/test_log.h"

namespace ovelt {
namespace {

using base::TabletLog;

// Each kind gets its few lines; the lines left out are counted per kind and reported once,
// when the stream's limiter ends, whatever the threads that logged.
TEST(TabletLog, AFewLinesPerKindThenHowManyWereLeftOut) {
  testkit::TestLog log;
  {
    TabletLog limited;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&limited] {
        for (int i = 0; i < 250; ++i) limited.line("bozuk klavye kaydı");
      });
    }
    for (auto& thread : threads) thread.join();
    for (int code = 0; code < 7; ++code) {
      limited.line("bilinmeyen kısayol {}", "bilinmeyen kısayol " + std::to_string(code));
    }
    limited.line("ölçek değiştirilemedi");
  }
  const std::vector<std::string> expected = {
      "bozuk klavye kaydı",
      "bozuk klavye kaydı",
      "bozuk klavye kaydı",
      "bozuk klavye kaydı",
      "bozuk klavye kaydı",
      "bilinmeyen kısayol 0",
      "bilinmeyen kısayol 1",
      "bilinmeyen kısayol 2",
      "bilinmeyen kısayol 3",
      "bilinmeyen kısayol 4",
      "ölçek değiştirilemedi",
      "bu akışta 995 satır daha yazılmadı: \"bozuk klavye kaydı\"",
      "bu akışta 2 satır daha yazılmadı: \"bilinmeyen kısayol {}\"",
  };
  EXPECT_EQ(log.messages(), expected);
}

TEST(TabletLog, WithoutALimiterEveryLineIsWritten) {
  testkit::TestLog log;
  for (int i = 0; i < 20; ++i) base::log_tablet_line(nullptr, "tuşlar gönderilemedi");
  EXPECT_EQ(log.count("tuşlar gönderilemedi"), 20u);
}

}  // namespace
}  // namespace ovelt
