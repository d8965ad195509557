// Editors opened from the real board window: a board with an oscillator, a stereo mixer and a
// constant (a control module) in a shown window on the private X server; xdotool double-clicks
// each body and the module's editor window appears, titled with its name, with the generic
// editor the shell installs inside; a value typed into the constant's editor reaches the sound of
// the oscillator it drives in an offline render.

#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/stattext.h>

#include <algorithm>

#include <cstdlib>
#include <string>

#include "board/body.h"
#include "editors/editor_setup.h"
#include "engine/timers.h"
#include "engine/zimble_instance.h"
#include "editors/gui_container_frame.h"
#include "editors/presets_row.h"
#include "files/xml_serializer.h"
#include "modules/audio/bind_generators.h"
#include "modules/audio/bind_mixers.h"
#include "modules/control/bind_control.h"
#include "registry/factory.h"
#include "tests/board/patchbay_window_fixture.h"
#include "tests/board/support/board_test_instance.h"
#include "tests/engine/group_test_support.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"
#include "tests/support/test_env.h"
#include "tests/widgets/support/screen_probe.h"
#include "widgets/contained_gui.h"
#include "widgets/gui_generic.h"

namespace korvane::boardtest {
namespace {

class EditorBoardWindowTest : public PatchbayWindowTest<BoardCommandTest> {
 protected:
  void SetUp() override {
    PatchbayWindowTest::SetUp();
    if (IsSkipped()) return;
    if (!haveTool("xdotool")) SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
    static const int bound = bindGeneratorKinds() + bindMixerKinds() + bindControlKinds();
    (void)bound;
    installModuleEditors();
  }
  void TearDown() override {
    if (root != nullptr) {
      std::vector<Zimble*> closed;
      root->closeAllEditors(closed);
    }
    PatchbayWindowTest::TearDown();
    clearModuleEditors();
  }
  // A module of the catalogue on the board at a place, as the palette puts it there.
  Zimble& placed(const std::string& typeId, const std::string& name, float x, float y) {
    Zimble* m = Factory::instance()->newInstance(instance.get(), typeId, "");
    EXPECT_NE(m, nullptr) << typeId;
    m->setName(name);
    EXPECT_TRUE(m->init(instance.get(), root->getDSPInfo()));
    root->addZimble(m);
    m->setViewRect(0, WindowRect{x, y, 0.0f, 0.0f});
    return *m;
  }
  // Double-clicks the module's body in the board window and waits for its editor.
  GUIContainerFrame* doubleClickBody(Zimble& m) {
    std::vector<Body*> bodies;
    board->getScene()->bodiesOf(&m, bodies);
    EXPECT_EQ(bodies.size(), 1u);
    if (bodies.size() != 1) return nullptr;
    const wxPoint origin = board->GetScreenPosition();
    const ScreenRect& r = bodies[0]->getScreenRect();
    const int x = origin.x + int(r.x + r.width / 2), y = origin.y + int(r.y + r.height / 2);
    EXPECT_EQ(std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                           " click --repeat 2 --delay 80 1")
                              .c_str()),
              0);
    EXPECT_TRUE(session->pumpUntil(
        [&] { return m.getEditorFrame() != nullptr && m.getEditorFrame()->isShown(); }, 10000))
        << "no editor";
    return dynamic_cast<GUIContainerFrame*>(m.getEditorFrame());
  }
  // Opens a board document as the board of the test, as File > Open does: the board window
  // then shows the loaded group.
  void openBoardText(const std::string& text) {
    XMLSerializer reader;
    ZimbleGroupPtr loadedBoard = reader.loadText(text, instance.get(), nullptr, "saved");
    ASSERT_TRUE(loadedBoard) << "the board did not load";
    ZimbleGroup* group = loadedBoard.get();
    loadedBoard.reset(nullptr, true);
    instance->setMainGroup<ZimbleGroup>(nullptr);
    delete root;
    root = group;
    instance->setMainGroup(root);
    root->init(instance.get(), instance->getDSPInfo());
  }
  void paintNow() {
    const uint64_t before = board->getFrameCount();
    board->refresh();
    session->pumpUntil([&] { return board->getFrameCount() > before; });
  }
};

TEST_F(EditorBoardWindowTest, DoubleClickOnEachBodyOpensItsEditorTitledWithItsName) {
  Zimble& oscillator = placed("com.korvane.Oscillator", "Osc", -250, 150);
  Zimble& mixer = placed("com.korvane.StereoMixer4", "Mix", 0, 150);
  Zimble& constant = placed("com.korvane.Constant", "Const", 200, -100);
  open();
  paintNow();
  for (Zimble* m : {&oscillator, &mixer, &constant}) {
    SCOPED_TRACE(m->getName());
    GUIContainerFrame* frame = doubleClickBody(*m);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetTitle().utf8_string(), m->getName());
    EXPECT_TRUE(frame->IsShown());
    // The generic editor is the panel of a module without its own.
    EXPECT_NE(dynamic_cast<wxWindow*>(frame->getPanel()), nullptr);
    // The X server has the window under that name.
    session->pump(100);
    const std::string search =
        "xdotool search --onlyvisible --name '^" + m->getName() + "$' >/dev/null 2>&1";
    EXPECT_EQ(std::system(search.c_str()), 0);
    // Closed (hidden) again, so that it covers no body of the next double click.
    frame->Close();
    session->pumpUntil([&] { return !frame->IsShown(); });
    session->pump(1000);  // a user's pause before the next body
  }
}

