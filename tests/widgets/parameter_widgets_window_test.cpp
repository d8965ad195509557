// The parameter-bound wx widgets in a real window on the tests' private X server, bound to the
// parameters of real modules (oscillator, gain) through a panel that answers ControlListener as
// the editor frame does. Right clicks (xdotool click 3) open the parameter menu; its entries, ids
// and enabled states are read when the menu opens, and keys chosen in the open menu act on the
// parameters and on the process-wide parameter pool. Also the choice's wheel, the text box's
// commit on focus loss, the cached choice's shared sizes and the class records.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/dsp_info.h"
#include "model/parameter.h"
#include "model/parameter_pool.h"
#include "model/zimble_context.h"
#include "modules/audio/gain.h"
#include "modules/audio/tone_generator.h"
#include "tests/model/zimble_test_support.h"
#include "tests/support/expected_peer.h"
#include "tests/support/test_env.h"
#include "widgets/contained_gui.h"
#include "widgets/parameter_widgets.h"
#include "widgets/static_text.h"
#include "xvfb_session.h"

namespace korvane {
namespace {

using toolkit_test::XvfbSession;

// Whether the parameter menu's popup (a top-level window named after the program) is mapped.
constexpr const char* kParamMenuPopupSearch =
    "xdotool search --onlyvisible --maxdepth 1 --name '^toolkit_tests$' >/dev/null 2>&1";

constexpr int kWaveChoiceId = 301;
constexpr int kBandCheckId = 302;
constexpr int kGainSliderId = 303;
constexpr int kVerticalSliderId = 304;
constexpr int kUnboundChoiceId = 305;
constexpr int kTextBoxId = 306;

// One entry of a menu as it opened.
struct ShownMenuEntry {
  int id;
  std::string label;
  bool enabled;
  bool operator==(const ShownMenuEntry&) const = default;
};
using ShownMenu = std::vector<ShownMenuEntry>;

// The panel of the test: owns the controls and maps their ids to parameters, as the editor frame
// and panels do.
class ParamMenuTestPanel : public wxPanel, public ControlListener {
 public:
  explicit ParamMenuTestPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY) {}
  Parameter* getParameter(int controlId) override {
    auto found = parameters.find(controlId);
    return found == parameters.end() ? nullptr : found->second;
  }
  std::map<int, Parameter*> parameters;
};

// The program's dialogs as a fake: the value prompt answers `answer`, the links dialog records.
class ParamMenuFakeDialogs : public EditorDialogs {
 public:
  bool offers(EditorDialogKind kind) const override {
    return kind == EditorDialogKind::ValueEntry ||
           (offerLinks && kind == EditorDialogKind::LinksManagement);
  }
  bool askRename(wxWindow*, const std::string&, std::string&) override { return false; }
  bool askText(wxWindow*, const std::string&, const std::string&, const std::string&,
               std::string&) override {
    return false;
  }
  bool askInteger(wxWindow*, const std::string&, const std::string&, int32_t, int32_t&) override {
    return false;
  }
  bool askValue(wxWindow*, const std::string& prompt, const std::string& caption, double initial,
                double& value) override {
    prompts.push_back(caption + "|" + prompt);
    shownInitial = initial;
    value = answer;
    return true;
  }
  void manageLinks(wxWindow*, const std::vector<ParameterLinkPair>& links) override {
    managed.push_back(links.size());
  }
  bool offerLinks = false;
  double answer = 0.0;
  double shownInitial = 0.0;
  std::vector<std::string> prompts;
  std::vector<size_t> managed;
};

class ParameterWidgetsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = XvfbSession::get();
    if (!session) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << XvfbSession::reason();
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) {
      SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
    }
    testing::useTemporarySettings();
    ASSERT_TRUE(oscillator.init(&context, &dsp));
    ASSERT_TRUE(gain.init(&context, &dsp));
    ASSERT_TRUE(otherGain.init(&context, &dsp));
    ASSERT_NE(gain.getUID(), otherGain.getUID());
    setEditorDialogs(&dialogs);

    top = new wxFrame(nullptr, wxID_ANY, "parameter widgets", wxPoint(0, 0), wxSize(520, 300));
    panel = new ParamMenuTestPanel(top);
    wxArrayString waves;
    for (const char* w : {"Sine", "Triangular", "Saw", "Square", "Noise", "Ramp"}) waves.Add(w);
    waveChoice = new Choice(panel, kWaveChoiceId, wxPoint(10, 10), wxSize(160, -1), waves);
    waveChoice->setControlListener(panel, panel);
    bandCheck = new CheckBox(panel, kBandCheckId, "Band Limited", wxPoint(10, 60));
    bandCheck->setControlListener(panel, panel);
    gainSlider = new Slider(panel, kGainSliderId, 0, 0, 255, wxPoint(10, 100), wxSize(256, -1),
                            wxSL_HORIZONTAL);
    gainSlider->setControlListener(panel, panel);
    verticalSlider = new Slider(panel, kVerticalSliderId, 0, 0, 255, wxPoint(300, 10),
                                wxSize(-1, 256), wxSL_VERTICAL);
    verticalSlider->setControlListener(panel, panel);
    unboundChoice = new Choice(panel, kUnboundChoiceId, wxPoint(10, 160), wxSize(160, -1), waves);
    textBox = new TextBox(panel, kTextBoxId, "440", wxPoint(10, 210), wxSize(120, -1),
                          wxTE_PROCESS_ENTER);
    panel->parameters = {{kWaveChoiceId, oscillator.getParameter(0)},
                         {kBandCheckId, oscillator.getParameter(1)},
                         {kGainSliderId, gain.getParameter(0)},
                         {kVerticalSliderId, otherGain.getParameter(0)}};
    for (wxWindow* w :
         std::vector<wxWindow*>{waveChoice, bandCheck, gainSlider, verticalSlider, unboundChoice}) {
      w->Bind(wxEVT_MENU_OPEN, [this, w](wxMenuEvent& event) {
        recordOpenedMenu(w, event.GetMenu());
        event.Skip();
      });
    }
    top->Show();
    top->Raise();
    session->pumpUntil([&] { return top->IsShownOnScreen(); });
    session->pump(200);
  }

  void TearDown() override {
    ParameterPool& pool = *ParameterPool::instance();
    for (const ParameterLink& link : pool.getLinks())
      pool.unlink(link.start, link.follower, nullptr);
    setEditorDialogs(nullptr);
    if (top) top->Destroy();
    if (session) session->pump(50);
  }

  // The menu's entries as it opened, then the keys sent to it once it shows.
  void recordOpenedMenu(wxWindow* control, wxMenu* menu) {
    if (menu == nullptr) return;
    ShownMenu entries;
    for (wxMenuItem* item : menu->GetMenuItems()) {
      entries.push_back({item->GetId(), item->GetItemLabelText().ToStdString(), item->IsEnabled()});
    }
    opened.push_back({control->GetId(), entries});
    // GTK maps the popup as a top-level window named after the program (the tests' X session
    // names it "toolkit_tests"); keys go to it then. The sender leaves a marker once they are
    // out, so that no sender of this menu is left when the next one opens.
    const std::string keys = pendingKeys.empty() ? "Escape" : pendingKeys;
    const std::string line =
        "(n=0; until " + std::string(kParamMenuPopupSearch) +
        " || [ $n -ge 200 ]; do sleep 0.05; n=$((n + 1)); done; sleep 0.2; "
        "xdotool key " +
        keys + "; touch '" + keysSentMarker(opened.size()) + "') &";
    std::system(line.c_str());
  }
  std::string keysSentMarker(size_t menu) const {
    return markers / ("keys-sent-" + std::to_string(menu));
  }
  static bool paramMenuPopupShown() { return std::system(kParamMenuPopupSearch) == 0; }

  // Right click at the control's centre with keys for the menu (Escape closes it); answers
  // whether a menu opened for the control.
  bool rightClick(wxWindow* control, const std::string& keys = "Escape", int waitMs = 4000) {
    pendingKeys = keys;
    const size_t before = opened.size();
    const wxPoint p = control->GetScreenPosition();
    const wxSize s = control->GetSize();
    const std::string move =
        "xdotool mousemove " + std::to_string(p.x + s.x / 2) + " " + std::to_string(p.y + s.y / 2);
    EXPECT_EQ(std::system(move.c_str()), 0);
    session->pump(150);
    EXPECT_EQ(std::system("xdotool click 3"), 0);
    const bool shown = session->pumpUntil([&] { return opened.size() > before; }, waitMs);
    // The popup's nested loop has returned (the chosen entry has acted); the next click waits
    // until the keys' sender is done and the popup is unmapped.
    if (shown) {
      const std::string marker = keysSentMarker(opened.size());
      EXPECT_TRUE(session->pumpUntil(
          [&] { return std::filesystem::exists(marker) && !paramMenuPopupShown(); }, 15000))
          << "the menu stayed open";
    }
    return shown && opened.back().first == control->GetId();
  }
  const ShownMenu& lastMenu() const { return opened.back().second; }

  static ShownMenu expectedMenu(const ParameterMenuIds& ids, bool linked, bool manage,
                                bool setValue) {
    ShownMenu menu;
    if (ids.setValue >= 0) menu.push_back({ids.setValue, "Set value", setValue});
    menu.push_back({ids.reset, "Reset to default value", true});
    menu.push_back({ids.removeTo, "Remove all parameter links (to)", linked});
    menu.push_back({ids.removeFrom, "Remove all parameter links (from)", linked});
    menu.push_back({ids.manage, "Manage parameter links", manage});
    return menu;
  }

  size_t linkCount() { return ParameterPool::instance()->getLinks().size(); }

  XvfbSession* session = nullptr;
  NullZimbleContext context;
  DSPInfo dsp{44100, 64, 1024, 4, 0, false};
  ToneGenerator oscillator;
  Gain gain{false};
  Gain otherGain{false};
  ParamMenuFakeDialogs dialogs;
  wxFrame* top = nullptr;
  ParamMenuTestPanel* panel = nullptr;
  Choice* waveChoice = nullptr;
  CheckBox* bandCheck = nullptr;
  Slider* gainSlider = nullptr;
  Slider* verticalSlider = nullptr;
  Choice* unboundChoice = nullptr;
  TextBox* textBox = nullptr;
  std::string pendingKeys;
  std::vector<std::pair<int, ShownMenu>> opened;
  testenv::TempDir markers;
};

