/*
 * Paints a simulated output as a picture and returns it as planar YUV 4:2:0 bytes. An RGB canvas
 * starts in the desktop colour, each window is moved into the output's coordinates and drawn with
 * border, title bar and title, and the finished canvas is converted at the end. Titles come from a
 * font atlas rasterized on first use and kept for the process. Drawing clips to the canvas, so
 * windows may lie partly or wholly outside the output.
 */
#include "desktop_drawing.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "imgui.h"

// The default font's bytes that the program carries (cmake/Imgui.cmake, ovelt_ui_font).
namespace ovelt::ui_font {
std::span<const unsigned char> default_font_bytes();
}

namespace ovelt::standin {
namespace {

// Both the size at which the font is rasterized and the line height used to centre a title in its
// bar.
constexpr float TITLE_PIXELS = 20.0f;

struct Canvas {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<Rgb> pixels;

  // Right and bottom are exclusive. After clipping, a rectangle beside the canvas can have right
  // below left: from -50 to -10 becomes 0 to -10, and the count is then held at 0 so that nothing
  // is written.
  void fill(int32_t left, int32_t top, int32_t right, int32_t bottom, Rgb colour) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width);
    bottom = std::min(bottom, height);
    for (int32_t y = top; y < bottom; ++y) {
      std::fill_n(pixels.begin() + y * width + left, std::max(right - left, 0), colour);
    }
  }
  void blend(int32_t x, int32_t y, Rgb colour, uint8_t alpha) {
    if (x < 0 || y < 0 || x >= width || y >= height || alpha == 0) return;
    Rgb& p = pixels[static_cast<size_t>(y) * width + x];
    // Weighted mean of the two values; adding 127 rounds it to the nearest. Alpha 255 gives
    // exactly the new colour, and 255 over 0 at alpha 128 gives 32767 / 255 = 128.
    auto mix = [alpha](uint8_t under, uint8_t over) {
      return static_cast<uint8_t>((under * (255 - alpha) + over * alpha + 127) / 255);
    };
    p = Rgb{mix(p.r, colour.r), mix(p.g, colour.g), mix(p.b, colour.b)};
  }
};

// The font's glyphs, rasterized once for the process (no GUI context is needed for that).
struct TitleFont {
  // Owns what font and alpha point to, so those pointers hold only as long as this object lives.
  ImFontAtlas atlas;
  ImFont* font = nullptr;
  unsigned char* alpha = nullptr;
  int atlas_width = 0;
  int atlas_height = 0;

  // The range list is pairs of first and last code point ended by a zero. It is static because the
  // atlas keeps only the pointer to it.
  TitleFont() {
    // Latin with its accented letters (Turkish titles among them).
    static const ImWchar ranges[] = {0x0020, 0x024F, 0};
    const auto bytes = ui_font::default_font_bytes();
    ImFontConfig config;
    // The bytes belong to the program, so the atlas must not free them; that is also why the
    // const_cast below does no harm.
    config.FontDataOwnedByAtlas = false;
    // One atlas pixel per screen pixel: drawn by copying, not by a scaling sampler.
    config.OversampleH = 1;
    config.OversampleV = 1;
    config.PixelSnapH = true;
    font =
        atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(bytes.data()),
                                   static_cast<int>(bytes.size()), TITLE_PIXELS, &config, ranges);
    // Builds the atlas and yields one coverage byte per pixel, which draw_text uses as alpha.
    atlas.GetTexDataAsAlpha8(&alpha, &atlas_width, &atlas_height);
  }
};

const TitleFont& title_font() {
  static const TitleFont font;
  return font;
}

// The code points of UTF-8 text; a byte that starts no sequence stands for itself.
std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The top bits of the first byte give the length: 110 for two bytes, 1110 for three, 11110 for
    // four.
    const size_t length = lead < 0x80       ? 1
                          : lead >> 5 == 6  ? 2
                          : lead >> 4 == 14 ? 3
                          : lead >> 3 == 30 ? 4
                                            : 1;
    // The mask keeps the lead byte's payload bits. For C4 B1 the length is 2, the lead gives C4 &
    // 1F = 4, and the next byte makes it (4 << 6) | 31 = 131, all in hexadecimal.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    // A sequence cut off by the end of the text is built from the bytes that are there.
    for (size_t k = 1; k < length && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    out.push_back(c);
    i += length;
  }
  return out;
}

// The text from (x, top of its line), cut at right.
void draw_text(Canvas& canvas, int32_t x, int32_t top, int32_t right, std::string_view text,
               Rgb colour) {
  const TitleFont& f = title_font();
  if (f.font == nullptr || f.alpha == nullptr) return;
  float pen = static_cast<float>(x);
  for (const char32_t c : code_points(text)) {
    // Code points above FFFF are drawn as a question mark, since the cast to a 16-bit ImWchar
    // would turn them into other characters.
    const ImFontGlyph* glyph = f.font->FindGlyph(c <= 0xFFFF ? static_cast<ImWchar>(c) : '?');
    if (glyph == nullptr) continue;
    // A glyph that would pass the right edge is left out whole, and the text ends there.
    if (pen + glyph->AdvanceX > static_cast<float>(right)) break;
    // U and V are fractions of the atlas size; multiplying back and adding a half before the cast
    // recovers the whole pixel positions.
    const int gx0 = static_cast<int>(glyph->U0 * static_cast<float>(f.atlas_width) + 0.5f);
    const int gy0 = static_cast<int>(glyph->V0 * static_cast<float>(f.atlas_height) + 0.5f);
    const int gx1 = static_cast<int>(glyph->U1 * static_cast<float>(f.atlas_width) + 0.5f);
    const int gy1 = static_cast<int>(glyph->V1 * static_cast<float>(f.atlas_height) + 0.5f);
    // X0 and Y0 place the glyph's box relative to the pen and the top of the line.
    const int dx = static_cast<int>(pen + glyph->X0 + 0.5f);
    const int dy = top + static_cast<int>(glyph->Y0 + 0.5f);
    for (int v = gy0; v < gy1; ++v) {
      for (int u = gx0; u < gx1; ++u) {
        canvas.blend(dx + u - gx0, dy + v - gy0, colour, f.alpha[v * f.atlas_width + u]);
      }
    }
    pen += glyph->AdvanceX;
  }
}

