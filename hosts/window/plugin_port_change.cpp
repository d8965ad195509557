/*
 * Carries a module through a change of its ports in two halves. request clears the sample outputs,
 * notes the mode, bypasses the module and posts the event; later, rebuildKeepingCables swaps the
 * ports under the cables and finish restores fades and mode. The halves share modeBefore_, where
 * -1 means that no request is open.
 */
#include "hosts/window/plugin_port_change.h"

#include <vector>

#include "engine/zimble_group.h"
#include "model/zimble.h"
#include "model/zimble_context.h"

namespace korvane {

namespace {

constexpr int32_t kEventIOChanged = 13;

}  // namespace

void PluginPortChange::request(Zimble& module, int32_t oldIn, int32_t oldOut, int32_t newIn,
                               int32_t newOut) {
  module.clearPorts(kSideOutput, PortKind::Sample);
  // A second request before the rebuild keeps the mode the first one found.
  int32_t none = -1;
  // Example: the first request finds mode 0 and stores it over -1. A second one finds the module
  // in bypass, but the slot holds 0, so the exchange fails and 0 stays.
  modeBefore_.compare_exchange_strong(none, module.getMode(), std::memory_order_acq_rel);
  module.setUseFades(false);
  module.setMode(kModeBypass, false);
  ZimbleContext* context = module.getContext();
  if (context == nullptr) return;
  context->pushEvent(0, nullptr);
  ContextEvent change(kEventIOChanged);
  change.setUid(module.getUID());
  change.reservedInts[0] = oldIn;
  change.reservedInts[1] = oldOut;
  change.reservedInts[2] = newIn;
  change.reservedInts[3] = newOut;
  context->pushEvent(kEventIOChanged, &change);
}

void PluginPortChange::finish(Zimble& module) {
  module.setUseFades(true);
  // Taking the value also empties the slot, so the next request can note a mode again.
  const int32_t before = modeBefore_.exchange(-1, std::memory_order_acq_rel);
  // A mode the user chose meanwhile stays; only the request's own bypass is undone.
  if (before >= 0 && module.getMode() == kModeBypass) module.setMode(before, false);
}

void PluginPortChange::rebuildKeepingCables(Zimble& module, const std::function<void()>& rebuild) {
  ZimbleGroup* group = module.getGroup();
  std::vector<ZimbleLink> links;
  if (group != nullptr) group->getLinksOf(module.getUID(), links);
  for (const ZimbleLink& link : links) group->unlinkZimbles(link, true);
  // Copies, not references: after rebuild the module answers with its new ports, and the old
  // numbers could no longer be traced.
  const std::vector<PortDescriptor> oldInputs = module.getPorts(kSideInput);
  const std::vector<PortDescriptor> oldOutputs = module.getPorts(kSideOutput);
  rebuild();
  // Port numbers may shift, so a port is found again by kind and index within the kind. If old
  // port 2 was the first of its kind and that one is now number 4, the answer is 4; -1 means it is
  // gone.
  const auto remap = [](const std::vector<PortDescriptor>& before,
                        const std::vector<PortDescriptor>& after, uint32_t number) -> int64_t {
    for (const PortDescriptor& old : before) {
      if (old.portNumber != static_cast<int32_t>(number)) continue;
      for (const PortDescriptor& p : after)
        if (p.kind == old.kind && p.kindIndex == old.kindIndex) return p.portNumber;
    }
    return -1;
  };
  const std::string& uid = module.getUID();
  for (ZimbleLink link : links) {
    int64_t port = 0;
    if (link.listenerId == uid) {
      port = remap(oldInputs, module.getPorts(kSideInput), link.listenerChannel);
      if (port < 0) continue;
      link.listenerChannel = static_cast<uint32_t>(port);
    }
    // Not an else: a cable from the module to itself needs both ends renumbered.
    if (link.producerId == uid) {
      port = remap(oldOutputs, module.getPorts(kSideOutput), link.producerChannel);
      if (port < 0) continue;
      link.producerChannel = static_cast<uint32_t>(port);
    }
    if (group != nullptr) group->linkZimbles(link, true);
  }
}

}  // namespace korvane
