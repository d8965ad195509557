#pragma once
// Editor frames of modules on a running instance's board, in real windows on the tests' private
// X server. The program's editor factories are installed as the shell installs them; where a
// test watches what the frame tells its panel, a probe panel stands in for the generic editor
// (through the same factory hook). Dialogs and message boxes are answered by fakes of the seams.

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/panel.h>

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "editors/editor_setup.h"
#include "editors/gui_container_frame.h"
#include "model/parameter.h"
#include "model/zimble_editor.h"
#include "tests/engine/group_test_support.h"
#include "tests/support/expected_peer.h"
#include "tests/toolkit/xvfb_session.h"
#include "tests/editors/fake_editor_dialogs.h"
#include "widgets/contained_gui.h"

namespace korvane::testing {

// A panel that records what its frame tells it; the values are read when the refresh comes.
class FrameProbePanel : public wxPanel, public ContainedGUI {
 public:
  FrameProbePanel(wxWindow* parent, Zimble* module) : wxPanel(parent, wxID_ANY), module(module) {
    SetMinSize(wxSize(120, 40));
    if (EditorFrameServices* frame = editorFrameServicesOf(parent)) {
      firstIds = frame->allocateControlIds(4);
      nextId = frame->allocateControlIds(0);
    }
    last() = this;
  }
  ~FrameProbePanel() override {
    if (last() == this) last() = nullptr;
  }
  void parametersChanged(const std::set<int32_t>& ids) override {
    refreshes.push_back(ids);
    for (int32_t id : ids) {
      double value = 0.0;
      if (Parameter* p = module->getParameter(id)) p->getValue(value);
      shown[id] = value;
    }
  }
  void idle(double) override { ++idles; }
  bool handleCommand(const std::string& command, const std::string& argument) override {
    commands.push_back(command + "|" + argument);
    return command == "Known";
  }
  void moduleRenamed(const std::string& name) override { renames.push_back(name); }

  static FrameProbePanel*& last() {
    static FrameProbePanel* panel = nullptr;
    return panel;
  }
  static ContainedGUI* make(Zimble* module, void* parentWindow) {
    return new FrameProbePanel(static_cast<wxWindow*>(parentWindow), module);
  }

  Zimble* module;
  int32_t firstIds = -1;
  int32_t nextId = -1;
  std::vector<std::set<int32_t>> refreshes;
  std::map<int32_t, double> shown;
  int idles = 0;
  std::vector<std::string> commands;
  std::vector<std::string> renames;
};

inline std::vector<std::string>& frameTestMessages() {
  static std::vector<std::string> messages;
  return messages;
}
inline void recordFrameTestMessage(wxWindow*, const std::string& text, EditorMessageKind kind,
                                   int) {
  frameTestMessages().push_back((kind == EditorMessageKind::Error ? "error: " : "other: ") + text);
}

// A module with one real parameter (id 0, "Level", 0 to 1) and the flags the test gives.
class LevelModule : public TestModule {
 public:
  explicit LevelModule(uint32_t flags = kDefaultFlags) : TestModule(Ports{1, 1}) {
    setFlags(flags);
    insertParameter(
        new Parameter(this, 0, "Level", 0.5, 1, true, "", 3, 0.0, 1.0, 0.01, kScalingLinear, ""));
  }
};

class EditorFrameTest : public GroupFixture {
 protected:
  void SetUp() override {
    GroupFixture::SetUp();
    if (toolkit_test::XvfbSession::get() == nullptr)
      SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
    installModuleEditors();
    setGenericEditorFactory(&FrameProbePanel::make);
    setEditorDialogs(&dialogs);
    setEditorMessageProvider(&recordFrameTestMessage);
    frameTestMessages().clear();
  }
  void TearDown() override {
    // The modules close their editors as they go with the board.
    if (root != nullptr) {
      std::vector<Zimble*> closed;
      root->closeAllEditors(closed);
    }
    clearModuleEditors();
    setEditorDialogs(nullptr);
    setEditorMessageProvider(nullptr);
    GroupFixture::TearDown();
    pump();
  }

  static void pump(int ms = 30) {
    if (toolkit_test::XvfbSession* session = toolkit_test::XvfbSession::get()) session->pump(ms);
  }
  // The editor as a double click on the board opens it.
  GUIContainerFrame& openEditor(Zimble& module) {
    instance->openModuleUIs({&module});
    pump();
    auto* frame = dynamic_cast<GUIContainerFrame*>(module.getEditorFrame());
    EXPECT_NE(frame, nullptr);
    return *frame;
  }
  // One GUI idle tick of the instance (its list fires at most 60 times a second): ticked until
  // the probe panel of the last editor opened saw it.
  void tick() {
    FrameProbePanel* probe = FrameProbePanel::last();
    const int before = probe != nullptr ? probe->idles : 0;
    for (int attempt = 0; attempt < 500; ++attempt) {
      instance->dispatchGuiIdle();
      if (probe == nullptr || probe->idles != before) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "no GUI idle tick";
  }

  FakeEditorDialogs dialogs;
};

}  // namespace korvane::testing
