/*
 * Wraps a group in a DSP adapter that runs it with other settings, and unwraps it again. Adapt and
 * Unadapt are mirror images: the Do of one and the Undo of the other both call wrap, and the
 * remaining two call unwrap. The two steps share adapterUID, innerGroupUID and savedLinks, which
 * holds the links as they name the inner group, never the adapter. Link places are noted before a
 * Do changes the parent and restored after its Undo has linked again. dspAdapterFor turns a chosen
 * id into such commands for the selected modules.
 */
#include "board/commands/dsp_adapt_commands.h"

#include <memory>

#include "board/board_services.h"
#include "board/commands/link_commands.h"
#include "board/commands/wrap_support.h"
#include "engine/dsp_adapter.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "files/adapter_factory.h"
#include "model/dsp_info.h"
#include "model/parameter_pool.h"

namespace korvane {

namespace {

// Null when nothing has the UID or when the module found is not an adapter.
DSPAdapter* findAdapter(const std::string& uid) {
  return dynamic_cast<DSPAdapter*>(Zimble::findByUID(uid));
}

}  // namespace

// Ids run in step with the table: the first gives 0.0625, the fourth 0.5, the fifth 2.0. The table
// has no 1.0, which stands for an id outside the range.
double dspAdapterRatio(int id) {
  static constexpr double kRatios[] = {0.0625, 0.125, 0.25, 0.5, 2.0, 4.0, 8.0, 16.0};
  if (id < kDSPAdapterFirstRatioId || id > kDSPAdapterLastRatioId) return 1.0;
  return kRatios[id - kDSPAdapterFirstRatioId];
}

// ---- base: wrap and unwrap ------------------------------------------------------------------

DSPAdaptCommandBase::DSPAdaptCommandBase(const std::string& name, ZimbleGroup* parent,
                                         ZimbleGroup* group, ZimbleInstance* instance,
                                         bool useMultiplier, double multiplier)
    : CommandBase(name, instance),
      parentGroupUID(parent ? parent->getUID() : std::string()),
      innerGroupUID(group ? group->getUID() : std::string()),
      useMultiplier(useMultiplier),
      multiplier(multiplier) {}

// Takes the group out of its parent, puts an adapter holding it in the same place and moves the
// links over. False leaves no adapter behind: either nothing was touched yet, or the group was put
// back.
bool DSPAdaptCommandBase::wrap() {
  ZimbleGroup* group = findGroup(innerGroupUID);
  ZimbleGroup* parent = findGroup(parentGroupUID);
  if (!isMemberOf(parent, group) || parent->getDSPInfo() == nullptr) return false;

  // Read before removeZimble, which takes the links out of the parent. The group object itself
  // lives on and is handed to the adapter.
  savedLinks.clear();
  parent->getLinksOf(innerGroupUID, savedLinks);
  parent->removeZimble(innerGroupUID, true, false, false);

  // The adapter copies the inner settings; this copy goes when the wrap ends.
  std::unique_ptr<DSPInfo> inner(DSPAdapter::makeInnerSettings(*parent->getDSPInfo(), useMultiplier,
                                                               multiplier, useMultiplier));
  instance->lockGraph();
  auto* adapter = new BoardDSPAdapter(instance, group, *inner, useMultiplier, multiplier);
  // A repeated wrap reuses the earlier UID while it is free, so other commands in the history that
  // name the adapter still find it. On a first adapt there is none yet and the adapter keeps its
  // own.
  if (!adapterUID.empty() && Zimble::findByUID(adapterUID) == nullptr) adapter->setUID(adapterUID);
  adapterUID = adapter->getUID();
  const bool ready = adapter->init(instance, parent->getDSPInfo());
  instance->unlockGraph();
  if (!ready) {
    instance->lockGraph();
    // The group must be taken out before the adapter is deleted, as it goes back into the parent
    // just below.
    adapter->releaseInnerGroup();
    instance->unlockGraph();
    delete adapter;
    parent->addZimble(group);
    registerParameters(group);
    for (const ZimbleLink& link : savedLinks) linkWithCable(instance, parent, link);
    return false;
  }
  parent->addZimble(adapter);
  ParameterPool::instance()->addParameterSource(adapter);

  // takeBodiesOff returns where the group's bodies were, and the adapter's bodies are put there.
  placeBodies(instance, parent, adapter, takeBodiesOff(instance, group));
  const std::vector<PortDescriptor> groupOutputs = group->getPorts(kSideOutput);
  const std::vector<PortDescriptor>& adapterOutputs = adapter->getPorts(kSideOutput);
  // Each link is a copy, so the changes below leave savedLinks naming the group, as unwrap needs.
  for (ZimbleLink link : savedLinks) {
    removeCableFor(instance, link);
    // Both ends of a cable from the group to itself move.
    if (link.producerId == innerGroupUID) {
      // An output link moves only if the adapter has the same kind of port on that channel. With
      // three group outputs and two adapter outputs, a link from channel 2 is not made here, yet
      // it stays in savedLinks and returns on unwrap.
      const uint32_t i = link.producerChannel;
      if (i >= adapterOutputs.size() || i >= groupOutputs.size() ||
          adapterOutputs[i].kind != groupOutputs[i].kind)
        continue;
      link.producerId = adapterUID;
    }
    if (link.listenerId == innerGroupUID) link.listenerId = adapterUID;
    linkWithCable(instance, parent, link);
  }
  if (isPlaying()) adapter->start();
  repaint();
  return true;
}

// Reverses wrap and relinks from savedLinks, so those must already name the inner group: wrap
// leaves them so, and Unadapt prepares them itself.
bool DSPAdaptCommandBase::unwrap() {
  DSPAdapter* adapter = findAdapter(adapterUID);
  ZimbleGroup* parent = findGroup(parentGroupUID);
  if (!isMemberOf(parent, adapter) || adapter->getInnerGroup() == nullptr) return false;

  ParameterPool::instance()->removeZimble(adapter, true);
  std::vector<ZimbleLink> current;
  // The cables to remove come from the adapter's present links, which may differ from savedLinks
  // if the board was edited since.
  parent->getLinksOf(adapterUID, current);
  parent->removeZimble(adapterUID, true, false, false);
  const BodyPlace place = takeBodiesOff(instance, adapter);
  removeCables(instance, current);

  instance->lockGraph();
  // Released under the graph lock and before the delete, so the group outlives its adapter.
  ZimbleGroup* group = adapter->releaseInnerGroup();
  instance->unlockGraph();
  delete adapter;

  parent->addZimble(group);
  registerParameters(group);
  placeBodies(instance, parent, group, place);
  for (const ZimbleLink& link : savedLinks) linkWithCable(instance, parent, link);
  repaint();
  return true;
}

// ---- DSP Adapt ------------------------------------------------------------------------------

DSPAdaptCommand::DSPAdaptCommand(ZimbleGroup* parent, ZimbleGroup* group, ZimbleInstance* instance,
                                 bool useMultiplier, double multiplier)
    : DSPAdaptCommandBase("DSP Adapt", parent, group, instance, useMultiplier, multiplier) {}

bool DSPAdaptCommand::Do() {
  CommandBase::Do();
  // Has to run before wrap, which removes the group and with it the links whose places are wanted.
  noteLinkPlacesOf(parentGroupUID, innerGroupUID);
  return wrap();
}

bool DSPAdaptCommand::Undo() {
  CommandBase::Undo();
  if (!unwrap()) return false;
  restoreLinkPlaces();
  return undone();
}

// ---- DSP Unadapt ----------------------------------------------------------------------------

DSPUnAdaptCommand::DSPUnAdaptCommand(ZimbleGroup* parent, DSPAdapter* adapter,
                                     ZimbleInstance* instance, bool useMultiplier,
                                     double multiplier)
    : DSPAdaptCommandBase("DSP Unadapt", parent, nullptr, instance, useMultiplier, multiplier) {
  // The base receives no group here, so both UIDs are read from the adapter; they are what lets
  // Undo wrap the same group under the same adapter UID.
  if (adapter != nullptr) {
    adapterUID = adapter->getUID();
    if (ZimbleGroup* inner = adapter->getInnerGroup()) innerGroupUID = inner->getUID();
  }
}

// No earlier wrap may have filled savedLinks, so it is built here from the adapter's own links,
// with the adapter's UID replaced by the inner group's.
bool DSPUnAdaptCommand::Do() {
  CommandBase::Do();
  savedLinks.clear();
  ZimbleGroup* parent = findGroup(parentGroupUID);
  DSPAdapter* adapter = findAdapter(adapterUID);
  if (!isMemberOf(parent, adapter) || adapter->getInnerGroup() == nullptr) return false;
  std::vector<ZimbleLink> links;
  parent->getLinksOf(adapterUID, links);
  const std::string inner = adapter->getInnerGroup()->getUID();
  for (ZimbleLink link : links) {
    // Channels stay as they are: a link into channel 1 of the adapter becomes one into channel 1
    // of the group. A link from the adapter to itself has both ends replaced.
    if (link.listenerId == adapterUID) link.listenerId = inner;
    if (link.producerId == adapterUID) link.producerId = inner;
    savedLinks.push_back(link);
  }
  // Takes the unchanged links, since those are the ones now in the parent's list.
  noteLinkPlaces(parent, links);
  return unwrap();
}

bool DSPUnAdaptCommand::Undo() {
  CommandBase::Undo();
  if (!wrap()) return false;
  restoreLinkPlaces();
  return undone();
}

// ---- the board's entries --------------------------------------------------------------------

namespace {

// The names of the members that cannot run one sample at a time, one a line.
std::string oneSampleRefusals(ZimbleGroup* group) {
  // Looks at direct members only; an empty result means the group may be adapted.
  std::string names;
  for (const auto& [uid, member] : group->getChildren())
    if (!member->hasFlags(kFlagCombined)) names += member->getName() + "\n";
  return names;
}

bool hasSpectralPorts(ZimbleGroup* group) {
  for (int side : {kSideInput, kSideOutput})
    if (group->portCount(side, PortKind::Magnitude) + group->portCount(side, PortKind::Frequency) >
        0)
      return true;
  return false;
}

}  // namespace

// Returns how many commands the history accepted. A refused group shows a message and is passed
// over, and the rest of the selection is still handled; modules that are neither group nor adapter
// are ignored.
int dspAdapterFor(ZimbleInstance* instance, ZimbleGroup* shown,
                  const std::vector<Zimble*>& selected, int id) {
  if (shown == nullptr) return 0;
  const bool oneSample = id == kDSPAdapterOneSampleId;
  const double ratio = dspAdapterRatio(id);
  BoardShell* shell = boardShellOf(instance);
  int stored = 0;
  auto submit = [&](wxCommand* command) {
    if (submitCommand(instance, command)) ++stored;
  };
  for (Zimble* module : selected) {
    if (auto* group = dynamic_cast<ZimbleGroup*>(module)) {
      if (oneSample) {
        const std::string refused = oneSampleRefusals(group);
        if (!refused.empty()) {
          if (shell != nullptr)
            shell->showMessage(
                "These zimbles cannot run at 1 sample. Please remove them from the group.\n\n" +
                refused);
          continue;
        }
        submit(new DSPAdaptCommand(shown, group, instance, false, 1.0));
      } else {
        if (hasSpectralPorts(group)) {
          if (shell != nullptr)
            shell->showMessage("DSP Adapter only supports audio and MIDI inputs and outputs");
          continue;
        }
        submit(new DSPAdaptCommand(shown, group, instance, true, ratio));
      }
    } else if (auto* adapter = dynamic_cast<DSPAdapter*>(module)) {
      const bool rate = adapter->usesSampleRateMultiplier();
      if (!rate) {
        // A one-sample adapter answers only to the one-sample id, which removes it; ratio ids
        // leave it unchanged.
        if (oneSample)
          submit(new DSPUnAdaptCommand(shown, adapter, instance, false,
                                       adapter->getSampleRateMultiplier()));
      } else if (ratio != adapter->getSampleRateMultiplier()) {
        // Changes the adapter in place without a command, so it does not add to the count.
        adapter->setSampleRateMultiplier(ratio);
        refreshBoardOf(instance);
      } else {
        // Choosing the ratio already in use removes the adapter: at 2.0, picking 2.0 unwraps the
        // group, while 4.0 only changes the ratio.
        submit(new DSPUnAdaptCommand(shown, adapter, instance, true, ratio));
      }
    }
  }
  return stored;
}

}  // namespace korvane
