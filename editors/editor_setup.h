#pragma once
// What the shell installs so that modules open their editors: the frame factory, the generic
// editor factory and the dialogs the editors ask through (the rename, text and number prompts).
// Installed at start-up before the first board opens; cleared at shutdown after the document
// is closed. GUI thread.

#include "widgets/contained_gui.h"

namespace korvane {

// The editors' dialogs built on the program's entry dialogs: rename, text, integer and value
// prompts, and the parameter, preset and learn dialogs.
class ProgramEditorDialogs : public EditorDialogs {
 public:
  bool offers(EditorDialogKind kind) const override;
  bool askRename(wxWindow* parent, const std::string& current, std::string& entered) override;
  bool askText(wxWindow* parent, const std::string& prompt, const std::string& caption,
               const std::string& initial, std::string& entered) override;
  bool askInteger(wxWindow* parent, const std::string& prompt, const std::string& caption,
                  int32_t initial, int32_t& value) override;
  bool askValue(wxWindow* parent, const std::string& prompt, const std::string& caption,
                double initial, double& value) override;
  // "Parameter links" of one parameter.
  void manageLinks(wxWindow* parent, const std::vector<ParameterLinkPair>& links) override;
  // "Locked Parameters", "Parameters properties", "Presets" and "Delete Presets" of a module.
  void editLockedParameters(wxWindow* parent, Zimble* module) override;
  void editParameterProperties(wxWindow* parent, Zimble* module) override;
  void organizePresets(wxWindow* parent, Zimble* module) override;
  void removeMultiplePresets(wxWindow* parent, Zimble* module) override;
  // "Select MIDI device" (with the CC type when withCCType) and "Select CCType".
  LearnSourceChoice chooseLearnSource(wxWindow* parent, const std::vector<std::string>& names,
                                      bool withCCType) override;
  bool chooseCCType(wxWindow* parent, const std::string& sourceName, int32_t& ccType) override;
};

// Installs both factories and the program's editor dialogs.
void installModuleEditors();
// Clears what installModuleEditors installed.
void clearModuleEditors();

}  // namespace korvane
