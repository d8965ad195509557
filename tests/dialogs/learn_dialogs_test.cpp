// MIDI learn of one parameter from a controller source and the source and CC type choices, run
// modally under a private X server: the source armed by the first poll and a control moved
// afterwards linked and confirmed, a refused link reported by the pool alone, Cancel, Escape
// and the close box disarming, and the CC type stored per source name and preselected by every
// dialog.

#include "dialogs/learn_dialogs.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>

#include <functional>
#include <string>
#include <vector>

#include "model/midi_parameter_source.h"
#include "model/parameter.h"
#include "model/parameter_pool.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/model/zimble_test_support.h"
#include "tests/support/expected_peer.h"
#include "tests/dialogs/modal_driver.h"
#include "tests/toolkit/xvfb_session.h"
#include "widgets/contained_gui.h"

namespace korvane {
namespace {

using dialog_test::pressKey;
using dialog_test::runDriven;

// A controller source as the MIDI device module builds it; `play` is its processing side.
class LearnCCSource : public MIDICCSource {
 public:
  explicit LearnCCSource(const std::string& name) {
    setName(name);
    rebuildCCParameters(0);
  }
  void process() override {}
  void play(int controller, int value) {
    ccToParameters({MIDIEvent::make(0xB0, uint8_t(controller), uint8_t(value), 0)});
  }
};

// A source that is not a controller source (an aftertouch source, say).
class LearnPlainSource : public MIDIParamsSource {
 public:
  LearnPlainSource() { setName("Aftertouch"); }
  void process() override {}
};

class LearnTarget : public testing::TestModule {
 public:
  LearnTarget() : TestModule(Ports{}) {
    setName("Filter");
    cutoff = insertParameter(new Parameter(this, 0, "Cutoff", 50.0, 0, true, "", 0, 0.0, 100.0,
                                           1.0, kScalingLinear, ""));
  }
  Parameter* cutoff;
};

std::vector<std::string> learnMessages;
void recordLearnMessage(wxWindow*, const std::string& text, EditorMessageKind, int) {
  learnMessages.push_back(text);
}

class LearnDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (toolkit_test::XvfbSession::get() == nullptr)
      SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
    testing::useTemporarySettings();
    learnMessages.clear();
    poolMessages.clear();
    setEditorMessageProvider(&recordLearnMessage);
    ParameterPool::setMessageHandler([this](const std::string& m) { poolMessages.push_back(m); });
  }
  void TearDown() override {
    setEditorMessageProvider(nullptr);
    ParameterPool::setMessageHandler(nullptr);
  }

  static void click(wxWindow& dialog, wxWindowID id) {
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(dialog.FindWindow(id));
    dialog.FindWindow(id)->GetEventHandler()->ProcessEvent(event);
  }
  static void chooseIn(wxChoice* choice, int index) {
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetInt(index);
    event.SetEventObject(choice);
    choice->GetEventHandler()->ProcessEvent(event);
  }
  static void selectRow(wxListBox* list, int row, wxEventType type = wxEVT_LISTBOX) {
    list->SetSelection(row);
    wxCommandEvent event(type, list->GetId());
    event.SetInt(row);
    event.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(event);
  }
  static bool linkedTo(Parameter* start, Parameter* follower) {
    std::vector<ParameterLink> links;
    ParameterPool::instance()->getLinksOfParameter(start, links);
    for (const ParameterLink& l : links)
      if (l.start == start && l.follower == follower) return true;
    return false;
  }

  std::vector<std::string> poolMessages;
};

TEST_F(LearnDialogsTest, ControlMovedAfterTheFirstPollIsLinkedConfirmedAndThenDrivesTheParameter) {
  LearnCCSource source("Keys In");
  LearnTarget target;
  source.play(20, 5);  // before the dialog armed the source: not learned
  LearnDialog dialog(nullptr, target.cutoff, &source);
  EXPECT_EQ(dialog.GetTitle(), "Learning parameter...");
  bool armedSeen = false;
  const int result = runDriven(dialog, [&] {
    if (!source.isWaitingForLearn()) return false;
    armedSeen = true;
    source.play(21, 64);
    return true;
  });
  EXPECT_TRUE(armedSeen);
  EXPECT_EQ(result, wxID_OK);
  EXPECT_TRUE(dialog.learned());
  EXPECT_FALSE(source.isLearning());
  Parameter* controller = source.getParameter(21);
  ASSERT_NE(controller, nullptr);
  EXPECT_TRUE(linkedTo(controller, target.cutoff));
  EXPECT_FALSE(linkedTo(source.getParameter(20), target.cutoff));
  ASSERT_EQ(learnMessages.size(), 1u);
  EXPECT_EQ(learnMessages[0], "MIDI Learn\nParameter Cutoff controlled by " + controller->getName());
  EXPECT_TRUE(poolMessages.empty());

  // Learned: later polls take nothing, even with the source armed again by someone else.
  EXPECT_FALSE(dialog.poll());
  // A second control change of the learned controller moves the parameter through the link.
  source.play(21, 127);
  double value = -1;
  target.cutoff->getValue(value);
  EXPECT_DOUBLE_EQ(value, 100.0);
  ParameterPool::instance()->unlink(controller, target.cutoff, nullptr);
}

