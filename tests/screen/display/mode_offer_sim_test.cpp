/*
 * Follows a requested size to an attached virtual screen over a simulated desktop, settings file
 * and driver pipe. The code under test reads the driver's settings file, adds the size if it is
 * not listed, writes the file back, sends a reload command through the pipe and then looks
 * repeatedly for the mode. Most tests break one of these steps and check the error text and that
 * the later steps did not happen. Waits are compared to the exact millisecond through elapsed().
 */
#include "display/mode_offer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "display/virtual_screen.h"
#include "sim_desktop_fixture.h"
#include "support/result_assertions.h"
#include "texts/texts.h"

namespace ovelt {

using namespace ovelt::base;
using namespace ovelt::screen;

namespace {

using sim::SimSize;

class ModeOfferTest : public SimDesktopTest {
 protected:
  // A driver that offers 1920x1080 now and the settings file's sizes 1 s after a reload.
  std::string driver_with_reload_delay(int64_t delay_ms = 1000) {
    // Offers only 1920x1080, so a request for 1920x1200 is not met yet and has to go through the
    // settings file and the reload.
    const std::string name = install_driver({{1920, 1080}});
    sim::update_desktop([&](sim::SimDesktop& d) { d.driver.delay_ms = delay_ms; });
    return name;
  }

  // Identifies the file itself rather than its content. Replacing it by a new file changes the
  // number even when the text stays the same; 0 means there is no file.
  ino_t settings_inode() const {
    struct stat info {};
    return ::stat(settings_file().c_str(), &info) == 0 ? info.st_ino : 0;
  }

