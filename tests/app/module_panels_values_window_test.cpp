// The value, monitor, map and key stroke panels as the program installs them, opened by a
// double click on the module's body on a real main window under the private X server, edited
// with the pointer and the keyboard through xdotool: the XY marker where its values put it,
// dragged and clamped, the origin switch; refused and accepted range bounds; Freeze and
// "Copy to clipboard" (xclip); "Save Map" and "Load Map" through the file dialogs the test
// answers; keys held in the key stroke frame.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "containers/cz01_text_display.h"
#include "controls/cz01_on_off_button.h"
#include "controls/cz01_text_button.h"
#include "controls/cz01_text_editor.h"
#include "controls/cz03_slider.h"
#include "editors/gui_container_frame.h"
#include "editors/monitor_panels.h"
#include "editors/transport_panel.h"
#include "editors/variable_panels.h"
#include "model/parameter.h"
#include "module_panels_window_fixture.h"
#include "modules/audio/clock_comment.h"
#include "modules/audio/key_modules.h"
#include "modules/audio/parameter_modulator.h"
#include "modules/audio/sync_transport.h"
#include "modules/audio/xy_gate.h"
#include "modules/control/variable.h"
#include "modules/utility/maps.h"
#include "modules/utility/monitors.h"
#include "modules/utility/variables_multi.h"
#include "tests/support/command_output.h"
#include "tests/support/scripted_file_dialogs.h"
#include "toolkit/frame.h"
#include "toolkit/text_label.h"
#include "widgets/file_selector.h"

namespace apptest {
namespace {

using korvane::Parameter;
using korvane::Zimble;

double valueOf(Zimble* module, int32_t id) {
  double v = 0;
  module->getParameter(id)->getValue(v);
  return v;
}

class ModulePanelsWindowTest : public ModulePanelsWindowFixture {
 protected:
  void SetUp() override {
    ModulePanelsWindowFixture::SetUp();
    if (IsSkipped()) return;
    if (!toolsPresent({"xdotool"})) return;
  }
  void TearDown() override {
    ModulePanelsWindowFixture::TearDown();
    if (!x) return;
    korvane::setFileDialogDriver(nullptr);
  }

  // The module on the board's row at boardX.
  template <class Module, class... A>
  Module* add(int boardX, A&&... args) {
    return place<Module>(boardX, 60, std::forward<A>(args)...);
  }

  // The board shown, then a double click on the module's body: its panel of that class in its
  // editor frame, mapped and drawn.
  template <class Panel>
  Panel* openPanelOf(Zimble* module) {
    if (window == nullptr) open();
    if (!sendDoubleClick(module)) return nullptr;
    Panel* panel = nullptr;
    x->pumpUntil(
        [&] {
          for (wxWindow* top : wxTopLevelWindows)
            for (wxWindow* child : top->GetChildren())
              if ((panel = dynamic_cast<Panel*>(child)) != nullptr && child->IsShownOnScreen())
                return true;
          panel = nullptr;
          return false;
        },
        5000);
    if (panel != nullptr) {
      const std::string title = std::string(panel->GetParent()->GetLabel().utf8_str());
      const std::string id = testenv::trimmedCommandOutput(
          "xdotool search --onlyvisible --name '^" + title + "$' | head -1");
      shell("xdotool windowfocus --sync " + id + " >/dev/null 2>&1");
      x->pump(300);
    }
    return panel;
  }

