// The main window under a private X server with a real running instance:
// title, status texts (readable, fields as wide as their texts), the play
// toggle on the timer driver, the first window sized to its board, geometry
// kept across two windows, Ctrl+Space through the accelerators, zooming the
// board out, ghost mode, and suspend and resume from logind on a private bus.

#include "app/main_window.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/accel.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "app/command_manager.h"
#include "app/program_window_parts.h"
#include "app/wx_timer_driver.h"
#include "app/dispatch_queue.h"
#include "app/status_bar.h"
#include "app/system_hook.h"
#include "board/body.h"
#include "board/patchbay.h"
#include "board/scene.h"
#include "board/skin.h"
#include "devices/midi_registry.h"
#include "engine/device_manager.h"
#include "engine/timers.h"
#include "engine/zimble_document.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "main_test_env.h"
#include "main_window_fixture.h"
#include "modules/audio/audio_level_meter.h"
#include "model/worker_pool.h"
#include "model/gui_timer.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/support/expected_peer.h"
#include "widgets/k_buttons.h"
#include "widgets/window_geometry.h"
#include "tests/support/source_path.h"
#include "tests/support/test_env.h"
#include "tests/widgets/support/screen_probe.h"

namespace korvane {
namespace {

// Stands in for the host of a document. It answers the one key MainWindowTitle, and an empty title
// counts as no override, so a fresh object changes neither the name nor the mode part of the
// window title.
class TitleEnvironment : public DocumentEnvironment {
 public:
  bool getIniOverrideText(const std::string& key, std::string& out) override {
    if (key != "MainWindowTitle" || title.empty()) return false;
    out = title;
    return true;
  }
  bool isReWireDevice() override { return reWire; }
  std::string title;
  bool reWire = false;
};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The window, instance, group and X server handle x used by the tests come from the base fixture.
// Its open() takes a position, which the one below fixes at 285, 0.
class MainWindowTest : public apptest::MainWindowFixture {
 protected:
  // Where the program opens its main window.
  ZimbleMainWindow* open() { return MainWindowFixture::open(wxPoint(285, 0)); }
  // The program's own default skin from the source tree; Skin::destroy and
  // Skin::setFolders(SkinFolders()) give the test's back.
  static void useProgramSkin() {
    // Cutting at the last "/tests/app/" leaves the root of the source tree:
    // "/src/tests/app/main_window_test.cpp" becomes "/src", and the skin is then looked for under
    // "/src/share".
    std::string source = testenv::sourceFile(__FILE__);
    source = source.substr(0, source.rfind("/tests/app/"));
    SkinFolders folders;
    folders.folder = [](int) { return std::string(); };
    folders.baseDirectory = source + "/share";
    Skin::setFolders(folders);
    // The folders are set first and the current skin dropped after, so that the instance() call
    // below works with the new folders and not with a skin loaded from the old ones.
    Skin::destroy();
    // A failed ASSERT leaves just this helper and not the test that called it, which is why
    // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(Skin::instance()->load("default"));
  }
  bool playing() { return DeviceManager::instance()->isPlaying(instance.get(), true); }
  // The std::string takes a copy, because the buffer utf8_str() returns is a temporary that ends
  // with this expression.
  std::string title() { return std::string(window->GetTitle().utf8_str()); }
};

// Follows one window from its first state, through the order of its build messages, to the parts
// of its title: name, mode, board, modified mark and auto-save note.
TEST_F(MainWindowTest, BuildsWithTitleStatusTimersAndBoard) {
  // The program's images from the source tree: the window icon.
  std::string source = testenv::sourceFile(__FILE__);
  source = source.substr(0, source.rfind("/tests/app/"));
  // Has to be written before open(), as the icon is loaded while the window is built. The setting
  // is emptied again as soon as the icon has been counted.
  writeRegistryString(settingsRoot, Application_baseDir_x64, source + "/share");
  testenv::CapturedLog log;
  open();
  EXPECT_EQ(window->GetIcons().GetIconCount(), 1u);
  writeRegistryString(settingsRoot, Application_baseDir_x64, "");
  EXPECT_EQ(window->GetName(), "TopFrame");
  EXPECT_EQ(ZimbleMainWindow::current(), window);
  EXPECT_EQ(ZimbleMainWindow::mainWindowHandle(), window);
  EXPECT_EQ(title(), "Zimble (64-bit processing) [ Untitled ]");
  EXPECT_EQ(window->statusText(kStatusPlayField), "Stopped");
  EXPECT_EQ(window->statusText(kStatusLoadField), "");
  EXPECT_EQ(window->statusText(kStatusDiskField), "");
  ASSERT_NE(window->getBoardWindow(), nullptr);
  EXPECT_EQ(window->getBoardWindow()->GetName(), "Patchbay");
  EXPECT_EQ(window->initialBoardRect(), wxRect(251, 0, 600, 500));
  EXPECT_TRUE(window->timersRunning());
  // 35 Hz is the rate in use: 1000 / 35 = 28.57, cut to whole milliseconds.
  EXPECT_EQ(window->guiTimerPeriodMs(), 28);
  // Later windows are absent.
  for (int k = 0; k < int(ToolWindowKind::Count); ++k) {
    EXPECT_EQ(window->getToolWindow(ToolWindowKind(k)), nullptr);
  }
  const std::string text = log.text();
  const size_t in = text.find("ZimbleMainWindow::buildGUI() in");
  const size_t board = text.find("ZimbleMainWindow::buildGUI() new Patchbay out");
  const size_t rate = text.find("GUI Refresh in use:35 Hz.");
  const size_t out = text.find("ZimbleMainWindow::buildGUI() out");
  // npos is the largest size_t, so a missing earlier message makes the comparison with the one
  // after it fail. The last message has no follower: without its own check, a missing "out" would
  // pass as being later than everything.
  ASSERT_NE(in, std::string::npos);
  EXPECT_LT(in, board);
  EXPECT_LT(board, rate);
  EXPECT_LT(rate, out);
  EXPECT_NE(out, std::string::npos);

  // The idle tick rebuilds the title when the modified state changes.
  instance->modifiedFlag.store(1);
  window->onGuiIdle(10);
  EXPECT_EQ(title(), "Zimble (64-bit processing) [ Untitled ]*");
  // Lives on this test's stack, so the document must be given nullptr again before the test ends.
  TitleEnvironment env;
  env.title = "Stage Rig";
  env.reWire = true;
  instance->getDocument()->setEnvironment(&env);
  // No tick runs between this call and the check, so setAutoSave has to rebuild the title itself.
  // That rebuild also picks up the name and the ReWire mode of the environment set just before.
  window->setAutoSave(true);
  EXPECT_EQ(title(), "Stage Rig (ReWire Mode) (64-bit processing) [ Untitled ]* (auto-save mode)");
  instance->getDocument()->setEnvironment(nullptr);
  window->setAutoSave(false);
  instance->modifiedFlag.store(0);
  window->onGuiIdle(10);
  EXPECT_EQ(title(), "Zimble (64-bit processing) [ Untitled ]");
}

// The colour of one screen pixel of the X server, from ImageMagick's import.
bool screenPixel(int px, int py, unsigned& rgb) {
  // Asks for a crop of one pixel as text at 8 bits a channel, so the colour comes as two hex
  // digits for each channel. Error output is dropped; a failure shows as missing text.
  const std::string cmd = "import -window root -crop 1x1+" + std::to_string(px) + "+" +
                          std::to_string(py) + " -depth 8 txt:- 2>/dev/null";
  std::string out;
  // If the shell cannot be started, out stays empty and the search below ends in false.
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  // ImageMagick's text format opens with a header line that has a '#' of its own, so the search
  // starts at the pixel's "0,0:". From "0,0: (18,52,86)  #123456" the result is 0x123456.
  const size_t pixel = out.find("0,0:");
  const size_t hash = pixel == std::string::npos ? pixel : out.find('#', pixel);
  // Six digits must follow the '#'. This also covers the case where no pixel line was found, since
  // npos is handed on from the search before; rgb is then left as it was.
  if (hash == std::string::npos || hash + 7 > out.size()) return false;
  rgb = unsigned(std::stoul(out.substr(hash + 1, 6), nullptr, 16));
  return true;
}

TEST_F(MainWindowTest, ScreenshotShowsTheBoardInTheSkinColours) {
  ASSERT_NO_FATAL_FAILURE(useProgramSkin());
  open();
  window->SetSize(0, 0, 800, 600);
  Patchbay* board = window->getBoardWindow();
  // A frame count above zero tells that the board has drawn. The further 300 ms give the X server
  // time to bring that frame to the screen, which is what the probes read.
  board->refresh();
  ASSERT_TRUE(x->pumpUntil([&] { return board->getFrameCount() > 0; }, 3000));
  x->pump(300);
  const wxRect r = board->GetScreenRect();
  ASSERT_GT(r.width, 100);
  ASSERT_GT(r.height, 100);
  const wxColour bg = Skin::instance()->getWxColour(kBackgroundColour);
  // Packed as 0xRRGGBB, the form screenPixel returns: red 18, green 52 and blue 86 give 0x123456.
  const unsigned expected =
      (unsigned(bg.Red()) << 16) | (unsigned(bg.Green()) << 8) | unsigned(bg.Blue());
  int matching = 0;
  // Three points spread over the board, of which two must match, so that one may fall on something
  // drawn there. On a board of 600 x 300 they lie at 300,150, 200,200 and 400,100 from its corner.
  const wxPoint probes[] = {{r.x + r.width / 2, r.y + r.height / 2},
                            {r.x + r.width / 3, r.y + 2 * r.height / 3},
                            {r.x + 2 * r.width / 3, r.y + r.height / 3}};
  for (const wxPoint& p : probes) {
    unsigned rgb = 0;
    ASSERT_TRUE(screenPixel(p.x, p.y, rgb)) << "import failed";
    if (rgb == expected) ++matching;
  }
  EXPECT_GE(matching, 2) << "board background " << std::hex << expected;
  // The window goes first, as it draws with the skin that the next two lines take away.
  closeWindow();
  Skin::destroy();
  Skin::setFolders(SkinFolders());
}

// The status bar of the first window while the board plays, in the program's skin: on the
// screen its texts stand out from its background by 4.5:1 at least, and its fields hold their
// texts whole; with many workers the load text gives way (its last values are cut), never the
// play text.
TEST_F(MainWindowTest, StatusBarTextsStandOutAndFitTheFirstWindowWhilePlaying) {
  if (!widgets_test::importAvailable()) SKIP_OR_FAIL_WITHOUT_PEER("ImageMagick's import");
  ASSERT_NO_FATAL_FAILURE(useProgramSkin());
  // The program's idle ticks.
  HostGUITimer::setTimerDriver(wxGuiTimerDriver());
  HostGUITimer::instance()->start();
  // Puts the shared state back even when an ASSERT leaves the test early. The state of the pool is
  // noted here, before the loop replaces it, and workers is read after pool because members are
  // initialised in the order they are declared.
  struct Restore {
    bool pool = DSPWorkerThreadPool::exists();
    uint32_t workers = pool ? DSPWorkerThreadPool::instance()->getWorkerCount() : 0;
    ~Restore() {
      DSPWorkerThreadPool::destroy();
      if (pool) DSPWorkerThreadPool::instance()->createWorkers(workers);
      HostGUITimer::setTimerDriver(nullptr);
      Skin::destroy();
      Skin::setFolders(SkinFolders());
    }
  } restore;
  struct Case {
    uint32_t workers;
    bool loadWhole;
  };
  // With 14 workers the load text may be cut, so its width is not checked there; the play text has
  // to fit in all three cases.
  for (const Case& c : {Case{1, true}, Case{3, true}, Case{14, false}}) {
    SCOPED_TRACE("workers: " + std::to_string(c.workers));
    // A pool of that many workers, as the program makes one at start-up.
    DSPWorkerThreadPool::destroy();
    ASSERT_TRUE(DSPWorkerThreadPool::instance()->createWorkers(c.workers));
    open();
    window->togglePlay(false, false);
    ASSERT_TRUE(playing());
    wxStatusBar* bar = window->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    // The idle tick writes the load text while playing (the disk text only beside a disk
    // streamer, which this test has not).
    ASSERT_TRUE(x->pumpUntil(
        [&] { return window->statusText(kStatusLoadField).rfind("dsp: ", 0) == 0; }, 5000))
        << "no load text";
    ASSERT_TRUE(x->pumpUntil([&] { return bar->IsShownOnScreen(); }, 3000));
    // Compares the field's width with the width of its text plus 4 pixels of room: a text 96
    // pixels wide needs a field of at least 100.
    auto whole = [&](int field) {
      wxRect r;
      bar->GetFieldRect(field, r);
      return r.width >= bar->GetTextExtent(bar->GetStatusText(field)).x + 4;
    };
    EXPECT_TRUE(whole(kStatusPlayField)) << window->statusText(kStatusPlayField);
    if (!window->statusText(kStatusDiskField).empty()) {
      EXPECT_TRUE(whole(kStatusDiskField)) << window->statusText(kStatusDiskField);
    }
    if (c.loadWhole) { EXPECT_TRUE(whole(kStatusLoadField)) << window->statusText(kStatusLoadField); }
    wxRect play;
    bar->GetFieldRect(kStatusPlayField, play);
    EXPECT_LE(play.GetRight(), bar->GetClientSize().x) << "the play field runs off the bar";

    if (c.workers == 1) {
      // The play text's pixels on the screen against the bar's own colour.
      bar->Update();
      widgets_test::ScreenShot shot;
      testenv::TempDir scratch;
      ASSERT_TRUE(shot.captureScreen(scratch.str() + "/bar.png"));
      // The picture covers the whole screen while the field rectangles count from the bar's
      // corner, so this origin is added to each pixel read.
      const wxPoint origin = bar->GetScreenPosition();
      std::map<uint32_t, int> counts;
      for (int y = 0; y < bar->GetSize().y; ++y)
        for (int x = 0; x < bar->GetSize().x; ++x) ++counts[shot.rgb(origin.x + x, origin.y + y)];
      // The most frequent colour of the bar is taken as its background. The search starts at
      // black; if the bar has no black pixel, counts[0] is created with 0 and the first real
      // colour replaces it. Adding to a std::map leaves the running loop's iterators valid.
      uint32_t background = 0;
      for (const auto& [rgb, n] : counts)
        if (n > counts[background]) background = rgb;
      auto colour = [](uint32_t rgb) {
        return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
      };
      // The scan ends just behind the text, so that nothing drawn further right in the field can
      // count as text contrast.
      const int textEnd = play.x + bar->GetTextExtent(bar->GetStatusText(kStatusPlayField)).x + 4;
      // 1.0 is the ratio of two equal colours. The best pixel decides and not the mean, because
      // the smoothed edges of letters blend into the background and would pull a mean down.
      double best = 1.0;
      for (int y = play.y; y < play.GetBottom(); ++y)
        for (int x = play.x; x < textEnd; ++x)
          best = std::max(best, contrastRatio(colour(shot.rgb(origin.x + x, origin.y + y)),
                                              colour(background)));
      EXPECT_GE(best, 4.5) << "text on " << std::hex << background;
    }
    // Stopped and closed before the next round, which destroys the worker pool and makes another
    // one.
    window->togglePlay(false, false);
    closeWindow();
  }
}

// The first window of a board saved without its board-window size opens large enough to show
// every body beside the palette, but never larger than the display; a saved size is kept.
TEST_F(MainWindowTest, FirstWindowShowsEveryBodyBesideThePaletteWithinTheDisplay) {
  installProgramWindowParts();
  struct Case {
    const char* name;
    std::vector<WindowRect> places;  // of the bodies, board units
    WindowRect boardWindow;          // the board's saved board-window rectangle
    // False skips the check of the bodies: in the second case they cannot fit on the display, and
    // in the third the saved size wins over showing them.
    bool allShown;
  };
  // The places give positions alone, with zero sizes. The first board spans 620 x 350 units before
  // the bodies' own size is added, the second 6000 x 4000. A board window of -1, -1, 0, 0 means
  // that no size was saved.
  const Case cases[] = {
      {"the example board's spread",
       {{-300, 150, 0, 0}, {-80, 150, 0, 0}, {320, 100, 0, 0}, {-300, -200, 0, 0}},
       {-1, -1, 0, 0},
       true},
      {"a board wider and taller than the display",
       {{-3000, 2000, 0, 0}, {3000, -2000, 0, 0}},
       {-1, -1, 0, 0},
       false},
      {"a board with its saved size", {{-300, 150, 0, 0}, {320, 100, 0, 0}}, {10, 0, 700, 400}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives each body of a board a name of its own.
    int made = 0;
    for (const WindowRect& place : c.places) {
      auto* meter = new AudioLevelMeter;
      ASSERT_TRUE(meter->init(instance.get(), instance->getDSPInfo()));
      meter->setName("Meter " + std::to_string(made++));
      meter->setViewRect(0, place);
      group->addZimble(meter);
    }
    // Must be in the group before open(), as the size of the first window is worked out from it.
    group->setViewRect(0, c.boardWindow);
    open();
    Patchbay* board = window->getBoardWindow();
    ASSERT_TRUE(x->pumpUntil([&] { return board->IsShownOnScreen() && board->getFrameCount() > 0; }, 3000));
    const wxSize view = board->GetClientSize();
    // The saved size is that of the board's client area, without the frame, menu and status bar
    // around it.
    if (c.boardWindow.width > 0) {
      EXPECT_EQ(view, wxSize(int(c.boardWindow.width), int(c.boardWindow.height)));
    }
    wxWindow* palette = window->getPalette();
    // With no palette, or a hidden one, the limit is 0, and the bodies then just have to stay
    // inside the board's left edge.
    const int paletteRight =
        palette && palette->IsShown() ? palette->GetPosition().x + palette->GetSize().x : 0;
    std::vector<ScreenArea> screens = screenAreas();
    ASSERT_FALSE(screens.empty());
    EXPECT_LE(window->GetSize().x, screens.front().workWidth);
    EXPECT_LE(window->GetSize().y, screens.front().workHeight);
    if (c.allShown) {
      for (GLObject* child : board->getScene()->getChildren()) {
        const ScreenRect& r = child->getScreenRect();
        // The scene may hold other objects beside the bodies, and those are not bound to the
        // visible area.
        if (!dynamic_cast<Body*>(child)) continue;
        EXPECT_GE(r.x, paletteRight) << "under the palette";
        EXPECT_LE(r.x + r.width, view.x);
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.y + r.height, view.y);
      }
    }
    closeWindow();
    // The next case on a board of its own.
    instance->setMainGroup(static_cast<ZimbleGroup*>(nullptr));
    group = ZimbleGroup::create();
    group->init(instance.get(), instance->getDSPInfo());
    instance->setMainGroup(group.get());
  }
}

// Zooming out below 100 % from the real window: the wheel towards the user (every third event
// acts), Ctrl+Down and Page Down each take 0.1 off the shown group's zoom, down to 0.25.
TEST_F(MainWindowTest, WheelAndKeysZoomTheBoardOutBelowOneDownToAQuarter) {
  open();
  Patchbay* board = window->getBoardWindow();
  ASSERT_TRUE(x->pumpUntil([&] { return board->IsShownOnScreen() && board->getFrameCount() > 0; }, 3000));
  ASSERT_NO_FATAL_FAILURE(focusFrame());
  const wxRect r = board->GetScreenRect();
  // Wheel events go to the window under the pointer, so the pointer is put in the middle of the
  // board first; the click is a real one, as from a user.
  ASSERT_EQ(apptest::shell("xdotool mousemove " + std::to_string(r.x + r.width / 2) + " " +
                           std::to_string(r.y + r.height / 2) + " click 1"),
            0);
  // Compares with a small tolerance, because taking 0.1 off several times in floating point does
  // not land exactly on 0.9, 0.8 and so on.
  auto zoomReaches = [&](double zoom) {
    return x->pumpUntil([&] { return std::abs(group->getZoom() - zoom) < 1e-9; }, 3000);
  };
  ASSERT_DOUBLE_EQ(group->getZoom(), 1.0);
  // Button 5 is the wheel turned towards the user in X. Three events make a single step, from 1.0
  // to 0.9.
  ASSERT_EQ(apptest::shell("xdotool click --repeat 3 --delay 60 5"), 0);
  EXPECT_TRUE(zoomReaches(0.9)) << group->getZoom();
  ASSERT_EQ(apptest::shell("xdotool key --clearmodifiers ctrl+Down"), 0);
  EXPECT_TRUE(zoomReaches(0.8)) << group->getZoom();
  ASSERT_EQ(apptest::shell("xdotool key --clearmodifiers Page_Down"), 0);
  EXPECT_TRUE(zoomReaches(0.7)) << group->getZoom();
  // From 0.7 the first four presses give 0.6, 0.5, 0.4 and 0.3. The fifth would give 0.2 and is
  // held at 0.25, and the sixth changes nothing.
  ASSERT_EQ(apptest::shell("xdotool key --clearmodifiers --delay 40 Page_Down Page_Down Page_Down "
                           "Page_Down Page_Down Page_Down"),
            0);
  EXPECT_TRUE(zoomReaches(0.25)) << group->getZoom();
}

// Checks the static helpers by themselves first, then that a window opened with an out-of-range
// rate uses the same limits.
TEST_F(MainWindowTest, RefreshRateAndBoardRectangleRules) {
  // 5 Hz is raised to 10 Hz, hence 1000 / 10 = 100 ms, and 100 Hz is held down to a period of 16
  // ms. 35 Hz lies within the limits and gives 28.
  EXPECT_EQ(ZimbleMainWindow::guiPeriodForRate(5), 100);
  EXPECT_EQ(ZimbleMainWindow::guiPeriodForRate(100), 16);
  EXPECT_EQ(ZimbleMainWindow::guiPeriodForRate(35), 28);
  const float none[4] = {-1, -1, 0, 0};
  EXPECT_EQ(ZimbleMainWindow::boardRectFrom(none), wxRect(251, 0, 600, 500));
  // Each part is judged on its own: a width of 0 is replaced by 600, while the position and the
  // height of 300 are kept.
  const float noWidth[4] = {10, 20, 0, 300};
  EXPECT_EQ(ZimbleMainWindow::boardRectFrom(noWidth), wxRect(10, 20, 600, 300));
  writeRegistryInt(settingsRoot, Application_refreshRate, 5);
  testenv::CapturedLog log;
  open();
  EXPECT_EQ(window->guiTimerPeriodMs(), 100);
  EXPECT_TRUE(contains(log.text(), "GUI Refresh in use:10 Hz."));
  // Back to the 35 Hz that the build test expects to find in use.
  writeRegistryInt(settingsRoot, Application_refreshRate, 35);
}

TEST_F(MainWindowTest, TogglePlayDrivesTheTimerAndTheStatusTexts) {
  open();
  // A child of the window, which deletes it as wxWidgets does with all children; the test
  // therefore takes it back from the window at the end but does not delete it.
  auto* button = new KToggleButton(window, ZimbleMainWindow::kPlayToggleButtonId, "Play", "Stop");
  window->setPlayButton(button);
  testenv::CapturedLog log;
  // The first argument tells whether the call comes from the button. Here it does not, so the
  // window has to press the button down itself.
  window->togglePlay(false, false);
  ASSERT_TRUE(playing());
  EXPECT_TRUE(button->isDown());
  Timer* timer = DeviceManager::instance()->getTimer(instance.get());
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isRunning());
  EXPECT_EQ(window->statusText(kStatusPlayField), "Playing : 44100/256");
  // Cycles run on the timer driver; the load texts come twice a second at most.
  EXPECT_TRUE(x->pumpUntil(
      [&] { return DeviceManager::instance()->getCycleStamp(instance.get()) > 256 * 4; }, 3000));
  // Longer than the half second between two load texts, so the tick that follows is free to write
  // one.
  x->pump(550);
  window->onGuiIdle(10);
  EXPECT_EQ(window->statusText(kStatusLoadField).rfind("dsp: ", 0), 0u)
      << window->statusText(kStatusLoadField);
  EXPECT_TRUE(contains(window->statusText(kStatusLoadField), " %"));