// A board saved with a gain whose editor was 120 by 50 pixels (smaller than its rows).
constexpr const char* kSmallEditorBoard = R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<BoardLayout scaleFactor="1">
	<MediaPool>
	</MediaPool>
	<ZimbleGroup id="main" displayName="Saved" zoom="1" processingMode="process" version="1.0">
		<Geometry x="-1" y="-1" w="0" h="0"/>
		<Zimble id="gain" type="com.korvane.Gain" displayName="Gain_0" processingMode="process">
			<Geometry x="-80" y="100" w="0" h="0"/>
			<ChannelConfig numSampleIn="2" numSampleOut="2" numMidiIn="0" numMidiOut="0" numFreqIn="0" numFreqOut="0" numMagIn="0" numMagOut="0" numDiscIn="0" numDiscOut="0"/>
			<Gui state="normal" hidden="true" generic="true">
				<Geometry x="300" y="40" w="120" h="50"/>
			</Gui>
			<Parameter id="0" userMin="0" userMax="3.16228" lockedForRandom="false" mutationFactor="0.1">1.0</Parameter>
		</Zimble>
	</ZimbleGroup>
</BoardLayout>
)";

// The gain's editor, opened by a double click on its body, is as large as its rows need (its
// saved position kept): the rightmost button of the presets row ("Mutate") and the module row's
// "Mode" choice lie wholly in the frame's client area, on the screenshot too, and the "Mode"
// label is drawn in a colour that stands out from the row.
TEST_F(EditorBoardWindowTest, EditorSavedSmallerThanItsRowsGrowsToFitThem) {
  openBoardText(kSmallEditorBoard);
  ASSERT_EQ(root->getChildren().size(), 1u);
  Zimble& gain = *root->getChildren().begin()->second;
  ASSERT_EQ(gain.getGUIRect().width, 120.0f) << "the saved placement was not read";
  open();
  paintNow();
  GUIContainerFrame* frame = doubleClickBody(gain);
  ASSERT_NE(frame, nullptr);
  session->pumpUntil([&] { return frame->IsShownOnScreen(); });
  session->pump(200);  // the rows drawn
  EXPECT_EQ(frame->GetPosition(), wxPoint(300, 40));
  EXPECT_GT(frame->GetSize().x, 120);
  EXPECT_GT(frame->GetSize().y, 50);

  PresetsRow* presets = frame->getPresetsRow();
  ASSERT_NE(presets, nullptr);
  wxWindow* mutate = presets->FindWindow(PresetsRow::kMutateId);
  ASSERT_NE(mutate, nullptr);
  wxChoice* mode = frame->getModeChoice();
  ASSERT_NE(mode, nullptr);
  const wxRect client(frame->GetClientAreaOrigin() + frame->GetScreenPosition(),
                      frame->GetClientSize());
  for (wxWindow* control : {mutate, static_cast<wxWindow*>(mode)}) {
    SCOPED_TRACE(control->GetName().ToStdString());
    const wxRect onScreen(control->GetScreenPosition(), control->GetSize());
    EXPECT_TRUE(client.Contains(onScreen)) << "client " << client.x << "," << client.y << " "
                                           << client.width << "x" << client.height;
    // Its row is not shorter or narrower than the control either.
    const wxWindow* row = control->GetParent();
    const wxRect rowRect(row->GetScreenPosition(), row->GetSize());
    EXPECT_TRUE(rowRect.Contains(onScreen)) << "the control overflows its row";
  }

  if (!widgets_test::importAvailable()) SKIP_OR_FAIL_WITHOUT_PEER("ImageMagick import");
  testenv::TempDir folder;
  widgets_test::ScreenShot shot;
  ASSERT_TRUE(shot.captureScreen(folder / "editor.png"));
  // The frame's own pixels end at the client area's right edge: Mutate's right border is left
  // of it, and its label differs from the row's background.
  const wxRect m(mutate->GetScreenPosition(), mutate->GetSize());
  const wxColour rowColour = presets->GetBackgroundColour();
  const VSTGUI::CColor rowBackground{rowColour.Red(), rowColour.Green(), rowColour.Blue(), 255};
  bool mutateDrawn = false;
  for (int x = m.x + 2; x < m.GetRight() - 1; ++x)
    for (int y = m.y + 2; y < m.GetBottom() - 1; ++y)
      mutateDrawn = mutateDrawn || widgets_test::colourDistance(shot.rgb(x, y), rowBackground) > 40;
  EXPECT_TRUE(mutateDrawn) << "Mutate is not on the screenshot";
  // The Mode label stands out from the module row (it is not disabled).
  wxWindow* label = nullptr;
  for (wxWindow* child : frame->getToolBar()->GetChildren())
    if (dynamic_cast<wxStaticText*>(child) != nullptr) label = child;
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->IsEnabled());
  const wxRect l(label->GetScreenPosition(), label->GetSize());
  int brightest = 0;
  for (int x = l.x; x < l.GetRight(); ++x)
    for (int y = l.y; y < l.GetBottom(); ++y)
      brightest = std::max(brightest, widgets_test::colourDistance(shot.rgb(x, y), rowBackground));
  EXPECT_GT(brightest, 120) << "the Mode label is dim";
}

