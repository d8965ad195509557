// The audio modules' panels as the shell installs them, on a real main window and board under the
// private X server: a double click on each kind's body opens its own panel in the frame titled
// with its name; the buffer's waveform shows its loop handles at "In Point" and "Out Point" and a
// drag of the end handle moves "Out Point" only, of the start handle "In Point" only; the zoom
// buttons on the module row zoom the waveform; the player shows a dropped sox-made file's name and
// its length of 01:02:05 and plays it from its play button, and while the engine runs its time
// label counts the seconds played; the looper's "Edit loop points" opens
// one loop editor over the pool file, whose range edits set the looper's loop. The size box and the
// looper's boxes take what reads wholly as a number in range (a comma too; decibels for the
// amplitudes) and show the value again otherwise; a size typed again as it is keeps the buffer's
// loop. A buffer that recorded a sox-made file loud in its first half through the offline driver
// shows its band over that half only, and a loop dragged in its waveform is the loop its render
// repeats. A long compressed file dropped on the player, whether its length must be counted or is
// known already, opens away from the GUI thread while the window answers the loop button.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controls/cz01_text_button.h"
#include "controls/cz03_slider.h"
#include "editors/wave_panels.h"
#include "engine/device_manager.h"
#include "media/media_host.h"
#include "media/media_pool.h"
#include "media/sndfile_library.h"
#include "model/parameter.h"
#include "module_panels_window_fixture.h"
#include "modules/audio/dummy_modules.h"
#include "modules/audio/wave_viewer.h"
#include "modules/audiofile/audio_file_looper2.h"
#include "modules/audiofile/audio_file_streamer.h"
#include "modules/audiofile/basic_audio_buffer2.h"
#include "tests/media/support/held_length_counts.h"
#include "toolkit/text_label.h"
#include "widgets/k_buttons.h"
#include "widgets/parameter_widgets.h"
#include "widgets/tl_layer_wave.h"

namespace apptest {
namespace {

using korvane::AudioFileLooper2;
using korvane::AudioFileLooper2GUI;
using korvane::AudioFileStreamer;
using korvane::AudioFileStreamerGUI;
using korvane::BasicAudioBuffer2;
using korvane::WaveViewContained;
using korvane::WaveViewer;

int32_t intOf(korvane::Zimble* m, int32_t id) {
  int32_t v = 0;
  m->getParameter(id)->getValue(v);
  return v;
}

std::string textOf(korvane::Zimble* m, int32_t id) {
  std::string v;
  m->getParameter(id)->getValue(v);
  return v;
}

// A sox-made mono file of the given length at 1 kHz in the test's temporary folder.
std::string soxFile(const std::string& name, double seconds) {
  const std::string path = ::testing::TempDir() + name;
  char length[32];
  std::snprintf(length, sizeof length, "%.3f", seconds);
  const std::string command =
      "sox -n -r 1000 -c 1 -b 16 " + path + " synth " + length + " sine 100 vol 0.5 2>/dev/null";
  return std::system(command.c_str()) == 0 ? path : std::string();
}

// A sox-made mono Ogg Vorbis file at 8 kHz (read in order, its length counted by decoding).
std::string oggFile(const std::string& name, int seconds) {
  const std::string path = ::testing::TempDir() + name;
  const std::string command = "sox -D -n -r 8000 -c 1 -C 0 " + path + " synth " +
                              std::to_string(seconds) + " sine 300 vol 0.5 2>/dev/null";
  return std::system(command.c_str()) == 0 ? path : std::string();
}

class WavePanelsWindowTest : public ModulePanelsWindowFixture {
 protected:
  void SetUp() override {
    ModulePanelsWindowFixture::SetUp();
    if (IsSkipped()) return;
    if (!toolsPresent({"xdotool", "import", "sox"})) return;
    // libsndfile, as the program loads it at start-up.
    ASSERT_TRUE(korvane::loadAudioLibraries("", korvane::kDefaultSndfileLibrary));
  }

  // Pumps until the instance's GUI idle (the shell's timer in the program) has installed the
  // file a player opened on a thread of its own.
  bool installed(AudioFileStreamer* player) {
    return x->pumpUntil(
        [&] {
          instance->OnIdle(0.0);
          return player->stream() != nullptr;
        },
        30000);
  }

  // The window painted now, then the screen.
  wxImage shoot(wxWindow* w) { return shootScreen(w, "wave_panels_shot.png"); }

  static bool redAt(const wxImage& image, const wxPoint& p) {
    if (p.x < 0 || p.y < 0 || p.x >= image.GetWidth() || p.y >= image.GetHeight()) return false;
    // Red, also under the loop range's translucent blue.
    return image.GetRed(p.x, p.y) > 150 && image.GetGreen(p.x, p.y) < 80 &&
           image.GetBlue(p.x, p.y) < 100;
  }

  // The screen point of a window's client point.
  static std::string at(wxWindow* w, int cx, int cy) {
    const wxPoint p = w->ClientToScreen(wxPoint(cx, cy));
    return std::to_string(p.x) + " " + std::to_string(p.y);
  }

