// The board's MIDI device choice, MIDI learn and exported group parameters.

#include "dialogs/learn_dialogs.h"
#include "dialogs/program_board_dialogs.h"
#include "dialogs/virtual_parameters_dialog.h"

namespace korvane {

int ProgramBoardDialogs::chooseMIDIDevice(wxWindow* parent, const std::vector<std::string>& names) {
  return chooseMIDIDeviceRow(parent, names);
}

void ProgramBoardDialogs::learnParameter(wxWindow* parent, Parameter* parameter,
                                         MIDIParamsSource* source) {
  runLearnDialog(parent, parameter, source);
}

void ProgramBoardDialogs::editExportedParameters(wxWindow* parent, ZimbleGroup* group) {
  if (group == nullptr) return;
  VirtualParametersDialog dialog(parent, group);
  dialog.ShowModal();
}

}  // namespace korvane
