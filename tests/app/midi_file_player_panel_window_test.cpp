// The MIDI file player's panel in its editor frame under the private X server, with the shell's
// installers: before a file the transport and the slider are inactive; a sox-made audio file
// whose name holds ".mid" ("take.middle.wav") dropped on the panel loads into the pool as audio
// and leaves the choice; a mido-made file dropped then is chosen, a click on play plays it on the
// running board and the slider follows the position; stop stops it. A file added with "Add
// files" becomes the choice, and played to its end the panel shows its whole length.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "controls/cz01_text_button.h"
#include "controls/cz03_slider.h"
#include "editors/midi_file_player_panel.h"
#include "engine/device_manager.h"
#include "media/audio_backend.h"
#include "media/media_pool.h"
#include "media/sndfile_library.h"
#include "model/parameter.h"
#include "module_panels_window_fixture.h"
#include "modules/midi/midi_file_player.h"
#include "mido_song.h"
#include "tests/support/scripted_file_dialogs.h"
#include "tests/support/test_env.h"
#include "toolkit/text_label.h"
#include "toolkit/drag_drop.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"
#include "toolkit/option_menu2.h"

namespace midi_file_player_panel_window_test {

using namespace korvane;
using namespace VSTGUI;

class MIDIFilePlayerPanelWindowTest : public apptest::ModulePanelsWindowFixture {
 protected:
  void SetUp() override {
    ModulePanelsWindowFixture::SetUp();
    if (IsSkipped()) return;
    const std::string py = apptest::pythonWithMido();
    if (py.empty()) SKIP_OR_FAIL_WITHOUT_PEER("python3 with mido");
    if (std::system("command -v sox >/dev/null 2>&1") != 0) SKIP_OR_FAIL_WITHOUT_PEER("sox");
    ASSERT_TRUE(apptest::writeMidoSong(py, song));
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 1 '" + take + "' synth 0.2 sine 440").c_str()), 0);
    // The audio back end as the program loads it at start-up.
    ASSERT_TRUE(KVAF::Factory::instance()->load("libzimble-no-kvaf.so", kDefaultSndfileLibrary));
    player = new MIDIFilePlayer(1);
    player->setName("SongPlayer");
    ASSERT_TRUE(player->init(instance.get(), instance->getDSPInfo()));
    player->setViewRect(0, WindowRect(0, 60, 0, 0));
    group->addZimble(player);
  }
  void TearDown() override {
    setFileDialogDriver(nullptr);
    DeviceManager* dm = DeviceManager::instance();
    if (instance && dm->isPlaying(instance.get(), true)) dm->playStopRequest(instance.get(), false);
    ModulePanelsWindowFixture::TearDown();
    MediaPool::instance()->unload(song);
    MediaPool::instance()->unload(take);
  }
  void drop(const std::string& path) {
    CDropTarget* target = panel->getFrame()->getDropTarget();
    ASSERT_NE(target, nullptr) << "the panel takes no drops";
    DragDataObject data;
    data.hasFiles = true;
    data.files.emplace_back(path.begin(), path.end());
    target->dragEnter(&data, 0, CPoint(5, 5), kDropCopy);
    target->drop(&data, 0, CPoint(5, 5), kDropCopy);
  }
  void click(CView* view) { clickView(panel->getFrame(), view); }
  int32_t chosen() {
    int32_t v = -1;
    player->getParameter(MIDIFilePlayer::kFile)->getValue(v);
    return v;
  }