  // One of the player's buttons through the frame's window.
  void clickButtonOf(AudioFileStreamerGUI* panel, AudioFileStreamerGUI::Button which) {
    const VSTGUI::CRect r = panel->getButton(which)->getViewSize();
    const double zoom = panel->getFrame()->getZoom();
    ASSERT_EQ(
        shell("xdotool mousemove --sync " +
              at(panel, int((r.left + r.right) / 2 * zoom), int((r.top + r.bottom) / 2 * zoom)) +
              " click 1"),
        0);
  }

  // No --sync: the pointer may already be there (a second click), and the motion and the
  // press reach the server in order.
  void clickOn(wxWindow* w) {
    ASSERT_EQ(
        shell("xdotool mousemove " + at(w, w->GetSize().x / 2, w->GetSize().y / 2) + " click 1"),
        0);
  }
};

TEST_F(WavePanelsWindowTest, DoubleClickOpensEachKindsOwnPanelInItsNamedFrame) {
  auto* buffer = place<BasicAudioBuffer2>(0, 60, 2u);
  auto* viewer = place<WaveViewer>(250, 60, 1u);
  auto* streamer = place<AudioFileStreamer>(0, 200, 2);
  auto* looper = place<AudioFileLooper2>(250, 200);
  open();
  auto* b = doubleClickOpens<WaveViewContained>(buffer);
  ASSERT_NE(b, nullptr) << "no waveform panel for the buffer";
  EXPECT_EQ(editorFrameOf(buffer)->GetTitle(), "Basic Audio Buffer 2");
  EXPECT_NE(b->getInterpolationChoice(), nullptr);
  EXPECT_NE(b->getSendButton(), nullptr);
  EXPECT_EQ(b->getLayer()->dataProvider(), buffer->dataProvider());
  EXPECT_EQ(b->getLayer()->channelCount(), 2u);
  hideEditorOf(buffer);
  auto* v = doubleClickOpens<WaveViewContained>(viewer);
  ASSERT_NE(v, nullptr) << "no waveform panel for the viewer";
  EXPECT_EQ(editorFrameOf(viewer)->GetTitle(), "WaveViewer");
  EXPECT_NE(v->getSizeBox(), nullptr);
  EXPECT_EQ(v->getInterpolationChoice(), nullptr);  // one row: the size only
  EXPECT_EQ(v->getSendButton(), nullptr);
  hideEditorOf(viewer);
  auto* s = doubleClickOpens<AudioFileStreamerGUI>(streamer);
  ASSERT_NE(s, nullptr) << "no player panel";
  EXPECT_EQ(editorFrameOf(streamer)->GetTitle(), "Audio File Player");
  EXPECT_STREQ(s->getFileLabel()->getText(), "No file loaded");
  EXPECT_STREQ(s->getTimeLabel()->getText(), "00:00:00 / 00:00:00");
  // From the first idle tick on, without a file, the transport ignores clicks.
  EXPECT_TRUE(
      x->pumpUntil([&] { return !s->getButton(AudioFileStreamerGUI::kPlay)->isActive(); }, 3000));
  EXPECT_FALSE(s->getSlider()->getMouseEnabled());
  hideEditorOf(streamer);
  auto* l = doubleClickOpens<AudioFileLooper2GUI>(looper);
  ASSERT_NE(l, nullptr) << "no looper panel";
  EXPECT_EQ(editorFrameOf(looper)->GetTitle(), "Looper");
  EXPECT_NE(l->getFileChoice(), nullptr);
}

TEST_F(WavePanelsWindowTest, TheLoopHandlesSitAtTheLoopPointsAndDraggingTheEndMovesOnlyOutPoint) {
  auto* buffer = place<BasicAudioBuffer2>(0, 60, 1u);
  open();
  // The memory is made on an idle tick, with a loop over all of it.
  ASSERT_TRUE(
      x->pumpUntil([&] { return buffer->sampleCount() > 0 && !buffer->resizePending(); }, 3000));
  // At 32 frames a pixel (the first zoom) frame f lies at x = f / 32 + 5.
  buffer->getParameter(BasicAudioBuffer2::kInPoint)->setValue(int32_t(3200));
  buffer->getParameter(BasicAudioBuffer2::kOutPoint)->setValue(int32_t(9600));
  buffer->fireParameterUpdate(buffer->getParameter(BasicAudioBuffer2::kOutPoint), true);
  auto* panel = doubleClickOpens<WaveViewContained>(buffer);
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->getLayer()->framesPerPixel(), 32u);
  // A row clear of the band's middle line and of the channels' separator.
  const int mid = panel->getViewState().drawHeight / 4;
  wxImage shot = shoot(panel);
  EXPECT_TRUE(redAt(shot, panel->ClientToScreen(wxPoint(105, mid)))) << "no start handle";
  EXPECT_TRUE(redAt(shot, panel->ClientToScreen(wxPoint(305, mid)))) << "no end handle";
  EXPECT_FALSE(redAt(shot, panel->ClientToScreen(wxPoint(205, mid))));

