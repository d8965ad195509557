/*
 * Runs the modal dialogs the board asks for and copies their answers into plain choice structs, so
 * the board needs no dialog class. One static object serves the requests from installBoardDialogs
 * until clearBoardDialogs.
 */
#include "dialogs/program_board_dialogs.h"

#include "dialogs/group_config_dialog.h"
#include "dialogs/polyphony_config_dialog.h"

namespace korvane {

// A kind not listed here counts as not offered, including one added to the enum later.
bool ProgramBoardDialogs::offers(BoardDialogKind kind) const {
  switch (kind) {
    case BoardDialogKind::GroupProperties:
    case BoardDialogKind::Polyphony:
    case BoardDialogKind::MIDIDeviceChoice:
    case BoardDialogKind::Learn:
    case BoardDialogKind::ExportedParameters:
      return true;
    default:
      return false;
  }
}

GroupPropertiesChoice ProgramBoardDialogs::askGroupProperties(wxWindow* parent,
                                                              ZimbleGroup* group) {
  GroupConfigDialog dialog(parent, group);
  GroupPropertiesChoice choice;
  // Without confirmation the caller gets a default choice, and nothing is read from the dialog.
  if (dialog.ShowModal() != kDialogConfirmed) return choice;
  choice.result = kDialogConfirmed;
  choice.counts = dialog.channelCounts();
  choice.author = dialog.getAuthor();
  choice.name = dialog.getName();
  choice.displayPath = dialog.getDisplayPath();
  choice.versionMajor = dialog.getVersionMajor();
  choice.versionMinor = dialog.getVersionMinor();
  return choice;
}

PolyphonyChoice ProgramBoardDialogs::askPolyphony(wxWindow* parent, Zimble* module) {
  PolyphonyConfigDialog dialog(parent, module);
  PolyphonyChoice choice;
  // Here the dialog's own code is returned in either case; the other fields keep their defaults
  // unless it was confirmed.
  choice.result = dialog.ShowModal();
  if (choice.result != kDialogConfirmed) return choice;
  choice.voices = dialog.getVoices();
  choice.noteProtection = dialog.getNoteProtection();
  choice.stealingPriority = dialog.getStealingPriority();
  // Only the low byte decides: 1 gives true, 256 gives false.
  choice.retrigger = (dialog.getRetrigger() & 0xff) != 0;
  return choice;
}

namespace {
ProgramBoardDialogs programBoardDialogs;
}  // namespace

void installBoardDialogs() { setBoardDialogs(&programBoardDialogs); }

void clearBoardDialogs() {
  // The comparison leaves a set installed by someone else in place.
  if (boardDialogs() == &programBoardDialogs) setBoardDialogs(nullptr);
}

}  // namespace korvane
