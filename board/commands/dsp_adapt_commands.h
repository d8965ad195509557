#pragma once
// The undoable edits that put a group into a DSP adapter (one sample per block,
// or the parent's rate and block size times a multiplier) and take it out
// again. The adapter is created and initialised, and the group released from
// it, under the instance's graph lock, so no cycle sees half an adapter.
// Modules are named by UID; every wrap makes a new adapter object (under the
// UID the command recorded, once it has one), the group keeps its own.

#include <string>
#include <vector>

#include "board/commands/command_base.h"
#include "model/records.h"

namespace korvane {

class DSPAdapter;
class Zimble;
class ZimbleGroup;
class ZimbleInstance;

// Menu ids: "DSP Adapter (1-sample)" and the ratio entries 1/16x ... 16x.
inline constexpr int kDSPAdapterOneSampleId = 60936;
inline constexpr int kDSPAdapterFirstRatioId = 60941;
inline constexpr int kDSPAdapterLastRatioId = 60948;
// The ratio of a menu id (60941 -> 1/16 ... 60948 -> 16); 1.0 for any other id.
double dspAdapterRatio(int id);

// Do wraps, Undo unwraps.
class DSPAdaptCommandBase : public CommandBase {
 public:
  DSPAdaptCommandBase(const std::string& name, ZimbleGroup* parent, ZimbleGroup* group,
                      ZimbleInstance* instance, bool useMultiplier, double multiplier);
  bool Do() override { return wrap(); }
  bool Undo() override { return unwrap(); }

  const std::string& getAdapterUID() const { return adapterUID; }
  const std::string& getInnerGroupUID() const { return innerGroupUID; }

 protected:
  // The group out of the parent into a new adapter, its cables onto the adapter.
  // A wrap after the first takes the recorded adapter UID again (when no module
  // has it), so the other commands of the history still find the adapter.
  bool wrap();
  // The adapter out of the parent, the group back with savedLinks.
  bool unwrap();

  std::string parentGroupUID;
  std::string innerGroupUID;
  std::string adapterUID;
  std::vector<ZimbleLink> savedLinks;  // the group's cables as they run unwrapped
  bool useMultiplier;
  double multiplier;
};

// "DSP Adapt".
class DSPAdaptCommand : public DSPAdaptCommandBase {
 public:
  DSPAdaptCommand(ZimbleGroup* parent, ZimbleGroup* group, ZimbleInstance* instance,
                  bool useMultiplier, double multiplier);
  bool Do() override;
  bool Undo() override;
};

// "DSP Unadapt". Pass the adapter's own kind and multiplier so that Undo
// builds the same kind of adapter again.
class DSPUnAdaptCommand : public DSPAdaptCommandBase {
 public:
  DSPUnAdaptCommand(ZimbleGroup* parent, DSPAdapter* adapter, ZimbleInstance* instance,
                    bool useMultiplier, double multiplier);
  bool Do() override;
  bool Undo() override;
};

// The board's DSP adapter entries (id 60936 or a ratio id) for the selected
// modules of the shown group, in the Scene's order: groups are adapted (after
// the one-sample and the port-kind refusals, shown as error messages),
// one-sample adapters are removed by 60936, multiplier adapters get the new
// ratio directly (not undoable) or are removed when it is theirs already.
// Returns the commands stored in the history.
int dspAdapterFor(ZimbleInstance* instance, ZimbleGroup* shown,
                  const std::vector<Zimble*>& selected, int id);

}  // namespace korvane
