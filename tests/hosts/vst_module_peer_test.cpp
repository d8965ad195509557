// Debian's VST 2.x plug-ins (dpf-plugins-vst) on a board, rendered offline: 3BandEQ's bands
// measured spectrally on 50 Hz plus 5 kHz, MaFreeverb's tail after an impulse, and Kars playing a
// note at its pitch and falling silent after the note-off.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "runtime/files.h"
#include "tests/hosts/vst_module_test_support.h"
#include "tests/support/expected_peer.h"

namespace korvane::testing {
namespace {

constexpr double kRate = 44100.0;

// Plays a function of the absolute sample index on both outputs.
class SignalSource : public TestModule {
 public:
  explicit SignalSource(std::function<double(int64_t)> f) : TestModule(Ports{0, 2}) {
    signal = std::move(f);
    body = [this](TestModule& m) {
      for (uint32_t k = 0; k < kGroupBlock; ++k) {
        const double v = signal(blocks * kGroupBlock + k);
        m.sampleOutput(0)[k] = v;
        m.sampleOutput(1)[k] = v;
      }
      ++blocks;
    };
  }
  std::function<double(int64_t)> signal;
  int64_t blocks = 0;
};

// Sends note 69 at the first block and its note-off at block `offBlock`.
class NoteSource : public TestModule {
 public:
  explicit NoteSource(int offAt) : TestModule(Ports{0, 0, 0, 1}), offBlock(offAt) {
    body = [this](TestModule& m) {
      if (blocks == 0) m.midiOutput(0).push_back(MIDIEvent::make(0x90, 69, 100, 0));
      if (blocks == offBlock) m.midiOutput(0).push_back(MIDIEvent::make(0x80, 69, 0, 0));
      ++blocks;
    };
  }
  int offBlock;
  int64_t blocks = 0;
};

// The amplitude of frequency f in x, Hann windowed.
double amplitudeAt(const std::vector<double>& x, double f) {
  std::complex<double> sum = 0.0;
  double weight = 0.0;
  const size_t n = x.size();
  for (size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n - 1));
    sum += w * x[i] * std::polar(1.0, -2.0 * std::numbers::pi * f * double(i) / kRate);
    weight += w;
  }
  return 2.0 * std::abs(sum) / weight;
}

double db(double ratio) { return 20.0 * std::log10(ratio); }

// Input channel 0 of every block after the first `skip`, joined.
std::vector<double> joined(const std::vector<std::vector<std::vector<double>>>& blocks,
                           size_t skip, size_t input = 0) {
  std::vector<double> out;
  for (size_t b = skip; b < blocks.size(); ++b)
    out.insert(out.end(), blocks[b][input].begin(), blocks[b][input].end());
  return out;
}

class VSTModulePeers : public VSTModuleFixture {
 protected:
  bool have(const std::string& path) {
    if (fileExists(path)) return true;
    return false;
  }
  // Parameter of the plug-in whose name is `name` (null when none).
  static Parameter* named(ZimbleVST& vst, const std::string& name) {
    for (int32_t i = 0; i < vst.getEffect()->numParams; ++i)
      if (Parameter* p = vst.getParameter(i); p != nullptr && p->getName() == name) return p;
    return nullptr;
  }
  static void setNormalized(ZimbleVST& vst, Parameter* p, double v) {
    ASSERT_NE(p, nullptr);
    vst.setParameterDouble(p, v);
    vst.fireParameterUpdate(p, true);
  }
};