// Upward zero crossings per second of a recording.
double crossingRate(const std::vector<double>& samples, double sampleRate) {
  int crossings = 0;
  for (size_t i = 1; i < samples.size(); ++i)
    if (samples[i - 1] < 0.0 && samples[i] >= 0.0) ++crossings;
  return samples.empty() ? 0.0 : crossings * sampleRate / double(samples.size());
}

// The constant drives the oscillator's frequency input (a test source holds its amplitude at 1). Its editor, opened by a double click on
// its body, takes "440" and Return in the value field: the parameter is 440 and an offline
// render of the board gives a 440 Hz tone, where it gave none before.
TEST_F(EditorBoardWindowTest, ValueTypedIntoTheConstantsEditorSetsTheRenderedFrequency) {
  Zimble& oscillator = placed("com.korvane.Oscillator", "Osc", -250, 150);
  Zimble& constant = placed("com.korvane.Constant", "Freq", 200, -100);
  // Full amplitude at the oscillator's amplitude input.
  auto* level = new korvane::testing::ConstantSource([](int64_t) { return 1.0; });
  ASSERT_TRUE(level->init(instance.get(), root->getDSPInfo()));
  root->addZimble(level);
  auto* tap = new korvane::testing::Recorder(1);
  ASSERT_TRUE(tap->init(instance.get(), root->getDSPInfo()));
  root->addZimble(tap);
  ASSERT_TRUE(root->linkZimbles(ZimbleLink(constant.getUID(), 0, oscillator.getUID(), 0), true));
  ASSERT_TRUE(root->linkZimbles(ZimbleLink(level->getUID(), 0, oscillator.getUID(), 1), true));
  ASSERT_TRUE(root->linkZimbles(ZimbleLink(oscillator.getUID(), 0, tap->getUID(), 0), true));
  instance->addPostClockListener(tap);
  instance->setOffline(true);
  const double rate = root->getDSPInfo()->sampleRate;
  auto render = [&](int blocks) {
    {
      std::lock_guard<std::mutex> lock(tap->mutex);
      tap->blocks.clear();
    }
    for (int i = 0; i < blocks; ++i) OfflineTimer::runCycle(instance.get());
    std::vector<double> samples;
    std::lock_guard<std::mutex> lock(tap->mutex);
    for (const auto& block : tap->blocks) samples.insert(samples.end(), block[0].begin(), block[0].end());
    return samples;
  };
  const int blocks = int(rate / root->getDSPInfo()->bufferSize);  // about a second
  EXPECT_EQ(crossingRate(render(blocks), rate), 0.0) << "a tone before the edit";

  open();
  paintNow();
  GUIContainerFrame* frame = doubleClickBody(constant);
  ASSERT_NE(frame, nullptr);
  auto* editor = dynamic_cast<GUIGeneric*>(frame->getPanel());
  ASSERT_NE(editor, nullptr) << "no generic editor in the constant's frame";
  ASSERT_FALSE(editor->isScrolled());
  VSTGUI::CFrame* controls = editor->getFrame();
  session->pumpUntil([&] { return controls->getPaintCount() > 0; });
  const VSTGUI::CRect field = editor->rowRect(1);
  ASSERT_FALSE(field.isEmpty()) << "no value field";
  const wxPoint at = VSTGUI::wxWindowOf(controls)->GetScreenPosition();
  const int x = at.x + int(field.left + field.getWidth() / 2);
  const int y = at.y + int(field.top + field.getHeight() / 2);
  ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                         " click 1 sleep 0.2 key ctrl+a type --delay 30 440")
                            .c_str()),
            0);
  ASSERT_EQ(std::system("xdotool key Return"), 0);
  double value = 0;
  ASSERT_TRUE(session->pumpUntil([&] { return constant.getParameter(1)->getValue(value) && value == 440.0; }))
      << "the value is " << value;

  EXPECT_NEAR(crossingRate(render(blocks), rate), 440.0, 440.0 * 0.02);
  instance->removePostClockListener(tap);
}

}  // namespace
}  // namespace korvane::boardtest
