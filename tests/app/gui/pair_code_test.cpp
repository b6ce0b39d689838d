/*
 * Feeds scripted typing into the pairing-code screen and checks what the window holds, draws and
 * sends. A typical test shows a PairCode status, lets the window settle, then passes a batch of
 * text and key events to a single frame. After that frame it reads the typed code and submitted
 * flag from the window, the commands from the fixture's receiver, and the boxes and status line
 * from the recorded drawing. Reading the commands also takes them out, so a second read in the
 * same test reports just what was sent since the first.
 */
#include <gtest/gtest.h>

#include "gui/pair_code_screen.h"
#include "texts/texts.h"
#include "window_fixture.h"

namespace ovelt {
namespace {

using namespace ovelt::app;
using base::TextId;
using testkit::backspace;
using testkit::text_event;
using testkit::typed;
using testkit::WindowFixture;

// The flag comes last here, though it is the status's first field, so that a first attempt needs
// no more than its number.
status::PairCode request(uint32_t attempt, bool wrong = false) {
  return status::PairCode{wrong, attempt, "Tab S9"};
}

// Turns the commands into strings in the order they were sent, so that one comparison covers their
// kind, their order and the digits of a code.
std::vector<std::string> codes_sent(WindowFixture& window) {
  std::vector<std::string> codes;
  for (const auto& command : window.sent()) {
    if (const auto* code = std::get_if<window_command::Code>(&command)) {
      codes.emplace_back(code->digits.begin(), code->digits.end());
    } else if (std::holds_alternative<window_command::Cancel>(command)) {
      codes.emplace_back("Cancel");
    } else {
      codes.emplace_back("TryAgain");
    }
  }
  return codes;
}

// The six code boxes (fill COLOR_CODE_BOX) and the outlined one, if any.
struct Boxes {
  std::vector<toolkit::Rect> boxes;
  std::vector<toolkit::Rect> outlined;
};
// Keeps the order of drawing, which the tests use as the box number: boxes[0] is the leftmost.
Boxes boxes_of(const WindowFixture& window) {
  Boxes out;
  for (const auto& r : window.rects()) {
    if (r.fill == COLOR_CODE_BOX) {
      EXPECT_EQ(r.rounding, 8);
      EXPECT_EQ(r.stroke.width, 0);
      out.boxes.push_back(r.rect);
    }
    // The outline is a rectangle of its own with no fill, drawn at the place of a filled box. The
    // active box is therefore in both lists, and equal rectangles show which one it is.
    if (r.stroke == toolkit::Stroke{1.5f, COLOR_ACCENT}) {
      EXPECT_EQ(r.rounding, 8);
      EXPECT_EQ(r.fill, toolkit::TRANSPARENT);
      out.outlined.push_back(r.rect);
    }
  }
  return out;
}

// Counts from the end, where Cancel is last. This works because the screen draws a single space
// when it has nothing to report, so the line keeps its place.
std::string status_line(const WindowFixture& window) {
  const auto lines = window.lines();
  // heading, instruction, status line, Cancel
  return lines.size() >= 2 ? lines[lines.size() - 2] : "";
}

TEST(PairCodeScreen, LaysOutSixBoxesInTwoGroupsOfThree) {
  WindowFixture window;
  window.show(request(1));
  window.settle();
  const Boxes boxes = boxes_of(window);
  ASSERT_EQ(boxes.boxes.size(), 6u);
  const float x0 = boxes.boxes[0].min.x;
  // Boxes are 46 wide with gaps of 8, hence steps of 54. The gap between the groups is 18: the
  // third box ends at 108 + 46 = 154 and the fourth starts at 172. The last one ends at 280 + 46 =
  // 326.
  const float lefts[] = {0, 54, 108, 172, 226, 280};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(boxes.boxes[i].min.x - x0, lefts[i]) << i;
    EXPECT_FLOAT_EQ(boxes.boxes[i].min.y, boxes.boxes[0].min.y);
    EXPECT_FLOAT_EQ(boxes.boxes[i].width(), 46);
    EXPECT_FLOAT_EQ(boxes.boxes[i].height(), 58);
  }
  // The 326-wide area is centred in the column.
  EXPECT_FLOAT_EQ(x0 + 326.0f / 2, 230);
  // With nothing typed, the box for the next digit is the first.
  ASSERT_EQ(boxes.outlined.size(), 1u);
  EXPECT_EQ(boxes.outlined[0], boxes.boxes[0]);
  EXPECT_EQ(window.lines().front(), base::fill(base::text(TextId::WantsToConnect), "Tab S9"));
  EXPECT_EQ(status_line(window), " ");
}

TEST(PairCodeScreen, SevenDigitsAmongLettersAreCutToSixAndSentInThatFrame) {
  WindowFixture window;
  window.show(request(1));
  window.settle();
  // Dropping the letters and the space leaves 1234567, and the cut to six then drops the 7.
  window.frame(typed({text_event("1a2b3 4567")}));
  EXPECT_EQ(window.window->typed_code, "123456");
  EXPECT_EQ(codes_sent(window), std::vector<std::string>{"123456"});
  EXPECT_TRUE(window.window->code_submitted);
  EXPECT_EQ(status_line(window), base::text(TextId::Checking));
  // The six digits stay in their boxes in the bold family at 30, no box outlined.
  const Boxes boxes = boxes_of(window);
  EXPECT_TRUE(boxes.outlined.empty());
  for (size_t i = 0; i < 6; ++i) {
    // All six digits differ, so finding one by its text cannot give the digit of another box.
    const auto digit = window.text(std::string(1, "123456"[i]));
    ASSERT_TRUE(digit) << i;
    EXPECT_EQ(digit->font, (toolkit::FontId{30, bold_family()}));
    EXPECT_EQ(digit->color, COLOR_HEADING);
    EXPECT_NEAR(digit->rect.center().x, boxes.boxes[i].center().x, 0.01);
    EXPECT_NEAR(digit->rect.center().y, boxes.boxes[i].center().y, 0.01);
  }
}

TEST(PairCodeScreen, TwoTextEventsInAFrameKeepTheFirstSixDigits) {
  WindowFixture window;
  window.show(request(1));
  window.settle();
  // The limit holds across events: 1234 takes 56 from the second one and the 7 is dropped.
  window.frame(typed({text_event("1234"), text_event("567")}));
  EXPECT_EQ(codes_sent(window), std::vector<std::string>{"123456"});
}

TEST(PairCodeScreen, SixDigitsThenBackspaceInOneFrameSendNothing) {
  WindowFixture window;
  window.show(request(1));
  window.settle();
  // The code is judged after all events of the frame, not as the sixth digit arrives. The
  // Backspace leaves five digits, so there is nothing to send.
  window.frame(typed({text_event("123456"), backspace()}));
  EXPECT_EQ(window.window->typed_code, "12345");
  EXPECT_TRUE(codes_sent(window).empty());
  // Box 6 is the active one.
  const Boxes boxes = boxes_of(window);
  ASSERT_EQ(boxes.outlined.size(), 1u);
  EXPECT_EQ(boxes.outlined[0], boxes.boxes[5]);
  // Events apply in their order: two Backspaces, then a digit.
  window.frame(typed({backspace(), backspace(), text_event("6")}));
  // 12345 becomes 123 after the two Backspaces, then 1236.
  EXPECT_EQ(window.window->typed_code, "1236");
}

TEST(PairCodeScreen, BackspaceOnAnEmptyCodeAndHeldBackspace) {
  WindowFixture window;
  window.show(request(1));
  window.settle();
  window.frame(typed({backspace()}));
  EXPECT_EQ(window.window->typed_code, "");
  window.frame(typed({text_event("1234")}));
  // Auto-repeated presses remove one digit each; releases and other keys nothing.
  window.frame(typed({backspace(false), backspace(true),
                      platform::KeyEvent{platform::Key::Backspace, false, false},
                      platform::KeyEvent{platform::Key::Other, true, false}}));
  // 1234 loses one digit to the first press and one to its repeat.
  EXPECT_EQ(window.window->typed_code, "12");
  // Digits that are not ASCII are dropped.
  window.frame(typed({text_event("٣３")}));
  // The text was an Arabic-Indic three and a fullwidth three; a code takes just 0 to 9.
  EXPECT_EQ(window.window->typed_code, "12");
}

TEST(PairCodeScreen, ANewAttemptStartsAFreshEntryWithTheWrongCodeLine) {
  WindowFixture window;
  window.show(request(1));
  window.settle();
  window.frame(typed({text_event("111111")}));
  EXPECT_EQ(codes_sent(window), std::vector<std::string>{"111111"});
  // Keys typed after the send are lost.
  window.frame(typed({text_event("2"), backspace()}));
  // Once a code is submitted the entry is frozen, and it stays so until a status with a new
  // attempt number arrives.
  EXPECT_EQ(window.window->typed_code, "111111");
  EXPECT_TRUE(codes_sent(window).empty());

  window.show(request(2, true));
  window.frame();
  EXPECT_EQ(window.window->typed_code, "");
  EXPECT_FALSE(window.window->code_submitted);
  EXPECT_EQ(window.window->seen_attempt, 2u);
  EXPECT_EQ(status_line(window), base::text(TextId::WrongCode));
  EXPECT_EQ(window.text(std::string(base::text(TextId::WrongCode)))->color, COLOR_ERROR);
  const Boxes boxes = boxes_of(window);
  ASSERT_EQ(boxes.outlined.size(), 1u);
  EXPECT_EQ(boxes.outlined[0], boxes.boxes[0]);
  window.frame(typed({text_event("222222")}));
  // The second code can go out because the new attempt cleared the submitted flag; Checking then
  // replaces the wrong-code line.
  EXPECT_EQ(codes_sent(window), std::vector<std::string>{"222222"});
  EXPECT_EQ(status_line(window), base::text(TextId::Checking));
}

TEST(PairCodeScreen, AFailedSendIsRetriedEachFrame) {
  WindowFixture window;
  window.show(request(1));
  window.settle();
  // Moving out of an optional leaves it engaged, so it is reset as well. The receiver itself is
  // destroyed at the end of the inner block, and from then on a send fails.
  auto receiver = std::move(*window.commands);
  window.commands.reset();
  { auto gone = std::move(receiver); }
  window.frame(typed({text_event("123456")}));
  // The flag is set by a successful send, not by the sixth digit. While it is false the full code
  // stays typed, which is what lets a later frame try again.
  EXPECT_FALSE(window.window->code_submitted);
  EXPECT_EQ(status_line(window), " ");
  window.frame();
  EXPECT_FALSE(window.window->code_submitted);
  EXPECT_EQ(window.window->typed_code, "123456");
}

TEST(PairCodeScreen, CancelWhileCheckingStillSendsCancel) {
  WindowFixture window;
  window.show(request(1));
  window.settle();
  window.frame(typed({text_event("123456")}));
  EXPECT_EQ(codes_sent(window), std::vector<std::string>{"123456"});
  // Draws one more frame in the submitted state, so that the button examined below belongs to the
  // checking screen.
  window.frame();
  const auto cancel = window.text(std::string(base::text(TextId::Cancel)));
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->color, COLOR_BODY);
  EXPECT_EQ(cancel->font,
            (toolkit::FontId{toolkit::DEFAULT_TEXT_SIZE, toolkit::FontFamily::proportional()}));
  // The screen's one button, recorded with its label, its text centred in it.
  const auto buttons = window.buttons();
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0].label, base::text(TextId::Cancel));
  EXPECT_NEAR(buttons[0].rect.center().x, cancel->rect.center().x, 0.01);
  EXPECT_NEAR(buttons[0].rect.center().y, cancel->rect.center().y, 0.01);
  EXPECT_EQ(buttons[0].rect.width(), cancel->rect.width() + 2 * toolkit::BUTTON_PADDING.x);
  window.click(buttons[0].rect.center());
  // The code was already taken out by the earlier read, so Cancel stands alone here.
  EXPECT_EQ(codes_sent(window), std::vector<std::string>{"Cancel"});
  // Nothing else changes.
  EXPECT_EQ(window.window->typed_code, "123456");
  EXPECT_TRUE(window.window->code_submitted);
  // The Cancel button has no frame.
  for (const auto& r : window.rects()) {
    // The background fill lies behind everything, the button included, so it is left out of the
    // search for a frame.
    if (r.fill != COLOR_BACKGROUND) {
      EXPECT_FALSE(r.rect.contains(cancel->rect.center()));
    }
  }
}

TEST(PairCodeScreen, DigitsTypedOnAnotherScreenAreNotCollected) {
  WindowFixture window;
  window.settle();
  // No pairing status has been shown yet, so these digits must not turn up in the code later.
  window.frame(typed({text_event("123")}));
  window.show(request(1));
  // The first frame of the pairing screen already takes its own input.
  window.frame(typed({text_event("4")}));
  EXPECT_EQ(window.window->typed_code, "4");
}

}  // namespace
}  // namespace ovelt
