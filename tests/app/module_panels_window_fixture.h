#pragma once
// A main window over a running instance (tests/app/main_window_fixture.h) with the shell's
// editor and panel installers, and the panel of a module's editor frame found by its type.

#include <wx/app.h>

#include "app/program_window_parts.h"
#include "board/board_menus.h"
#include "editors/editor_setup.h"
#include "editors/module_panels.h"
#include "main_window_fixture.h"
#include "model/zimble.h"

namespace apptest {

class ModulePanelsWindowFixture : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    if (IsSkipped()) return;
    // The program's parts turn on board menu features for the whole process: given back after.
    previousFeatures = korvane::boardMenuFeatures();
    korvane::installProgramWindowParts();
    korvane::installModuleEditors();
    korvane::installModulePanels();
  }
  void TearDown() override {
    MainWindowFixture::TearDown();
    if (!x) return;
    korvane::clearModulePanels();
    korvane::clearModuleEditors();
    korvane::setBoardMenuFeatures(previousFeatures);
  }
  // The module's editor frame opened as a double click opens it, and the panel of type Panel in
  // it other than `except`; null when none shows.
  template <class Panel>
  Panel* openPanelOf(korvane::Zimble* module, Panel* except = nullptr) {
    module->openGUI(window);
    Panel* panel = nullptr;
    x->pumpUntil(
        [&] {
          for (wxWindow* top : wxTopLevelWindows)
            for (wxWindow* child : top->GetChildren())
              if (auto* found = dynamic_cast<Panel*>(child); found != nullptr && found != except) {
                panel = found;
                return true;
              }
          return false;
        },
        3000);
    return panel;
  }

  korvane::BoardMenuFeatures previousFeatures;
};

}  // namespace apptest
