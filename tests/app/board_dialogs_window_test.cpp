// "Group Properties" and "Polyphonic Adapter" as the program installs them, opened from the main
// window's keys on a real board under the private X server: the keys and buttons that end them,
// what they show, and what their results make of the board (undoable group and polyphony steps).

#include <cairo.h>
#include <gtest/gtest.h>
#include <wx/cmdproc.h>
#include <wx/timer.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <mutex>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "board/board_dialogs.h"
#include "board/board_services.h"
#include "board/patchbay.h"
#include "controls/cz01_knob.h"
#include "controls/cz01_text_editor.h"
#include "dialogs/group_config_dialog.h"
#include "dialogs/polyphony_config_dialog.h"
#include "engine/poly_group.h"
#include "engine/zimble_document.h"
#include "files/board_file_services.h"
#include "files/board_io_binding.h"
#include "board_dialog_window_fixture.h"
#include "modules/audio/bind_generators.h"
#include "registry/factory.h"
#include "tests/support/test_env.h"
#include "tests/support/x_window_close.h"
#include "toolkit/option_menu.h"
#include "board/body.h"
#include "board/scene.h"
#include "engine/timers.h"
#include "files/xml_serializer.h"
#include "modules/audio/bind_mixers.h"
#include "runtime/random.h"
#include "modules/control/bind_control.h"
#include "tests/engine/group_test_support.h"
#include "tests/support/source_path.h"

namespace korvane {
namespace {


// Watches for the modal dialog of type D while its run lasts: on the first tick that finds it
// shown, `start` runs (it starts the keys or clicks, in the background), then `tick` on every
// tick, both on the GUI thread inside the dialog's modal loop.
template <class D>
class ModalWatch : public wxTimer {
 public:
  std::function<void(D&)> start;
  std::function<void(D&)> tick;
  bool seen = false;
  bool gone = false;  // seen, then no longer shown