TEST_F(ParameterWidgetsWindowTest, RightClickShowsEachControlsEntriesAndIds) {
  struct Row {
    wxWindow* control;
    ParameterMenuIds ids;
  };
  const std::vector<Row> rows{
      {waveChoice, kChoiceMenuIds}, {bandCheck, kChoiceMenuIds}, {gainSlider, kSliderMenuIds}};
  // Without links the three link entries are disabled.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.control->GetName().ToStdString());
    ASSERT_TRUE(rightClick(r.control));
    EXPECT_EQ(lastMenu(), expectedMenu(r.ids, false, false, true));
  }
  // Linked parameters (the oscillator's two as targets, the gain's as source): the remove
  // entries are enabled; "Manage parameter links" only once its dialog is offered.
  ParameterPool& pool = *ParameterPool::instance();
  ASSERT_TRUE(pool.link(gain.getParameter(0), oscillator.getParameter(0), nullptr, true));
  ASSERT_TRUE(pool.link(gain.getParameter(0), oscillator.getParameter(1), nullptr, true));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.control->GetName().ToStdString());
    ASSERT_TRUE(rightClick(r.control));
    EXPECT_EQ(lastMenu(), expectedMenu(r.ids, true, false, true));
  }
  dialogs.offerLinks = true;
  ASSERT_TRUE(rightClick(gainSlider));
  EXPECT_EQ(lastMenu(), expectedMenu(kSliderMenuIds, true, true, true));
  // "Manage parameter links" (the fifth entry) hands the gain's two links to the dialog.
  ASSERT_TRUE(rightClick(gainSlider, "Down Down Down Down Down Return"));
  EXPECT_EQ(dialogs.managed, std::vector<size_t>{2});
}