  // A queued message shows at the next tick and stays.
  window->setStatusMessage("Cannot create zimble");
  window->onGuiIdle(10);
  EXPECT_EQ(window->statusText(kStatusPlayField), "Cannot create zimble");
  window->onGuiIdle(10);
  EXPECT_EQ(window->statusText(kStatusPlayField), "Cannot create zimble");
  window->setStatusMessage("Second");
  window->onGuiIdle(10);
  EXPECT_EQ(window->statusText(kStatusPlayField), "Second");

  // From the button: the button keeps the state it shows itself.
  window->togglePlay(true, false);
  EXPECT_FALSE(playing());
  EXPECT_FALSE(timer->isRunning());
  // Nobody clicked the button in this test, so it still shows the state from the start before:
  // with true as the first argument togglePlay leaves it alone.
  EXPECT_TRUE(button->isDown());
  EXPECT_EQ(window->statusText(kStatusPlayField), "Stopped");
  EXPECT_EQ(window->statusText(kStatusLoadField), "");
  EXPECT_EQ(window->statusText(kStatusDiskField), "");
  EXPECT_FALSE(contains(log.text(), "failure"));
  window->setPlayButton(nullptr);
}

// An audio device that refuses to start.
class RefusingDevice : public DrivingDevice {
 public:
  // The refusal: togglePlay then logs a play failure, and the instance stays stopped.
  bool onPlay() override { return false; }
  bool onStop() override { return true; }
};

// Runs the failed start twice, from elsewhere and from the button, as the two differ in whether
// the button is put back to its stopped state.
TEST_F(MainWindowTest, ARefusedStartIsLoggedAndTheButtonShowsStoppedAgain) {
  open();
  RefusingDevice device;
  // Made with new, since it is handed to the device manager, whereas the device it points to is a
  // local of this test.
  auto* entry = new AudioDeviceEntry;
  entry->name = "refusing";
  entry->device = &device;
  entry->available = 0;
  entry->outputChannels = 2;
  DeviceManager::instance()->addAudioDeviceEntry(entry);
  auto* button = new KToggleButton(window, ZimbleMainWindow::kPlayToggleButtonId, "Play", "Stop");
  window->setPlayButton(button);
  testenv::CapturedLog log;
  window->togglePlay(false, false);
  EXPECT_FALSE(playing());
  EXPECT_TRUE(contains(log.text(), "toggle, play failure"));
  EXPECT_FALSE(button->isDown());
  EXPECT_EQ(window->statusText(kStatusPlayField), "Stopped");
  // From the button itself: the button is left as the user pressed it.
  button->setDown();
  window->togglePlay(true, false);
  EXPECT_TRUE(button->isDown());
  window->setPlayButton(nullptr);
  entry->available = 1;
  // Nothing here takes the entry out of the device manager again, so its pointer to the local
  // device is cleared before that device goes out of scope.
  entry->device = nullptr;
}

TEST_F(MainWindowTest, OfflineShowsTheRenderClockAndNoDiskLoad) {
  open();
  // Set before playing starts, so that the whole run is an offline one.
  window->setOffline(true);
  ASSERT_TRUE(instance->isOffline());
  window->togglePlay(false, false);
  ASSERT_TRUE(playing());
  // More than 44100 samples at 44100 Hz is over one second of rendering, which is what makes the
  // clock below differ from 00:00:00.
  EXPECT_TRUE(x->pumpUntil(
      [&] { return DeviceManager::instance()->getCycleStamp(instance.get()) > 44100; }, 3000));
  x->pump(550);
  window->onGuiIdle(10);
  const std::string clock = window->statusText(kStatusLoadField);
  // The form is hh:mm:ss, eight characters with colons at 2 and 5. The length is asserted first,
  // so the two indexed reads stay inside the text.
  ASSERT_EQ(clock.size(), 8u) << clock;
  EXPECT_EQ(clock[2], ':');
  EXPECT_EQ(clock[5], ':');
  EXPECT_NE(clock, "00:00:00");
  EXPECT_EQ(window->statusText(kStatusDiskField), "disk: --");
  window->togglePlay(false, false);
  EXPECT_FALSE(playing());
  window->setOffline(false);
  EXPECT_FALSE(instance->isOffline());
}

TEST_F(MainWindowTest, IdleEventsRunTheBoardsIdleListAndAskForNoMore) {
  open();
  struct Counter : GuiIdleListener {
    void onGuiIdle(double) override { ++calls; }
    int calls = 0;
  } counter;
  instance->addGuiIdleListener(&counter);
  wxIdleEvent idle;
  // The board's list fires at most 60 times a second.
  for (int i = 0; i < 3 && counter.calls == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    window->ProcessWindowEvent(idle);
  }
  EXPECT_GE(counter.calls, 1);
  // An idle handler that asks for more is called again at once by wxWidgets, which would keep a
  // processor busy while nothing happens.
  EXPECT_FALSE(idle.MoreRequested());
  // Skipped means that the event goes on to further handlers, so the window does not swallow the
  // idle event.
  EXPECT_TRUE(idle.GetSkipped());
  // The counter is a local, so it has to leave the instance's list before the test returns.
  instance->removeGuiIdleListener(&counter);
}

TEST_F(MainWindowTest, CtrlSpacePlaysAndStopsThroughTheAccelerators) {
  open();
  // The table the frame holds sends 1030 for Ctrl+Space.
  wxAcceleratorTable* table = window->GetAcceleratorTable();
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(table->IsOk());
  wxKeyEvent key(wxEVT_KEY_DOWN);
  key.m_keyCode = WXK_SPACE;
  key.m_controlDown = true;
  key.SetEventObject(window);
  EXPECT_EQ(table->GetCommand(key), ZimbleMainWindow::kPlayToggleKeyId);

  // The real key through the X server.
  testenv::CapturedLog log;
  // xdotool types into whatever window has the focus, so the frame is raised and focused before
  // the key is sent.
  window->Raise();
  window->SetFocus();
  x->pump(100);
  ASSERT_NO_FATAL_FAILURE(focusFrame());
  // Any modifier still held down is lifted for the moment of the key, so that exactly Ctrl+Space
  // arrives.
  ASSERT_EQ(system("xdotool key --clearmodifiers ctrl+space"), 0);
  EXPECT_TRUE(x->pumpUntil([&] { return playing(); }, 3000));
  EXPECT_TRUE(contains(log.text(), "play toggle key shortcut"));
  ASSERT_EQ(system("xdotool key --clearmodifiers ctrl+space"), 0);
  EXPECT_TRUE(x->pumpUntil([&] { return !playing(); }, 3000));
  EXPECT_EQ(window->statusText(kStatusPlayField), "Stopped");
}

int storedInt(const std::string& name) {
  // A value that none of the tests expects, so a setting that was not read shows up as a failed
  // comparison.
  int v = -99;
  readRegistryInt(settingsRoot, name, v);
  return v;
}

TEST_F(MainWindowTest, ClosingStopsAudioAndKeepsTheGeometryForTheNextWindow) {
  open();
  // A board file's saved rectangle: taken when on screen with a size.
  EXPECT_FALSE(window->setGeometry(WindowRect(5000, 110, 640, 480)));
  EXPECT_TRUE(window->setGeometry(WindowRect(140, 110, 640, 480)));
  x->pump(100);
  const wxRect placed = window->GetScreenRect();
  EXPECT_EQ(placed, wxRect(140, 110, 640, 480));
  window->togglePlay(false, false);
  ASSERT_TRUE(playing());
  testenv::CapturedLog log;
  // Closed while still playing, so the stop seen below is the work of the close itself.
  closeWindow();
  EXPECT_FALSE(playing());
  EXPECT_TRUE(contains(log.text(), "ZimbleMainWindow closing..."));
  EXPECT_TRUE(contains(log.text(), "ZimbleMainWindow::~ZimbleMainWindow()"));
  EXPECT_EQ(storedInt("MainWindow.maximized"), 0);
  EXPECT_EQ(storedInt("TopFrame.x"), placed.x);
  EXPECT_EQ(storedInt("TopFrame.y"), placed.y);
  EXPECT_EQ(storedInt("TopFrame.w"), placed.width);
  EXPECT_EQ(storedInt("TopFrame.h"), placed.height);
  // No listener is left with the GUI timer: a tick after the close reaches nothing.
  HostGUITimer::instance()->tickAt(1e9);

  open();
  // open() places the window at 285, 0 by itself, so finding it at the earlier rectangle again
  // proves that the stored values were applied.
  restoreWindowGeometry(window);
  x->pump(100);
  EXPECT_EQ(window->GetScreenRect(), placed);
  EXPECT_EQ(window->getGeometry(), WindowRect(float(placed.x), float(placed.y), float(placed.width),
                                              float(placed.height)));
}

TEST_F(MainWindowTest, TheDispatchQueueReachesThePlayToggleAndTheBoard) {
  // The history is read when the window opens, so both entries are stored before that, under
  // "file" and a number that counts from 1.
  writeRegistryString(settingsRoot, "file1", "/boards/live.zimble");
  writeRegistryString(settingsRoot, "file2", "/boards/rehearsal.zimble");
  open();
  // Requests reach the window through this target and not through a direct call, the way other
  // parts of the program would use it.
  DispatchTarget* target = MainDispatchQueue::instance()->target();
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target, window->getDispatchTarget());
  EXPECT_TRUE(target->hasMainWindow());
  EXPECT_TRUE(target->hasBoardWindow());
  EXPECT_EQ(target->documentPath(), "Untitled");
  target->togglePlay();
  EXPECT_TRUE(playing());
  target->togglePlay();
  EXPECT_FALSE(playing());
  target->setOffline(true);
  EXPECT_TRUE(instance->isOffline());
  target->setOffline(false);
  target->hideAllWindows();
  EXPECT_EQ(window->getRecentFiles().size(), 2u);
  closeWindow();
  // The target belongs to the window, so the queue must have let go of it by the time the window
  // is gone.
  EXPECT_EQ(MainDispatchQueue::instance()->target(), nullptr);
  // Closing writes the history back as it was read.
  std::vector<std::string> stored;
  readRegistryStringList(settingsRoot, "file", stored);
  EXPECT_EQ(stored, (std::vector<std::string>{"/boards/live.zimble", "/boards/rehearsal.zimble"}));
  writeRegistryStringList(settingsRoot, "file", {});
}