  // Events for a moment between pointer steps.
  void pumpBriefly() { x->pump(80); }
  // A click at a screen point, then events for a while.
  // (No --sync: it waits in vain when the pointer is there already.)
  void clickAt(const wxPoint& p) {
    shell("xdotool mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " click 1");
    x->pump(300);
  }
  // The point of a toolkit view's rectangle centre on the screen.
  static wxPoint centreOf(wxWindow* panel, const VSTGUI::CRect& r) {
    const wxPoint o = panel->GetScreenPosition();
    return wxPoint(o.x + int((r.left + r.right) / 2), o.y + int((r.top + r.bottom) / 2));
  }
  // A click into a number field, its text replaced by the keys, Return.
  void typeInto(wxWindow* panel, VSTGUI::CView* field, const std::string& text) {
    clickAt(centreOf(panel, field->getViewSize()));
    ASSERT_EQ(shell("xdotool key --clearmodifiers --delay 40 ctrl+a BackSpace"), 0);
    ASSERT_EQ(shell("xdotool type --delay 40 '" + text + "'"), 0);
    ASSERT_EQ(shell("xdotool key --clearmodifiers Return"), 0);
    x->pump(400);
  }
};

// ---- XY pad ------------------------------------------------------------------------------

TEST_F(ModulePanelsWindowTest, TheXYMarkerStandsAtItsValuesForEitherOrigin) {
  struct Case {
    double x, y;
    bool bottom;
    int markerX, markerY;
  };
  const Case cases[] = {
      {0.2, 0.6, false, 50, 150},
      {0.2, 0.6, true, 50, 100},
      {0.5, 0.5, true, 125, 125},
      {1.0, 0.0, true, 250, 250},
  };
  std::vector<korvane::XY*> pads;
  for (int k = 0; k < 4; ++k) pads.push_back(add<korvane::XY>(20 + 120 * k));
  for (size_t k = 0; k < pads.size(); ++k) {
    const Case& c = cases[k];
    korvane::XY* pad = pads[k];
    pad->getParameter(0)->setValue(c.x);
    pad->getParameter(1)->setValue(c.y);
    pad->getParameter(2)->setValue(c.bottom);
    auto* panel = openPanelOf<korvane::XYGUI>(pad);
    ASSERT_NE(panel, nullptr);
    korvane::XYCanvas* canvas = panel->getCanvas();
    EXPECT_EQ(canvas->markerX(), c.markerX);
    EXPECT_EQ(canvas->markerY(), c.markerY);
    EXPECT_EQ(panel->getCheckBox()->GetValue(), c.bottom);
    panel->GetParent()->Close();
    x->pumpUntil([&] { return !panel->IsShownOnScreen(); }, 3000);
  }
}

TEST_F(ModulePanelsWindowTest, DraggingTheXYMarkerSetsBothValuesClampedAndTheOriginSwitchKeepsY) {
  auto* pad = add<korvane::XY>(100);
  auto* panel = openPanelOf<korvane::XYGUI>(pad);
  ASSERT_NE(panel, nullptr);
  korvane::XYCanvas* canvas = panel->getCanvas();
  const wxPoint o = canvas->GetScreenPosition();
  auto drag = [&](int fromX, int fromY, int toX, int toY) {
    shell("xdotool mousemove --sync " + std::to_string(o.x + fromX) + " " +
          std::to_string(o.y + fromY) + " mousedown 1");
    x->pump(100);
    for (int step = 1; step <= 5; ++step) {
      shell("xdotool mousemove --sync " + std::to_string(o.x + fromX + (toX - fromX) * step / 5) +
            " " + std::to_string(o.y + fromY + (toY - fromY) * step / 5));
      x->pump(50);
    }
    shell("xdotool mouseup 1");
    x->pump(200);
  };
  // Beyond the right edge and above the top: (250, 0); the origin at the top.
  drag(60, 60, 300, -10);
  EXPECT_EQ(canvas->markerX(), 250);
  EXPECT_EQ(canvas->markerY(), 0);
  EXPECT_DOUBLE_EQ(valueOf(pad, 0), 1.0);
  EXPECT_DOUBLE_EQ(valueOf(pad, 1), 0.0);
  EXPECT_DOUBLE_EQ(pad->x(), 1.0);

  // The origin switch: the marker and Y stay; the next drag counts Y from the bottom.
  const wxCheckBox* box = panel->getCheckBox();
  clickAt(box->GetScreenPosition() + wxPoint(6, box->GetSize().y / 2));
  bool bottom = false;
  pad->getParameter(2)->getValue(bottom);
  EXPECT_TRUE(bottom);
  EXPECT_EQ(canvas->markerY(), 0);
  EXPECT_DOUBLE_EQ(valueOf(pad, 1), 0.0);
  drag(100, 100, 25, 50);
  EXPECT_EQ(canvas->markerX(), 25);
  EXPECT_EQ(canvas->markerY(), 50);
  EXPECT_NEAR(valueOf(pad, 0), 0.1, 1e-12);
  EXPECT_NEAR(valueOf(pad, 1), 0.8, 1e-12);
}

// ---- variables multi ---------------------------------------------------------------------

TEST_F(ModulePanelsWindowTest,
       DraggingAVariablesMultiStrokeSetsItsValueAndDegenerateRangesDrawOnTheMiddle) {
  auto* bank = add<korvane::VariablesMulti>(100, 8, false);
  // Slider 1 has a range of its own; slider 2 is degenerate at 0.5 (the scale stays 0 .. 1).
  Parameter* second = bank->getParameter(1);
  ASSERT_TRUE(second->setRangeMax(0.5));
  // A second bank whose ranges are all degenerate.
  auto* flat = add<korvane::VariablesMulti>(300, 8, false);
  for (int32_t i = 0; i < 8; ++i) ASSERT_TRUE(flat->getParameter(i)->setRangeMax(0.0));
  auto* panel = openPanelOf<korvane::VariablesMultiGUI>(bank);
  ASSERT_NE(panel, nullptr);
  korvane::VariablesMultiCanvas* canvas = panel->getCanvas();
  EXPECT_DOUBLE_EQ(canvas->scale().min, 0.0);
  EXPECT_DOUBLE_EQ(canvas->scale().max, 1.0);
  const wxPoint o = canvas->GetScreenPosition();
  const int height = canvas->canvasHeight();
  auto drag = [&](int x, int fromY, int toY) {
    shell("xdotool mousemove " + std::to_string(o.x + x) + " " + std::to_string(o.y + fromY) +
          " mousedown 1");
    pumpBriefly();
    for (int step = 1; step <= 4; ++step) {
      shell("xdotool mousemove " + std::to_string(o.x + x) + " " +
            std::to_string(o.y + fromY + (toY - fromY) * step / 4));
      pumpBriefly();
    }
    shell("xdotool mouseup 1");
    pumpBriefly();
  };
  // Slider 0 dragged above the top: the scale's top; slider 1 the same, clamped to its 0.5.
  drag(50, height / 2, -20);
  EXPECT_DOUBLE_EQ(canvas->valueOf(0), 1.0);
  EXPECT_DOUBLE_EQ(valueOf(bank, 0), 1.0);
  drag(70, height / 2, -20);
  EXPECT_DOUBLE_EQ(valueOf(bank, 1), 0.5);

  // Every range degenerate: the scale is one value, on the middle line.
  panel->GetParent()->Close();
  x->pumpUntil([&] { return !panel->IsShownOnScreen(); }, 3000);
  auto* flatPanel = openPanelOf<korvane::VariablesMultiGUI>(flat);
  ASSERT_NE(flatPanel, nullptr);
  EXPECT_TRUE(flatPanel->getCanvas()->scale().degenerate());
  korvane::VariablesMultiCanvas* flatCanvas = flatPanel->getCanvas();
  EXPECT_EQ(flatCanvas->scale().rowOf(0.0, flatCanvas->canvasHeight()),
            flatCanvas->canvasHeight() / 2);
  EXPECT_EQ(flatCanvas->scale().labels(flatCanvas->canvasHeight(), 10).size(), 1u);
}

// ---- range bounds ------------------------------------------------------------------------

TEST_F(ModulePanelsWindowTest, AModulatorBoundAboveTheOtherIsRefusedAndAnAcceptedOneIsKept) {
  auto* modulator = add<korvane::ParameterModulator>(100, 0, false);
  auto* panel = openPanelOf<korvane::ParameterModulatorGUI>(modulator);
  ASSERT_NE(panel, nullptr);
  Parameter* range = modulator->getParameter(0);
  // Min 5 above Max 1: refused, the field shows -1 again.
  ASSERT_NO_FATAL_FAILURE(typeInto(panel, panel->getMinField(), "5"));
  EXPECT_DOUBLE_EQ(range->getRangeMin(), -1.0);
  EXPECT_DOUBLE_EQ(panel->getMinField()->getValue(), -1.0);
  // Max 3: kept.
  ASSERT_NO_FATAL_FAILURE(typeInto(panel, panel->getMaxField(), "3"));
  EXPECT_DOUBLE_EQ(range->getRangeMax(), 3.0);
  EXPECT_DOUBLE_EQ(panel->getMaxField()->getValue(), 3.0);
}

TEST_F(ModulePanelsWindowTest, AVariableBoundMovesTheSlidersRangeAndARefusedOneRestoresItsField) {
  auto* variable = add<korvane::Variable>(100, false, 0);
  auto* panel = openPanelOf<korvane::VariableGUI>(variable);
  ASSERT_NE(panel, nullptr);
  Parameter* value = variable->getParameter(0);
  const double min = value->getRangeMin();
  // A minimum above the maximum is refused.
  ASSERT_NO_FATAL_FAILURE(
      typeInto(panel, panel->getMinField(), std::to_string(int(value->getRangeMax()) + 10)));
  EXPECT_DOUBLE_EQ(value->getRangeMin(), min);
  EXPECT_DOUBLE_EQ(panel->getMinField()->getValue(), min);
  // A new maximum moves the slider's range.
  ASSERT_NO_FATAL_FAILURE(typeInto(panel, panel->getMaxField(), "50"));
  EXPECT_DOUBLE_EQ(value->getRangeMax(), 50.0);
  EXPECT_DOUBLE_EQ(panel->getSlider()->getMax(), 50.0);
  // A value set through the parameter shows on the slider at the next refresh.
  variable->setParameterDouble(value, 25.0);
  EXPECT_TRUE(x->pumpUntil([&] { return panel->getSlider()->getValue() == 25.0; }, 3000));
}

// ---- comment -----------------------------------------------------------------------------

TEST_F(ModulePanelsWindowTest, ACommentTypedInItsPanelIsTheModulesTextAndATextSetElsewhereShows) {
  auto* comment = add<korvane::ZimbleComment>(100);
  auto* panel = openPanelOf<korvane::CommentGUI>(comment);
  ASSERT_NE(panel, nullptr);
  clickAt(centreOf(panel, VSTGUI::CRect(10, 8, 340, 40)));
  ASSERT_TRUE(panel->getEditor()->isEditing());
  ASSERT_EQ(shell("xdotool type --delay 40 'hello board'"), 0);
  x->pump(200);
  // A click beside the editor ends the edit, which commits it.
  clickAt(panel->GetScreenPosition() + wxPoint(350, 4));
  x->pumpUntil([&] { return !panel->getEditor()->isEditing(); }, 3000);
  std::string text;
  comment->getParameter(0)->getValue(text);
  EXPECT_EQ(text, "hello board");
  // From elsewhere (OSC, a preset): the editor shows it at the next refresh.
  Parameter* p = comment->getParameter(0);
  comment->setParameterText(p, "from elsewhere");
  EXPECT_TRUE(x->pumpUntil([&] { return panel->getEditor()->getText() == "from elsewhere"; }, 3000))
      << panel->getEditor()->getText();
}

// ---- monitors ----------------------------------------------------------------------------

TEST_F(ModulePanelsWindowTest, FreezeSetsTheMonitorsFreezeAndCopyPutsItsLogOnTheClipboard) {
  if (shell("command -v xclip >/dev/null 2>&1") != 0) SKIP_OR_FAIL_WITHOUT_PEER("xclip");
  auto* monitor = add<korvane::MIDIMonitor2>(100, 1);
  auto* panel = openPanelOf<korvane::MIDIMonitorGUI>(monitor);
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->isAudioMonitor());
  // The panel asks for one pixel more than its content; the frame widens it to its rows.
  EXPECT_EQ(panel->GetMinSize(), wxSize(341, 431));
  clickAt(centreOf(panel, panel->getFreezeButton()->getViewSize()));
  bool frozen = false;
  monitor->getParameter(0)->getValue(frozen);
  EXPECT_TRUE(frozen);
  clickAt(centreOf(panel, panel->getCopyButton()->getViewSize()));
  std::string log;
  monitor->getParameter(1)->getValue(log);
  // The clipboard belongs to this program, which answers xclip from its event loop: xclip
  // runs beside it while the events are pumped.
  const std::string out =
      std::filesystem::temp_directory_path().string() + "/panel-clip-" + std::to_string(::getpid());
  std::filesystem::remove(out + ".done");
  ASSERT_EQ(
      shell("(xclip -o -selection clipboard > " + out + " 2>/dev/null; touch " + out + ".done) &"),
      0);
  ASSERT_TRUE(x->pumpUntil([&] { return std::filesystem::exists(out + ".done"); }, 10000));
  std::string copied;
  {
    std::ifstream in(out);
    copied.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(out);
  std::filesystem::remove(out + ".done");
  EXPECT_FALSE(log.empty());
  EXPECT_EQ(copied, log);
}

TEST_F(ModulePanelsWindowTest, TheMonitorPanelShowsEachNewEventOfTheLogWhilePlaying) {
  auto* source = add<korvane::Variable>(20, false, 1);
  auto* monitor = add<korvane::DiscreteMonitor>(200);
  ASSERT_TRUE(
      group->linkZimbles(korvane::ZimbleLink(source->getUID(), 0, monitor->getUID(), 0), true));
  auto* panel = openPanelOf<korvane::MIDIMonitorGUI>(monitor);
  ASSERT_NE(panel, nullptr);
  window->togglePlay(false, false);
  ASSERT_TRUE(korvane::DeviceManager::instance()->isPlaying(instance.get(), true));
  for (double v : {0.25, 0.75}) {
    Parameter* value = source->getParameter(0);
    value->setValue(v);
    source->fireParameterUpdate(value, true);
    const std::string line = "Real value " + std::to_string(v);
    EXPECT_TRUE(x->pumpUntil(
        [&] { return panel->getLogEditor()->getText().find(line) != std::string::npos; }, 5000))
        << panel->getLogEditor()->getText();
  }
}

// ---- sync transport ----------------------------------------------------------------------

TEST_F(ModulePanelsWindowTest, TheTransportPositionAdvancesWhilePlayingAndStopsWithStop) {
  auto* transport = add<korvane::SyncTransport>(100);
  auto* panel = openPanelOf<korvane::SyncTransportGUI>(transport);
  ASSERT_NE(panel, nullptr);
  window->togglePlay(false, false);
  ASSERT_TRUE(korvane::DeviceManager::instance()->isPlaying(instance.get(), true));
  auto shown = [&] { return std::string(panel->getPositionDisplay()->getText()); };
  const std::string start = shown();
  EXPECT_EQ(start, "1.01.000");
  clickAt(centreOf(panel, panel->getButton(korvane::SyncTransportGUI::kPlay)->getViewSize()));
  EXPECT_TRUE(transport->isPlaying());
  EXPECT_FALSE(panel->getButton(korvane::SyncTransportGUI::kPlay)->isActive());
  ASSERT_TRUE(x->pumpUntil([&] { return shown() != start; }, 5000)) << shown();
  const std::string later = shown();
  EXPECT_TRUE(x->pumpUntil([&] { return shown() != later; }, 5000)) << "the position stood";
  clickAt(centreOf(panel, panel->getButton(korvane::SyncTransportGUI::kStop)->getViewSize()));
  EXPECT_FALSE(transport->isPlaying());
  EXPECT_TRUE(panel->getButton(korvane::SyncTransportGUI::kPlay)->isActive());
  auto* frame = dynamic_cast<korvane::GUIContainerFrame*>(panel->GetParent());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->getStatusText(), "Stopped");
  // The panel shows where the module stands, and it stands.
  std::string text;
  EXPECT_TRUE(x->pumpUntil(
      [&] {
        transport->getPosition(text);
        return shown() == text;
      },
      3000))
      << shown() << " / " << text;
  std::string after;
  transport->getPosition(after);
  EXPECT_EQ(after, text);
}

TEST_F(ModulePanelsWindowTest, EscapeKeepsTheInPointAndTabMovesOnThroughTheTransportsFields) {
  auto* transport = add<korvane::SyncTransport>(100);
  auto* panel = openPanelOf<korvane::SyncTransportGUI>(transport);
  ASSERT_NE(panel, nullptr);
  const std::string before = transport->getInText();
  VSTGUI::CTextEditor* in = panel->getInEditor();
  clickAt(centreOf(panel, in->getViewSize()));
  ASSERT_TRUE(in->isEditing());
  ASSERT_EQ(shell("xdotool key --clearmodifiers --delay 40 ctrl+a BackSpace"), 0);
  ASSERT_EQ(shell("xdotool type --delay 40 '3.1.0'"), 0);
  ASSERT_EQ(shell("xdotool key --clearmodifiers Escape"), 0);
  x->pumpUntil([&] { return !in->isEditing(); }, 3000);
  EXPECT_FALSE(in->isEditing());
  EXPECT_EQ(transport->getInText(), before);
  EXPECT_EQ(in->getText(), before);

  // Tab from the open field: the focus goes on to another of the panel's controls.
  clickAt(centreOf(panel, in->getViewSize()));
  ASSERT_TRUE(in->isEditing());
  ASSERT_EQ(shell("xdotool key --clearmodifiers Tab"), 0);
  x->pumpUntil([&] { return !in->isEditing(); }, 3000);
  VSTGUI::CView* focused = panel->getFrame()->getFocusView();
  EXPECT_NE(focused, nullptr);
  EXPECT_NE(focused, in);
  EXPECT_EQ(transport->getInText(), before);
}

// ---- maps --------------------------------------------------------------------------------

TEST_F(ModulePanelsWindowTest, SaveMapThenLoadMapRoundTripsTheContentsAndCancelWritesNothing) {
  testenv::ScriptedFileDialogs dialogs;
  korvane::setFileDialogDriver(&dialogs);
  auto* map = add<korvane::SampleMap>(100);
  map->setContents("0;3.0;");
  const std::string written = map->getContents();
  auto* panel = openPanelOf<korvane::MapGUI>(map);
  ASSERT_NE(panel, nullptr);
  auto buttonOf = [&](int id) { return panel->GetParent()->FindWindow(id); };
  wxWindow* load = buttonOf(panel->loadId());
  wxWindow* save = buttonOf(panel->saveId());
  ASSERT_NE(load, nullptr);
  ASSERT_NE(save, nullptr);
  auto click = [&](wxWindow* button) {
    clickAt(button->GetScreenPosition() +
            wxPoint(button->GetSize().x / 2, button->GetSize().y / 2));
  };
  const std::string path = std::filesystem::temp_directory_path().string() + "/panel-map-" +
                           std::to_string(::getpid()) + ".txt";
  std::filesystem::remove(path);

  // Cancelled: nothing written.
  click(save);
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(path));