  static std::string reload_bytes() { return utf16le_bytes("RELOAD_DRIVER"); }
};

// The start of a settings file with CRLF line ends and 1920x1080 listed. The list is left open, so
// a test has to append its own entries and the closing tags.
constexpr const char* LIST_HEAD =
    "<?xml version='1.0' encoding='utf-8'?>\r\n<vdd_settings>\r\n  <resolutions>\r\n"
    "    <resolution>\r\n      <width>1920</width>\r\n      <height>1080</height>\r\n"
    "      <refresh_rate>60</refresh_rate>\r\n    </resolution>\r\n";

TEST_F(ModeOfferTest, SettingsFileCases) {
  struct Case {
    const char* what;
    std::string file;
    std::string expected_file;  // empty: the file as given
  };
  // The two spaces before the closing tag matter: the new entry goes directly before the tag, so
  // in the expected files these spaces come first, then the entry.
  const std::string tail = "  </resolutions>\r\n</vdd_settings>\r\n";
  // Its line ends are plain LF even when the file around it uses CRLF, and the expected files keep
  // that mix.
  const std::string entry = resolution_entry(1920, 1200);
  const std::string compact_across_lines = std::string(LIST_HEAD) +
                                           "    <resolution>\r\n      <width>1920</width> "
                                           "<height>\r\n1200</height>\r\n    </resolution>\r\n" +
                                           tail;
  const std::string swapped = std::string(LIST_HEAD) +
                              "    <resolution><width>1200</width><height>1920</height>"
                              "</resolution>\r\n" +
                              tail;
  // Only the first list may receive the entry; the second must come through untouched.
  const std::string two_lists =
      std::string(LIST_HEAD) + tail + "<other>\r\n  <resolutions>\r\n  </resolutions>\r\n</other>";
  const Case cases[] = {
      {"the size listed across line breaks", compact_across_lines, ""},
      {"only the swapped size listed", swapped,
       std::string(LIST_HEAD) +
           "    <resolution><width>1200</width><height>1920</height></resolution>\r\n" + "  " +
           entry + "</resolutions>\r\n</vdd_settings>\r\n"},
      {"two lists", two_lists,
       std::string(LIST_HEAD) + "  " + entry +
           "</resolutions>\r\n</vdd_settings>\r\n<other>\r\n  <resolutions>\r\n  "
           "</resolutions>\r\n</other>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim::set_desktop(sim::default_desktop());
    // Messages from earlier cases would otherwise count in the check for exactly one reload.
    sim::clear_journal();
    const std::string name = driver_with_reload_delay();
    write_settings(c.file);
    // Taken after the file is written, so that a later difference comes from the call under test.
    const ino_t before = settings_inode();

    const auto added = add_virtual_screen(1920, 1200);
    ASSERT_OK(added);
    EXPECT_EQ(added->device_name, name);
    EXPECT_EQ(settings(), c.expected_file.empty() ? c.file : c.expected_file);
    // Written back, also when unchanged, and the driver told to reload.
    EXPECT_NE(settings_inode(), before);
    EXPECT_EQ(sim::pipe_messages(), std::vector<std::string>{reload_bytes()});
    const auto shown = display_named(name);
    EXPECT_TRUE(shown.attached);
    EXPECT_EQ(shown.width, 1920u);
    EXPECT_EQ(shown.height, 1200u);
  }
}

TEST_F(ModeOfferTest, ExactEntryBeforeTheClosingTagFor2560x1600) {
  // The default delay of 1 s lies within the wait, so the mode appears and the call succeeds.
  driver_with_reload_delay();
  write_settings("<resolutions>\n</resolutions>\n");
  ASSERT_TRUE(add_virtual_screen(2560, 1600).has_value());
  EXPECT_EQ(settings(),
            "<resolutions>\n"
            "    <resolution>\n"
            "            <width>2560</width>\n"
            "            <height>1600</height>\n"
            "            <refresh_rate>60</refresh_rate>\n"
            "        </resolution>\n"
            "    </resolutions>\n");
}

TEST_F(ModeOfferTest, ReadFailuresLeaveTheFileAlone) {
  struct Case {
    const char* what;
    std::optional<std::string> file;
    std::string expected;
  };
  const std::string path(DRIVER_SETTINGS_PATH);
  // The second row is six bytes, with its length given because of the zeros; FF cannot occur in
  // UTF-8. Without a file value, the file is missing.
  const Case cases[] = {
      {"no closing tag", std::string("<resolutions>\n<resolution/>\n"),
       "vdd_settings.xml'de <resolutions> yok"},
      {"UTF-16 with a byte-order mark", std::string("\xFF\xFE<\0r\0", 6),
       fill(text(TextId::CouldNotRead), path, "stream did not contain valid UTF-8")},
      {"missing", std::nullopt,
       fill(text(TextId::CouldNotRead), path, "No such file or directory (os error 2)")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim::clear_journal();
    std::error_code ignored;
    // The overload with an error code is used because it does not throw on failure.
    std::filesystem::remove(settings_file(), ignored);
    driver_with_reload_delay();
    if (c.file) write_settings(*c.file);
    const ino_t before = settings_inode();

    const auto added = add_virtual_screen(1920, 1200);
    ASSERT_FALSE(added.has_value());
    EXPECT_EQ(added.error().text, c.expected);
    // For the missing file both sides are nullopt, so this also shows that no file was created.
    EXPECT_EQ(settings(), c.file);
    EXPECT_EQ(settings_inode(), before);
    EXPECT_TRUE(sim::pipe_messages().empty());
    // A failed read ends the call before the pipe and before any change of display mode.
    EXPECT_TRUE(sim::mode_changes().empty());
  }
}

TEST_F(ModeOfferTest, AFileThatCannotBeReadShowsTheSystemError) {
  driver_with_reload_delay();
  write_settings("<resolutions></resolutions>");
  // The first number is the error for reading and the second the error for writing; 0 lets that
  // operation work.
  sim::set_file_fault(DRIVER_SETTINGS_PATH, {EACCES, 0});
  const auto added = add_virtual_screen(1920, 1200);
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error().text, fill(text(TextId::CouldNotRead), std::string(DRIVER_SETTINGS_PATH),
                                     "Permission denied (os error 13)"));
}

TEST_F(ModeOfferTest, AFileThatCannotBeWrittenAsksForAdministrator) {
  driver_with_reload_delay();
  write_settings("<resolutions></resolutions>");
  sim::set_file_fault(DRIVER_SETTINGS_PATH, {0, EACCES});
  const auto added = add_virtual_screen(1920, 1200);
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error().text, fill(text(TextId::CouldNotWrite), std::string(DRIVER_SETTINGS_PATH),
                                     "Permission denied (os error 13)"));
  EXPECT_EQ(settings(), "<resolutions></resolutions>");
  // With the file unchanged there is nothing to reload, so the driver must not be told to.
  EXPECT_TRUE(sim::pipe_messages().empty());
}

TEST_F(ModeOfferTest, WithoutThePipeTheFileIsWrittenAndNothingIsAwaited) {
  driver_with_reload_delay();
  sim::update_desktop([](sim::SimDesktop& d) { d.driver.pipe = false; });
  write_settings("<resolutions></resolutions>");
  const auto added = add_virtual_screen(1920, 1200);
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error().text,
            fill(text(TextId::CouldNotReachDriver), "No such file or directory (os error 2)"));
  // The file is written before the pipe is opened, so the new size stays in it although the call
  // fails.
  EXPECT_NE(settings()->find("<width>1920</width>"), std::string::npos);
  // The wait for the mode begins only once the command has been sent.
  EXPECT_EQ(elapsed(), std::chrono::milliseconds(0));
}

TEST_F(ModeOfferTest, ABusyPipeIsWaitedForAndOpenedAgainAFewTimes) {
  struct Case {
    uint32_t busy_opens;
    bool reached;
    uint32_t waits;
  };
  // The pipe is opened at most four times with one wait between tries. Three busy answers still
  // leave a fourth try that works; with four, the error comes after the third wait.
  const Case cases[] = {{1, true, 1}, {3, true, 3}, {4, false, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.busy_opens);
    sim::set_desktop(sim::default_desktop());
    sim::clear_journal();
    driver_with_reload_delay();
    sim::update_desktop([&](sim::SimDesktop& d) {
      d.driver.busy_opens = c.busy_opens;
      d.driver.pipe_waits = 0;
    });
    write_settings("<resolutions></resolutions>");
    const auto added = add_virtual_screen(1920, 1200);
    EXPECT_EQ(added.has_value(), c.reached);
    if (!c.reached) {
      EXPECT_EQ(added.error().text,
                fill(text(TextId::CouldNotReachDriver), "Device or resource busy (os error 16)"));
    }
    EXPECT_EQ(sim::desktop().driver.pipe_waits, c.waits);
    EXPECT_EQ(sim::pipe_messages().size(), c.reached ? 1u : 0u);
  }
}

TEST_F(ModeOfferTest, AFailingPipeWriteIsReported) {
  driver_with_reload_delay();
  sim::update_desktop([](sim::SimDesktop& d) { d.driver.write_error = EPIPE; });
  write_settings("<resolutions></resolutions>");
  const auto added = add_virtual_screen(1920, 1200);
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error().text,
            fill(text(TextId::CouldNotSendDriverCommand), "Broken pipe (os error 32)"));
  // The pipe was closed with nothing sent.
  EXPECT_EQ(sim::pipe_messages(), std::vector<std::string>{""});
}