// The opacity is the percentage times 2.55 with the fraction cut: 50 gives 127.5 and so 127, 85
// gives 216.75 and so 216. With ghost mode off it is a full 255.
TEST_F(MainWindowTest, GhostModeOpacity) {
  writeRegistryInt(settingsRoot, MainWindow_ghostModeAlpha, 50);
  writeRegistryInt(settingsRoot, MainWindow_ghostMode, 1);
  open();
  EXPECT_TRUE(window->isGhostMode());
  EXPECT_EQ(window->ghostOpacity(), 127);
  window->setGhostMode(false);
  EXPECT_EQ(window->ghostOpacity(), 255);
  EXPECT_EQ(storedInt("MainWindow.ghostMode"), 0);
  writeRegistryInt(settingsRoot, MainWindow_ghostModeAlpha, 85);
  // Called for the stored percentage to take effect. The same holds further down, where the mode
  // is already on and the call just takes over the new value.
  window->setGhostMode(true);
  EXPECT_EQ(window->ghostOpacity(), 216);
  EXPECT_EQ(storedInt("MainWindow.ghostMode"), 1);
  // Out-of-range percentages count as 100 % and 0 %.
  writeRegistryInt(settingsRoot, MainWindow_ghostModeAlpha, 101);
  window->setGhostMode(true);
  EXPECT_EQ(window->ghostOpacity(), 254);  // as 100 % (x 2.55, truncated)
  writeRegistryInt(settingsRoot, MainWindow_ghostModeAlpha, -20);
  window->setGhostMode(true);
  EXPECT_EQ(window->ghostOpacity(), 0);
  writeRegistryInt(settingsRoot, MainWindow_ghostModeAlpha, 85);
  window->setGhostMode(false);
}

