// The user-facing texts, in English and Turkish, and the choice between them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ovelt::base {

// Entry numbers of the texts table; both languages list the entries in this order.
enum class TextId : uint8_t {
  OpenApp = 0,
  Quit = 1,
  ConnectToTablet = 2,
  StartWithWindows = 3,
  WantsToConnect = 4,
  TypeTheCode = 5,
  Checking = 6,
  WrongCode = 7,
  Cancel = 8,
  LookingForTablet = 9,
  OpenTheApp = 10,
  SameNetwork = 11,
  PairingFailed = 12,
  TryAgain = 13,
  Found = 14,
  Connecting = 15,
  IsYourSecondScreen = 16,
  AddedToTheRight = 17,
  ClosingKeepsRunning = 18,
  Disconnect = 19,
  Disconnected = 20,
  NotUsedAsSecondScreen = 21,
  SomethingWentWrong = 22,
  Close = 23,
  NetworkError = 24,
  Pc = 25,
  CouldNotSavePairing = 26,
  CodeExpired = 27,
  YouCancelledPairing = 28,
  CouldNotOpenSettingsFolder = 29,
  CouldNotOpenVirtualScreen = 30,
  CouldNotRunFfmpeg = 31,
  StreamKeptStopping = 32,
  NoDetails = 33,
  CouldNotRead = 34,
  CouldNotWrite = 35,
  CouldNotAddVirtualScreenAt = 36,
  VirtualScreenDidNotAppear = 37,
  CouldNotReachDriver = 38,
  CouldNotSendDriverCommand = 39,
  Skipped = 40,
  CouldNotConnectToTablet = 41,
  ConnectionDropped = 42,
  StreamEnded = 43,
  DriverMissing = 44,
  DriverDidNotOffer = 45,
  InvalidPublicKey = 46,
  BadRecordLength = 47,
  RecordFailedVerification = 48,
  TabletDoesNotKnowPc = 49,
  TabletCouldNotProveIdentity = 50,
  TabletClosedPairing = 51,
  KeyDoesNotMatchName = 52,
  BrokeCommitment = 53,
  CouldNotConfirmPairing = 54,
};

inline constexpr size_t kTextCount = 55;

struct Texts {
  std::array<std::string_view, kTextCount> entries;

  std::string_view operator[](TextId id) const { return entries[static_cast<size_t>(id)]; }
};

extern const Texts ENGLISH_TEXTS;
extern const Texts TURKISH_TEXTS;

// The instance chosen once per process (first call), from OVELT_LANG or the display language.
const Texts& texts();

// The choice itself: OVELT_LANG "tr" or "en" exactly, else the primary language of the
// user's UI language (Turkish for 0x1F).
const Texts& choose_texts();

// Shorthand for texts()[id].
inline std::string_view text(TextId id) { return texts()[id]; }

// Replaces each "{}" of the text, left to right, with the next argument (nothing once they
// run out); extra arguments are ignored.
std::string fill_template(std::string_view text, const std::vector<std::string>& args);

// Display texts of fill_template's arguments.
inline std::string display_text(std::string_view s) { return std::string(s); }
inline std::string display_text(const std::string& s) { return s; }
inline std::string display_text(const char* s) { return std::string(s); }
template <class T>
requires std::is_integral_v<T> std::string display_text(T value) { return std::to_string(value); }

template <class... Args>
std::string fill(std::string_view text, const Args&... args) {
  return fill_template(text, std::vector<std::string>{display_text(args)...});
}

}  // namespace ovelt::base