  ASSERT_EQ(shell("xdotool mousemove --sync " + at(panel, 305, mid) + " mousedown 1"), 0);
  ASSERT_TRUE(x->pumpUntil([&] { return panel->HasCapture(); }, 3000)) << "the press";
  for (int to : {345, 385, 405}) {
    ASSERT_EQ(shell("xdotool mousemove --sync " + at(panel, to, mid)), 0);
    ASSERT_TRUE(x->pumpUntil(
        [&] { return intOf(buffer, BasicAudioBuffer2::kOutPoint) == (to - 5) * 32 - 1; }, 3000))
        << "the live report at " << to << ": " << intOf(buffer, BasicAudioBuffer2::kOutPoint);
  }
  ASSERT_EQ(shell("xdotool mouseup 1"), 0);
  ASSERT_TRUE(x->pumpUntil([&] { return !panel->HasCapture(); }, 3000)) << "the release";
  EXPECT_EQ(intOf(buffer, BasicAudioBuffer2::kInPoint), 3200);
  EXPECT_EQ(intOf(buffer, BasicAudioBuffer2::kOutPoint), 400 * 32 - 1);

  // The start handle dragged: only "In Point".
  ASSERT_EQ(shell("xdotool mousemove --sync " + at(panel, 105, mid) + " mousedown 1"), 0);
  ASSERT_TRUE(x->pumpUntil([&] { return panel->HasCapture(); }, 3000)) << "the press";
  ASSERT_EQ(shell("xdotool mousemove --sync " + at(panel, 125, mid) + " mouseup 1"), 0);
  ASSERT_TRUE(x->pumpUntil([&] { return !panel->HasCapture(); }, 3000)) << "the release";
  EXPECT_EQ(intOf(buffer, BasicAudioBuffer2::kInPoint), 120 * 32);
  EXPECT_EQ(intOf(buffer, BasicAudioBuffer2::kOutPoint), 400 * 32 - 1);
  // The module plays that loop.
  EXPECT_TRUE(x->pumpUntil(
      [&] { return buffer->loopOut() == 400 * 32 - 1 && buffer->loopIn() == 120 * 32; }, 3000));
}

TEST_F(WavePanelsWindowTest, TheZoomButtonsOnTheModuleRowHalveAndDoubleTheFramesPerPixel) {
  auto* buffer = place<BasicAudioBuffer2>(0, 60, 1u);
  open();
  auto* panel = doubleClickOpens<WaveViewContained>(buffer);
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(panel->getZoomInButton(), nullptr);
  clickOn(panel->getZoomOutButton());
  ASSERT_TRUE(x->pumpUntil([&] { return panel->getLayer()->framesPerPixel() == 64u; }, 3000));
  clickOn(panel->getZoomInButton());
  ASSERT_TRUE(x->pumpUntil([&] { return panel->getLayer()->framesPerPixel() == 32u; }, 3000));
  clickOn(panel->getZoomInButton());
  EXPECT_TRUE(x->pumpUntil([&] { return panel->getLayer()->framesPerPixel() == 16u; }, 3000));
}

TEST_F(WavePanelsWindowTest, APlayerShowsTheDroppedFileAndItsLengthAndPlaysItFromItsButton) {
  const std::string longFile = soxFile("wave_panels_long.wav", 3725);
  const std::string shortFile = soxFile("wave_panels_z_short.wav", 2);
  ASSERT_FALSE(longFile.empty());
  ASSERT_FALSE(shortFile.empty());
  auto* streamer = place<AudioFileStreamer>(0, 200, 1);
  open();
  auto* panel = doubleClickOpens<AudioFileStreamerGUI>(streamer);
  ASSERT_NE(panel, nullptr);
  // Dropped files are tried in path order: the first that opens is the player's file.
  panel->filesDropped({shortFile, longFile}, 10, 10, 1);
  EXPECT_EQ(textOf(streamer, AudioFileStreamer::kAudioFile), longFile);
  ASSERT_NE(streamer->stream(), nullptr);
  EXPECT_STREQ(panel->getFileLabel()->getText(), "File: wave_panels_long.wav");
  EXPECT_STREQ(panel->getTimeLabel()->getText(), "00:00:00 / 01:02:05");
  auto* play = panel->getButton(AudioFileStreamerGUI::kPlay);
  ASSERT_TRUE(x->pumpUntil(
      [&] { return play->isActive() && panel->getSlider()->getMouseEnabled(); }, 3000));

  ASSERT_NO_FATAL_FAILURE(clickButtonOf(panel, AudioFileStreamerGUI::kPlay));
  ASSERT_TRUE(x->pumpUntil(
      [&] { return korvane::parameterBool(streamer->getParameter(AudioFileStreamer::kPlay)); },
      3000));
  EXPECT_FALSE(play->isActive());
  EXPECT_TRUE(panel->getButton(AudioFileStreamerGUI::kStop)->isActive());
  EXPECT_EQ(editorFrameOf(streamer)->getStatusText(), "Playing");
  // The panel's next ticks (the dropped file's name reaches it a tick after the drop) keep
  // showing the player as playing.
  EXPECT_FALSE(x->pumpUntil(
      [&] { return play->isActive() || !panel->getButton(AudioFileStreamerGUI::kStop)->isActive(); },
      500));
}

// A compressed file dropped on the player is opened away from the GUI thread: the drop comes back
// before the file is open, and while its frames are still being counted the panel says so and the
// window answers a click on the loop button; the panel then shows the file's length and lets it
// play.
TEST_F(WavePanelsWindowTest, APlayerOpeningALongCompressedFileLeavesTheWindowAnswering) {
  const std::string path = oggFile("wave_panels_long.ogg", 600);
  ASSERT_FALSE(path.empty());
  auto* streamer = place<AudioFileStreamer>(0, 200, 1);
  open();
  auto* panel = doubleClickOpens<AudioFileStreamerGUI>(streamer);
  ASSERT_NE(panel, nullptr);
  media_test::HeldLengthCounts held;
  panel->filesDropped({path}, 10, 10, 1);
  EXPECT_EQ(textOf(streamer, AudioFileStreamer::kAudioFile), path);
  EXPECT_EQ(streamer->stream(), nullptr) << "opened on the GUI thread";
  EXPECT_TRUE(streamer->isOpening());
  EXPECT_STREQ(panel->getFileLabel()->getText(), "File: wave_panels_long.ogg");

  ASSERT_NO_FATAL_FAILURE(clickButtonOf(panel, AudioFileStreamerGUI::kLoop));
  ASSERT_TRUE(x->pumpUntil(
      [&] { return korvane::parameterBool(streamer->getParameter(AudioFileStreamer::kLoopMode)); },
      3000));
  // All this while the count is held: the file is still opening, and the panel says so.
  EXPECT_TRUE(streamer->isOpening());
  EXPECT_EQ(streamer->stream(), nullptr);
  ASSERT_TRUE(x->pumpUntil(
      [&] { return editorFrameOf(streamer)->getStatusText() == "Reading file 0%"; }, 3000));
  EXPECT_EQ(held.counts(), 1u);
  held.release();

  // The instance's GUI idle (the shell's timer in the program) installs the opened file.
  ASSERT_TRUE(installed(streamer));
  EXPECT_EQ(streamer->stream()->frameCount(), 4800000u);
  auto* play = panel->getButton(AudioFileStreamerGUI::kPlay);
  ASSERT_TRUE(x->pumpUntil(
      [&] {
        const char* t = panel->getTimeLabel()->getText();
        return play->isActive() && t != nullptr && std::string(t) == "00:00:00 / 00:10:00";
      },
      3000));
  EXPECT_EQ(editorFrameOf(streamer)->getStatusText(), "Stopped");
  std::remove(path.c_str());
}

// A long compressed file whose length is already known (the media pool loaded it, or another
// player opened it) is still read in order to reach its last block: dropped on a player, it is
// opened away from the GUI thread too, and while that decode is held the panel says how far it
// is and the window answers a click on the loop button.
TEST_F(WavePanelsWindowTest, APlayerOpeningAKnownLongFileReadInOrderLeavesTheWindowAnswering) {
  const std::string path = oggFile("wave_panels_known.ogg", 120);
  ASSERT_FALSE(path.empty());
  auto* first = place<AudioFileStreamer>(0, 350, 1);
  auto* streamer = place<AudioFileStreamer>(0, 200, 1);
  open();
  auto* panel = doubleClickOpens<AudioFileStreamerGUI>(streamer);
  ASSERT_NE(panel, nullptr);
  for (const bool byPool : {true, false}) {
    SCOPED_TRACE(byPool ? "the media pool opened it first" : "another player opened it first");
    // A file of its own each round, so that its length was counted only by the first open.
    const std::string file = ::testing::TempDir() + (byPool ? "known_pool.ogg" : "known_player.ogg");
    ASSERT_EQ(std::system(("cp " + path + " " + file).c_str()), 0);
    if (byPool) {
      ASSERT_EQ(korvane::MediaPool::instance()->load(file), korvane::MediaPool::kLoaded);
    } else {
      korvane::Parameter* p = first->getParameter(AudioFileStreamer::kAudioFile);
      first->setParameterText(p, file);
      first->fireParameterUpdate(p, true);
      ASSERT_TRUE(installed(first));
    }
    {
      media_test::HeldLengthCounts held(&korvane::setInOrderDecodeObserver);
      panel->filesDropped({file}, 10, 10, 1);
      EXPECT_EQ(streamer->stream(), nullptr) << "opened on the GUI thread";
      EXPECT_TRUE(streamer->isOpening());
      const bool loopWas =
          korvane::parameterBool(streamer->getParameter(AudioFileStreamer::kLoopMode));
      // Away first: the synced move of the click waits for a motion.
      ASSERT_EQ(shell("xdotool mousemove 0 0"), 0);
      ASSERT_NO_FATAL_FAILURE(clickButtonOf(panel, AudioFileStreamerGUI::kLoop));
      ASSERT_TRUE(x->pumpUntil(
          [&] {
            return korvane::parameterBool(streamer->getParameter(AudioFileStreamer::kLoopMode)) !=
                   loopWas;
          },
          3000));
      EXPECT_TRUE(streamer->isOpening());
      ASSERT_TRUE(x->pumpUntil(
          [&] { return editorFrameOf(streamer)->getStatusText() == "Reading file 0%"; }, 3000));
      EXPECT_NE(held.waitForCount(), std::this_thread::get_id());
    }
    ASSERT_TRUE(installed(streamer));
    EXPECT_EQ(streamer->stream()->frameCount(), 960000u);
    ASSERT_TRUE(x->pumpUntil(
        [&] {
          const char* t = panel->getTimeLabel()->getText();
          return t != nullptr && std::string(t) == "00:00:00 / 00:02:00";
        },
        3000));
    if (byPool) {
      EXPECT_TRUE(korvane::MediaPool::instance()->unload(file));
    }
  }
  std::remove(path.c_str());
}

TEST_F(WavePanelsWindowTest, APlayingPlayersTimeLabelFollowsItsPositionThroughTheDroppedFile) {
  const std::string file = soxFile("wave_panels_played.wav", 10);
  ASSERT_FALSE(file.empty());
  auto* streamer = place<AudioFileStreamer>(0, 200, 1);
  auto* sink = place<korvane::AudioDummy>(0, 450, 1, true);
  ASSERT_TRUE(
      group->linkZimbles(korvane::ZimbleLink(streamer->getUID(), 0, sink->getUID(), 0), true));
  open();
  window->togglePlay(false, false);
  ASSERT_TRUE(korvane::DeviceManager::instance()->isPlaying(instance.get(), true));
  auto* panel = doubleClickOpens<AudioFileStreamerGUI>(streamer);
  ASSERT_NE(panel, nullptr);
  panel->filesDropped({file}, 10, 10, 1);
  ASSERT_NE(streamer->stream(), nullptr);
  EXPECT_STREQ(panel->getTimeLabel()->getText(), "00:00:00 / 00:00:10");
  auto* play = panel->getButton(AudioFileStreamerGUI::kPlay);
  ASSERT_TRUE(x->pumpUntil([&] { return play->isActive(); }, 3000));
  ASSERT_NO_FATAL_FAILURE(clickButtonOf(panel, AudioFileStreamerGUI::kPlay));
  ASSERT_TRUE(x->pumpUntil([&] { return streamer->state(); }, 3000));
  // The label counts the seconds played, with the length beside them. The panel refreshes it
  // about once a second in the GUI thread's idle time, so a GUI thread the system holds off for
  // a while skips a second; the label never goes back, nor ahead of the player.
  const uint32_t rate = streamer->stream()->sampleRate();
  uint64_t before = 0;  // the seconds last shown
  std::string wrong;    // the first label out of order, ahead or malformed
  const bool reached = x->pumpUntil(
      [&] {
        const std::string label = panel->getTimeLabel()->getText();
        const uint64_t played = streamer->position() / rate;  // read after the label
        unsigned h = 0, m = 0, sec = 0;
        char length[16] = {};
        const bool parsed =
            std::sscanf(label.c_str(), "%2u:%2u:%2u / %15s", &h, &m, &sec, length) == 4 &&
            std::string(length) == "00:00:10";
        const uint64_t shown = 3600ull * h + 60ull * m + sec;
        if (!parsed || shown < before || shown > played)
          wrong = label + " after " + std::to_string(before) + " s shown, at " +
                  std::to_string(played) + " s played";
        before = shown;
        return !wrong.empty() || shown >= 2;
      },
      8000);
  EXPECT_EQ(wrong, "");
  EXPECT_TRUE(reached) << "shown " << panel->getTimeLabel()->getText() << ", at frame "
                       << streamer->position();
}

TEST_F(WavePanelsWindowTest, EditLoopPointsOpensOneLoopEditorWhoseRangeEditsSetTheLoop) {
  // 32768 frames: 1024 pixels at 32 frames a pixel, so pixel x is frame 32 x.
  const std::string file = soxFile("wave_panels_loop.wav", 32.768);
  ASSERT_FALSE(file.empty());
  korvane::MediaPool* pool = korvane::MediaPool::instance();
  ASSERT_EQ(pool->load(file), korvane::MediaPool::kLoaded);
  auto* looper = place<AudioFileLooper2>(0, 60);
  open();
  auto* panel = doubleClickOpens<AudioFileLooper2GUI>(looper);
  ASSERT_NE(panel, nullptr);
  korvane::Choice* files = panel->getFileChoice();
  const int entry = files->FindString("wave_panels_loop.wav");
  ASSERT_NE(entry, wxNOT_FOUND);
  files->SetSelection(entry);
  wxCommandEvent chosen(wxEVT_CHOICE, files->GetId());
  chosen.SetEventObject(files);
  files->GetEventHandler()->ProcessEvent(chosen);
  EXPECT_EQ(textOf(looper, AudioFileLooper2::kAudioFile), "wave_panels_loop.wav");

  clickOn(panel->getEditButton());
  ASSERT_TRUE(x->pumpUntil(
      [&] {
        return panel->getLoopEditor() != nullptr && panel->getLoopEditor()->IsShownOnScreen();
      },
      3000));
  korvane::WaveViewFrame* editor = panel->getLoopEditor();
  EXPECT_EQ(editor->GetTitle(), "Looper / wave_panels_loop.wav");
  EXPECT_NE(editor->view()->waveLayer()->dataProvider(), nullptr);
  clickOn(panel->getEditButton());  // raises the same one
  x->pumpUntil([] { return !wxTheApp->Pending(); }, 500);
  EXPECT_EQ(panel->getLoopEditor(), editor);

  // A Shift-drag selects a new range: both points, in first.
  korvane::WaveView* view = editor->view();
  const int mid = view->viewState().drawHeight / 4;
  ASSERT_EQ(shell("xdotool mousemove --sync " + at(view, 40, mid) +
                  " keydown shift mousedown 1 mousemove --sync " + at(view, 80, mid) +
                  " mousemove --sync " + at(view, 120, mid) + " mouseup 1 keyup shift"),
            0);
  const int32_t frames = 32;
  ASSERT_TRUE(
      x->pumpUntil([&] { return intOf(looper, AudioFileLooper2::kInPoint) == 40 * frames; }, 3000))
      << intOf(looper, AudioFileLooper2::kInPoint) << " "
      << intOf(looper, AudioFileLooper2::kOutPoint);
  EXPECT_EQ(intOf(looper, AudioFileLooper2::kOutPoint), 120 * frames - 1)
      << intOf(looper, AudioFileLooper2::kInPoint);
  editor->Close(true);
  ASSERT_TRUE(x->pumpUntil([&] { return panel->getLoopEditor() == nullptr; }, 3000));
  hideEditorOf(looper);
  pool->unload(file);
}

// The Enter key in a text box, as the box reports it.
void enterIn(korvane::TextBox* box, const std::string& text) {
  box->ChangeValue(wxString::FromUTF8(text));
  wxCommandEvent enter(wxEVT_TEXT_ENTER, box->GetId());
  enter.SetEventObject(box);
  box->GetEventHandler()->ProcessEvent(enter);
}

double doubleOf(korvane::Zimble* m, int32_t id) {
  double v = 0;
  m->getParameter(id)->getValue(v);
  return v;
}

TEST_F(WavePanelsWindowTest, TheSizeBoxTakesNumbersInItsRangeAndAnUnchangedSizeKeepsTheLoop) {
  auto* buffer = place<BasicAudioBuffer2>(0, 60, 1u);
  open();
  ASSERT_TRUE(
      x->pumpUntil([&] { return buffer->sampleCount() > 0 && !buffer->resizePending(); }, 3000));
  buffer->getParameter(BasicAudioBuffer2::kInPoint)->setValue(int32_t(3200));
  buffer->fireParameterUpdate(buffer->getParameter(BasicAudioBuffer2::kInPoint), true);
  auto* panel = doubleClickOpens<WaveViewContained>(buffer);
  ASSERT_NE(panel, nullptr);
  korvane::TextBox* box = panel->getSizeBox();
  const struct {
    const char* typed;
    double size;  // "Size in ms" afterwards
  } cases[] = {
      {"abc", 5000.0},     // not a number: the box shows the size again
      {"400000", 5000.0},  // above the range
      {"12abc", 5000.0},   // not wholly a number
      {"5000", 5000.0},    // the size in use: nothing is made anew, the loop stays
      {"1000,5", 1000.5},  // a comma as the decimal separator
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    enterIn(box, c.typed);
    EXPECT_EQ(doubleOf(buffer, BasicAudioBuffer2::kSizeMs), c.size);
    if (c.size == 5000.0) {
      EXPECT_EQ(box->GetValue().ToStdString(), textOf(buffer, BasicAudioBuffer2::kSizeMs));
      x->pumpUntil([] { return !wxTheApp->Pending(); }, 300);
      EXPECT_FALSE(buffer->resizePending());
      EXPECT_EQ(intOf(buffer, BasicAudioBuffer2::kInPoint), 3200);
    }
  }
  // The new size is made on an idle tick.
  EXPECT_TRUE(x->pumpUntil([&] { return buffer->sampleCount() == int32_t(1000.5 * 44.1); }, 3000))
      << buffer->sampleCount();
}

TEST_F(WavePanelsWindowTest, TheLoopersBoxesTakeDecibelsAndNumbersInRangeAndRestoreTheRest) {
  auto* looper = place<AudioFileLooper2>(0, 60);
  open();
  auto* panel = doubleClickOpens<AudioFileLooper2GUI>(looper);
  ASSERT_NE(panel, nullptr);
  const struct {
    int32_t parameter;
    const char* typed;
    double value;       // afterwards
    const char* shown;  // the box afterwards
  } cases[] = {
      // An accepted entry stays as typed; a refused one shows the value's text again.
      {AudioFileLooper2::kMainAmplitude, "-6", std::pow(10.0, -0.3), "-6"},
      {AudioFileLooper2::kMainAmplitude, "-10000", std::pow(10.0, -0.3), "-6.000000"},  // < -9999
      {AudioFileLooper2::kMainAmplitude, "loud", std::pow(10.0, -0.3), "-6.000000"},
      {AudioFileLooper2::kFileAmplitude, "0", 1.0, "0"},
      {AudioFileLooper2::kTempo, "121.3", double(121.3f), nullptr},  // single precision
      {AudioFileLooper2::kTempo, "5000", double(121.3f), nullptr},   // above the range
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    auto* box = dynamic_cast<korvane::TextBox*>(panel->getControl(c.parameter, true));
    ASSERT_NE(box, nullptr);
    enterIn(box, c.typed);
    EXPECT_NEAR(doubleOf(looper, c.parameter), c.value, 1e-12);
    if (c.shown != nullptr) { EXPECT_EQ(box->GetValue().ToStdString(), c.shown); }
    if (auto* slider = dynamic_cast<korvane::Slider*>(panel->getControl(c.parameter, false))) {
      EXPECT_EQ(slider->GetValue(),
                int(std::trunc(looper->getParameter(c.parameter)->getNormalized() * 255.0)));
    }
  }
}

// A test module of sample ports only.
class SampleModule : public korvane::Zimble {
 protected:
  SampleModule(const char* typeId, const char* name, uint32_t inputs, uint32_t outputs) {
    setTypeId(typeId);
    setName(name);
    setPortCounts(korvane::PortKind::Sample, inputs, outputs);
  }
};

// Two gates for the buffer: "Record Gate" open for the first `recorded` samples the module
// makes, "Play Gate" open while the test has it armed.
class Gates : public SampleModule {
 public:
  explicit Gates(int64_t recorded)
      : SampleModule("test.BufferGates", "Gates", 0, 2), recorded_(recorded) {}
  void process() override {
    const uint32_t n = getDSPInfo()->bufferSize;
    double* record = sampleOutput(0);
    double* play = sampleOutput(1);
    const double playing = armed.load(std::memory_order_acquire) ? 1.0 : 0.0;
    for (uint32_t i = 0; i < n; ++i) {
      record[i] = made_ < recorded_ ? 1.0 : 0.0;
      if (made_ < recorded_) ++made_;
      play[i] = playing;
    }
    if (made_ >= recorded_) done.store(true, std::memory_order_release);
  }
  std::atomic<bool> armed{false};
  std::atomic<bool> done{false};

