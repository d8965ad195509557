// The file player's panel while the timer driver plays a short sox-made file to its end: the
// processing thread tells the panel that the stream ran out while the GUI thread runs the idle
// ticks that poll the position; the panel's flags pass between the threads only as atomics (the
// thread sanitizer's part). At the end "Play" goes off, the position shows 00:00:00 again and the
// transport has its stopped look.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "controls/cz01_text_button.h"
#include "editors/wave_panels.h"
#include "media/media_host.h"
#include "media/sndfile_library.h"
#include "modules/audio/dummy_modules.h"
#include "modules/audiofile/audio_file_streamer.h"
#include "tests/editors/editor_frame_support.h"
#include "toolkit/text_label.h"

namespace korvane::testing {
namespace {

class WavePanelsThreadsTest : public EditorFrameTest {
 protected:
  void SetUp() override {
    EditorFrameTest::SetUp();
    if (IsSkipped()) return;
    if (std::system("command -v sox >/dev/null 2>&1") != 0) SKIP_OR_FAIL_WITHOUT_PEER("sox");
    ASSERT_TRUE(loadAudioLibraries("", kDefaultSndfileLibrary));
    installWavePanels();
  }
  void TearDown() override {
    if (instance && dm().isPlaying(instance.get(), true)) dm().playStopRequest(instance.get(), false);
    EditorFrameTest::TearDown();
    clearWavePanels();
  }
};

TEST_F(WavePanelsThreadsTest, TheStreamsEndReachesThePanelWhileTheDriverPlays) {
  const std::string file = ::testing::TempDir() + "wave_panels_mt_short.wav";
  ASSERT_EQ(std::system(("sox -n -r 44100 -c 1 -b 16 " + file +
                         " synth 2.5 sine 440 vol 0.5 2>/dev/null").c_str()),
            0);
  auto& streamer = member<AudioFileStreamer>(*root, 1);
  auto& sink = member<AudioDummy>(*root, 1u, true);
  ASSERT_TRUE(root->linkZimbles(ZimbleLink(streamer.getUID(), 0, sink.getUID(), 0), true));
  GUIContainerFrame& frame = openEditor(streamer);
  auto* panel = dynamic_cast<AudioFileStreamerGUI*>(frame.getPanel());
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->openFile(file));
  Parameter* play = streamer.getParameter(AudioFileStreamer::kPlay);

  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  play->setValue(true);
  panel->notifyParameterEdited(&streamer, play);
  bool started = false, ended = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ended && std::chrono::steady_clock::now() < until) {
    instance->dispatchGuiIdle();
    pump(5);
    started = started || streamer.lastStep() > 0;  // the driver's thread rendered it
    ended = started && !parameterBool(play) &&
            panel->getButton(AudioFileStreamerGUI::kPlay)->isActive() &&
            !panel->getButton(AudioFileStreamerGUI::kStop)->isActive() &&
            std::string(panel->getTimeLabel()->getText()) == "00:00:00 / 00:00:02";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  dm().playStopRequest(instance.get(), false);
  EXPECT_TRUE(started) << "the file did not play";
  EXPECT_TRUE(ended) << "the end of the stream did not reach the panel: Play "
                     << (parameterBool(play) ? "on" : "off") << ", the Play button "
                     << (panel->getButton(AudioFileStreamerGUI::kPlay)->isActive() ? "" : "not ")
                     << "active, the Stop button "
                     << (panel->getButton(AudioFileStreamerGUI::kStop)->isActive() ? "" : "not ")
                     << "active, the time \"" << panel->getTimeLabel()->getText()
                     << "\"; the player " << (streamer.state() ? "playing" : "stopped") << " at "
                     << streamer.position();
  std::remove(file.c_str());
}

}  // namespace
}  // namespace korvane::testing