TEST_F(LearnDialogsTest, TimerPollsWhileTheDialogGetsNoIdleEvents) {
  // Idle events only for windows that ask for them: the dialog polls from its timer alone.
  wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
  LearnCCSource source("Keys In");
  LearnTarget target;
  LearnDialog dialog(nullptr, target.cutoff, &source);
  const int result = runDriven(dialog, [&] {
    if (!source.isWaitingForLearn()) return false;
    source.play(22, 64);
    return true;
  });
  wxIdleEvent::SetMode(wxIDLE_PROCESS_ALL);
  EXPECT_EQ(result, wxID_OK);
  EXPECT_TRUE(linkedTo(source.getParameter(22), target.cutoff));
  ParameterPool::instance()->unlink(source.getParameter(22), target.cutoff, nullptr);
}

TEST_F(LearnDialogsTest, RefusedLinkIsReportedByThePoolAloneWithoutConfirmation) {
  LearnCCSource source("Keys In");
  LearnTarget target;
  Parameter* controller = source.getParameter(7);
  ASSERT_TRUE(ParameterPool::instance()->link(controller, target.cutoff, nullptr, true));
  LearnDialog dialog(nullptr, target.cutoff, &source);
  const int result = runDriven(dialog, [&] {
    if (!source.isWaitingForLearn()) return false;
    source.play(7, 64);
    return true;
  });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_TRUE(learnMessages.empty());
  ASSERT_EQ(poolMessages.size(), 1u);
  EXPECT_FALSE(source.isLearning());
  ParameterPool::instance()->unlink(controller, target.cutoff, nullptr);
}