  ModalWatch() { Start(20); }
  void Notify() override {
    bool shown = false;
    for (wxWindow* top : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<D*>(top);
      if (dialog == nullptr || !dialog->IsShown()) continue;
      if (!seen) {
        seen = true;
        if (start) start(*dialog);
      }
      shown = true;
      if (tick) tick(*dialog);
    }
    if (seen && !shown) gone = true;
  }
};

// The view with the tag in the dialog's content, or null.
template <class V>
V* viewWithTag(ToolkitModalDialog& dialog, int64_t tag) {
  VSTGUI::CViewContainer* content =
      dynamic_cast<VSTGUI::CViewContainer*>(dialog.toolkitFrame()->getView(0));
  if (content == nullptr) return nullptr;
  for (int32_t i = 0; i < content->getNbViews(); ++i) {
    VSTGUI::CView* view = content->getView(i);
    if (auto* control = dynamic_cast<VSTGUI::CControl*>(view); control && control->getTag() == tag)
      return dynamic_cast<V*>(view);
    if (auto* editor = dynamic_cast<VSTGUI::CTextEditor*>(view); editor && editor->getTag() == tag)
      return dynamic_cast<V*>(view);
  }
  return nullptr;
}

class BoardDialogsWindowTest : public apptest::BoardDialogWindowFixture {
 protected:
  void SetUp() override {
    apptest::BoardDialogWindowFixture::SetUp();
    if (IsSkipped()) return;
    // As start-up does: voice copies of a polyphonic group go through the board serializer and
    // the adapter factory. Whatever was installed before comes back in TearDown.
    previousSerializer = getBoardSerializer();
    previousAdapters = adapterFactory();
    ASSERT_NE(installBoardFileSerializer(), nullptr);
    ASSERT_NE(getBoardSerializer(), nullptr);
    serializerInstalled = true;
  }
  void TearDown() override {
    apptest::BoardDialogWindowFixture::TearDown();
    if (!serializerInstalled) return;
    setBoardSerializer(previousSerializer);
    setAdapterFactory(previousAdapters);
  }
  // An oscillator at that place on the board.
  Zimble* addModule(float x0, float y0) {
    static const int bound = bindGeneratorKinds();
    (void)bound;
    Zimble* m = Factory::instance()->newInstance(instance.get(), "com.korvane.Oscillator", "");
    EXPECT_NE(m, nullptr);
    EXPECT_TRUE(m->init(instance.get(), instance->getDSPInfo()));
    m->setViewRect(0, WindowRect(x0, y0, 0, 0));
    group->addZimble(m);
    return m;
  }
  // xdotool's pointer move to a point of the dialog's content (view units at zoom 1).
  static std::string moveTo(ToolkitModalDialog& dialog, double vx, double vy) {
    const wxPoint origin = dialog.panel()->GetScreenPosition();
    const int px = origin.x + int(vx * dialog.uiScale()), py = origin.y + int(vy * dialog.uiScale());
    return "mousemove --sync " + std::to_string(px) + " " + std::to_string(py);
  }
  // A click at a point of the dialog's content in the background.
  static void clickAt(ToolkitModalDialog& dialog, double vx, double vy,
                      const std::string& then = "click 1") {
    apptest::shell("(sleep 0.2; xdotool " + moveTo(dialog, vx, vy) + " " + then +
                   ") >/dev/null 2>&1 &");
  }
  static void wheelThenReturn(ToolkitModalDialog& dialog, double vx, double vy) {
    clickAt(dialog, vx, vy, "sleep 0.2 click 4 sleep 0.3 key Return");
  }
  // A group, never configured, at that place on the board.
  ZimbleGroup* addGroup(float x0, float y0) {
    ZimbleGroupPtr made = ZimbleGroup::create();
    made->init(instance.get(), instance->getDSPInfo());
    ZimbleGroup* sub = made.get();
    made.reset(nullptr, true);
    sub->setViewRect(0, WindowRect(x0, y0, 0, 0));
    group->addZimble(sub);
    return sub;
  }
  wxCommandProcessor& history() { return *undoHistoryOf(instance.get()); }
  std::vector<Zimble*> children() const {
    std::vector<Zimble*> out;
    for (const auto& entry : group->getChildren()) out.push_back(entry.second);
    return out;
  }
  // The one group on the board, or null.
  template <class G>
  G* onlyChild() const {
    const std::vector<Zimble*> all = children();
    return all.size() == 1 ? dynamic_cast<G*>(all.front()) : nullptr;
  }

  BoardSerializer* previousSerializer = nullptr;
  AdapterFactory* previousAdapters = nullptr;
  bool serializerInstalled = false;
};

TEST_F(BoardDialogsWindowTest, CtrlGTabsThroughTheFieldsAndEnterMakesOneUndoableGroup) {
  addModule(100, 100);
  addModule(300, 100);
  Patchbay* board = openBoard();
  board->selectAll();

  ModalWatch<GroupConfigDialog> watch;
  std::vector<int64_t> focusOrder;
  std::array<int32_t, 10> shown{};
  watch.start = [&](GroupConfigDialog& d) {
    EXPECT_EQ(d.GetTitle(), "Group Properties");
    shown = d.getCounts();
    // Tab to the name, edit it; Tab on to the author, edit; Tab on to the display path, edit;
    // then the keypad Enter takes the typed path and confirms.
    keysInto("Group Properties",
             "Tab Return ctrl+a V o i c e Tab Return ctrl+a M e Tab Return "
             "ctrl+a L i b backslash t F x KP_Enter");
  };
  watch.tick = [&](GroupConfigDialog& d) {
    VSTGUI::CView* focus = d.toolkitFrame()->getFocusView();
    auto* editor = dynamic_cast<VSTGUI::CTextEditor*>(focus);
    if (editor && (focusOrder.empty() || focusOrder.back() != editor->getTag()))
      focusOrder.push_back(editor->getTag());
  };
  keys("ctrl+g");
  ASSERT_TRUE(x->pumpUntil([&] { return history().GetCommands().GetCount() > 0; }, 8000));
  ASSERT_TRUE(watch.seen);
  watch.Stop();

  // A group never configured shows 2 Samples and 1 MIDI each way, the rest as counted (0).
  EXPECT_EQ(shown, (std::array<int32_t, 10>{2, 1, 0, 0, 0, 2, 1, 0, 0, 0}));
  EXPECT_EQ(focusOrder, (std::vector<int64_t>{GroupConfigDialog::kNameTag,
                                              GroupConfigDialog::kAuthorTag,
                                              GroupConfigDialog::kDisplayPathTag}));
  EXPECT_EQ(history().GetCommands().GetCount(), 1u);
  auto* made = onlyChild<ZimbleGroup>();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getName(), "Voice");
  EXPECT_EQ(made->getAuthor(), "Me");
  EXPECT_EQ(made->getDisplayPath(), "Lib\\tFx");
  EXPECT_EQ(made->getChildren().size(), 2u);
  EXPECT_EQ(ChannelCounts::ofPorts(*made).toDialogOrder(),
            (std::array<int32_t, 10>{2, 1, 0, 0, 0, 2, 1, 0, 0, 0}));

