/*
 * Serves DXGI enumeration from the simulated desktop. create_dxgi_factory1 copies the adapters and
 * their outputs into one Snapshot, and the factory, adapter and output objects are Nodes that
 * share it and hold indices into it. Enumeration does not go back to the desktop, so a caller that
 * wants to see a change has to create a new factory.
 */
#include "platform/dxgi.h"

#include <memory>
#include <vector>

#include "desktop_state.h"
#include "platform/unicode.h"

namespace ovelt::platform {
namespace {

// What a factory saw when it was made: later changes of the desktop do not reach it.
struct Snapshot {
  struct Output {
    DxgiOutputDesc desc;
    // Kept beside the description so that the output still enumerates and only get_desc fails.
    bool desc_fails = false;
  };
  struct Adapter {
    sim::SimAdapter adapter;
    std::vector<Output> outputs;
  };
  std::vector<Adapter> adapters;
};

// Every simulated DXGI object: the factory's snapshot and where in it the object is.
struct Node {
  // Shared ownership keeps the data alive for an adapter or output that outlives its factory.
  std::shared_ptr<const Snapshot> snapshot;
  // A factory carries 0 for both indices and an adapter 0 for the output; their methods do not
  // read these.
  size_t adapter = 0;
  size_t output = 0;
};

// The handle is untyped, so the cast relies on it holding a Node from make.
const Node& node(const DxgiObject& object) { return *static_cast<const Node*>(object.get()); }

DxgiObject make(std::shared_ptr<const Snapshot> snapshot, size_t adapter, size_t output) {
  return DxgiObject(new Node{std::move(snapshot), adapter, output});
}

uint32_t rotation_of(const sim::SimDisplay& d) {
  if (d.dxgi_rotation) return *d.dxgi_rotation;
  // Only the low two bits count: orientation 0 gives 1, 3 gives 4, and 5 wraps to 2.
  return (d.orientation & 3u) + 1;  // DXGI_MODE_ROTATION_IDENTITY and on
}

}  // namespace

void DxgiObjectTraits::close(void* object) { delete static_cast<Node*>(object); }

std::optional<DxgiOutputDesc> DxgiOutput::get_desc() const {
  const Node& n = node(object_);
  const auto& output = n.snapshot->adapters[n.adapter].outputs[n.output];
  if (output.desc_fails) return std::nullopt;
  return output.desc;
}

std::optional<DxgiOutput> DxgiAdapter::enum_outputs(uint32_t index) const {
  const Node& n = node(object_);
  // An index equal to the count ends the enumeration, so callers can count up from 0 until
  // nullopt.
  if (index >= n.snapshot->adapters[n.adapter].outputs.size()) return std::nullopt;
  return DxgiOutput(make(n.snapshot, n.adapter, index));
}

std::optional<uint32_t> DxgiAdapter::vendor_id() const {
  const Node& n = node(object_);
  const auto& adapter = n.snapshot->adapters[n.adapter].adapter;
  if (adapter.desc1_fails) return std::nullopt;
  return adapter.vendor_id;
}

std::optional<DxgiAdapter> DxgiFactory::enum_adapters1(uint32_t index) const {
  const Node& n = node(object_);
  if (index >= n.snapshot->adapters.size()) return std::nullopt;
  return DxgiAdapter(make(n.snapshot, index, 0));
}

std::optional<DxgiFactory> create_dxgi_factory1() {
  auto snapshot = std::make_shared<Snapshot>();
  bool fails = false;
  sim::detail::with_desktop([&](sim::SimDesktop& desktop) {
    fails = desktop.factory_fails;
    const auto outputs = sim::detail::dxgi_outputs(desktop);
    for (size_t a = 0; a < desktop.adapters.size(); ++a) {
      Snapshot::Adapter adapter{desktop.adapters[a], {}};
      for (size_t index : outputs[a]) {
        const auto& d = desktop.displays[index];
        Snapshot::Output output;
        const std::u16string units = utf8_to_utf16(d.name);
        // A longer name is cut at 31 units, which leaves the last of DXGI's 32 for the terminator.
        for (size_t k = 0; k < units.size() && k < 31; ++k) output.desc.device_name[k] = units[k];
        output.desc.left = d.x;
        output.desc.top = d.y;
        // Added as unsigned, where wrapping is defined. A negative origin still works: x of -1920
        // and width 1920 give right 0.
        output.desc.right = static_cast<int32_t>(static_cast<uint32_t>(d.x) + d.width);
        output.desc.bottom = static_cast<int32_t>(static_cast<uint32_t>(d.y) + d.height);
        output.desc.rotation = rotation_of(d);
        output.desc_fails = d.desc_fails;
        adapter.outputs.push_back(output);
      }
      snapshot->adapters.push_back(std::move(adapter));
    }
  });
  if (fails) return std::nullopt;
  return DxgiFactory(make(std::move(snapshot), 0, 0));
}

}  // namespace ovelt::platform