TEST_F(ParameterWidgetsWindowTest, NoMenuWithoutListenerOrOnADisabledControl) {
  EXPECT_FALSE(rightClick(unboundChoice, "Escape", 1500));
  waveChoice->Disable();
  EXPECT_FALSE(rightClick(waveChoice, "Escape", 1500));
  waveChoice->Enable();
  EXPECT_TRUE(rightClick(waveChoice));
}

TEST_F(ParameterWidgetsWindowTest, ResetAndSetValueActOnTheParameterAndMoveTheSlider) {
  Parameter* amplitude = gain.getParameter(0);
  ASSERT_TRUE(amplitude->setValue(0.25));
  gainSlider->SetValue(gainSlider->positionOf(amplitude->getNormalized()));
  // "Reset to default value" (second entry of a slider): the default text "1" is set through
  // the module, the slider follows at once.
  ASSERT_TRUE(rightClick(gainSlider, "Down Down Return"));
  double value = 0.0;
  amplitude->getValue(value);
  EXPECT_DOUBLE_EQ(value, 1.0);
  EXPECT_EQ(gainSlider->GetValue(), int(std::trunc(amplitude->getNormalized() * 255.0)));

  // "Set value" asks in dB for this decibel parameter and sets 10^(dB/20).
  dialogs.answer = -6.0;
  ASSERT_TRUE(rightClick(gainSlider, "Down Return"));
  ASSERT_EQ(dialogs.prompts, std::vector<std::string>{"Change value|Amplitude"});
  EXPECT_NEAR(dialogs.shownInitial, 0.0, 1e-9);
  amplitude->getValue(value);
  EXPECT_NEAR(value, std::pow(10.0, -6.0 * 0.05), 1e-9);
  EXPECT_EQ(gainSlider->GetValue(), int(std::trunc(amplitude->getNormalized() * 255.0)));

  // A value out of range changes nothing; the slider stays.
  dialogs.answer = 99.0;
  const int before = gainSlider->GetValue();
  ASSERT_TRUE(rightClick(gainSlider, "Down Return"));
  double after = 0.0;
  amplitude->getValue(after);
  EXPECT_DOUBLE_EQ(after, value);
  EXPECT_EQ(gainSlider->GetValue(), before);

  // A vertical slider shows 1 - normalized.
  Parameter* vertical = otherGain.getParameter(0);
  ASSERT_TRUE(rightClick(verticalSlider, "Down Down Return"));
  EXPECT_EQ(verticalSlider->GetValue(), int(std::trunc((1.0 - vertical->getNormalized()) * 255.0)));
}

