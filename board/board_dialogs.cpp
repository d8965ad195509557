#include "board/board_dialogs.h"

#include <wx/window.h>

#include <algorithm>

#include "board/board_services.h"
#include "engine/zimble_group.h"
#include "model/zimble.h"
#include "registry/group_factory.h"

namespace korvane {
namespace {

BoardDialogs* installedDialogs = nullptr;
GroupFileCatalogue* installedCatalogue = nullptr;

// The group dialog's kind order.
constexpr std::array<PortKind, kPortKindCount> kDialogKinds = {
    PortKind::Sample, PortKind::MIDI, PortKind::Discrete, PortKind::Magnitude, PortKind::Frequency};

}  // namespace

ChannelCounts ChannelCounts::ofPorts(Zimble& module) {
  ChannelCounts out;
  for (int side = kInputs; side <= kOutputs; ++side) {
    for (const PortDescriptor& port : module.getPorts(side)) {
      const int kind = int(port.kind);
      if (kind >= 0 && kind < kPortKindCount) ++out.counts[size_t(kind)][size_t(side)];
    }
  }
  return out;
}

ChannelCounts ChannelCounts::fromDialogOrder(const std::array<int32_t, 10>& ten) {
  ChannelCounts out;
  for (size_t i = 0; i < kDialogKinds.size(); ++i) {
    out.set(kDialogKinds[i], kInputs, ten[i]);
    out.set(kDialogKinds[i], kOutputs, ten[i + kDialogKinds.size()]);
  }
  return out;
}

std::array<int32_t, 10> ChannelCounts::toDialogOrder() const {
  std::array<int32_t, 10> ten{};
  for (size_t i = 0; i < kDialogKinds.size(); ++i) {
    ten[i] = get(kDialogKinds[i], kInputs);
    ten[i + kDialogKinds.size()] = get(kDialogKinds[i], kOutputs);
  }
  return ten;
}

void ChannelCounts::applyTo(ZimbleGroup& group) const {
  auto n = [this](PortKind kind, int side) { return uint32_t(std::max(0, get(kind, side))); };
  group.setChannels(n(PortKind::Sample, kInputs), n(PortKind::Sample, kOutputs),
                    n(PortKind::MIDI, kInputs), n(PortKind::MIDI, kOutputs),
                    n(PortKind::Discrete, kInputs), n(PortKind::Discrete, kOutputs),
                    n(PortKind::Frequency, kInputs), n(PortKind::Frequency, kOutputs),
                    n(PortKind::Magnitude, kInputs), n(PortKind::Magnitude, kOutputs));
}

BoardDialogs* boardDialogs() { return installedDialogs; }
void setBoardDialogs(BoardDialogs* dialogs) { installedDialogs = dialogs; }
bool boardDialogOffered(BoardDialogKind kind) {
  return installedDialogs != nullptr && installedDialogs->offers(kind);
}

wxWindow* boardDialogParent(ZimbleInstance* instance) {
  BoardEditor* editor = boardEditorOf(instance);
  if (editor == nullptr) return nullptr;
  if (auto* board = dynamic_cast<wxWindow*>(editor->getWindow())) {
    if (wxWindow* parent = board->GetParent()) return parent;
  }
  return editor->getShell()->mainWindow();
}

GroupFileCatalogue* groupFileCatalogue() { return installedCatalogue; }
void setGroupFileCatalogue(GroupFileCatalogue* catalogue) { installedCatalogue = catalogue; }

void installGroupFactoryCatalogue() {
  class GroupFactoryCatalogue : public GroupFileCatalogue {
   public:
    void addGroupFile(const std::string& path) override {
      CatalogEntry entry;
      GroupFactory::instance()->addGroupFile(path, entry);
    }
  };
  static GroupFactoryCatalogue catalogue;
  setGroupFileCatalogue(&catalogue);
}

}  // namespace korvane
