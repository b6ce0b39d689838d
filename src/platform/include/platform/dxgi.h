// DXGI: the factory, its adapters and their outputs, with the descriptions the program reads.
// Each object owns one reference and releases it when it goes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/unique_handle.h"

namespace ovelt::platform {

// The fields of DXGI_OUTPUT_DESC that the program reads.
struct DxgiOutputDesc {
  std::array<char16_t, 32> device_name{};
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  uint32_t rotation = 0;  // DXGI_MODE_ROTATION
};

struct DxgiObjectTraits {
  using value_type = void*;
  static constexpr void* invalid() { return nullptr; }
  // Release (Windows); the simulated object is deleted.
  static void close(void* object);
};

// Owns one reference to a DXGI object of this build.
using DxgiObject = UniqueHandle<DxgiObjectTraits>;

class DxgiOutput {
 public:
  explicit DxgiOutput(DxgiObject object) : object_(std::move(object)) {}
  // GetDesc; nothing when it fails.
  std::optional<DxgiOutputDesc> get_desc() const;

 private:
  DxgiObject object_;
};

class DxgiAdapter {
 public:
  explicit DxgiAdapter(DxgiObject object) : object_(std::move(object)) {}
  // EnumOutputs(index); nothing when it fails (normally past the last output).
  std::optional<DxgiOutput> enum_outputs(uint32_t index) const;
  // VendorId of GetDesc1; nothing when it fails.
  std::optional<uint32_t> vendor_id() const;

 private:
  DxgiObject object_;
};

class DxgiFactory {
 public:
  explicit DxgiFactory(DxgiObject object) : object_(std::move(object)) {}
  // EnumAdapters1(index); nothing when it fails (normally past the last adapter).
  std::optional<DxgiAdapter> enum_adapters1(uint32_t index) const;

 private:
  DxgiObject object_;
};

// CreateDXGIFactory1 for IDXGIFactory1; nothing when it fails.
std::optional<DxgiFactory> create_dxgi_factory1();

}  // namespace ovelt::platform