TEST_F(ParameterWidgetsWindowTest, RemoveLinksToAndFromActOnThePool) {
  ParameterPool& pool = *ParameterPool::instance();
  Parameter* wave = oscillator.getParameter(0);
  Parameter* band = oscillator.getParameter(1);
  Parameter* amplitude = gain.getParameter(0);
  ASSERT_TRUE(pool.link(amplitude, wave, nullptr, true));                  // wave is a target
  ASSERT_TRUE(pool.link(wave, otherGain.getParameter(0), nullptr, true));  // and a source
  ASSERT_TRUE(pool.link(amplitude, band, nullptr, true));
  ASSERT_EQ(linkCount(), 3u);

  // Choice: "(to)" is the second entry; only the link ending at the wave type goes.
  ASSERT_TRUE(rightClick(waveChoice, "Down Down Return"));
  std::vector<ParameterLink> links;
  pool.getLinksOfParameter(wave, links);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].start, wave);
  EXPECT_EQ(linkCount(), 2u);
  // "(from)", the third entry, removes the one it starts.
  ASSERT_TRUE(rightClick(waveChoice, "Down Down Down Return"));
  links.clear();
  pool.getLinksOfParameter(wave, links);
  EXPECT_TRUE(links.empty());
  EXPECT_EQ(linkCount(), 1u);
  // Slider, "(from)" is its fourth entry: the gain's link to the band switch goes.
  ASSERT_TRUE(rightClick(gainSlider, "Down Down Down Down Return"));
  EXPECT_EQ(linkCount(), 0u);
}

TEST_F(ParameterWidgetsWindowTest, ChoiceWheelStepsAndSendsTheChoiceEvent) {
  std::vector<int> selections;
  panel->Bind(wxEVT_CHOICE, [&](wxCommandEvent& e) {
    if (e.GetId() == kWaveChoiceId) selections.push_back(waveChoice->GetSelection());
  });
  const wxPoint p = waveChoice->GetScreenPosition();
  const wxSize s = waveChoice->GetSize();
  ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(p.x + s.x / 2) + " " +
                         std::to_string(p.y + s.y / 2))
                            .c_str()),
            0);
  session->pump(150);
  // Nothing selected: any notch selects the first item.
  waveChoice->SetSelection(wxNOT_FOUND);
  ASSERT_EQ(std::system("xdotool click 5"), 0);  // toward the user
  ASSERT_TRUE(session->pumpUntil([&] { return selections.size() == 1; }));
  EXPECT_EQ(selections, std::vector<int>{0});
  ASSERT_EQ(std::system("xdotool click 5 click 5"), 0);
  ASSERT_TRUE(session->pumpUntil([&] { return selections.size() == 3; }));
  EXPECT_EQ(selections, (std::vector<int>{0, 1, 2}));
  ASSERT_EQ(std::system("xdotool click 4"), 0);  // away from the user: previous
  ASSERT_TRUE(session->pumpUntil([&] { return selections.size() == 4; }));
  EXPECT_EQ(waveChoice->GetSelection(), 1);

  // At the ends nothing moves and no event comes.
  struct Row {
    int start;
    int rotation;
  };
  for (const Row& r : {Row{0, 120}, Row{5, -120}}) {
    waveChoice->SetSelection(r.start);
    const size_t count = selections.size();
    EXPECT_FALSE(waveChoice->stepByRotation(r.rotation));
    EXPECT_EQ(waveChoice->GetSelection(), r.start);
    EXPECT_EQ(selections.size(), count);
  }
  EXPECT_FALSE(waveChoice->stepByRotation(0));
}

