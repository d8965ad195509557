// The analyser's panel polling its curves while the timer driver runs the board: a sine through
// FFT, the analyser, iFFT and a terminal, processing on the driver's thread while the GUI thread
// polls, clears, freezes and resumes the analyser. The polls see the sine's peak; the curves
// pass between the threads only through their atomic points (the thread sanitizer's part).

#include <gtest/gtest.h>

#include <cmath>

#include "editors/spectral_canvas.h"
#include "editors/spectral_panels.h"
#include "modules/audio/dummy_modules.h"
#include "modules/audio/fft_modules.h"
#include "modules/spectral/spectral_graph_analyzer.h"
#include "tests/app/sine_source.h"
#include "tests/editors/editor_frame_support.h"

namespace korvane::testing {
namespace {

class SpectralPanelsThreadsTest : public EditorFrameTest {
 protected:
  void SetUp() override {
    EditorFrameTest::SetUp();
    if (IsSkipped()) return;
    installSpectralPanels();
  }
  void TearDown() override {
    if (instance && dm().isPlaying(instance.get(), true)) dm().playStopRequest(instance.get(), false);
    EditorFrameTest::TearDown();
    clearSpectralPanels();
  }
  void link(Zimble& a, int out, Zimble& b, int in) {
    ASSERT_TRUE(root->linkZimbles(ZimbleLink(a.getUID(), out, b.getUID(), in), true));
  }
};

TEST_F(SpectralPanelsThreadsTest, PollsFreezesAndResumesWhileTheDriverProcesses) {
  auto& sine = member<apptest::SineSource>(*root, 0.5, 1000.0, std::string("test.ThreadsSine"));
  auto& fft = member<FFT>(*root);
  auto& analyser = member<SpectralGraphAnalyzer>(*root, 1);
  auto& ifft = member<iFFT>(*root);
  auto& sink = member<AudioDummy>(*root, 1u, true);
  link(sine, 0, fft, 0);
  link(fft, 1, analyser, 0);
  link(fft, 0, ifft, 0);
  link(analyser, 0, ifft, 1);
  link(ifft, 0, sink, 0);
  GUIContainerFrame& frame = openEditor(analyser);
  auto* panel = dynamic_cast<SpectralDisplayGraphGUI*>(frame.getPanel());
  ASSERT_NE(panel, nullptr);
  const DSPInfo* info = dsp();
  const int peak = int(std::lround(1000.0 / (info->sampleRate / info->fftSize)));
  const float* curve = panel->getCanvas()->curve(0);

  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  bool peakSeen = false;
  for (int poll = 0; poll < 400; ++poll) {
    panel->idle(80.0);  // every tick polls (more than 75 ms each)
    if (poll == 100 || poll == 200) panel->toggleFreeze();
    if (poll == 150) { EXPECT_TRUE(analyser.isHolding() || panel->isTogglePending()); }
    peakSeen = peakSeen || curve[peak] < BaseSpectralCanvas::kPlotTop + 100;
    pump(1);
  }
  dm().playStopRequest(instance.get(), false);
  EXPECT_TRUE(peakSeen) << "no poll saw the sine";
  EXPECT_FALSE(panel->isFrozen() && !analyser.isHolding());
}

}  // namespace
}  // namespace korvane::testing
