#pragma once
// The board's dialogs as the program installs them: "Group Properties" and "Polyphonic
// Adapter" here, the MIDI device choice, MIDI learn and exported parameters from their own
// dialog files. Each kind is offered once its dialog exists (the board disables the entries of
// the others). The shell installs one at start-up and clears it at shutdown. GUI thread.
//
// Adding a dialog kind: define its method below in the dialog's own source file (e.g.
// dialogs/learn_board_dialogs.cpp), remove the placeholder body from program_board_dialogs.cpp
// and answer true for the kind in ProgramBoardDialogs::offers.

#include "board/board_dialogs.h"

namespace korvane {

class ProgramBoardDialogs : public BoardDialogs {
 public:
  bool offers(BoardDialogKind kind) const override;

  // GroupConfigDialog over the group; the counts come back through ChannelCounts.
  GroupPropertiesChoice askGroupProperties(wxWindow* parent, ZimbleGroup* group) override;
  // PolyphonyConfigDialog over the group or polyphonic group.
  PolyphonyChoice askPolyphony(wxWindow* parent, Zimble* module) override;

  int chooseMIDIDevice(wxWindow* parent, const std::vector<std::string>& names) override;
  void learnParameter(wxWindow* parent, Parameter* parameter, MIDIParamsSource* source) override;
  void editExportedParameters(wxWindow* parent, ZimbleGroup* group) override;
};

// Installs the program's board dialogs (setBoardDialogs).
void installBoardDialogs();
// Clears them when they are still the installed ones.
void clearBoardDialogs();

}  // namespace korvane
