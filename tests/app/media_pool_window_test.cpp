// The media pool window ("Media Pool") as the program installs it, on a real main window under
// the private X server, its toolkit cells clicked with xdotool: "Add files" with a chosen file
// that is gone (one error box, the others loaded) and with one whose rate is refused by name,
// the RAM line of a sox-made stereo WAV, the "View" cell opening the 500 x 250 waveform window
// (its screenshot shows the wave), a file in use refused by the remove cell, removing the shown
// file emptying the waveform window, and "Clear contents" leaving the files in use in the order
// they were loaded. A long compressed file that "Add files" chose is read away from the GUI
// thread while the window answers and its progress shows, and a load the GUI thread waits for
// answers the Cancel of its progress dialog.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/messages.h"
#include "app/program_window_parts.h"
#include "dialogs/media_pool_gui.h"
#include "main_window_fixture.h"
#include "media/media_host.h"
#include "media/media_pool.h"
#include "media/sndfile_library.h"
#include "media/audio_read_checks.h"
#include "media/kx_audio_file.h"
#include "tests/media/support/held_length_counts.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/model/zimble_test_support.h"
#include "tests/support/command_output.h"
#include "tests/support/scripted_file_dialogs.h"
#include "tests/support/test_env.h"
#include "tests/support/x_window_close.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"
#include "toolkit/tab_view.h"
#include "widgets/contained_gui.h"
#include "widgets/file_selector.h"

namespace korvane {
namespace {

std::vector<std::string> mediaWindowMessages;
void recordMediaWindowMessage(wxWindow*, const std::string& text, EditorMessageKind kind, int) {
  mediaWindowMessages.push_back((kind == EditorMessageKind::Error ? "error: " : "information: ") + text);
}

// The program's progress dialog for the media files' long loads, as the shell makes it.
class ProgressDialogHost : public MediaHost {
 public:
  bool showProgressDialogs() override { return true; }
  std::unique_ptr<MediaProgress> createProgressDialog(const std::string& title,
                                                      const std::string& message,
                                                      int maximum) override {
    struct Progress : MediaProgress {
      ProgressListenerDialog* dialog;
      explicit Progress(ProgressListenerDialog* d) : dialog(d) {}
      ~Progress() override { dialog->Destroy(); }
      bool update(unsigned value) override { return dialog->update(value); }
    };
    return std::make_unique<Progress>(
        new ProgressListenerDialog(title, message, maximum, nullptr, wxPD_AUTO_HIDE));
  }
  void showErrorMessage(const std::string&) override {}
  // A load asked for on the GUI thread waits as the shell's does.
  bool waitsForLoads() override { return true; }
  bool waitForLoad(const std::string& title, const std::string& message,
                   const std::function<double()>& progress,
                   const std::function<bool()>& done) override {
    return waitWithProgress(title, message, progress, done, true);
  }
};

class MediaPoolWindowTest : public apptest::MainWindowFixture {
 protected:
  void SetUp() override {
    apptest::MainWindowFixture::SetUp();
    if (IsSkipped()) return;
    for (const char* tool : {"xdotool", "sox", "convert"}) {
      if (apptest::shell(std::string("command -v ") + tool + " >/dev/null 2>&1") != 0)
        SKIP_OR_FAIL_WITHOUT_PEER(tool);
    }
    testing::useTemporarySettings();
    // libsndfile, as the program loads it at start-up.
    ASSERT_TRUE(loadAudioLibraries("", kDefaultSndfileLibrary));
    MediaPool::destroy();
    MediaPool::instance()->buildFileTypeLists();
    setFileDialogDriver(&chooser);
    mediaWindowMessages.clear();
    setEditorMessageProvider(&recordMediaWindowMessage);
    installProgramWindowParts();
    open();
    media = dynamic_cast<MediaPoolGUI*>(window->getToolWindow(ToolWindowKind::MediaPool));
    ASSERT_NE(media, nullptr) << "the main window made no media pool window";
    window->ProcessCommand(kCmdMediaPool);
    ASSERT_TRUE(x->pumpUntil([&] { return media->IsShown(); }));
    media->SetPosition(wxPoint(0, 0));
    x->pump(300);
  }
  void TearDown() override {
    if (x) closeWindow();
    setFileDialogDriver(nullptr);
    setEditorMessageProvider(nullptr);
    apptest::MainWindowFixture::TearDown();
    MediaPool::destroy();
  }
  // A sox-made file of a sine: format options, then the length in seconds.
  std::string sox(const std::string& name, const std::string& format, const std::string& seconds) {
    const std::string path = dir.str() + "/" + name;
    EXPECT_EQ(apptest::shell("sox -n " + format + " " + path + " synth " + seconds +
                             " sine 440 >/dev/null 2>&1"), 0) << name;
    return path;
  }
  // A point of the toolkit frame (frame units) on the screen.
  wxPoint onScreen(double fx, double fy) const {
    const wxPoint o = VSTGUI::wxWindowOf(media->getFrame())->GetScreenPosition();
    const double z = media->getFrame()->getZoom() * media->getFrame()->getPixelScale();
    return o + wxPoint(int(fx * z), int(fy * z));
  }
  void click(const wxPoint& p) {
    apptest::shell("xdotool mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y) +
                   " mousedown 1 sleep 0.1 mouseup 1");
    x->pump(400);
  }
  // Clicks the "Add files" button; false when the window has none.
  bool clickAddFiles() {
    VSTGUI::CControl* add = media->getButton(MediaPoolGUI::kAddFilesTag);
    if (add == nullptr) return false;
    const VSTGUI::CRect r = add->getViewSize();
    const double z = media->getFrame()->getZoom();
    click(onScreen((r.left + r.right) / 2 / z, (r.top + r.bottom) / 2 / z));
    return true;
  }
  // The middle of extra cell `extra` (0 the first after the titled columns) of an audio row.
  wxPoint audioCell(int row, int extra) const {
    MediaPoolList* list = media->getList(0);
    VSTGUI::CRect page;
    media->getTabView()->getTabViewSize(page);
    const auto& columns = list->getZoomedColumns();
    const VSTGUI::CRect& cell = columns[columns.size() - 2 + size_t(extra)];
    const double z = media->getFrame()->getZoom();
    return onScreen(page.left / z + (cell.left + cell.right) / 2 / z,
                    page.top / z + 25 + (list->rowTop(row) + 7.5 * z) / z);
  }