 private:
  const int64_t recorded_;
  int64_t made_ = 0;
};

// Passes its input on and keeps it, while armed, in memory made beforehand.
class Tape : public SampleModule {
 public:
  explicit Tape(size_t capacity)
      : SampleModule("test.BufferTape", "Tape", 1, 1), samples(capacity) {}
  void process() override {
    const double* in = sampleInput(0);
    std::copy_n(in, getDSPInfo()->bufferSize, sampleOutput(0));
    if (!armed.load(std::memory_order_acquire)) return;
    size_t k = kept.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < getDSPInfo()->bufferSize && k < samples.size(); ++i)
      samples[k++] = in[i];
    kept.store(k, std::memory_order_release);
  }
  std::vector<double> samples;
  std::atomic<bool> armed{false};
  std::atomic<size_t> kept{0};
};

// The player's file -> a buffer of its length recording it once -> the tape, rendered by the
// offline driver as the program's offline processing renders.
class BufferRecordingRender : public WavePanelsWindowTest {
 protected:
  static constexpr int32_t kFrames = 17640;  // 400 ms at 44100 Hz

  void SetUp() override {
    WavePanelsWindowTest::SetUp();
    if (IsSkipped()) return;
    // Loud in its first half, silent in its second.
    file = ::testing::TempDir() + "wave_panels_half_loud.wav";
    ASSERT_EQ(shell("sox -n -r 44100 -c 1 -b 16 " + file +
                    " synth 0.2 sine 441 vol 0.9 pad 0 0.2 2>/dev/null"),
              0);
    buffer = place<BasicAudioBuffer2>(0, 60, 1u);
    streamer = place<AudioFileStreamer>(0, 300, 1);
    gates = place<Gates>(300, 300, int64_t(kFrames));
    tape = place<Tape>(0, 450, size_t(1) << 15);
    auto* sink = place<korvane::AudioDummy>(300, 450, 1, true);
    auto link = [&](korvane::Zimble* a, int out, korvane::Zimble* b, int in) {
      ASSERT_TRUE(group->linkZimbles(korvane::ZimbleLink(a->getUID(), out, b->getUID(), in), true))
          << a->getName() << " " << out << " -> " << b->getName() << " " << in;
    };
    link(streamer, 0, buffer, 0);
    link(gates, 1, buffer, 1);  // "Play Gate"
    link(gates, 0, buffer, 3);  // "Record Gate"
    link(buffer, 0, tape, 0);
    link(tape, 0, sink, 0);
    open();
    buffer->getParameter(BasicAudioBuffer2::kSizeMs)->setValue(400.0);
    buffer->fireParameterUpdate(buffer->getParameter(BasicAudioBuffer2::kSizeMs), true);
    streamer->getParameter(AudioFileStreamer::kAudioFile)->setValue(file);
    streamer->setAudioFile(file);
    ASSERT_NE(streamer->stream(), nullptr);
    ASSERT_TRUE(x->pumpUntil(
        [&] { return buffer->sampleCount() == kFrames && !buffer->resizePending(); }, 3000))
        << buffer->sampleCount();
  }

