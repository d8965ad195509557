// The MIDI learn, source and CC type choice and exported parameters dialogs in real windows of
// the tests' X server, driven by real keys (xdotool): Tab moves the focus on, Return and keypad
// Enter confirm, Escape ends with 5101 and changes nothing.

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/choice.h>
#include <wx/listbox.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/learn_dialogs.h"
#include "dialogs/virtual_parameters_dialog.h"
#include "model/midi_parameter_source.h"
#include "model/virtual_parameter.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/dialogs/modal_driver.h"
#include "tests/engine/group_test_support.h"
#include "tests/model/zimble_test_support.h"
#include "tests/support/expected_peer.h"
#include "tests/toolkit/xvfb_session.h"

namespace korvane::testing {
namespace {

using dialog_test::runDriven;

// Runs the dialog modally and, once it is on the screen, types `keys` into its X window.
// The keys typed to the dialog by xdotool in the background (the dialog's loop goes on); the
// driving is over once xdotool has sent the last one.
int runWithKeys(wxDialog& dialog, const std::string& keys) {
  static int runs = 0;
  const std::string sent = ::testing::TempDir() + "/keys_sent_" + std::to_string(getpid()) + "_" +
                           std::to_string(++runs);
  std::remove(sent.c_str());
  bool typed = false;
  const int result = runDriven(dialog, [&] {
    if (typed) return access(sent.c_str(), F_OK) == 0;
    if (!dialog.IsShownOnScreen()) return false;
    typed = true;
    const std::string title = dialog.GetTitle().utf8_string();
    const std::string command =
        "(id=$(xdotool search --name '^" + title + "$' | head -1); xdotool windowfocus --sync $id;"
        " sleep 0.3; xdotool key --delay 150 " + keys + "; touch '" + sent + "') >/dev/null 2>&1 &";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return false;
  });
  std::remove(sent.c_str());
  return result;
}

// The source a learn dialog arms.
class KeysCCSource : public MIDICCSource {
 public:
  KeysCCSource() {
    setName("Keys In");
    rebuildCCParameters(0);
  }
  void process() override {}
};

struct DialogKeysCase {
  const char* keys;
  int result;
};

class LearnExportDialogKeysTest : public GroupFixture {
 protected:
  void SetUp() override {
    if (toolkit_test::XvfbSession::get() == nullptr)
      SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
      SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
    GroupFixture::SetUp();
    useTemporarySettings();
  }
  static int storedOr(const std::string& name, int fallback) {
    return registryIntOr(settingsRoot, composeKey({MIDICCSources, name, DefaultCCType}), fallback);
  }
};

TEST_F(LearnExportDialogKeysTest, SourceAndTypeChoice) {
  // Focus on the list: Down selects the second source and shows its stored type.
  const std::vector<DialogKeysCase> cases = {{"Down Return", wxID_OK},
                                             {"KP_Enter", wxID_OK},
                                             {"Tab Tab space", wxID_OK},
                                             {"Down Escape", wxID_CANCEL}};
  for (const DialogKeysCase& c : cases) {
    SCOPED_TRACE(c.keys);
    storeDefaultCCType("Second In", 3);
    const int firstBefore = storedOr("First In", -1);
    SingleCCSourceChoiceDialog d(nullptr, {"First In", "Second In"});
    EXPECT_EQ(runWithKeys(d, c.keys), c.result);
    const bool second = std::string(c.keys).rfind("Down", 0) == 0;
    if (c.result == wxID_OK) {
      EXPECT_EQ(d.getSource(), second ? 1 : 0);
      EXPECT_EQ(d.getCCType(), second ? 3 : 0);
      EXPECT_EQ(storedOr(second ? "Second In" : "First In", -1), second ? 3 : 0);
    } else {
      EXPECT_EQ(d.getSource(), -1);
      EXPECT_EQ(d.getCCType(), 0);
      EXPECT_EQ(storedOr("First In", -1), firstBefore);
      EXPECT_EQ(storedOr("Second In", -1), 3);
    }
  }
}

TEST_F(LearnExportDialogKeysTest, DeviceAndGeneralChoices) {
  struct RowCase {
    const char* keys;
    int result;
    int row;
  };
  for (const RowCase& c : {RowCase{"Down Down Return", wxID_OK, 2},
                           RowCase{"Down KP_Enter", wxID_OK, 1}, RowCase{"Tab space", wxID_OK, 0},
                           RowCase{"Down Escape", wxID_CANCEL, -1}}) {
    SCOPED_TRACE(c.keys);
    SingleCCChoiceDialog device(nullptr, {"A", "B", "C"});
    EXPECT_EQ(runWithKeys(device, c.keys), c.result);
    EXPECT_EQ(device.getSelection(), c.row);
    SingleChoiceDialog general(nullptr, "Pick one", "Which one?", {"X", "Y", "Z"});
    EXPECT_EQ(runWithKeys(general, c.keys), c.result);
    EXPECT_EQ(general.getSelection(), c.row);
  }
}

TEST_F(LearnExportDialogKeysTest, TypeOfOneSource) {
  // The choice has the focus; Tab moves it to OK, then space presses it. The type shown is
  // changed first: OK stores it, Escape keeps the stored one.
  for (const DialogKeysCase& c :
       {DialogKeysCase{"Return", wxID_OK}, DialogKeysCase{"KP_Enter", wxID_OK},
        DialogKeysCase{"Tab space", wxID_OK}, DialogKeysCase{"Escape", wxID_CANCEL}}) {
    SCOPED_TRACE(c.keys);
    storeDefaultCCType("Solo In", 2);
    CCTypeChoiceDialog d(nullptr, "Solo In");
    EXPECT_EQ(d.ccTypeChoice()->GetSelection(), 2);
    d.ccTypeChoice()->SetSelection(4);
    EXPECT_EQ(runWithKeys(d, c.keys), c.result);
    EXPECT_EQ(d.getCCType(), c.result == wxID_OK ? 4 : 0);
    EXPECT_EQ(storedOr("Solo In", -1), c.result == wxID_OK ? 4 : 2);
  }
}

TEST_F(LearnExportDialogKeysTest, LearnDialogEndsOnlyWithCancel) {
  struct LearnKeysCase {
    const char* keys;
    bool ends;
  };
  // Without an OK, Return and keypad Enter leave it learning; Tab reaches Cancel.
  for (const LearnKeysCase& c : {LearnKeysCase{"Return", false}, LearnKeysCase{"KP_Enter", false},
                                 LearnKeysCase{"Tab space", true},
                                 LearnKeysCase{"Escape", true}}) {
    SCOPED_TRACE(c.keys);
    KeysCCSource source;
    Parameter* target = source.getParameter(1);
    LearnDialog d(nullptr, target, &source);
    const int result = runWithKeys(d, c.keys);
    EXPECT_EQ(result, c.ends ? wxID_CANCEL : -1);  // -1: still running when the guard ended it
    EXPECT_EQ(source.isLearning(), !c.ends);
    EXPECT_FALSE(d.learned());
    source.cancelLearn();
  }
}

TEST_F(LearnExportDialogKeysTest, ExportedParametersAppliesOnReturnAndKeypadEnterOnly) {
  ZimbleGroup& g = group(*root, {}, "Synth");
  auto& amp = member<GainModule>(g, 1.0);
  amp.setName("Amp");
  for (const DialogKeysCase& c : {DialogKeysCase{"Return", wxID_OK},
                                  DialogKeysCase{"KP_Enter", wxID_OK},
                                  DialogKeysCase{"Tab Tab Return", wxID_OK},
                                  DialogKeysCase{"Escape", wxID_CANCEL}}) {
    SCOPED_TRACE(c.keys);
    if (VirtualParameter* old = g.getExport(0)) g.removeVirtualParameter(old->getId());
    VirtualParametersDialog d(nullptr, &g);
    // "Amp"'s gain exported in the dialog, then the keys.
    wxTreeItemIdValue c1, c2;
    const wxTreeItemId module = d.tree()->GetFirstChild(d.tree()->GetRootItem(), c1);
    for (wxTreeItemId p = d.tree()->GetFirstChild(module, c2); p.IsOk();
         p = d.tree()->GetNextChild(module, c2))
      if (d.tree()->GetItemText(p) == "Gain") d.tree()->SelectItem(p);
    ASSERT_TRUE(d.addSelected());
    d.columns()->SetSelection(c.result == wxID_OK ? 3 : 5);
    EXPECT_EQ(runWithKeys(d, c.keys), c.result);
    int32_t columns = 0;
    g.getParameter(-9)->getValue(columns);
    if (c.result == wxID_OK) {
      ASSERT_NE(g.getExport(0), nullptr);
      EXPECT_EQ(g.getExport(0)->getTarget(), amp.gain);
      EXPECT_EQ(columns, 4);
    } else {
      EXPECT_EQ(g.getExport(0), nullptr);
      EXPECT_EQ(columns, 4) << "left from the confirmed runs";
    }
  }
}

}  // namespace
}  // namespace korvane::testing