  // Ctrl+Z puts the two modules back.
  keys("ctrl+z");
  EXPECT_EQ(children().size(), 2u);
  EXPECT_EQ(onlyChild<ZimbleGroup>(), nullptr);
}

TEST_F(BoardDialogsWindowTest, EscapeAndTheCloseBoxLeaveNoHistoryEntry) {
  addModule(100, 100);
  Patchbay* board = openBoard();
  for (bool byCloseBox : {false, true}) {
    SCOPED_TRACE(byCloseBox ? "close box" : "Escape");
    board->selectAll();
    ModalWatch<GroupConfigDialog> watch;
    watch.start = [&](GroupConfigDialog& d) {
      if (byCloseBox) {
        d.CallAfter([] { EXPECT_TRUE(testenv::closeWindowTitled("Group Properties")); });
      } else {
        keysInto("Group Properties", "Escape");
      }
    };
    keys("ctrl+g");
    ASSERT_TRUE(x->pumpUntil([&] { return watch.gone; }, 8000));
    x->pump(300);
    EXPECT_EQ(history().GetCommands().GetCount(), 0u);
    EXPECT_EQ(children().size(), 1u);
    EXPECT_EQ(onlyChild<ZimbleGroup>(), nullptr);
  }
}

// The pixels of a square of the screenshot, one per pixel, row by row.
std::vector<uint32_t> boardDialogSquare(cairo_surface_t* shot, const wxPoint& at, int side) {
  std::vector<uint32_t> out;
  const unsigned char* data = cairo_image_surface_get_data(shot);
  const int stride = cairo_image_surface_get_stride(shot);
  for (int y = at.y; y < at.y + side; ++y)
    for (int x = at.x; x < at.x + side; ++x)
      out.push_back(*reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xFFFFFFu);
  return out;
}

TEST_F(BoardDialogsWindowTest, GroupPropertiesShowTheGroupsCountsAndZoomWithTheWindow) {
  if (apptest::shell("command -v import >/dev/null 2>&1") != 0)
    SKIP_OR_FAIL_WITHOUT_PEER("ImageMagick");
  // A group configured with 2 frequency and 3 magnitude inputs, 2 sample and 3 magnitude
  // outputs: on the screen the knobs of equal counts look alike.
  ZimbleGroup* sub = addGroup(200, 200);
  ChannelCounts counts;
  counts.set(PortKind::Frequency, ChannelCounts::kInputs, 2);
  counts.set(PortKind::Magnitude, ChannelCounts::kInputs, 3);
  counts.set(PortKind::Sample, ChannelCounts::kOutputs, 2);
  counts.set(PortKind::Magnitude, ChannelCounts::kOutputs, 3);
  counts.applyTo(*sub);
  Patchbay* board = openBoard();
  board->selectAll();

  ModalWatch<GroupConfigDialog> watch;
  double frequencies = -1, magnitudes = -1, zoomBoth = 0, zoomWide = 0;
  // Knob squares of the screenshot by tag.
  std::map<int, std::vector<uint32_t>> knobPixels;
  std::vector<uint32_t> blank;
  int step = 0, paintedTicks = 0;
  watch.start = [&](GroupConfigDialog& d) {
    frequencies = viewWithTag<VSTGUI::CZ01Knob>(d, 403)->getValue();
    magnitudes = viewWithTag<VSTGUI::CZ01Knob>(d, 404)->getValue();
    EXPECT_EQ(d.GetClientSize(), wxSize(510, 360));
  };
  watch.tick = [&](GroupConfigDialog& d) {
    if (step == 0 && d.toolkitFrame()->getPaintCount() > 0 && ++paintedTicks > 5) {
      // The dialog as drawn at zoom 1: each knob's 20 x 20 square.
      testenv::TempDir shots;
      const std::string png = shots / "group.png";
      if (apptest::shell("import -window root png:" + png + " 2>/dev/null") == 0) {
        cairo_surface_t* shot = cairo_image_surface_create_from_png(png.c_str());
        if (cairo_surface_status(shot) == CAIRO_STATUS_SUCCESS) {
          cairo_surface_flush(shot);
          const wxPoint o = d.panel()->GetScreenPosition();
          const double s = d.uiScale();
          const int xs[5] = {70, 160, 250, 360, 470};
          for (int i = 0; i < 10; ++i) {
            const wxPoint at(o.x + int(xs[i % 5] * s), o.y + int((i < 5 ? 39 : 114) * s));
            knobPixels[400 + i] = boardDialogSquare(shot, at, int(20 * s));
          }
          // Between the rows: the dialog's background.
          blank = boardDialogSquare(shot, wxPoint(o.x + int(300 * s), o.y + int(265 * s)),
                                    int(20 * s));
        }
        cairo_surface_destroy(shot);
      }
      d.SetClientSize(765, 540);
      step = 1;
    } else if (step == 1 && d.GetClientSize() == wxSize(765, 540)) {
      zoomBoth = d.toolkitFrame()->getZoom();
      d.SetClientSize(1020, 360);
      step = 2;
    } else if (step == 2 && d.GetClientSize() == wxSize(1020, 360)) {
      zoomWide = d.toolkitFrame()->getZoom();
      step = 3;
      // The wheel on the "Frequencies" input knob turns it up by one, then Return confirms.
      wheelThenReturn(d, 370, 49);
    }
  };
  // The pointer off the dialog: no knob highlighted.
  ASSERT_EQ(apptest::shell("xdotool mousemove 1270 1010"), 0);
  keys("ctrl+9");
  ASSERT_TRUE(x->pumpUntil([&] { return history().GetCommands().GetCount() > 0; }, 8000));
  EXPECT_EQ(frequencies, 2);
  EXPECT_EQ(magnitudes, 3);
  EXPECT_DOUBLE_EQ(zoomBoth, 1.5);
  EXPECT_DOUBLE_EQ(zoomWide, 1.0);
  EXPECT_EQ(sub->portCount(kSideInput, PortKind::Frequency), 3u);
  EXPECT_EQ(sub->portCount(kSideInput, PortKind::Magnitude), 3u);

  // On the screen: "Frequencies" in looks as "Samples" out (2), "Magnitudes" in as
  // "Magnitudes" out (3), the knobs at 0 alike; 2, 3 and 0 differ and show something.
  ASSERT_EQ(knobPixels.size(), 10u) << "no screenshot of the dialog";
  EXPECT_TRUE(knobPixels[403] == knobPixels[405]);
  EXPECT_TRUE(knobPixels[404] == knobPixels[409]);
  EXPECT_TRUE(knobPixels[400] == knobPixels[401]);
  EXPECT_TRUE(knobPixels[400] == knobPixels[406]);
  EXPECT_FALSE(knobPixels[403] == knobPixels[404]);
  EXPECT_FALSE(knobPixels[403] == knobPixels[400]);
  EXPECT_FALSE(knobPixels[404] == knobPixels[400]);
  const auto distinct = [](const std::vector<uint32_t>& square) {
    return std::set<uint32_t>(square.begin(), square.end()).size();
  };
  EXPECT_GT(distinct(knobPixels[403]), 2u) << "the knob draws nothing";
  EXPECT_EQ(distinct(blank), 1u);
}

TEST_F(BoardDialogsWindowTest, CtrlSevenMakesTheGroupPolyphonicAndUnPolyphonizeDissolvesIt) {
  addModule(100, 100);
  Patchbay* board = openBoard();
  board->selectAll();
  {
    ModalWatch<GroupConfigDialog> watch;
    watch.start = [&](GroupConfigDialog&) { keysInto("Group Properties", "Return"); };
    keys("ctrl+g");
    ASSERT_TRUE(x->pumpUntil([&] { return history().GetCommands().GetCount() == 1; }, 8000));
  }
  ZimbleGroup* made = onlyChild<ZimbleGroup>();
  ASSERT_NE(made, nullptr);
  board->selectAll();

  // A plain group: 12 voices, "None", "Arbitrary", retrigger off and disabled until the knob
  // is at 1, "UnPolyphonize" disabled.
  struct Shown {
    double voices = 0;
    std::string protection, stealing;
    bool retriggerActive = true, retriggerActiveAtOne = false, retriggerActiveAgain = true;
    bool unpolyphonizeActive = true;
  } shown;
  {
    ModalWatch<PolyphonyConfigDialog> watch;
    watch.start = [&](PolyphonyConfigDialog& d) {
      EXPECT_EQ(d.GetTitle(), "Polyphonic Adapter");
      shown.voices = viewWithTag<VSTGUI::CZ01Knob>(d, 400)->getValue();
      shown.protection = viewWithTag<VSTGUI::COptionMenu>(d, 401)->getCurrent()->getTitle();
      shown.stealing = viewWithTag<VSTGUI::COptionMenu>(d, 402)->getCurrent()->getTitle();
      shown.retriggerActive = d.retriggerButton()->isActive();
      shown.unpolyphonizeActive = viewWithTag<VSTGUI::CControl>(d, 404)->isActive();
      // The wheel takes the knob down to 1 voice, one step up, back to 12, then "OK".
      clickAt(d, 130, 18,
              "sleep 0.2 click --repeat 11 --delay 60 5 sleep 0.4 click 4 sleep 0.4 "
              "click --repeat 10 --delay 60 4 sleep 0.4 mousemove --sync " +
                  std::to_string(d.panel()->GetScreenPosition().x + 125) + " " +
                  std::to_string(d.panel()->GetScreenPosition().y + 146) + " click 1");
    };
    watch.tick = [&](PolyphonyConfigDialog& d) {
      const bool active = d.retriggerButton()->isActive();
      if (d.getVoices() == 1 && active) shown.retriggerActiveAtOne = true;
      if (d.getVoices() == 2 && shown.retriggerActiveAtOne) shown.retriggerActiveAgain = active;
    };
    keys("ctrl+7");
    ASSERT_TRUE(x->pumpUntil([&] { return history().GetCommands().GetCount() == 2; }, 8000));
  }
  EXPECT_EQ(shown.voices, 12);
  EXPECT_EQ(shown.protection, "None");
  EXPECT_EQ(shown.stealing, "Arbitrary");
  EXPECT_FALSE(shown.retriggerActive);
  EXPECT_TRUE(shown.retriggerActiveAtOne);
  EXPECT_FALSE(shown.retriggerActiveAgain);
  EXPECT_FALSE(shown.unpolyphonizeActive);
  auto* poly = onlyChild<PolyphonicZimble>();
  ASSERT_NE(poly, nullptr);
  EXPECT_EQ(poly->getPolyphony(), 12u);

  // Undo restores the plain group, redo the polyphonic one.
  keys("ctrl+z");
  EXPECT_NE(onlyChild<ZimbleGroup>(), nullptr);
  keys("ctrl+y");
  poly = onlyChild<PolyphonicZimble>();
  ASSERT_NE(poly, nullptr);

  // On the polyphonic group "UnPolyphonize" (1000) is enabled and dissolves it.
  board->selectAll();
  bool unpolyphonizeActive = false;
  {
    ModalWatch<PolyphonyConfigDialog> watch;
    watch.start = [&](PolyphonyConfigDialog& d) {
      unpolyphonizeActive = viewWithTag<VSTGUI::CControl>(d, 404)->isActive();
      clickAt(d, 50, 146);
    };
    keys("ctrl+7");
    ASSERT_TRUE(x->pumpUntil([&] { return history().GetCommands().GetCount() == 3; }, 8000));
  }
  EXPECT_TRUE(unpolyphonizeActive);
  EXPECT_NE(onlyChild<ZimbleGroup>(), nullptr);
  EXPECT_EQ(onlyChild<PolyphonicZimble>(), nullptr);
}

TEST_F(BoardDialogsWindowTest, PolyphonicAdapterEndsWithReturnKeypadEnterEscapeOrTheCloseBox) {
  // A group the adapter takes: one MIDI input and two sample outputs, as a new group has.
  ZimbleGroup* sub = addGroup(100, 100);
  ChannelCounts counts;
  counts.set(PortKind::MIDI, ChannelCounts::kInputs, 1);
  counts.set(PortKind::Sample, ChannelCounts::kOutputs, 2);
  counts.applyTo(*sub);
  Patchbay* board = openBoard();
  const auto plainGroup = [this] {
    return onlyChild<ZimbleGroup>() != nullptr && onlyChild<PolyphonicZimble>() == nullptr;
  };
  struct Way {
    const char* name;
    const char* keys;  // none: Tab, then the close box
    bool polyphonic;
  };
  for (const Way& way : {Way{"Escape", "Escape", false}, Way{"Tab, then the close box", nullptr, false},
                         Way{"Return", "Return", true}, Way{"keypad Enter", "KP_Enter", true}}) {
    SCOPED_TRACE(way.name);
    ASSERT_TRUE(plainGroup());
    ZimbleGroup* plain = onlyChild<ZimbleGroup>();
    board->selectAll();
    const size_t entries = history().GetCommands().GetCount();
    const bool couldUndo = history().CanUndo();
    ModalWatch<PolyphonyConfigDialog> watch;
    int ticks = 0;
    bool shownAfterTab = false;
    watch.start = [&](PolyphonyConfigDialog&) {
      keysInto("Polyphonic Adapter", way.keys ? way.keys : "Tab");
    };
    watch.tick = [&](PolyphonyConfigDialog& d) {
      // Tab ends nothing; without keys the close box ends the run after it.
      if (++ticks == 50) {
        shownAfterTab = way.keys == nullptr && d.IsShown();
        if (way.keys == nullptr)
          d.CallAfter([] { EXPECT_TRUE(testenv::closeWindowTitled("Polyphonic Adapter")); });
      }
    };
    keys("ctrl+7");
    ASSERT_TRUE(x->pumpUntil([&] { return watch.gone; }, 8000));
    x->pump(300);
    if (way.keys == nullptr) {
      EXPECT_TRUE(shownAfterTab) << "Tab ended the dialog";
    }
    if (way.polyphonic) {
      auto* poly = onlyChild<PolyphonicZimble>();
      ASSERT_NE(poly, nullptr);
      EXPECT_EQ(poly->getPolyphony(), 12u);
      EXPECT_TRUE(history().CanUndo());
      // Undo gives the plain group back for the next way.
      keys("ctrl+z");
      ASSERT_TRUE(x->pumpUntil(plainGroup, 3000));
    } else {
      EXPECT_EQ(onlyChild<ZimbleGroup>(), plain);
      EXPECT_EQ(history().GetCommands().GetCount(), entries);
      EXPECT_EQ(history().CanUndo(), couldUndo);
    }
  }
}

// ---- grouping the example board ----------------------------------------------------------

// The example board as the program ships it, shown on the board: the modules of the catalogue
// it names, read by the program's board reader.
class ExampleBoardGroupingTest : public BoardDialogsWindowTest {
 protected:
  void SetUp() override {
    BoardDialogsWindowTest::SetUp();
    if (IsSkipped()) return;
    static const int bound = bindGeneratorKinds() + bindMixerKinds() + bindControlKinds();
    (void)bound;
    exampleText = readText(testenv::sourceFile("share/layouts/example.zimble"));
    ASSERT_FALSE(exampleText.empty());
    showBoard(exampleText);
    ASSERT_NE(group->findZimble("noiseGain"), nullptr);
    previousAssertHandler = wxSetAssertHandler(
        [](const wxString& file, int line, const wxString&, const wxString& cond, const wxString&) {
          checkFailures().push_back(file.utf8_string() + ":" + std::to_string(line) + " " +
                                    cond.utf8_string());
        });
    checkFailures().clear();
  }
  void TearDown() override {
    if (previousAssertHandler != nullptr) wxSetAssertHandler(previousAssertHandler);
    BoardDialogsWindowTest::TearDown();
  }
  static std::vector<std::string>& checkFailures() {
    static std::vector<std::string> all;
    return all;
  }
  static std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The board document as the board's main group, as opening a file makes it.
  void showBoard(const std::string& text) {
    // The board shown before goes first: the new one takes the same module UIDs.
    instance->setMainGroup<ZimbleGroup>(nullptr);
    group.reset(nullptr);
    XMLSerializer reader;
    ZimbleGroupPtr loaded = reader.loadText(text, instance.get(), nullptr, "example");
    ASSERT_TRUE(loaded) << "the board did not load";
    group.reset(loaded.get());
    loaded.reset(nullptr, true);
    group->init(instance.get(), instance->getDSPInfo());
    instance->setMainGroup(group.get());
  }
  // Clicks the module's body on the board and waits until it is the selection.
  void selectByClick(Patchbay* board, Zimble* module) {
    std::vector<Body*> bodies;
    board->getScene()->bodiesOf(module, bodies);
    ASSERT_EQ(bodies.size(), 1u);
    const wxPoint origin = board->GetScreenPosition();
    const ScreenRect& r = bodies[0]->getScreenRect();
    ASSERT_EQ(apptest::shell("xdotool mousemove --sync " + std::to_string(origin.x + int(r.x + 8)) +
                             " " + std::to_string(origin.y + int(r.y + r.height / 2)) + " click 1"),
              0);
    ASSERT_TRUE(x->pumpUntil([&] { return bodies[0]->isSelected(); }, 5000));
    ASSERT_EQ(board->getScene()->countSelectedBodies(), 1);
  }
  // The board document rendered offline from its start (the noise from one seed): the
  // samples of the mixer's two outputs, block after block. The board becomes the main group.
  std::vector<double> renderFromStart(const std::string& text, int blocks) {
    showBoard(text);
    auto* tap = new korvane::testing::Recorder(2);
    EXPECT_TRUE(tap->init(instance.get(), instance->getDSPInfo()));
    group->addZimble(tap);
    for (uint32_t side : {0u, 1u})
      EXPECT_TRUE(group->linkZimbles(ZimbleLink("mixer", side, tap->getUID(), side), true));
    instance->addPostClockListener(tap);
    seedRandom(1);
    instance->setOffline(true);
    for (int i = 0; i < blocks; ++i) OfflineTimer::runCycle(instance.get());
    instance->setOffline(false);
    instance->removePostClockListener(tap);
    std::vector<double> samples;
    std::lock_guard<std::mutex> lock(tap->mutex);
    for (const auto& block : tap->blocks)
      for (const auto& output : block) samples.insert(samples.end(), output.begin(), output.end());
    return samples;
  }

