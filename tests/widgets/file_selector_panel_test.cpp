// The file selector panels: which dialog each pair of a parameter's "fileOperation" and
// "fileType" attributes opens, the path that reaches the parameter (with the save format's
// extension), the folder remembered per type, and both panels' labels; the wx panel's "..."
// button clicked in a real window on the tests' private X server, the toolkit panel's button on
// an offscreen frame.

#include "widgets/file_selector_panel.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "controls/cz01_text_button.h"
#include "model/parameter.h"
#include "runtime/config_keys.h"
#include "runtime/files.h"
#include "runtime/settings.h"
#include "tests/model/param_test_support.h"
#include "tests/model/zimble_test_support.h"
#include "tests/support/expected_peer.h"
#include "tests/toolkit/toolkit_test_support.h"
#include "tests/widgets/fake_file_dialogs.h"
#include "toolkit/text_label.h"
#include "widgets/file_selector.h"
#include "widgets/k_buttons.h"
#include "widgets/static_text.h"
#include "widgets/ui_styles.h"
#include "xvfb_session.h"

namespace korvane {
namespace {

using testing::TestSource;

// An absent key gives an empty string here, because value starts empty and the result of the read
// is ignored.
std::string settingOf(const char* key) {
  std::string value;
  readRegistryString(settingsRoot, key, value);
  return value;
}

// gtest builds a new fixture for each test, so the source, the parameter and the dialog queue
// start fresh. Tests queue answers in dialogs, run a chooser or a panel, then look at what was
// asked, at the parameter and at the settings.
class FileSelectorPanelTest : public ::testing::Test {
 protected:
  // The settings are redirected first, since choosing a file writes the remembered folder.
  void SetUp() override {
    testing::useTemporarySettings();
    file = source.addText(7, "File", "");
  }
  // A null argument leaves the attribute absent, which is not the same as setting it to an empty
  // string.
  void setAttributes(const char* operation, const char* type) {
    if (operation != nullptr) file->setAttribute("fileOperation", operation);
    if (type != nullptr) file->setAttribute("fileType", type);
  }
  std::string value() const {
    std::string v;
    file->getValue(v);
    return v;
  }