// A window as the system draws one plainly: a border, the title bar with its title, the rest.
void draw_window(Canvas& canvas, const platform::Rect& r, std::string_view title) {
  // The whole rectangle is filled first; the title bar and the body then cover all but one pixel
  // at each side, which remains as the border. The order matters.
  canvas.fill(r.left, r.top, r.right, r.bottom, BORDER_COLOUR);
  canvas.fill(r.left + 1, r.top + 1, r.right - 1, r.top + TITLE_BAR_HEIGHT, TITLE_BAR_COLOUR);
  canvas.fill(r.left + 1, r.top + TITLE_BAR_HEIGHT, r.right - 1, r.bottom - 1, WINDOW_COLOUR);
  const int32_t text_top = r.top + (TITLE_BAR_HEIGHT - static_cast<int32_t>(TITLE_PIXELS)) / 2;
  draw_text(canvas, r.left + 10, text_top, r.right - 10, title, TITLE_TEXT_COLOUR);
}

uint8_t clamp_byte(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

std::vector<uint8_t> to_yuv420p(const Canvas& canvas) {
  const int32_t w = canvas.width;
  const int32_t h = canvas.height;
  // Odd sizes round up so that the last column and row get chroma too: 5x3 has 3x2 chroma samples,
  // 15 + 2 * 6 = 27 bytes in all.
  const int32_t cw = (w + 1) / 2;
  const int32_t ch = (h + 1) / 2;
  std::vector<uint8_t> out(static_cast<size_t>(w) * h + 2 * static_cast<size_t>(cw) * ch);
  // The planes follow one another as Y, U, V, with no padding between rows.
  uint8_t* y_plane = out.data();
  uint8_t* u_plane = y_plane + static_cast<size_t>(w) * h;
  uint8_t* v_plane = u_plane + static_cast<size_t>(cw) * ch;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const Rgb p = canvas.pixels[static_cast<size_t>(y) * w + x];
      // Integer weights in 256ths, with 128 added for rounding. Black gives 16, and white (220 *
      // 255 + 128) >> 8 = 219, plus 16 = 235.
      y_plane[static_cast<size_t>(y) * w + x] =
          clamp_byte(((66 * p.r + 129 * p.g + 25 * p.b + 128) >> 8) + 16);
    }
  }
  for (int32_t cy = 0; cy < ch; ++cy) {
    for (int32_t cx = 0; cx < cw; ++cx) {
      // Each chroma sample is taken from the mean colour of its 2x2 block. At an odd right or
      // bottom edge the block holds only one or two pixels, so the sum is divided by the pixels
      // counted, which are never none.
      int r = 0, g = 0, b = 0, n = 0;
      for (int32_t y = 2 * cy; y < std::min(2 * cy + 2, h); ++y) {
        for (int32_t x = 2 * cx; x < std::min(2 * cx + 2, w); ++x) {
          const Rgb p = canvas.pixels[static_cast<size_t>(y) * w + x];
          r += p.r;
          g += p.g;
          b += p.b;
          ++n;
        }
      }
      r /= n;
      g /= n;
      b /= n;
      // The weights of each chroma formula add up to zero, so any grey gives 128, the neutral
      // value. The sum may be negative before 128 is added.
      u_plane[static_cast<size_t>(cy) * cw + cx] =
          clamp_byte(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
      v_plane[static_cast<size_t>(cy) * cw + cx] =
          clamp_byte(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
    }
  }
  return out;
}

}  // namespace

std::vector<uint8_t> draw_output(const sim::OutputPicture& picture, uint32_t width,
                                 uint32_t height) {
  Canvas canvas;
  canvas.width = static_cast<int32_t>(width);
  canvas.height = static_cast<int32_t>(height);
  canvas.pixels.assign(static_cast<size_t>(width) * height, DESKTOP_COLOUR);
  // Later windows paint over earlier ones, so the list must run from the bottom window to the top
  // one.
  for (const auto& window : picture.windows) {
    const platform::Rect& r = window.rect;
    // Window rectangles share the coordinates of the output's area: with the area starting at
    // 1920, a left edge of 2000 lands at 80 on the canvas.
    const platform::Rect on_output{r.left - picture.area.left, r.top - picture.area.top,
                                   r.right - picture.area.left, r.bottom - picture.area.top};
    draw_window(canvas, on_output, window.title);
  }
  return to_yuv420p(canvas);
}

}  // namespace ovelt::standin