  // The file played into the buffer offline, once, until its record gate closes; then stopped.
  void record() {
    // The player started first: the offline driver renders at once.
    streamer->getParameter(AudioFileStreamer::kPlay)->setValue(true);
    streamer->fireParameterUpdate(streamer->getParameter(AudioFileStreamer::kPlay), true);
    ASSERT_TRUE(x->pumpUntil([&] { return streamer->state(); }, 3000));
    window->setOffline(true);
    ASSERT_NO_FATAL_FAILURE(playing(true));
    ASSERT_TRUE(x->pumpUntil(
        [&] { return gates->done.load() && buffer->recordPosition() == kFrames; }, 10000))
        << buffer->recordPosition();
    playing(false);
    double loud = 0.0;
    for (int32_t k = 0; k < kFrames / 2; ++k)
      loud = std::max(loud, std::fabs(buffer->sampleAt(0, k)));
    ASSERT_GT(loud, 0.8) << "the file's loud half was not recorded";
  }
  void playing(bool on) {
    window->togglePlay(false, false);
    ASSERT_TRUE(x->pumpUntil(
        [&] { return korvane::DeviceManager::instance()->isPlaying(instance.get(), true) == on; },
        3000));
  }

  // Dark pixels of the band in the column at client x, over the upper quarter of the channel.
  static bool bandAt(const wxImage& shot, korvane::WaveViewContained* panel, int cx) {
    const int h = panel->getViewState().drawHeight;
    for (int y = h / 8; y < h / 2 - 4; ++y) {
      const wxPoint p = panel->ClientToScreen(wxPoint(cx, y));
      if (shot.GetRed(p.x, p.y) < 80 && shot.GetGreen(p.x, p.y) < 80 && shot.GetBlue(p.x, p.y) < 80)
        return true;
    }
    return false;
  }

