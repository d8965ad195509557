#pragma once
// Finding a module's own panel inside its editor frame, and the fixture of the panel tests that
// run under Xvfb with the module editors and panels installed.

#include <gtest/gtest.h>
#include <wx/window.h>

#include "editors/editor_setup.h"
#include "editors/module_panels.h"
#include "tests/support/expected_peer.h"
#include "tests/toolkit/xvfb_session.h"

namespace korvane::testing {

// The first window of that panel kind in the window's tree (itself included), or null.
template <typename Panel>
Panel* panelInWindow(wxWindow* window) {
  if (window == nullptr) return nullptr;
  if (auto* panel = dynamic_cast<Panel*>(window)) return panel;
  for (wxWindow* child : window->GetChildren())
    if (Panel* found = panelInWindow<Panel>(child)) return found;
  return nullptr;
}

// Installs the module editors and panels on an Xvfb session (skipped, or failed under CI,
// without one) and clears them afterwards.
class ModulePanelsXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = toolkit_test::XvfbSession::get();
    if (session == nullptr)
      SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
    installModuleEditors();
    installModulePanels();
  }
  void TearDown() override {
    if (session == nullptr) return;
    clearModulePanels();
    clearModuleEditors();
  }

  toolkit_test::XvfbSession* session = nullptr;
};

}  // namespace korvane::testing