TEST_F(MainWindowTest, DeviceChangesRescanTheMIDIPorts) {
  open();
  MIDIDriverFactory* midi = MIDIDriverFactory::instance();
  std::vector<std::string> inputs;
  // The lister holds inputs by reference, so changing the vector later changes what the next scan
  // finds. For the same reason the lister is removed before the vector goes out of scope.
  midi->setPortLister(
      [&](std::vector<std::string>& in, std::vector<std::string>&) { in = inputs; });
  // A first scan with no ports sets the starting point, so that the keyboard added next counts as
  // a new input.
  midi->rescan();
  inputs = {"keyboard:port 1"};
  testenv::CapturedLog log;
  // Another window's message is not the main window's.
  int other = 0;
  ZimbleMainWindow::systemHook(&other, ZimbleMainWindow::kDeviceChange,
                               ZimbleMainWindow::kDeviceNodesChanged, 0);
  EXPECT_FALSE(contains(log.text(), "DBT_DEVNODES_CHANGED"));
  EXPECT_EQ(ZimbleMainWindow::systemHook(ZimbleMainWindow::mainWindowHandle(),
                                         ZimbleMainWindow::kDeviceChange,
                                         ZimbleMainWindow::kDeviceNodesChanged, 0),
            0);
  const std::string text = log.text();
  EXPECT_TRUE(contains(text, "WM_DEVICECHANGE - DBT_DEVNODES_CHANGED"));
  EXPECT_LT(text.find("DBT_DEVNODES_CHANGED"), text.find("Added MIDI Input(s)"));
  midi->setPortLister(nullptr);
}

