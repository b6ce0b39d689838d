/*
 * Walks from a DXGI factory to its adapters and on to their outputs, and copies descriptions into
 * plain structures. Each step returns an owning wrapper that holds one COM reference, released
 * through DxgiObjectTraits::close, and every failure becomes an empty optional without its
 * HRESULT.
 */
#include "platform/dxgi.h"

#include <dxgi.h>
#include <windows.h>

#include <algorithm>

namespace ovelt::platform {
namespace {

// Objects are kept as their IUnknown and cast back to the interface they were made as.
IUnknown* unknown(void* object) { return static_cast<IUnknown*>(object); }

// The cast is unchecked: Interface must be the type the object was given to own() with, or calls
// go through the wrong table.
template <class Interface>
Interface* as(const DxgiObject& object) {
  return static_cast<Interface*>(unknown(object.get()));
}

// Takes over the reference the caller received from DXGI; no AddRef is made, so the caller must
// not release it too.
template <class Interface>
DxgiObject own(Interface* object) {
  return DxgiObject(static_cast<IUnknown*>(object));
}

}  // namespace

void DxgiObjectTraits::close(void* object) { unknown(object)->Release(); }

std::optional<DxgiOutputDesc> DxgiOutput::get_desc() const {
  DXGI_OUTPUT_DESC desc{};
  if (FAILED(as<IDXGIOutput>(object_)->GetDesc(&desc))) return std::nullopt;
  DxgiOutputDesc out;
  std::copy(std::begin(desc.DeviceName), std::end(desc.DeviceName), out.device_name.begin());
  // Desktop coordinates can be negative: a 1920-wide monitor left of the primary one runs from
  // -1920 to 0.
  out.left = desc.DesktopCoordinates.left;
  out.top = desc.DesktopCoordinates.top;
  out.right = desc.DesktopCoordinates.right;
  out.bottom = desc.DesktopCoordinates.bottom;
  out.rotation = static_cast<uint32_t>(desc.Rotation);
  return out;
}

// An index past the last output also gives an empty result, so callers count up from 0 until then.
std::optional<DxgiOutput> DxgiAdapter::enum_outputs(uint32_t index) const {
  IDXGIOutput* output = nullptr;
  if (FAILED(as<IDXGIAdapter1>(object_)->EnumOutputs(index, &output)) || output == nullptr) {
    return std::nullopt;
  }
  return DxgiOutput(own(output));
}

std::optional<uint32_t> DxgiAdapter::vendor_id() const {
  DXGI_ADAPTER_DESC1 desc{};
  if (FAILED(as<IDXGIAdapter1>(object_)->GetDesc1(&desc))) return std::nullopt;
  return desc.VendorId;
}

std::optional<DxgiAdapter> DxgiFactory::enum_adapters1(uint32_t index) const {
  IDXGIAdapter1* adapter = nullptr;
  if (FAILED(as<IDXGIFactory1>(object_)->EnumAdapters1(index, &adapter)) || adapter == nullptr) {
    return std::nullopt;
  }
  return DxgiAdapter(own(adapter));
}

std::optional<DxgiFactory> create_dxgi_factory1() {
  void* factory = nullptr;
  if (FAILED(CreateDXGIFactory1(__uuidof(IDXGIFactory1), &factory)) || factory == nullptr) {
    return std::nullopt;
  }
  // The void pointer really is an IDXGIFactory1, so it gets that type back before own() converts
  // it to IUnknown.
  return DxgiFactory(own(static_cast<IDXGIFactory1*>(factory)));
}

}  // namespace ovelt::platform