TEST_F(ParameterWidgetsWindowTest, TextBoxCommitsOnFocusLossEvenUnchanged) {
  std::vector<std::string> commits;
  panel->Bind(wxEVT_TEXTBOX_COMMIT, [&](wxCommandEvent& e) {
    EXPECT_EQ(e.GetId(), kTextBoxId);
    EXPECT_EQ(e.GetEventObject(), textBox);
    commits.push_back(e.GetString().ToStdString());
  });
  textBox->SetFocus();
  session->pump(200);
  ASSERT_TRUE(textBox->HasFocus());
  bandCheck->SetFocus();  // as Tab or a click elsewhere does
  ASSERT_TRUE(session->pumpUntil([&] { return commits.size() == 1; }));
  EXPECT_EQ(commits, std::vector<std::string>{"440"});
  textBox->SetFocus();
  session->pump(200);
  ASSERT_EQ(std::system("xdotool key ctrl+a type 880"), 0);
  session->pump(200);
  ASSERT_EQ(std::system("xdotool key Tab"), 0);
  ASSERT_TRUE(session->pumpUntil([&] { return commits.size() == 2; }));
  EXPECT_EQ(commits.back(), "880");
}

TEST_F(ParameterWidgetsWindowTest, SliderPositionsOfNormalizedValues) {
  struct Row {
    Slider* slider;
    double normalized;
    int position;
  };
  for (const Row& r :
       {Row{verticalSlider, 0.25, 191}, Row{gainSlider, 0.25, 63}, Row{verticalSlider, 1.0, 0},
        Row{gainSlider, 1.0, 255}, Row{gainSlider, 0.999, 254}}) {
    EXPECT_EQ(r.slider->positionOf(r.normalized), r.position) << r.normalized;
  }
}

TEST_F(ParameterWidgetsWindowTest, CachedChoicesOfOneKindShareTextLengthAndBestSize) {
  const wxString shortList[] = {"a", "b"};
  const wxString longList[] = {"a much longer first entry", "and a second one", "third"};
  auto* first = new CachedChoice("param-widgets-kind", panel, wxID_ANY, wxPoint(200, 200),
                                 wxDefaultSize, 2, shortList);
  auto* second = new CachedChoice("param-widgets-kind", panel, wxID_ANY, wxPoint(200, 240),
                                  wxDefaultSize, 3, longList);
  EXPECT_EQ(CachedChoice::cachedTextLength("param-widgets-kind"), 2);
  EXPECT_EQ(first->GetBestSize(), second->GetBestSize());
  EXPECT_EQ(second->GetCount(), 3u);
  EXPECT_EQ(second->GetString(0), longList[0]);
  auto* other = new CachedChoice("param-widgets-other", panel, wxID_ANY, wxPoint(200, 280),
                                 wxDefaultSize, 3, longList);
  EXPECT_EQ(CachedChoice::cachedTextLength("param-widgets-other"), 25 + 16 + 5);
  EXPECT_EQ(other->GetCount(), 3u);
}

TEST_F(ParameterWidgetsWindowTest, ClassRecordsAndWindowNames) {
  struct Row {
    const char* className;
    const char* baseName;
  };
  for (const Row& r : {Row{"Choice", "wxChoice"}, Row{"CachedChoice", "Choice"},
                       Row{"CheckBox", "wxCheckBox"}, Row{"Slider", "wxSlider"},
                       Row{"TextBox", "wxTextCtrl"}, Row{"StaticText", "wxStaticText"}}) {
    SCOPED_TRACE(r.className);
    const wxClassInfo* info = wxClassInfo::FindClass(r.className);
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->IsDynamic());
    EXPECT_EQ(wxString(info->GetBaseClassName1()), wxString(r.baseName));
  }
  EXPECT_EQ(waveChoice->GetName(), "choice");
  EXPECT_EQ(bandCheck->GetName(), "check");
  EXPECT_EQ(gainSlider->GetName(), "slider");
  EXPECT_EQ(textBox->GetName(), "text");
  EXPECT_TRUE(waveChoice->IsKindOf(wxCLASSINFO(wxChoice)));
  auto* label = new StaticText(panel, wxID_ANY, "label");
  EXPECT_EQ(label->GetName(), "staticText");
  auto* cached = new CachedChoice("param-widgets-names", panel, wxID_ANY, wxDefaultPosition,
                                  wxDefaultSize, 0, nullptr);
  EXPECT_EQ(cached->GetName(), "choice");
  EXPECT_TRUE(cached->IsKindOf(wxCLASSINFO(Choice)));
}

}  // namespace
}  // namespace korvane