TEST_F(VSTModulePeers, ThreeBandEQCutsTheLowBandAndGivesTheInputBackAtZeroDecibels) {
  const std::string path = "/usr/lib/vst/3BandEQ-vst.so";
  if (!have(path)) SKIP_OR_FAIL_WITHOUT_PEER("dpf-plugins-vst (3BandEQ)");
  struct Case {
    const char* what;
    double low;  // normalized position of "Low"
  };
  for (const Case& c : {Case{"all bands at 0 dB", 0.5}, Case{"low band at its minimum", 0.0}}) {
    SCOPED_TRACE(c.what);
    auto& src = member<SignalSource>(*root, [](int64_t i) {
      const double t = double(i) / kRate;
      return 0.25 * std::sin(2 * std::numbers::pi * 50.0 * t) +
             0.25 * std::sin(2 * std::numbers::pi * 5000.0 * t);
    });
    ZimbleVST* vst = placeLibrary(path, "3BandEQ", 0, 2, 2);
    ASSERT_NE(vst->getEffect(), nullptr);
    for (const char* band : {"Low", "Mid", "High", "Master"}) setNormalized(*vst, named(*vst, band), 0.5);
    setNormalized(*vst, named(*vst, "Low"), c.low);
    std::string display;
    vst->formatValue(named(*vst, "Low"), display);
    EXPECT_FALSE(display.empty());
    auto& rec = member<Recorder>(*root, 2u);  // plug-in output, dry input
    root->linkZimbles(cable(src, 0, *vst, 0), true);
    root->linkZimbles(cable(src, 1, *vst, 1), true);
    root->linkZimbles(cable(*vst, 0, rec, 0), true);
    root->linkZimbles(cable(src, 0, rec, 1), true);
    const auto blocks = renderOffline(rec, 400);
    const std::vector<double> out = joined(blocks, 100, 0);
    const std::vector<double> in = joined(blocks, 100, 1);
    const double low = db(amplitudeAt(out, 50.0) / amplitudeAt(in, 50.0));
    const double high = db(amplitudeAt(out, 5000.0) / amplitudeAt(in, 5000.0));
    if (c.low == 0.5) {
      EXPECT_NEAR(low, 0.0, 0.1);
      EXPECT_NEAR(high, 0.0, 0.1);
    } else {
      EXPECT_LE(low, -10.0);
      EXPECT_NEAR(high, 0.0, 1.0);
    }
  }
}

TEST_F(VSTModulePeers, ReverbLeavesATailAfterAnImpulse) {
  const std::string path = "/usr/lib/vst/MaFreeverb-vst.so";
  if (!have(path)) SKIP_OR_FAIL_WITHOUT_PEER("dpf-plugins-vst (MaFreeverb)");
  auto& src = member<SignalSource>(*root, [](int64_t i) { return i == 0 ? 1.0 : 0.0; });
  ZimbleVST* vst = placeLibrary(path, "MaFreeverb", 0, 2, 2);
  ASSERT_NE(vst->getEffect(), nullptr);
  auto& rec = member<Recorder>(*root, 2u);
  for (uint32_t ch = 0; ch < 2; ++ch) {
    root->linkZimbles(cable(src, ch, *vst, ch), true);
    root->linkZimbles(cable(*vst, ch, rec, ch), true);
  }
  const auto blocks = renderOffline(rec, 400);
  // 0.1 s to 0.3 s after the impulse.
  const std::vector<double> out = joined(blocks, 0, 0);
  double energy = 0.0;
  for (size_t i = 4410; i < 13230 && i < out.size(); ++i) energy += out[i] * out[i];
  EXPECT_GT(energy, 1e-6);
}

TEST_F(VSTModulePeers, KarsPlaysTheNoteAtItsPitchAndIsSilentAfterTheNoteOff) {
  const std::string path = "/usr/lib/vst/Kars-vst.so";
  if (!have(path)) SKIP_OR_FAIL_WITHOUT_PEER("dpf-plugins-vst (Kars)");
  auto& notes = member<NoteSource>(*root, 150);
  ZimbleVST* vst = placeLibrary(path, "Kars", 0, 0, 1);
  ASSERT_NE(vst->getEffect(), nullptr);
  ASSERT_GE(vst->portCount(kSideInput, PortKind::MIDI), 1u);
  auto& rec = member<Recorder>(*root, 1u);
  root->linkZimbles(cable(notes, 0, *vst, uint32_t(vst->findPortNumber(PortKind::MIDI, 0, true, 0))),
                    true);
  root->linkZimbles(cable(*vst, 0, rec, 0), true);
  const auto blocks = renderOffline(rec, 3000);
  // While held: 440 Hz stands well above its neighbours a semitone away.
  std::vector<double> held;
  for (size_t b = 10; b < 140; ++b) held.insert(held.end(), blocks[b][0].begin(), blocks[b][0].end());
  const double a = amplitudeAt(held, 440.0);
  EXPECT_GT(a, 1e-3);
  EXPECT_GT(db(a / amplitudeAt(held, 415.3)), 20.0);
  EXPECT_GT(db(a / amplitudeAt(held, 466.2)), 20.0);
  // Well after the note-off: silence.
  double peak = 0.0;
  for (size_t b = 2500; b < blocks.size(); ++b)
    for (double v : blocks[b][0]) peak = std::max(peak, std::abs(v));
  EXPECT_LT(peak, 1e-4);
}

}  // namespace
}  // namespace korvane::testing
