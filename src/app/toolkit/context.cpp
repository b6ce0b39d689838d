#include "toolkit/context.h"

#include <algorithm>
#include <cmath>
#include <ranges>

#include "imgui.h"
#include "toolkit/default_font.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include "imstb_truetype.h"

namespace ovelt::app::toolkit {
namespace {

// Pairs of first and last character, as Dear ImGui takes them (0-terminated).
constexpr ImWchar kGlyphRanges[] = {
    0x0020, 0x00FF,  // Basic Latin, Latin-1
    0x0100, 0x024F,  // Latin Extended-A and -B
    0x0370, 0x03FF,  // Greek
    0x0400, 0x04FF,  // Cyrillic
    0x1E00, 0x1EFF,  // Latin Extended Additional (Vietnamese among others)
    0x2000, 0x206F,  // General Punctuation
    0xFFFD, 0xFFFD,  // the replacement character
    0};
constexpr char32_t kGlyphRangePairs[std::size(kGlyphRanges) - 1] = {
    0x0020, 0x00FF, 0x0100, 0x024F, 0x0370, 0x03FF, 0x0400,
    0x04FF, 0x1E00, 0x1EFF, 0x2000, 0x206F, 0xFFFD, 0xFFFD};
static_assert(std::ranges::equal(std::span(kGlyphRanges).first(std::size(kGlyphRangePairs)),
                                 kGlyphRangePairs));

// A font file the toolkit can read: anything else would stop it (Dear ImGui asserts).
bool open_font(const std::string& bytes, stbtt_fontinfo& info) {
  // stb_truetype is given no length, so very short input must be turned away before it reads the
  // header.
  if (bytes.size() < 12) return false;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const int offset = stbtt_GetFontOffsetForIndex(data, 0);
  return offset >= 0 && stbtt_InitFont(&info, data, offset) != 0;
}

bool font_has(const std::string& bytes, char32_t c) {
  // Glyph index 0 is the font's missing-glyph box, so it counts as not having the character.
  stbtt_fontinfo info;
  return open_font(bytes, info) && stbtt_FindGlyphIndex(&info, static_cast<int>(c)) != 0;
}

}  // namespace

std::span<const char32_t> glyph_ranges() { return kGlyphRangePairs; }

FontDefinitions FontDefinitions::defaults() {
  FontDefinitions fonts;
  const auto bytes = ui_font::default_font_bytes();
  fonts.font_data[std::string(DEFAULT_FONT_NAME)] = std::make_shared<const std::string>(
      reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const auto bold = ui_font::bold_font_bytes();
  fonts.font_data[std::string(DEFAULT_BOLD_FONT_NAME)] =
      std::make_shared<const std::string>(reinterpret_cast<const char*>(bold.data()), bold.size());
  fonts.families[FontFamily::proportional()] = {std::string(DEFAULT_FONT_NAME)};
  fonts.families[FontFamily::monospace()] = {std::string(DEFAULT_FONT_NAME)};
  return fonts;
}

void RepaintSignal::request() {
  // Set before the wake-up, so the woken thread finds the request. Without a waker the flag simply
  // stays set until take().
  requested_.store(true);
  std::lock_guard guard(lock_);
  if (waker_) waker_->wake();
}

// Reads and clears in one step: several requests merge into one, and one arriving just afterwards
// is kept for the next call.
bool RepaintSignal::take() { return requested_.exchange(false); }

void RepaintSignal::set_waker(std::shared_ptr<platform::GuiWaker> waker) {
  std::lock_guard guard(lock_);
  waker_ = std::move(waker);
}

Context::Context() : fonts_(FontDefinitions::defaults()) {
  imgui_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(imgui_);
  ImGuiIO& io = ImGui::GetIO();
  // No settings or log files: at sign-in the working folder is not the user's.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // No keyboard navigation of Dear ImGui's: it gives the first button an unseen focus, which
  // Space or Enter would press; the context keeps a focus of its own (begin_focus_scope).
  set_visuals_dark();
}

Context::~Context() {
  if (ImGui::GetCurrentContext() == imgui_) ImGui::SetCurrentContext(nullptr);
  ImGui::DestroyContext(imgui_);
}

void Context::request_repaint() { request_repaint_after(std::chrono::nanoseconds::zero()); }

void Context::request_repaint_after(std::chrono::nanoseconds delay) {
  delay = std::max(delay, std::chrono::nanoseconds::zero());
  // The earliest request wins: after 500 ms and then 200 ms the delay is 200 ms, and a later 900
  // ms changes nothing.
  repaint_after_ = repaint_after_ ? std::min(*repaint_after_, delay) : delay;
}

void Context::set_fonts(FontDefinitions fonts) {
  fonts_ = std::move(fonts);
  fonts_changed_ = true;
}

void Context::set_visuals_dark() {
  ImGui::SetCurrentContext(imgui_);
  ImGui::StyleColorsDark();
}

ImFont* Context::font(const FontId& id) {
  // Before the first frame nothing is made yet.
  if (made_fonts_.empty()) prepare_fonts(pixels_per_point_);
  const FontKey key{id.family, id.size};
  if (const auto made = made_fonts_.find(key); made != made_fonts_.end()) return made->second;
  // Not made yet: the nearest size of the family (or any font) draws it, scaled, this frame.
  if (wanted_fonts_.insert(key).second) {
    // Reached once per key, so a family with no usable font doesn't cause a rebuild on every
    // frame.
    fonts_changed_ = true;
    request_repaint();
  }
  ImFont* best = nullptr;
  float best_distance = 0;
  for (const auto& [made_key, made_font] : made_fonts_) {
    // The 1000 makes family outweigh size: for size 20, the same family at 14 scores 6, while
    // another family at exactly 20 scores 1000.
    const float distance =
        std::abs(made_key.size - id.size) + (made_key.family == id.family ? 0.0f : 1000.0f);
    if (best == nullptr || distance < best_distance) {
      best = made_font;
      best_distance = distance;
    }
  }
  // Fonts[0] exists even when no definition could be loaded, because build_atlas then adds Dear
  // ImGui's default font.
  return best != nullptr ? best : ImGui::GetIO().Fonts->Fonts[0];
}

std::optional<std::string> Context::font_name_for(const FontFamily& family, char32_t c) const {
  const auto list = fonts_.families.find(family);
  if (list == fonts_.families.end()) return std::nullopt;
  const bool in_ranges = std::ranges::any_of(
      std::views::iota(size_t{0}, std::size(kGlyphRangePairs) / 2),
      [&](size_t i) { return c >= kGlyphRangePairs[2 * i] && c <= kGlyphRangePairs[2 * i + 1]; });
  // A character outside the ranges is never in the atlas, whatever the font file holds: U+0130
  // falls in the second pair and goes on, U+20AC lies past 0x206F and stops here.
  if (!in_ranges) return std::nullopt;
  // Goes in list order, the same order in which build_atlas merges the files, so the first hit is
  // the font that draws the character.
  for (const auto& name : list->second) {
    const auto data = fonts_.font_data.find(name);
    if (data != fonts_.font_data.end() && data->second && font_has(*data->second, c)) return name;
  }
  return std::nullopt;
}

std::optional<Vec2> Context::remembered_size(const std::string& id) const {
  const auto found = sizes_.find(id);
  if (found == sizes_.end()) return std::nullopt;
  return found->second;
}

void Context::remember_size(const std::string& id, Vec2 size) { sizes_[id] = size; }

bool Context::prepare_fonts(float pixels_per_point) {
  ImGui::SetCurrentContext(imgui_);
  if (pixels_per_point <= 0) pixels_per_point = 1;
  if (!fonts_changed_ && pixels_per_point == pixels_per_point_ && !made_fonts_.empty()) {
    return false;
  }
  pixels_per_point_ = pixels_per_point;
  fonts_changed_ = false;
  build_atlas();
  return true;
}

void Context::build_atlas() {
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  atlas.Clear();
  // Both renderers take any texture height: the glyphs of every script fill 2048 x 1333 rather
  // than 2048 x 2048.
  atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  made_fonts_.clear();
  // The text size of widgets in every family, so that the first frame draws it at its size.
  for (const auto& [family, names] : fonts_.families) {
    wanted_fonts_.insert(FontKey{family, DEFAULT_TEXT_SIZE});
  }
  for (const FontKey& key : wanted_fonts_) {
    const auto list = fonts_.families.find(key.family);
    if (list == fonts_.families.end()) continue;
    ImFont* made = nullptr;
    for (const auto& name : list->second) {
      const auto data = fonts_.font_data.find(name);
      stbtt_fontinfo info;
      if (data == fonts_.font_data.end() || !data->second || !open_font(*data->second, info)) {
        continue;
      }
      ImFontConfig config;
      config.FontDataOwnedByAtlas = false;  // the bytes stay with the definitions
      config.MergeMode = made != nullptr;   // later fonts only add what earlier ones lack
      config.OversampleH = 2;
      config.PixelSnapH = false;
      const size_t length = std::min(name.size(), sizeof config.Name - 1);
      std::copy_n(name.data(), length, config.Name);
      config.Name[length] = '\0';
      ImFont* font = atlas.AddFontFromMemoryTTF(
          const_cast<char*>(data->second->data()), static_cast<int>(data->second->size()),
          std::round(key.size * pixels_per_point_), &config, kGlyphRanges);
      if (made == nullptr) made = font;
    }
    if (made != nullptr) made_fonts_[key] = made;
  }
  if (atlas.Fonts.empty()) atlas.AddFontDefault();
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
}

void Context::begin_frame(FrameInput input) {
  ImGui::SetCurrentContext(imgui_);
  input_ = std::move(input);
  repaint_after_.reset();
  close_cancelled_ = false;
  layout_changed_ = false;
  repeating_layout_ = false;
  buttons_before_ = buttons_drawn_;
  buttons_drawn_ = 0;
  pressed_.reset();
}

void Context::begin_layout_pass() {
  ImGui::SetCurrentContext(imgui_);
  input_.events.clear();
  input_.close_requested = false;
  layout_changed_ = false;
  repeating_layout_ = true;
  // The first pass pressed what the keyboard pressed.
  pressed_.reset();
  buttons_drawn_ = 0;
}

void Context::begin_focus_scope(const std::string& scope, bool space_presses) {
  if (scope != focus_scope_) {
    focus_scope_ = scope;
    focused_.reset();
    buttons_before_ = 0;
  }
  if (repeating_layout_) return;
  for (const auto& event : input_.events) {
    const auto* key = std::get_if<platform::KeyEvent>(&event);
    if (key == nullptr || !key->pressed) continue;
    if (key->key == platform::Key::Tab) {
      // Where the count is not known yet (a new screen), the first button.
      const size_t count = std::max<size_t>(buttons_before_, 1);
      if (!focused_) {
        focused_ = key->shift ? count - 1 : 0;
      } else {
        focused_ = key->shift ? (*focused_ + count - 1) % count : (*focused_ + 1) % count;
      }
    } else if ((key->key == platform::Key::Enter ||
                (key->key == platform::Key::Space && space_presses)) &&
               !key->repeat && focused_) {
      pressed_ = focused_;
    }
  }
}

Context::ButtonFocus Context::next_button() {
  const size_t index = buttons_drawn_++;
  ButtonFocus focus{focused_ == index, pressed_ == index};
  if (focus.pressed) pressed_.reset();
  return focus;
}

}  // namespace ovelt::app::toolkit