  TestSource source{"file-selector-panel-source"};
  // Points into source, which created it; the fixture never deletes it.
  Parameter* file = nullptr;
  // Constructing this member installs it as the dialog driver. Members are destroyed in reverse
  // order, so the driver is reset before source goes away.
  FakeFileDialogs dialogs;
};

TEST_F(FileSelectorPanelTest, AttributesChooseTheDialogAndTheStoredPath) {
  struct Row {
    const char* operation;  // null: attribute absent
    const char* type;
    std::string answer;
    // Zero-based index of the filter the user picked. For an audio save 2 is "*.flac", so
    // "/b/x.wav" is stored as "/b/x.wav.flac".
    int filter;
    const char* title;
    int mode;
    // Empty means that the row does not check the pattern.
    std::string firstPattern;
    std::string stored;
    const char* folderKey;
  };
  // A save adds the picked format's extension unless the name already ends in it, whatever the
  // case: "take.AIFF" with filter 1 stays as it is. Another format's extension is kept, not
  // replaced, so "x.flac" with filter 3 becomes "x.flac.w64". With both attributes absent the
  // result is the same as for an audio save.
  const std::vector<Row> rows{
      {nullptr, nullptr, "/a/take.wav", 0, "Select a file", FileSelectorRequest::kSave, "*.wav",
       "/a/take.wav", Application_audioDir},
      {"save", "audio", "/a/take.AIFF", 1, "Select a file", FileSelectorRequest::kSave, "*.wav",
       "/a/take.AIFF", Application_audioDir},
      {"save", "audio", "/b/x.wav", 2, "Select a file", FileSelectorRequest::kSave, "*.wav",
       "/b/x.wav.flac", Application_audioDir},
      {"save", "audio", "/b/x.flac", 3, "Select a file", FileSelectorRequest::kSave, "*.wav",
       "/b/x.flac.w64", Application_audioDir},
      {"load", "audio", "/c/loop.wav", 0, "Open an audio file", FileSelectorRequest::kOpen, "",
       "/c/loop.wav", Application_audioDir},
      {"load", "MIDI", "/m/song.mid", 0, "Open a MIDI file", FileSelectorRequest::kOpen, "",
       "/m/song.mid", Application_midiDir},
      {"load", "PVOC", "/p/voice.pv", 0, "Open a PVOC file", FileSelectorRequest::kOpen, "*.pv",
       "/p/voice.pv", Application_pvocDir},
      {"save", "MIDI", "/n/out.mid", 0, "Select a file", FileSelectorRequest::kSave, "*.mid",
       "/n/out.mid", Application_midiDir},
      {"save", "PVOC", "/q/out.pv", 0, "Select a file", FileSelectorRequest::kSave, "*.pv",
       "/q/out.pv", Application_pvocDir},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.answer);
    // A new source for each row keeps the attributes of one row out of the next and lets the
    // changed list start empty. This file hides the fixture's member.
    TestSource s("file-selector-row");
    Parameter* file = s.addText(7, "File", "");
    if (r.operation != nullptr) file->setAttribute("fileOperation", r.operation);
    if (r.type != nullptr) file->setAttribute("fileType", r.type);
    // The fake is shared by all rows, so its record is cleared to make asked[0] this row's dialog.
    dialogs.asked.clear();
    dialogs.answer({r.answer}, r.filter);
    std::string path;
    ASSERT_TRUE(chooseParameterFile(file, nullptr, path));
    ASSERT_EQ(dialogs.asked.size(), 1u);
    // This refers into the asked vector, which the second dialog below may reallocate, so it must
    // not be used after that call.
    const FileDialogSpec& spec = dialogs.asked[0];
    EXPECT_EQ(spec.title, r.title);
    EXPECT_EQ(spec.mode, r.mode);
    if (!r.firstPattern.empty()) { EXPECT_EQ(spec.filters.at(0).pattern, r.firstPattern); }
    // The save rows share one title, so the first pattern is what tells audio from MIDI and PVOC.
    if (r.mode == FileSelectorRequest::kSave && std::string(r.title) == "Select a file" &&
        r.firstPattern == "*.wav") {
      ASSERT_EQ(spec.filters.size(), 4u);
      EXPECT_EQ(spec.filters[1].pattern, "*.aiff");
      EXPECT_EQ(spec.filters[2].pattern, "*.flac");
      EXPECT_EQ(spec.filters[3].pattern, "*.w64");
    }
    EXPECT_EQ(path, r.stored);
    std::string folder;
    fileDirectoryOf(folder, r.answer);
    EXPECT_EQ(settingOf(r.folderKey), folder);
    // The next dialog of the type starts in the remembered folder.
    dialogs.answer({r.answer}, r.filter);
    ASSERT_TRUE(chooseParameterFile(file, nullptr, path));
    EXPECT_EQ(dialogs.asked.back().folder, folder);
    // The parameter changes only when the choice is applied.
    EXPECT_TRUE(s.changed.empty());
    applyParameterFile(file, path);
    std::string v;
    file->getValue(v);
    EXPECT_EQ(v, r.stored);
    // Two dialogs were confirmed but only one choice was applied, hence a single change.
    EXPECT_EQ(s.changed.size(), 1u);
  }
}

TEST_F(FileSelectorPanelTest, UnknownAttributesAndCancelChangeNothing) {
  // Attribute values are matched with their case: "midi" and "Load" are refused just like the
  // unknown type "WAV", and no dialog opens.
  for (auto [op, type] :
       {std::pair{"save", "midi"}, std::pair{"Load", "audio"}, std::pair{"load", "WAV"}}) {
    SCOPED_TRACE(std::string(op) + "/" + type);
    TestSource s("file-selector-unknown");
    Parameter* kept = s.addText(7, "File", "/kept.wav");
    kept->setAttribute("fileOperation", op);
    kept->setAttribute("fileType", type);
    std::string path;
    EXPECT_FALSE(chooseParameterFile(kept, nullptr, path));
    EXPECT_TRUE(dialogs.asked.empty());
  }
  // Cancelled: nothing chosen, nothing remembered.
  writeRegistryString(settingsRoot, Application_audioDir, "/before");
  std::string path;
  // Nothing is queued, so the fake returns a default answer, which counts as a cancel. The
  // fixture's parameter has no attributes and falls under audio, so the audio folder is the one
  // that must keep "/before".
  EXPECT_FALSE(chooseParameterFile(file, nullptr, path));
  EXPECT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(settingOf(Application_audioDir), "/before");
  EXPECT_EQ(fileSelectorLabelText(""), "No Selection               ");
  EXPECT_EQ(fileSelectorLabelText("/x/y/take.flac"), "take.flac");
}

TEST_F(FileSelectorPanelTest, ToolkitPanelLabelButtonAndBrowse) {
  toolkit_test::OffscreenFrame f(VSTGUI::CRect(0, 0, 220, 80));
  // The frame takes over the panel with addView, so the test does not release it.
  auto* panel = new CZ01FileSelectorPanel(VSTGUI::CRect(0, 0, 200, 60), f.frame, file, 1, nullptr);
  f.frame->addView(panel);
  f.paintAll();
  EXPECT_STREQ(panel->getLabel()->getText(), "No Selection               ");
  EXPECT_TRUE(panel->isTypeOf("CZ01FileSelectorPanel"));
  EXPECT_TRUE(panel->isTypeOf("CViewContainer"));
  // The button: centred, below the label, as high as the style's rectangles say.
  const UIStyles& styles = *UIStyles::instance();
  const std::string style(styles.currentStyleName());
  VSTGUI::CFontDesc* font = styles.getFont(style, 0, 1.0);
  VSTGUI::ButtonStyle record;
  styles.fillTextButtonStyle(record, style, 1, 1.0);
  double w = 0, h = 0;
  record.font->getTextExtent("...", w, h);
  const VSTGUI::CRect& button = panel->getButton()->getViewSize();
  // The button is the text width plus 10 and centred in the 200 wide panel: a text 12 wide would
  // give a width of 22 and a left edge of 89.
  EXPECT_NEAR(button.left, (200 - (w + 10)) / 2, 1e-9);
  EXPECT_NEAR(button.getWidth(), w + 10, 1e-9);
  EXPECT_NEAR(button.top, font->getSize() + 8, 1e-9);
  EXPECT_NEAR(button.getHeight(), styles.getRect(style, 0).bottom - styles.getRect(style, 1).top,
              1e-9);
  EXPECT_EQ(panel->getButton()->getTag(), CZ01FileSelectorPanel::kBrowseButtonTag);

  // Another control's change does nothing; the button's browses and sets the label.
  dialogs.answer({"/d/drums.wav"});
  VSTGUI::CTextLabel other(VSTGUI::CRect(0, 0, 1, 1));
  panel->valueChanged(&other);
  EXPECT_TRUE(dialogs.asked.empty());
  // Called directly, as the button would call its listener. The answer queued above is still there
  // because the other control opened no dialog.
  panel->valueChanged(panel->getButton());
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(value(), "/d/drums.wav");
  EXPECT_STREQ(panel->getLabel()->getText(), "drums.wav");
  EXPECT_EQ(source.changed.size(), 1u);

  // Built for a parameter with a file: the label shows its name.
  auto* again = new CZ01FileSelectorPanel(VSTGUI::CRect(0, 0, 200, 60), f.frame, file, 1, nullptr);
  f.frame->addView(again);
  EXPECT_STREQ(again->getLabel()->getText(), "drums.wav");
}

TEST_F(FileSelectorPanelTest, WxPanelButtonClickedInAWindowSetsTheParameter) {
  toolkit_test::XvfbSession* session = toolkit_test::XvfbSession::get();
  if (!session) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) {
    SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
  }
  setAttributes("load", "MIDI");
  auto* top =
      new wxFrame(nullptr, wxID_ANY, "file selector panel", wxPoint(0, 0), wxSize(300, 120));
  auto* panel = new FileSelectorPanel(top, wxID_ANY, file, true);
  EXPECT_EQ(panel->getLabel()->GetLabel(), "No Selection               ");
  EXPECT_EQ(panel->GetName(), "panel");
  EXPECT_EQ(panel->getButton()->GetId(), FileSelectorPanel::kBrowseButtonId);
  top->Show();
  // The click below needs screen coordinates, so the window must be shown and settled before the
  // button's position is read.
  session->pumpUntil([&] { return top->IsShownOnScreen(); });
  session->pump(200);