  testenv::TempDir dir;
  testenv::ScriptedFileDialogs chooser;
  MediaPoolGUI* media = nullptr;
};

TEST_F(MediaPoolWindowTest, AddFilesReportsTheMissingFileOnceAndTheRamLineCountsTheWav) {
  const std::string wav = sox("stereo.wav", "-r 48000 -c 2 -b 16", "1");
  const std::string flac = sox("mono.flac", "-r 44100 -c 1 -b 16", "0.5");
  const std::string missing = dir.str() + "/gone.wav";
  chooser.paths = {wav, missing, flac};
  VSTGUI::CControl* add = media->getButton(MediaPoolGUI::kAddFilesTag);
  ASSERT_NE(add, nullptr);
  const VSTGUI::CRect r = add->getViewSize();
  const double z = media->getFrame()->getZoom();
  click(onScreen((r.left + r.right) / 2 / z, (r.top + r.bottom) / 2 / z));
  ASSERT_EQ(chooser.asked.size(), 1u) << "the button opened no dialog";
  EXPECT_EQ(chooser.asked[0].title, "Choose media file(s)");
  EXPECT_EQ(mediaWindowMessages, std::vector<std::string>{"error: File not found : " + missing});
  EXPECT_EQ(media->getList(0)->getRowPaths(), (std::vector<std::string>{wav, flac}));
  std::string stored;
  readRegistryString(settingsRoot, Application_mediaDir, stored);
  EXPECT_EQ(stored, dir.str());

  // The RAM line: 48,000 stereo frames take 768,000 bytes.
  ASSERT_TRUE(MediaPool::instance()->unload(flac));
  EXPECT_EQ(media->getList(0)->getTotalRamBytes(), 768000u);
  EXPECT_EQ(MediaPoolList::ramUsageText(768000), "Audio files RAM usage: 750.000000 KB");
  const struct {
    uint64_t bytes;
    const char* text;
  } units[] = {{0, "0 bytes"}, {1023, "1023 bytes"}, {1024, "1.000000 KB"},
               {1572864, "1.500000 MB"}, {3221225472ull, "3.000000 GB"}};
  for (const auto& u : units)
    EXPECT_EQ(MediaPoolList::ramUsageText(u.bytes), std::string("Audio files RAM usage: ") + u.text);

  // Adding the same file again shows nothing and adds no row.
  mediaWindowMessages.clear();
  chooser.paths = {wav};
  click(onScreen((r.left + r.right) / 2 / z, (r.top + r.bottom) / 2 / z));
  EXPECT_TRUE(mediaWindowMessages.empty());
  EXPECT_EQ(media->getList(0)->getRowPaths().size(), 1u);
}

// A long compressed file chosen with "Add files" is read on a thread of its own: the button comes
// back with the short file beside it loaded, and while the long one is still being decoded its
// progress dialog shows and the window answers a click on the "MIDI" tab; the file's row comes
// once it is read.
TEST_F(MediaPoolWindowTest, AddFilesReadsALongCompressedFileAwayFromTheGuiThread) {
  ProgressDialogHost host;
  setMediaHost(&host);
  struct Uninstall {
    ~Uninstall() { setMediaHost(nullptr); }
  } uninstall;
  // The program's GUI timer ticks the window; here the pumps do.
  auto idle = [&] { media->onGuiIdle(0.0); };
  const std::string wav = sox("short.wav", "-r 8000 -c 1 -b 16", "0.1");
  const std::string ogg = sox("long.ogg", "-r 8000 -c 1 -C 0", "120");
  chooser.paths = {ogg, wav};
  {
    media_test::HeldLengthCounts held(&setInOrderDecodeObserver);
    ASSERT_TRUE(clickAddFiles());
    ASSERT_EQ(chooser.asked.size(), 1u) << "the button opened no dialog";
    EXPECT_EQ(media->getList(0)->getRowPaths(), std::vector<std::string>{wav})
        << "read on the GUI thread";
    EXPECT_EQ(media->pendingLoads(), 1u);
    EXPECT_NE(held.waitForCount(), std::this_thread::get_id());
    // The progress dialog is up, and the window takes a click on its MIDI tab meanwhile.
    bool shown = false;
    for (wxWindow* w : wxTopLevelWindows)
      shown = shown || (w->IsShown() && w->GetLabel() == "MediaPool loading...");
    EXPECT_TRUE(shown) << "no progress dialog";
    VSTGUI::CView* tab = media->getTabView()->getTabStrip()->getView(1);
    ASSERT_NE(tab, nullptr);
    VSTGUI::CRect r = tab->getViewSize();
    VSTGUI::CPoint middle((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    tab->getParentView()->localToFrame(middle);
    const double z = media->getFrame()->getZoom();
    click(onScreen(middle.x / z, middle.y / z));
    ASSERT_TRUE(x->pumpUntil([&] {
      idle();
      return media->getTabView()->getCurrentTab() == 1;
    })) << "the window did not answer";
    EXPECT_EQ(media->pendingLoads(), 1u);
    EXPECT_EQ(MediaPool::instance()->getAudioFile(ogg), nullptr);
  }
  ASSERT_TRUE(x->pumpUntil(
      [&] {
        idle();
        return media->pendingLoads() == 0;
      },
      30000));
  EXPECT_EQ(media->getList(0)->getRowPaths(), (std::vector<std::string>{wav, ogg}));
  ASSERT_NE(MediaPool::instance()->getAudioFile(ogg), nullptr);
  EXPECT_EQ(MediaPool::instance()->getAudioFile(ogg)->frameCount(), 960000u);
  EXPECT_TRUE(mediaWindowMessages.empty());
  x->pump(200);
  for (wxWindow* w : wxTopLevelWindows)
    EXPECT_FALSE(w->IsShown() && w->GetLabel() == "MediaPool loading...") << "the dialog stayed";
}

// A long compressed file loaded on the GUI thread, as a board's media pool loads it, is read on a
// thread of its own while the GUI thread waits in the progress dialog: while the decode is still
// held the dialog answers a click on its Cancel button, and the load ends cancelled, the file not
// in the pool.
TEST_F(MediaPoolWindowTest, ALoadTheGuiThreadWaitsForAnswersTheCancelOfItsProgressDialog) {
  ProgressDialogHost host;
  setMediaHost(&host);
  struct Uninstall {
    ~Uninstall() { setMediaHost(nullptr); }
  } uninstall;
  const std::string ogg = sox("waited.ogg", "-r 8000 -c 1 -C 0", "120");
  media_test::HeldLengthCounts held(&setInOrderDecodeObserver);
  bool answeredWhileHeld = false;
  std::string found;
  // Once the load waits: its dialog's Cancel clicked as a user clicks it.
  wxTheApp->CallAfter([&] {
    if (held.waitForCount() == std::this_thread::get_id()) {
      found = "the decode ran on the GUI thread";
      return;
    }
    wxwxProgressDialog* dialog = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
      if (w->IsShown() && w->GetLabel() == "MediaPool loading...")
        dialog = dynamic_cast<wxwxProgressDialog*>(w);
    if (dialog == nullptr || dialog->abortButton() == nullptr) {
      found = "no progress dialog with a Cancel button";
      held.release();
      return;
    }
    found = "the dialog";
    // The click, answered while the decode is held; the held decode then goes on and finds
    // the load cancelled.
    dialog->abortButton()->Bind(wxEVT_BUTTON, [&](wxCommandEvent& event) {
      answeredWhileHeld = held.counts() == 1;
      held.release();
      event.Skip();
    });
    const wxRect r = dialog->abortButton()->GetScreenRect();
    apptest::shell("xdotool mousemove --sync " + std::to_string(r.x + r.width / 2) + " " +
                   std::to_string(r.y + r.height / 2) + " click 1");
  });
  EXPECT_EQ(MediaPool::instance()->load(ogg), MediaPool::kNotInMemory);
  x->pump(100);  // a load that did not wait runs the click's turn only now
  EXPECT_EQ(found, "the dialog");
  EXPECT_TRUE(answeredWhileHeld) << "the Cancel was not answered while the file was read";
  EXPECT_EQ(MediaPool::instance()->getAudioFile(ogg), nullptr);
  EXPECT_TRUE(media->getList(0)->getRowPaths().empty());
}

// A file whose header declares a sample rate the engine cannot use is refused with a box that
// names the file and the field; the file chosen with it loads.
TEST_F(MediaPoolWindowTest, AddFilesNamesTheFieldOfARefusedFile) {
  const std::string good = sox("good.wav", "-r 8000 -c 1 -b 16", "0.1");
  const std::string bad = sox("fast.wav", "-r 8000 -c 1 -b 16", "0.1");
  {
    // The rate word of the format chunk of a plain WAV.
    std::FILE* f = std::fopen(bad.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    const unsigned char rate[4] = {0xFF, 0xFF, 0xFF, 0x7F};
    std::fseek(f, 24, SEEK_SET);
    std::fwrite(rate, 1, 4, f);
    std::fclose(f);
  }
  chooser.paths = {bad, good};
  ASSERT_TRUE(clickAddFiles());
  ASSERT_EQ(chooser.asked.size(), 1u) << "the button opened no dialog";
  EXPECT_EQ(
      mediaWindowMessages,
      std::vector<std::string>{"error: Cannot use " + bad +
                               ": its sample rate of 2147483647 Hz is outside 1 to 768000 Hz"});
  EXPECT_EQ(media->getList(0)->getRowPaths(), std::vector<std::string>{good});
}

TEST_F(MediaPoolWindowTest, ViewOpensTheWaveWindowAndAFileInUseIsNotRemoved) {
  const std::string wav = dir.str() + "/tone.wav";
  ASSERT_EQ(apptest::shell("sox -n -r 48000 -c 2 -b 16 " + wav +
                           " synth 1 sine 5 gain -1 >/dev/null 2>&1"), 0);
  ASSERT_EQ(MediaPool::instance()->load(wav), MediaPool::kLoaded);
  ASSERT_EQ(media->getList(0)->getRowPaths().size(), 1u);
  x->pump(300);

  click(audioCell(0, 0));
  WaveViewFrame* wave = media->getWaveWindow();
  ASSERT_NE(wave, nullptr) << "the View cell opened no waveform window";
  ASSERT_TRUE(x->pumpUntil([&] { return wave->IsShown(); }));
  EXPECT_EQ(wave->GetTitle(), "tone.wav");
  const wxSize size = wave->GetSize();
  EXPECT_EQ(size.GetWidth(), 500);
  EXPECT_EQ(size.GetHeight(), 251);  // set one pixel taller to lay the view out
  x->pump(500);
  const std::string png = dir.str() + "/wave.png";
  const std::string id = testenv::windowIdTitled("^tone.wav$");
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(apptest::shell("import -window " + id + " " + png + " 2>/dev/null"), 0);
  EXPECT_GT(std::atoi(testenv::commandOutput("convert " + png + " -format %k info:").c_str()), 2)
      << "the waveform window shows no wave";

  // A module uses the file: the remove cell refuses with the information box.
  MediaPool::instance()->addRef(wav);
  click(audioCell(0, 1));
  EXPECT_EQ(mediaWindowMessages, std::vector<std::string>{"information: " + wav + " is used by a zimble."});
  EXPECT_EQ(media->getList(0)->getRowPaths().size(), 1u);
  // Released, the same cell unloads it; the waveform window stays, empty and untitled.
  MediaPool::instance()->removeRef(wav);
  click(audioCell(0, 1));
  EXPECT_TRUE(media->getList(0)->getRowPaths().empty());
  EXPECT_EQ(MediaPool::instance()->findFile(wav), nullptr);
  ASSERT_EQ(media->getWaveWindow(), wave);
  EXPECT_EQ(wave->GetTitle(), "");
  EXPECT_TRUE(media->getWavePath().empty());
  EXPECT_EQ(media->getList(0)->getTotalRamBytes(), 0u);
}

TEST_F(MediaPoolWindowTest, TheWindowZoomsToItsTighterSideAndRowsAreHitAtTheDrawnPitch) {
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(MediaPool::instance()->load(sox("take" + std::to_string(i) + ".wav", "-r 8000 -c 1", "0.01")),
              MediaPool::kLoaded);
  }
  const double scale = media->getFrame()->getPixelScale();
  // The content's width: the design's 850 view units, or what its widest list's titles need.
  const double base = media->getBaseWidth();
  EXPECT_GE(base, 850);
  const struct {
    int width, height;
    double zoom;
  } sizes[] = {{int(2 * base * scale), int(880 * scale), 2.0},
               {int(2 * base * scale), int(440 * scale), 1.0}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
    media->SetClientSize(s.width, s.height);
    EXPECT_TRUE(x->pumpUntil([&] { return media->getFrame()->getZoom() == s.zoom; }))
        << media->getFrame()->getZoom();
  }
  media->SetClientSize(int(2 * base * scale), int(880 * scale));
  ASSERT_TRUE(x->pumpUntil([&] { return media->getFrame()->getZoom() == 2.0; }));
  MediaPoolList* list = media->getList(0);
  const double top = list->getViewSize().top;
  EXPECT_EQ(list->rowAt(top + 2 * 20 * 3 + 1), 3);
  EXPECT_EQ(list->rowTop(3), top + 2 * 20 * 3);
  EXPECT_EQ(list->rowAt(top + 2 * 20 * 4 + 1), -1);  // below the last row
  // After the rows came the list is (rows + 3) pitches high at any zoom, and scrolls that far.
  EXPECT_EQ(list->getViewSize().getHeight(), (4 + 3) * 20 * 2.0);
  EXPECT_EQ(list->getScrollHeight(), (4 + 3) * 20 * 2.0);
}

// "Clear contents" unloads every file nobody uses; the rows of those in use stay in the order
// the files were loaded (not that of their paths), and a row's cells still act on its own file
// after the rows above it went.
TEST_F(MediaPoolWindowTest, ClearContentsKeepsTheFilesInUseInTheOrderTheyWereLoaded) {
  // At its design size, whatever size the window was left at, so that its buttons are on the
  // screen.
  const double scale = media->getFrame()->getPixelScale();
  media->SetClientSize(int(std::ceil(media->getBaseWidth() * scale)), int(440 * scale));
  ASSERT_TRUE(x->pumpUntil([&] { return media->getFrame()->getZoom() == 1.0; }))
      << media->getFrame()->getZoom();
  MediaPool* pool = MediaPool::instance();
  std::vector<std::string> takes;
  for (int i : {3, 0, 5, 1, 4, 2}) {
    takes.push_back(sox("take" + std::to_string(i) + ".wav", "-r 8000 -c 1", "0.01"));
    ASSERT_EQ(pool->load(takes.back()), MediaPool::kLoaded);
  }
  pool->addRef(takes[2]);  // take5
  pool->addRef(takes[3]);  // take1
  pool->addRef(takes[4]);  // take4
  ASSERT_EQ(media->getList(0)->getRowPaths(), takes);
  x->pump(300);

  const VSTGUI::CRect& button = media->getButton(MediaPoolGUI::kClearTag)->getViewSize();
  const double z = media->getFrame()->getZoom();
  click(onScreen((button.left + button.right) / 2 / z, (button.top + button.bottom) / 2 / z));
  const std::vector<std::string> kept = {takes[2], takes[3], takes[4]};
  EXPECT_EQ(media->getList(0)->getRowPaths(), kept);
  std::vector<std::string> loaded;
  pool->getFileNames(kMediaAudio, loaded);
  EXPECT_EQ(loaded, kept);
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(pool->getAudioFileAt(unsigned(i)), pool->getAudioFile(kept[i]));

  // Released, take5 (the first row) goes by its cross; take4, now the second row, goes by its
  // own; a file loaded again comes last.
  pool->removeRef(takes[2]);
  click(audioCell(0, 1));
  pool->removeRef(takes[4]);
  click(audioCell(1, 1));
  EXPECT_EQ(media->getList(0)->getRowPaths(), std::vector<std::string>{takes[3]});
  ASSERT_EQ(pool->load(takes[0]), MediaPool::kLoaded);
  EXPECT_EQ(media->getList(0)->getRowPaths(), (std::vector<std::string>{takes[3], takes[0]}));
  EXPECT_EQ(pool->getAudioFileAt(1), pool->getAudioFile(takes[0]));
  pool->removeRef(takes[3]);
}

}  // namespace
}  // namespace korvane
