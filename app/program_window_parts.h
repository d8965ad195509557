#pragma once
// The windows and dialogs the program itself provides to its main window (the module palette,
// ...): installed before the main window is built.

#include "app/main_window.h"

namespace korvane {

class ProgramWindowParts : public MainWindowParts {
 public:
  // The parameter links window, the media pool window, the Group Manager and the
  // OSC windows.
  wxFrame* createToolWindow(ToolWindowKind kind, wxWindow* parent, const wxSize& size) override;
  void locateInToolWindow(ToolWindowKind kind, wxFrame* window, const std::string& uid,
                          bool asTarget) override;
  wxWindow* createPalette(wxWindow* board) override;
  void paletteFitHeight(wxWindow* palette, int boardHeight) override;
  bool offersPreferences() override { return true; }
  // The preferences dialog over the parent for the instance, run modally; the result is not
  // needed (the dialog applies its changes itself).
  void showPreferences(wxWindow* parent, ZimbleInstance* instance) override;
};

// What the preferences dialog reaches of the program (device mode, the program-wide flags).
void installPreferencesHost();
// The process's one set, installed on the main window class (with the preferences host).
void installProgramWindowParts();

}  // namespace korvane