  // Queued before the click, because the handler takes its answer while events are being pumped.
  dialogs.answer({"/midi/groove.mid"});
  const wxPoint p = panel->getButton()->GetScreenPosition();
  const wxSize s = panel->getButton()->GetSize();
  // Clicks the button's centre: a button at 100, 40 of size 80 by 30 is hit at 140, 55. The click
  // is handled only once the session pumps events.
  ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(p.x + s.x / 2) + " " +
                         std::to_string(p.y + s.y / 2) + " click 1")
                            .c_str()),
            0);
  ASSERT_TRUE(session->pumpUntil([&] { return !dialogs.asked.empty(); }));
  // The extra time lets an unwanted second dialog show up before the count is checked.
  session->pump(100);
  EXPECT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0].title, "Open a MIDI file");
  EXPECT_EQ(value(), "/midi/groove.mid");
  EXPECT_EQ(panel->getLabel()->GetLabel(), "groove.mid");
  EXPECT_EQ(settingOf(Application_midiDir), "/midi");
  EXPECT_EQ(source.changed.size(), 1u);

  // Disabling the panel disables its button.
  panel->Enable(false);
  EXPECT_FALSE(panel->getButton()->IsEnabled());
  panel->Enable(true);
  EXPECT_TRUE(panel->getButton()->IsEnabled());
  panel->setFile("/elsewhere/other.mid");
  EXPECT_EQ(panel->getLabel()->GetLabel(), "other.mid");
  // wx deletes a top-level window later, from the event loop, and its children with it. Pumping
  // lets that happen while the fixture's parameter still exists.
  top->Destroy();
  session->pump(50);
}

}  // namespace
}  // namespace korvane