TEST_F(LearnDialogsTest, CancelEscapeAndTheCloseBoxDisarmAndEndWithCancel) {
  struct EndCase {
    const char* name;
    std::function<void(LearnDialog&)> end;
  };
  const std::vector<EndCase> cases = {
      {"Cancel", [](LearnDialog& d) { click(d, wxID_CANCEL); }},
      {"Escape", [](LearnDialog& d) { pressKey(d, WXK_ESCAPE); }},
      {"close box", [](LearnDialog& d) { d.Close(); }},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    LearnCCSource source("Keys In");
    LearnTarget target;
    LearnDialog dialog(nullptr, target.cutoff, &source);
    const int result = runDriven(dialog, [&] {
      if (!source.isWaitingForLearn()) return false;
      c.end(dialog);
      return true;
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_FALSE(source.isLearning());
    source.play(30, 64);  // moved afterwards: nothing recorded, nothing linked
    EXPECT_FALSE(source.isLearning());
    EXPECT_FALSE(dialog.poll());
    EXPECT_FALSE(linkedTo(source.getParameter(30), target.cutoff));
    EXPECT_TRUE(learnMessages.empty());
  }
}

TEST_F(LearnDialogsTest, CCTypeIsStoredPerSourceAndPreselectedByEveryDialog) {
  LearnCCSource source("Pads In");
  LearnTarget target;
  const std::string key = composeKey({MIDICCSources, "Pads In", DefaultCCType});
  writeRegistryInt(settingsRoot, key, 2);
  {
    LearnDialog dialog(nullptr, target.cutoff, &source);
    EXPECT_EQ(dialog.ccTypeChoice()->GetSelection(), 2);
    EXPECT_EQ(dialog.ccTypeChoice()->GetCount(), 5u);
    EXPECT_EQ(dialog.ccTypeChoice()->GetString(3), "Relative (MSB)");
    EXPECT_EQ(source.getLearnCCType(), 2);
    chooseIn(dialog.ccTypeChoice(), 4);
    EXPECT_EQ(source.getLearnCCType(), 4);
    EXPECT_EQ(registryIntOr(settingsRoot, key, -1), 4);
  }
  {
    CCTypeChoiceDialog choice(nullptr, "Pads In");
    EXPECT_EQ(choice.GetTitle(), "Select CCType");
    EXPECT_EQ(choice.ccTypeChoice()->GetSelection(), 4);
    const int result = runDriven(choice, [&] {
      chooseIn(choice.ccTypeChoice(), 1);
      pressKey(choice, WXK_RETURN);
      return true;
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(choice.getCCType(), 1);
  }
  LearnDialog again(nullptr, target.cutoff, &source);
  EXPECT_EQ(again.ccTypeChoice()->GetSelection(), 1);
  EXPECT_EQ(source.getLearnCCType(), 1);
}

TEST_F(LearnDialogsTest, SourceWithoutControllersShowsNoTypeAndStoresNothing) {
  LearnPlainSource source;
  LearnTarget target;
  LearnDialog dialog(nullptr, target.cutoff, &source);
  EXPECT_EQ(dialog.ccTypeChoice()->GetSelection(), wxNOT_FOUND);
  chooseIn(dialog.ccTypeChoice(), 3);
  int stored = -1;
  EXPECT_FALSE(readRegistryInt(settingsRoot,
                               composeKey({MIDICCSources, "Aftertouch", DefaultCCType}), stored));
}

TEST_F(LearnDialogsTest, SourceAndTypeChoiceShowsEachSourcesTypeAndStoresOnlyTheChosenOne) {
  writeRegistryInt(settingsRoot, composeKey({MIDICCSources, "Second In", DefaultCCType}), 3);
  const std::string firstKey = composeKey({MIDICCSources, "First In", DefaultCCType});
  const std::string secondKey = composeKey({MIDICCSources, "Second In", DefaultCCType});
  {
    SingleCCSourceChoiceDialog d(nullptr, {"First In", "Second In"});
    EXPECT_EQ(d.GetTitle(), "Select MIDI device");
    EXPECT_EQ(d.list()->GetSelection(), 0);
    EXPECT_EQ(d.ccTypeChoice()->GetSelection(), 0);  // never configured
    selectRow(d.list(), 1);
    EXPECT_EQ(d.ccTypeChoice()->GetSelection(), 3);
    selectRow(d.list(), 0);
    EXPECT_EQ(d.ccTypeChoice()->GetSelection(), 0);
    int none = -1;
    EXPECT_FALSE(readRegistryInt(settingsRoot, firstKey, none));
    // A double-click acts as OK with the type shown at that moment.
    const int result = runDriven(d, [&] {
      selectRow(d.list(), 1);
      chooseIn(d.ccTypeChoice(), 4);
      selectRow(d.list(), 1, wxEVT_LISTBOX_DCLICK);
      return true;
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(d.getSource(), 1);
    EXPECT_EQ(d.getCCType(), 4);
    EXPECT_EQ(registryIntOr(settingsRoot, secondKey, -1), 4);
    EXPECT_FALSE(readRegistryInt(settingsRoot, firstKey, none));
  }
  {
    SingleCCSourceChoiceDialog d(nullptr, {"First In", "Second In"});
    EXPECT_EQ(runDriven(d, [&] {
                chooseIn(d.ccTypeChoice(), 2);
                pressKey(d, WXK_ESCAPE);
                return true;
              }),
              wxID_CANCEL);
    EXPECT_EQ(d.getSource(), -1);
    EXPECT_EQ(d.getCCType(), 0);
    int none = -1;
    EXPECT_FALSE(readRegistryInt(settingsRoot, firstKey, none));
  }
}

TEST_F(LearnDialogsTest, DeviceChoiceGivesTheRowOnOkAndNothingWhenCancelled) {
  struct RowCase {
    const char* name;
    int key;  // WXK_RETURN, WXK_NUMPAD_ENTER or WXK_ESCAPE
    int row;
    int expected;
  };
  for (const RowCase& c : {RowCase{"Return", WXK_RETURN, 1, 1},
                           RowCase{"keypad Enter", WXK_NUMPAD_ENTER, 2, 2},
                           RowCase{"Escape", WXK_ESCAPE, 2, -1}}) {
    SCOPED_TRACE(c.name);
    SingleCCChoiceDialog d(nullptr, {"A", "B", "C"});
    EXPECT_EQ(d.GetTitle(), "Select MIDI device");
    EXPECT_EQ(d.list()->GetSelection(), 0);
    runDriven(d, [&] {
      selectRow(d.list(), c.row);
      pressKey(d, c.key);
      return true;
    });
    EXPECT_EQ(d.getSelection(), c.expected);
  }
}

}  // namespace
}  // namespace korvane
