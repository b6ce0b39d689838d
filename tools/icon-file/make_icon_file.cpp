// Writes the program's icon as a Windows icon file: the picture of the icon code drawn at each
// size the shell asks for (16 to 256 pixels), 32-bit with alpha. Built and run at build time
// for ovelt.exe's icon resource.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gui/icon.h"

namespace {

constexpr uint32_t kSizes[] = {16, 20, 24, 32, 40, 48, 64, 96, 128, 256};

void put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// One image: a BITMAPINFOHEADER of twice the height (colour, then the AND mask), rows bottom
// first in BGRA, then a mask of zeros (the alpha decides).
std::vector<uint8_t> image(uint32_t size) {
  const ovelt::app::AppIcon icon = ovelt::app::app_icon_at(size);
  const uint32_t mask_stride = (size + 31) / 32 * 4;
  std::vector<uint8_t> out;
  put32(out, 40);
  put32(out, size);
  put32(out, size * 2);
  put16(out, 1);
  put16(out, 32);
  put32(out, 0);  // BI_RGB
  put32(out, size * size * 4 + mask_stride * size);
  for (int i = 0; i < 4; ++i) put32(out, 0);
  for (uint32_t row = size; row-- > 0;) {
    for (uint32_t column = 0; column < size; ++column) {
      const uint8_t* p = &icon.pixels[(static_cast<size_t>(row) * size + column) * 4];
      out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  out.resize(out.size() + static_cast<size_t>(mask_stride) * size, 0);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-icon-file OUT.ico\n");
    return 2;
  }
  std::vector<std::vector<uint8_t>> images;
  for (const uint32_t size : kSizes) images.push_back(image(size));
  std::vector<uint8_t> file;
  put16(file, 0);
  put16(file, 1);  // an icon
  put16(file, static_cast<uint32_t>(images.size()));
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    file.push_back(static_cast<uint8_t>(kSizes[i] % 256));  // 0 stands for 256
    file.push_back(static_cast<uint8_t>(kSizes[i] % 256));
    file.push_back(0);
    file.push_back(0);
    put16(file, 1);
    put16(file, 32);
    put32(file, static_cast<uint32_t>(images[i].size()));
    put32(file, offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const auto& bytes : images) file.insert(file.end(), bytes.begin(), bytes.end());
  const std::string path = argv[1];
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
      std::fclose(out) != 0) {
    std::fprintf(stderr, "make-icon-file: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