// Feeds the watcher elapsed milliseconds by hand, so no real time passes. The callback from the
// constructor runs when a comparison reports a change.
TEST(DeviceChangeWatcher, ComparesOnceASecond) {
  int changes = 0;
  int comparisons = 0;
  bool changed = false;
  DeviceChangeWatcher watcher([&] { ++changes; });
  watcher.setComparison([&] {
    ++comparisons;
    return changed;
  });
  watcher.onGuiIdle(600);
  EXPECT_EQ(comparisons, 0);
  // 600 + 500 = 1100 reaches the 1000 ms, so the first comparison runs. It finds no change, and
  // the callback stays silent.
  watcher.onGuiIdle(500);
  EXPECT_EQ(comparisons, 1);
  EXPECT_EQ(changes, 0);
  changed = true;
  // The count began again at 0 and the extra 100 ms were not carried over, otherwise 100 + 999
  // would already compare. One more millisecond makes it 1000, which is enough.
  watcher.onGuiIdle(999);
  EXPECT_EQ(comparisons, 1);
  watcher.onGuiIdle(1);
  EXPECT_EQ(comparisons, 2);
  EXPECT_EQ(changes, 1);
}

// ---- suspend and resume from logind on a private bus --------------------------------------

// A dbus-daemon of our own, ended by its process id.
class PrivateBus {
 public:
  PrivateBus() {
    int fds[2];
    // Leaves the address empty, which the test takes as having no dbus-daemon.
    if (pipe(fds) != 0) return;
    // Noted before the fork, so that the child can tell whether its parent is still the same
    // process.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // The kernel ends the daemon when the test process dies without running the destructor.
      // Should the parent have died before this call, that signal would not come, so the next line
      // compares the parent's id and leaves.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(1);
      close(fds[0]);
      // The daemon writes its address to this descriptor. It stays open across exec, because
      // pipe() does not mark its descriptors close-on-exec.
      const std::string fd = std::to_string(fds[1]);
      execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile",
             ("--print-address=" + fd).c_str(), static_cast<char*>(nullptr));
      // Reached when the program could not be started. _exit leaves without running the exit
      // handlers and flushing the buffers the child copied from the test process.
      _exit(127);
    }
    // The parent must give up its own write end: if the daemon fails to start, the read below then
    // meets the end of the pipe and the loop ends, where it would otherwise wait for good.
    close(fds[1]);
    char buf[512];
    std::string text;
    ssize_t n;
    // The address may arrive in pieces, so reading goes on until its line is complete or the pipe
    // ends. A failed fork also comes through here and ends with an empty address.
    while (text.find('\n') == std::string::npos && (n = read(fds[0], buf, sizeof buf)) > 0) {
      text.append(buf, size_t(n));
    }
    close(fds[0]);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    address_ = text;
  }
  ~PrivateBus() {
    // Also keeps a failed fork's -1 away from kill(), which would take it as every process the
    // user may signal.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Collects the ended daemon, so that no zombie is left and the next test starts with the bus
      // gone.
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& address() const { return address_; }

  // A client connection; with a name, it owns that name first.
  GDBusConnection* connect(const char* ownName = nullptr) {
    // The caller owns the connection returned and has to unref it. It is null when the bus cannot
    // be reached, which the test asserts against.
    GDBusConnection* c = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (c && ownName) {
      // A blocking call, so the request for the name has been answered before connect() returns.
      // The call takes over the floating parameter tuple, and the reply alone is left to be
      // released; it is null on an error.
      GVariant* r = g_dbus_connection_call_sync(
          c, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", ownName, 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000,
          nullptr, nullptr);
      if (r) g_variant_unref(r);
    }
    return c;
  }
  static void prepareForSleep(GDBusConnection* c, bool start) {
    // No destination is given, so the signal goes to every subscriber on the bus, whoever sent it.
    // Telling the real sender from others is left to the receiver.
    g_dbus_connection_emit_signal(c, nullptr, "/org/freedesktop/login1",
                                  "org.freedesktop.login1.Manager", "PrepareForSleep",
                                  g_variant_new("(b)", start ? TRUE : FALSE), nullptr);
    // Sends the signal out before returning, since the queue would otherwise be written at some
    // later time.
    g_dbus_connection_flush_sync(c, nullptr, nullptr);
  }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

TEST_F(MainWindowTest, LogindSleepStopsAndResumeRestartsAudio) {
  // Declared first and so destroyed last: the daemon outlives the environment setting that names
  // it.
  PrivateBus bus;
  if (bus.address().empty()) SKIP_OR_FAIL_WITHOUT_PEER("dbus-daemon");
  testenv::ScopedEnv env;
  // Must be set before open(), as the window's sleep watcher connects to the system bus found
  // under this variable.
  env.set("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
  // Two clients of the same bus that differ in one point: the first owns logind's name, the second
  // has just its own connection.
  GDBusConnection* login = bus.connect("org.freedesktop.login1");
  GDBusConnection* stranger = bus.connect();
  ASSERT_NE(login, nullptr);
  ASSERT_NE(stranger, nullptr);

  open();
  ASSERT_NE(window->getSleepWatcher(), nullptr);
  ASSERT_TRUE(window->getSleepWatcher()->isSubscribed());
  // The owner of logind's name becomes known some time after subscribing. A signal sent earlier
  // could not be matched to it, so the test waits for it.
  ASSERT_TRUE(x->pumpUntil([&] { return !window->getSleepWatcher()->loginOwner().empty(); }));
  ZimbleMainWindow::setRestartAudioOnResume(true);
  window->togglePlay(false, false);
  ASSERT_TRUE(playing());

  testenv::CapturedLog log;
  // Anyone else's PrepareForSleep is ignored.
  PrivateBus::prepareForSleep(stranger, true);
  // That something does not happen cannot be waited for as a condition, so the test gives the
  // signal a fixed 300 ms to arrive.
  x->pump(300);
  EXPECT_FALSE(contains(log.text(), "WM_POWERBROADCAST"));
  EXPECT_TRUE(playing());

  PrivateBus::prepareForSleep(login, true);
  EXPECT_TRUE(x->pumpUntil([&] { return contains(log.text(), "PBT_APMSUSPEND"); }));
  EXPECT_TRUE(contains(log.text(), "WM_POWERBROADCAST! window:0x"));
  // 0x4 is the suspend event, made from PrepareForSleep(true); 0x12 further down is the automatic
  // resume, made from PrepareForSleep(false).
  EXPECT_TRUE(contains(log.text(), ",0x4,0x0"));
  EXPECT_TRUE(contains(log.text(), "PBT_APMSUSPEND and processing is on, so stopping audio"));
  EXPECT_FALSE(playing());
  // Remembers that the suspend and not the user stopped the audio; the resume looks at this and
  // clears it.
  EXPECT_TRUE(ZimbleMainWindow::isStoppedForSuspend());

  PrivateBus::prepareForSleep(login, false);
  EXPECT_TRUE(x->pumpUntil([&] { return contains(log.text(), ",0x12,0x0"); }));
  EXPECT_TRUE(
      contains(log.text(), "PBT_APMRESUMEAUTOMATIC and processing was on, so restarting audio"));
  EXPECT_TRUE(playing());
  EXPECT_FALSE(ZimbleMainWindow::isStoppedForSuspend());

  // Suspended while stopped: resume starts nothing.
  window->togglePlay(false, false);
  ASSERT_FALSE(playing());
  // A second capture, so that the suspend and restart messages of the first round do not count in
  // the checks below.
  testenv::CapturedLog quiet;
  PrivateBus::prepareForSleep(login, true);
  EXPECT_TRUE(x->pumpUntil([&] { return contains(quiet.text(), ",0x4,0x0"); }));
  PrivateBus::prepareForSleep(login, false);
  EXPECT_TRUE(x->pumpUntil([&] { return contains(quiet.text(), ",0x12,0x0"); }));
  EXPECT_FALSE(contains(quiet.text(), "PBT_APMSUSPEND and processing"));
  EXPECT_FALSE(contains(quiet.text(), "restarting audio"));
  EXPECT_FALSE(playing());

  // The setting is static and would otherwise stay on for the windows of later tests.
  ZimbleMainWindow::setRestartAudioOnResume(false);
  closeWindow();
  // Released after the window has closed, so logind's name keeps its owner for as long as the
  // watcher listens.
  g_object_unref(stranger);
  g_object_unref(login);
}

}  // namespace
}  // namespace korvane