  testenv::TempDir folder;
  const std::string song = folder / "song.mid";
  const std::string take = folder / "take.middle.wav";
  MIDIFilePlayer* player = nullptr;
  MIDIFilePlayerGUI* panel = nullptr;
};

TEST_F(MIDIFilePlayerPanelWindowTest, DroppedAudioLeavesTheChoiceAndADroppedMIDIFileIsChosenAndPlays) {
  open();
  panel = openPanelOf<MIDIFilePlayerGUI>(player);
  ASSERT_NE(panel, nullptr) << "no MIDI file player panel in the editor frame";
  ASSERT_TRUE(panelFrameShown("SongPlayer", panel->getFrame()));
  auto transportActive = [&] {
    return panel->getHomeButton()->isActive() || panel->getPlayButton()->isActive() ||
           panel->getStopButton()->isActive() || panel->getSlider()->isActive();
  };
  EXPECT_TRUE(x->pumpUntil([&] { return !transportActive(); }, 3000))
      << "transport active without a file";
  EXPECT_EQ(panel->getSlider()->getValue(), 0);

  drop(take);
  MediaFile* audio = MediaPool::instance()->findFile(take);
  ASSERT_NE(audio, nullptr) << "the dropped audio file was not loaded";
  EXPECT_EQ(audio->kind(), kMediaAudio);
  EXPECT_EQ(chosen(), 0);
  EXPECT_EQ(panel->getFileMenu()->getCurrentIndex(), 0);
  EXPECT_FALSE(player->hasFileInfo());

  drop(song);
  const std::string name = MediaPool::instance()->nameForPath(song);
  const int32_t index = panel->getFileMenu()->getIndexOfTitle(name.c_str());
  ASSERT_GT(index, 0) << "the file menu did not follow the pool";
  EXPECT_EQ(panel->getFileMenu()->getCurrentIndex(), index);
  EXPECT_EQ(chosen(), index);
  ASSERT_TRUE(player->hasFileInfo());
  ASSERT_TRUE(x->pumpUntil(
      [&] {
        return panel->getPlayButton()->isActive() && panel->getSlider()->isActive() &&
               !panel->getStopButton()->isActive();
      },
      3000))
      << "play not offered with a file";

  ASSERT_TRUE(DeviceManager::instance()->playStopRequest(instance.get(), true));
  click(panel->getPlayButton());
  ASSERT_TRUE(x->pumpUntil([&] { return player->isPlaying(); }, 5000)) << "the click did not play";
  EXPECT_TRUE(panel->getStopButton()->isActive());
  EXPECT_FALSE(panel->getPlayButton()->isActive());
  EXPECT_TRUE(x->pumpUntil(
      [&] { return player->getPositionFraction() > 0 && panel->getSlider()->getValue() > 0; }, 10000))
      << "position " << player->getPositionFraction() << ", slider " << panel->getSlider()->getValue();

  click(panel->getStopButton());
  EXPECT_TRUE(x->pumpUntil([&] { return !player->isPlaying(); }, 5000)) << "the click did not stop";
  EXPECT_TRUE(panel->getPlayButton()->isActive());
}

// "Add files" through the file dialog: the added file is chosen (the menu and "MIDI File"), and
// played to the end (8 quarter notes, 4 s at 120 bpm) the slider stands at the end and the info
// line names the length as the position, not the position of the last refresh before it.
TEST_F(MIDIFilePlayerPanelWindowTest, AnAddedFileIsChosenAndPlayedToItsEndThePanelShowsTheEnd) {
  open();
  panel = openPanelOf<MIDIFilePlayerGUI>(player);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panelFrameShown("SongPlayer", panel->getFrame()));
  testenv::ScriptedFileDialogs dialogs;
  dialogs.paths = {song};
  setFileDialogDriver(&dialogs);
  click(panel->getAddButton());
  ASSERT_TRUE(x->pumpUntil([&] { return !dialogs.asked.empty(); }, 5000)) << "no file dialog";
  const int32_t index =
      panel->getFileMenu()->getIndexOfTitle(MediaPool::instance()->nameForPath(song).c_str());
  ASSERT_GT(index, 0) << "the added file is not in the menu";
  EXPECT_EQ(panel->getFileMenu()->getCurrentIndex(), index);
  EXPECT_EQ(chosen(), index);
  ASSERT_TRUE(player->hasFileInfo()) << "the added file is not the player's";

  ASSERT_TRUE(DeviceManager::instance()->playStopRequest(instance.get(), true));
  ASSERT_TRUE(x->pumpUntil([&] { return panel->getPlayButton()->isActive(); }, 3000));
  click(panel->getPlayButton());
  ASSERT_TRUE(x->pumpUntil([&] { return player->isPlaying(); }, 5000));
  ASSERT_TRUE(x->pumpUntil([&] { return !player->isPlaying(); }, 20000)) << "no end of the file";
  EXPECT_EQ(player->getPositionFraction(), 1.0);
  EXPECT_TRUE(x->pumpUntil(
      [&] {
        const char* info = panel->getInfoLabel()->getText();
        return panel->getSlider()->getValue() == 1.0f && info != nullptr &&
               std::string(info).find("ppq:8.000000/8.000000") != std::string::npos;
      },
      3000))
      << "slider " << panel->getSlider()->getValue() << ", info "
      << (panel->getInfoLabel()->getText() ? panel->getInfoLabel()->getText() : "");
  EXPECT_TRUE(panel->getPlayButton()->isActive());
}

}  // namespace midi_file_player_panel_window_test

namespace midi_file_player_panel_window_test {

// A text file named ".mid" dropped on the panel: the pool refuses it with the reason in the log,
// the choice stays "None" and the transport stays inactive.
TEST_F(MIDIFilePlayerPanelWindowTest, ADroppedFileThatHoldsNoMIDIIsRefusedWithTheReason) {
  const std::string notes = folder / "notes.mid";
  std::ofstream(notes) << "these are notes, not a MIDI file\n";
  open();
  panel = openPanelOf<MIDIFilePlayerGUI>(player);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panelFrameShown("SongPlayer", panel->getFrame()));
  testenv::CapturedLog log;
  drop(notes);
  const std::string logged = log.text();
  EXPECT_NE(logged.find("MIDI file cannot be read: not a Standard MIDI File (no MThd header): " +
                        notes),
            std::string::npos)
      << logged;
  EXPECT_EQ(MediaPool::instance()->findFile(notes), nullptr);
  EXPECT_EQ(chosen(), 0);
  EXPECT_EQ(panel->getFileMenu()->getCurrentIndex(), 0);
  EXPECT_FALSE(player->hasFileInfo());
  EXPECT_TRUE(x->pumpUntil([&] { return !panel->getPlayButton()->isActive(); }, 3000))
      << "play offered for a refused file";
}

}  // namespace midi_file_player_panel_window_test