  void setLoop(int32_t in, int32_t out) {
    buffer->getParameter(BasicAudioBuffer2::kInPoint)->setValue(in);
    buffer->getParameter(BasicAudioBuffer2::kOutPoint)->setValue(out);
    buffer->fireParameterUpdate(buffer->getParameter(BasicAudioBuffer2::kOutPoint), true);
  }

  std::string file;
  AudioFileStreamer* streamer = nullptr;
  BasicAudioBuffer2* buffer = nullptr;
  Gates* gates = nullptr;
  Tape* tape = nullptr;
};

TEST_F(BufferRecordingRender,
       TheRecordedFileShowsItsBandInTheLoudHalfOnlyAndTheLoopMarkersAtTheLoopPoints) {
  ASSERT_NO_FATAL_FAILURE(record());
  // At 32 frames a pixel frame f lies at x = f / 32 + 5: the loud half ends near x = 280.
  setLoop(3200, 12800);
  auto* panel = doubleClickOpens<WaveViewContained>(buffer);
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->getLayer()->framesPerPixel(), 32u);
  ASSERT_TRUE(x->pumpUntil([&] { return buffer->loopOut() == 12800; }, 3000));
  const wxImage shot = shoot(panel);
  for (int cx = 20; cx < 270; cx += 25)
    EXPECT_TRUE(bandAt(shot, panel, cx)) << "no band at x " << cx;
  for (int cx = 300; cx < 550; cx += 25)
    if (cx != 405) { EXPECT_FALSE(bandAt(shot, panel, cx)) << "a band at x " << cx; }
  const int mid = panel->getViewState().drawHeight / 4;
  EXPECT_TRUE(redAt(shot, panel->ClientToScreen(wxPoint(105, mid)))) << "no start handle";
  EXPECT_TRUE(redAt(shot, panel->ClientToScreen(wxPoint(405, mid)))) << "no end handle";
  EXPECT_FALSE(redAt(shot, panel->ClientToScreen(wxPoint(255, mid))));
}