  std::string exampleText;
  wxAssertHandler_t previousAssertHandler = nullptr;
};

// Noise_0 feeds Gain_1, which feeds the mixer's inputs 2 and 3. Gain_1 is clicked, Ctrl+G
// opens "Group Properties", which proposes the one audio input and output the cables need;
// a name is typed and OK clicked. The group takes Gain_1's place with Noise_0's cable into
// its input and its output on the mixer, its inside wired from the input connector to Gain_1
// and on to the output connector; the board sounds as before; Ctrl+Z brings the cables back as
// they were, Ctrl+Y the group. No toolkit check fails on the way.
TEST_F(ExampleBoardGroupingTest, CtrlGKeepsTheNoiseCablesThroughTheGroupAndTheSound) {
  Patchbay* board = openBoard();
  const size_t cables = group->getLinks().size();
  selectByClick(board, group->findZimble("noiseGain"));

  ModalWatch<GroupConfigDialog> watch;
  std::array<int32_t, 10> proposed{};
  watch.start = [&](GroupConfigDialog& d) {
    proposed = d.getCounts();
    // The keyboard to the dialog; a click into the name field (70-190, 158-178), the name,
    // then a click on OK (200-250, 294-314).
    apptest::shell("(id=$(xdotool search --name '^Group Properties$' | head -1); "
                   "xdotool windowfocus --sync $id; sleep 0.2; xdotool " +
                   moveTo(d, 130, 168) + " click 1 sleep 0.3 type --delay 60 Noise; sleep 0.3; "
                   "xdotool " + moveTo(d, 225, 304) + " click 1) >/dev/null 2>&1 &");
  };
  keys("ctrl+g");
  ASSERT_TRUE(x->pumpUntil([&] { return history().GetCommands().GetCount() > 0; }, 10000));
  ASSERT_TRUE(watch.seen);
  watch.Stop();
  EXPECT_EQ(proposed, (std::array<int32_t, 10>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0}))
      << "one audio input and one audio output";