  dialogs.paths = {path};
  click(save);
  ASSERT_EQ(dialogs.asked.size(), 2u);
  EXPECT_EQ(dialogs.asked.back().title, "Select a file");
  ASSERT_TRUE(std::filesystem::exists(path));
  map->setContents("");
  EXPECT_EQ(map->entryCount(), 0u);
  click(load);
  ASSERT_EQ(dialogs.asked.size(), 3u);
  EXPECT_EQ(map->getContents(), written);
  std::filesystem::remove(path);
}

// ---- key stroke --------------------------------------------------------------------------

TEST_F(ModulePanelsWindowTest, ALetterHeldInTheKeyStrokeFrameIsOneDownAndOneUpAndAnArrowIsKeyZero) {
  auto* keys = add<korvane::KeyStroke>(100);
  auto* panel = openPanelOf<korvane::KeyStrokeGUI>(keys);
  ASSERT_NE(panel, nullptr);
  const double* number = keys->sampleOutput(0);
  const double* downs = keys->sampleOutput(1);
  const double* ups = keys->sampleOutput(2);
  // One block of the module: the key changes it gave, as (key, down) pairs.
  auto block = [&] {
    std::vector<std::pair<int, bool>> changes;
    keys->process();
    for (uint32_t k = 0; k < instance->getDSPInfo()->bufferSize; ++k)
      if (downs[k] == 1.0 || ups[k] == 1.0) changes.push_back({int(number[k]), downs[k] == 1.0});
    return changes;
  };
  block();
  ASSERT_EQ(shell("xdotool keydown a"), 0);
  x->pump(600);  // long enough for the keyboard's repeat
  EXPECT_EQ(block(), (std::vector<std::pair<int, bool>>{{'A', true}}));
  x->pump(300);
  EXPECT_TRUE(block().empty());
  ASSERT_EQ(shell("xdotool keyup a"), 0);
  x->pump(300);
  EXPECT_EQ(block(), (std::vector<std::pair<int, bool>>{{'A', false}}));
  ASSERT_EQ(shell("xdotool key Left"), 0);
  x->pump(300);
  EXPECT_EQ(block(), (std::vector<std::pair<int, bool>>{{0, false}}));
}

}  // namespace
}  // namespace apptest