TEST_F(BufferRecordingRender, ALoopDraggedInTheWaveformIsTheLoopTheRenderPlays) {
  ASSERT_NO_FATAL_FAILURE(record());
  setLoop(3200, 12800);
  auto* panel = doubleClickOpens<WaveViewContained>(buffer);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(x->pumpUntil([&] { return buffer->loopOut() == 12800; }, 3000));
  const int mid = panel->getViewState().drawHeight / 4;
  // The end handle dragged from x 405 to x 205, into the loud half.
  ASSERT_EQ(shell("xdotool mousemove --sync " + at(panel, 405, mid) + " mousedown 1"), 0);
  ASSERT_TRUE(x->pumpUntil([&] { return panel->HasCapture(); }, 3000)) << "the press";
  ASSERT_EQ(shell("xdotool mousemove --sync " + at(panel, 305, mid) + " mousemove --sync " +
                  at(panel, 205, mid) + " mouseup 1"),
            0);
  ASSERT_TRUE(x->pumpUntil([&] { return !panel->HasCapture(); }, 3000)) << "the release";
  // "Out Point" at the frame under x 205 (a pixel holds 32 frames), "In Point" where it was.
  const int32_t in = 3200, out = intOf(buffer, BasicAudioBuffer2::kOutPoint);
  EXPECT_EQ(intOf(buffer, BasicAudioBuffer2::kInPoint), in);
  ASSERT_LT(std::abs(out - 200 * 32), 32) << out;
  ASSERT_TRUE(
      x->pumpUntil([&] { return buffer->loopIn() == in && buffer->loopOut() == out; }, 3000));

  // Played: the output repeats the recorded frames in .. out with the loop's length.
  tape->armed.store(true);
  gates->armed.store(true);
  ASSERT_NO_FATAL_FAILURE(playing(true));
  ASSERT_TRUE(x->pumpUntil([&] { return tape->kept.load() == tape->samples.size(); }, 10000))
      << tape->kept.load();
  const std::vector<double>& y = tape->samples;
  const size_t period = size_t(out - in);
  const size_t from = 1024;  // past the block where the gate opened
  double loudest = 0.0;
  for (size_t k = from; k + period < y.size(); ++k) {
    ASSERT_EQ(y[k + period], y[k]) << "sample " << k;
    loudest = std::max(loudest, std::fabs(y[k]));
  }
  EXPECT_GT(loudest, 0.8) << "the loop lies in the loud half";
  // Each sample is a recorded frame inside the loop.
  for (size_t k = from; k < from + period; ++k) {
    bool found = false;
    for (int32_t f = in; f <= out && !found; ++f) found = buffer->sampleAt(0, f) == y[k];
    ASSERT_TRUE(found) << "sample " << k << " is no frame of the loop";
  }
}

}  // namespace
}  // namespace apptest