  auto grouped = [&](const char* when) {
    SCOPED_TRACE(when);
    ZimbleGroup* made = nullptr;
    for (Zimble* m : children())
      if (auto* g = dynamic_cast<ZimbleGroup*>(m)) made = g;
    ASSERT_NE(made, nullptr);
    const std::string uid = made->getUID();
    EXPECT_EQ(made->getName(), "Noise");
    EXPECT_EQ(group->findZimble("noiseGain"), nullptr);
    EXPECT_NE(made->findZimble("noiseGain"), nullptr);
    for (const ZimbleLink& outside : {ZimbleLink("noise", 0, uid, 0), ZimbleLink(uid, 0, "mixer", 2),
                                      ZimbleLink(uid, 0, "mixer", 3)}) {
      EXPECT_TRUE(group->hasLink(outside)) << outside.producerId << " -> " << outside.listenerId;
      EXPECT_NE(board->getScene()->findCable(outside), nullptr) << "no cable on the board";
    }
    EXPECT_EQ(made->getLinks(), (std::vector<ZimbleLink>{ZimbleLink(uid, 0, "noiseGain", 0),
                                                         ZimbleLink("noiseGain", 0, uid, 0)}));
  };
  grouped("after Ctrl+G");
  std::string groupedText;
  ASSERT_TRUE(XMLSerializer().saveToText(group.get(), groupedText, instance.get(), false));

