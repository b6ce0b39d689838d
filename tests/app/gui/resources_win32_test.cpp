// The resources of the built ovelt.exe, read back with the Win32 resource and version calls:
// the icon at every size the shell asks for, drawn by the program's icon code, the version
// information of the project's version, and the application manifest.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "gui/icon.h"
#include "win32/wide.h"

namespace ovelt {
namespace {

// Makes a Windows path from a slash-separated one: /out/ovelt.exe becomes Z:\out\ovelt.exe.
std::wstring exe_path() {
  std::string path = std::string("Z:") + OVELT_EXE;
  std::ranges::replace(path, '/', '\\');
  return platform::win32::wide(path);
}

// Gives a view into the loaded module, not a copy, so it is valid until TearDown frees the module.
// A missing resource gives an empty span, which callers test before reading.
std::span<const uint8_t> resource(HMODULE module, LPCWSTR name, LPCWSTR type) {
  HRSRC found = FindResourceW(module, name, type);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(module, found);
  const auto* bytes = static_cast<const uint8_t*>(LockResource(loaded));
  return {bytes, bytes == nullptr ? 0 : SizeofResource(module, found)};
}

// Reads little-endian: the bytes 20 00 (hex) give 32. The offset is not checked here, so callers
// first make sure the span is long enough.
uint16_t u16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
// The upper half is widened to unsigned before the shift, so a set top bit does not land in the
// sign of an int.
uint32_t u32(std::span<const uint8_t> b, size_t at) {
  return u16(b, at) | uint32_t{u16(b, at + 2)} << 16;
}

class ExeResources : public testing::Test {
 protected:
  void SetUp() override {
    // Opened as data, the program's resources can be read without running its code.
    exe = LoadLibraryExW(exe_path().c_str(), nullptr,
                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(exe, nullptr) << "cannot open " << OVELT_EXE << ": " << GetLastError();
  }
  void TearDown() override {
    // TearDown also runs when the assertion in SetUp has failed, and the handle is then null.
    if (exe != nullptr) FreeLibrary(exe);
  }
  HMODULE exe = nullptr;
};

TEST_F(ExeResources, TheIconAtEverySizeIsTheProgramsOwnPicture) {
  const auto group = resource(exe, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
  ASSERT_GE(group.size(), 6u);
  // An icon group is a 6-byte header with the image count at offset 4, then 14 bytes for each
  // image. Six images make 6 + 84 = 90 bytes.
  const uint16_t count = u16(group, 4);
  ASSERT_EQ(group.size(), 6u + 14u * count);
  std::vector<uint32_t> sizes;
  for (uint16_t i = 0; i < count; ++i) {
    // In an entry, byte 0 is the width, offset 6 the bits a pixel and offset 12 the id of the
    // RT_ICON resource with the image.
    const size_t entry = 6 + 14 * size_t{i};
    // The width has a single byte, so 256 is stored as 0.
    const uint32_t size = group[entry] == 0 ? 256 : group[entry];
    sizes.push_back(size);
    EXPECT_EQ(u16(group, entry + 6), 32) << "bits a pixel at " << size;
    // The image: a bitmap header, then the rows bottom first in BGRA, as the icon code drew them.
    const auto image = resource(exe, MAKEINTRESOURCEW(u16(group, entry + 12)), RT_ICON);
    // A lower bound, since an icon image carries a mask after its colour rows. At 16 pixels it is
    // 40 + 1024 = 1064 bytes.
    ASSERT_GE(image.size(), 40u + size * size * 4) << size;
    EXPECT_EQ(u32(image, 4), size);
    // The header's height counts the colour rows and the mask rows together: 32 for a 16-pixel
    // icon.
    EXPECT_EQ(u32(image, 8), size * 2);
    const app::AppIcon drawn = app::app_icon_at(size);
    // Stops at the first difference, so a wrong image gives one failure and not thousands.
    bool same = true;
    for (uint32_t row = 0; row < size && same; ++row) {
      for (uint32_t column = 0; column < size; ++column) {
        const uint8_t* want = &drawn.pixels[(size_t{row} * size + column) * 4];
        // Row 0 of the drawn picture is the last one stored: at 16 pixels it starts at 40 + 15 *
        // 16 * 4 = 1000.
        const size_t at = 40 + ((size_t{size} - 1 - row) * size + column) * 4;
        if (image[at] != want[2] || image[at + 1] != want[1] || image[at + 2] != want[0] ||
            image[at + 3] != want[3]) {
          same = false;
          break;
        }
      }
    }
    EXPECT_TRUE(same) << "the " << size << " px image is not the icon code's";
  }
  // The loop above checks the images that exist; this one makes sure none of the needed sizes is
  // absent. Further sizes are allowed.
  for (const uint32_t wanted : {16u, 24u, 32u, 48u, 64u, 256u}) {
    EXPECT_NE(std::ranges::find(sizes, wanted), sizes.end()) << wanted;
  }
}

TEST_F(ExeResources, VersionInformationCarriesTheProjectVersion) {
  const std::wstring path = exe_path();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u) << GetLastError();
  std::vector<uint8_t> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
  // VerQueryValueW sets this to point into info, so the buffer must outlive its use.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  const std::string version = OVELT_VERSION;
  // Each 32-bit half packs two numbers: 0x00010002 reads as 1.2. The fourth number is not part of
  // the comparison.
  const std::string shown = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                            std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                            std::to_string(HIWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(shown, version);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  const struct {
    const wchar_t* name;
    std::string expected;
  } strings[] = {{L"FileVersion", version},
                 {L"ProductVersion", version},
                 {L"ProductName", "Ovelt"},
                 {L"OriginalFilename", "ovelt.exe"}};
  for (const auto& [name, expected] : strings) {
    wchar_t* value = nullptr;
    // The strings are stored under a language and code page block, whose name has to be part of
    // the query.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    ASSERT_TRUE(
        VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
        << platform::win32::narrow(name);
    EXPECT_EQ(platform::win32::narrow(value), expected);
  }
}

TEST_F(ExeResources, TheManifestRunsAsInvokerPerMonitorV2OnWindows10) {
  const auto manifest = resource(exe, MAKEINTRESOURCEW(1), RT_MANIFEST);
  ASSERT_FALSE(manifest.empty());
  // The resource has no terminating zero to rely on, so the length is passed along.
  const std::string text(reinterpret_cast<const char*>(manifest.data()), manifest.size());
  // These are plain text searches, so a change of quotes or spacing in the manifest fails them
  // too.
  EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos);
  EXPECT_NE(text.find(">PerMonitorV2<"), std::string::npos);
  EXPECT_NE(text.find("supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\""),
            std::string::npos);
}

}  // namespace
}  // namespace ovelt