TEST_F(ModeOfferTest, ShortPipeWritesStillSendTheWholeCommand) {
  driver_with_reload_delay();
  // The command is 26 bytes, so at three bytes a write it takes nine writes, which must arrive as
  // one message.
  sim::update_desktop([](sim::SimDesktop& d) { d.driver.write_max = 3; });
  write_settings("<resolutions></resolutions>");
  ASSERT_TRUE(add_virtual_screen(1920, 1200).has_value());
  EXPECT_EQ(sim::pipe_messages(), std::vector<std::string>{reload_bytes()});
}

TEST_F(ModeOfferTest, WaitsTwentyTimesHalfASecondForTheMode) {
  struct Case {
    int64_t delay_ms;
    bool offered;
    int64_t expected_wait_ms;
  };
  // Looks come every 500 ms. With a delay of 3200 the look at 3000 finds nothing and the one at
  // 3500 succeeds; with 10400 the last look at 10000 is too early and the call gives up.
  const Case cases[] = {
      {0, true, 500},        // the first look comes after 500 ms
      {3200, true, 3500},    // the first look after the driver offers it
      {10000, true, 10000},  // just in time at the 20th look
      {10400, false, 10000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.delay_ms);
    sim::set_desktop(sim::default_desktop());
    driver_with_reload_delay(c.delay_ms);
    write_settings("<resolutions></resolutions>");
    // The clock runs on from case to case, so only the difference counts.
    const auto before = elapsed();
    // Calls offer_mode directly, so attaching the screen plays no part in the measured time.
    const auto name = offer_mode(1920, 1200);
    EXPECT_EQ(elapsed() - before, std::chrono::milliseconds(c.expected_wait_ms));
    if (c.offered) {
      EXPECT_TRUE(name.has_value());
    } else {
      ASSERT_FALSE(name.has_value());
      EXPECT_EQ(name.error().text, fill(text(TextId::DriverDidNotOffer), 1920, 1200));
    }
  }
}

TEST_F(ModeOfferTest, TheNameTheDriverGivesAfterTheReloadIsUsed) {
  driver_with_reload_delay();
  // The display gets another name during the reload. A name remembered from before would no longer
  // fit, so it has to be looked up again.
  sim::update_desktop([](sim::SimDesktop& d) { d.driver.reload_name = "\\\\.\\DISPLAY9"; });
  write_settings("<resolutions></resolutions>");
  const auto added = add_virtual_screen(1920, 1200);
  ASSERT_OK(added);
  EXPECT_EQ(added->device_name, "\\\\.\\DISPLAY9");
  EXPECT_TRUE(display_named("\\\\.\\DISPLAY9").attached);
}

TEST_F(ModeOfferTest, FindsADetachedVirtualDisplayAndAcceptsEitherOrientation) {
  EXPECT_EQ(find_virtual_display(), std::nullopt);
  const std::string name = install_driver({{1920, 1200}, {1280, 800}});
  // Found although nothing has attached it yet.
  EXPECT_EQ(find_virtual_display(), std::optional<std::string>(name));
  struct Case {
    uint32_t width;
    uint32_t height;
    bool offered;
  };
  // 1200x1920 and 800x1280 are accepted as turned forms of the two listed sizes. 1200x1200 is
  // refused: both sides must match the same mode.
  const Case cases[] = {{1920, 1200, true},
                        {1200, 1920, true},
                        {800, 1280, true},
                        {1920, 1080, false},
                        {1200, 1200, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(display_offers_mode(name, c.width, c.height), c.offered)
        << c.width << "x" << c.height;
  }
  EXPECT_FALSE(display_offers_mode("\\\\.\\NOSUCH", 1920, 1200));
}

}  // namespace
}  // namespace ovelt