  keys("ctrl+z");
  ASSERT_TRUE(x->pumpUntil([&] { return group->findZimble("noiseGain") != nullptr; }, 5000));
  for (const ZimbleLink& link : {ZimbleLink("noise", 0, "noiseGain", 0),
                                 ZimbleLink("noiseGain", 0, "mixer", 2),
                                 ZimbleLink("noiseGain", 0, "mixer", 3)}) {
    EXPECT_TRUE(group->hasLink(link)) << link.producerId << " -> " << link.listenerId;
    EXPECT_NE(board->getScene()->findCable(link), nullptr) << "no cable on the board";
  }
  EXPECT_EQ(group->getLinks().size(), cables) << "the example's cables, no more";
  std::string undoneText;
  ASSERT_TRUE(XMLSerializer().saveToText(group.get(), undoneText, instance.get(), false));
  keys("ctrl+y");
  ASSERT_TRUE(x->pumpUntil([&] { return group->findZimble("noiseGain") == nullptr; }, 5000));
  grouped("after Ctrl+Y");
  EXPECT_TRUE(checkFailures().empty()) << checkFailures().front();

  closeWindow();
  const int blocks = 40;
  const std::vector<double> before = renderFromStart(exampleText, blocks);
  ASSERT_EQ(before.size(), size_t(blocks) * 2 * instance->getDSPInfo()->bufferSize);
  EXPECT_GT(*std::max_element(before.begin(), before.end()), 0.0) << "the board is silent";
  EXPECT_EQ(renderFromStart(groupedText, blocks), before) << "grouped";
  EXPECT_EQ(renderFromStart(undoneText, blocks), before) << "after the undo";
}

}  // namespace
}  // namespace korvane
