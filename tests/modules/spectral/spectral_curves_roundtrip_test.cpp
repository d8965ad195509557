// The drawn-curve kinds reload from board files as saved, their curves included, also when
// the board is reloaded at another sample rate and when the engine settings change under it.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/zimble_instance.h"
#include "modules/spectral/spectral_binds.h"
#include "modules/spectral/spectral_using_graph.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane::filetest {
namespace {

TEST_F(ModuleRoundTrip, EveryDrawnCurveKindReloadsAsSaved) {
  roundTripAll(kindsBoundBy([] { return bindSpectralCurveKinds(); }));
}

// A ramp over the bins in use, scaled to the kind's range.
float rampValue(const SpectralUsingGraph& m, int32_t bin, float top) {
  return top * float(bin) / float(m.binCount());
}

class DrawnCurveBoards : public ModuleRoundTrip {
 protected:
  SpectralUsingGraph* place(const std::string& typeId) {
    Zimble* z = Factory::instance()->newInstance(instance.get(), typeId, "");
    EXPECT_NE(z, nullptr) << typeId;
    auto* m = dynamic_cast<SpectralUsingGraph*>(z);
    EXPECT_NE(m, nullptr) << typeId;
    EXPECT_TRUE(m->init(instance.get(), dsp()));
    root->addZimble(m);
    return m;
  }
  // Saving and opening as the document does: the modules store their state into their
  // attributes before the board is written, and restore it once the board is read.
  std::string saveBoard() {
    root->saveAttributes();
    return saveText(root);
  }
  ZimbleGroup* openBoard(const std::string& text) {
    ZimbleGroup* board = loadText(text);
    if (board != nullptr) board->restoreAttributes();
    return board;
  }
  static SpectralUsingGraph* only(ZimbleGroup* board) {
    EXPECT_EQ(board->getChildren().size(), 1u);
    return dynamic_cast<SpectralUsingGraph*>(board->getChildren().begin()->second);
  }
  // Saved bin i (width 44100 / F) lands on bin trunc(i x 44100 / 48000) at 48000 Hz; the ramp
  // therefore comes back stretched by 48000 / 44100 up to the last bin reached, and the bins
  // above it stay 0.
  // Bins above hold `above` (bin t: above x t / bins).
  static void expectStretchedRamp(const std::function<float(int32_t)>& value, int32_t bins,
                                  float top, float above, const std::string& what) {
    const int32_t reached = int32_t(double(bins - 1) * 44100.0 / 48000.0);
    for (int32_t t = 0; t < bins; ++t) {
      const float expected = t <= reached
                                 ? top * float(double(t) * 48000.0 / 44100.0) / float(bins)
                                 : above * float(t) / float(bins);
      ASSERT_NEAR(value(t), expected, 1.5f * top / float(bins)) << what << " bin " << t;
    }
  }
  static void expectStretchedRamp(SpectralUsingGraph& m, float top, float above,
                                  const std::string& what) {
    expectStretchedRamp([&m](int32_t t) { return m.binValue(t); }, m.binCount(), top, above,
                        what);
  }
};

TEST_F(DrawnCurveBoards, CurvesSavedAt44100ComeBackRemappedAt48000) {
  bindSpectralCurveKinds();
  const std::vector<std::pair<std::string, float>> kinds = {
      {"com.korvane.SpectralBinDelay2", 5000.0f},
      {"com.korvane.SpectralBinDelay", 5000.0f},
      {"com.korvane.SpectralGraph", 1.0f},
      {"com.korvane.SpectralGraphEditor", 1.0f},
      {"com.korvane.SpectralGraphAnalyzer_1", 1.0f},
  };
  for (const auto& [typeId, top] : kinds) {
    SCOPED_TRACE(typeId);
    SpectralUsingGraph* m = place(typeId);
    ASSERT_EQ(dsp()->sampleRateInt, 44100u);
    for (int32_t j = 0; j < m->binCount(); ++j) m->setBinValue(j, rampValue(*m, j, top));
    // A static preset keeps the ramp; the current, dynamic one is flat at half the range.
    m->addPreset(true, false);
    for (int32_t j = 0; j < m->binCount(); ++j) m->setBinValue(j, top / 2);
    const int32_t current = m->addPreset(false, false) - 1;
    m->setParameterDouble(m->getParameter(kParamPresetNumber), double(current));
    m->recallPreset(current);
    // The same board comes back as drawn at the same rate.
    const std::string text = saveBoard();
    SpectralUsingGraph* same = only(openBoard(text));
    for (int32_t j = 0; j < m->binCount(); ++j) ASSERT_EQ(same->binValue(j), top / 2) << j;
    ASSERT_EQ(same->getPresets().size(), 2u);
    for (int32_t j = 0; j < m->binCount(); ++j) {
      // Six decimals, as stored.
      ASSERT_NEAR(same->getPresets()[0]->entries[j].realValue, rampValue(*m, j, top), 1e-6) << j;
    }
    const int32_t bins = m->binCount();

    delete root->removeZimble(m->getUID(), true, true, false);
    instance->resetStaticDSP(48000, 0, 0, 0, -1, false);
    ASSERT_EQ(dsp()->sampleRateInt, 48000u);
    SpectralUsingGraph* again = only(openBoard(text));
    ASSERT_NE(again, nullptr);
    // The bins that stored bins reach carry the remapped curve; the others keep what the
    // current preset's entries gave them.
    for (int32_t t = 0; t <= int32_t((bins - 1) * 44100.0 / 48000.0); ++t)
      ASSERT_EQ(again->binValue(t), top / 2) << t;
    Preset& preset = *again->getPresets()[0];
    expectStretchedRamp([&preset](int32_t t) { return float(preset.entries[t].realValue); },
                        bins, top, top, "preset");
    instance->resetStaticDSP(44100, 0, 0, 0, -1, false);
  }
}

// New engine settings under a live board: each kind stores its curve with the old settings and
// remaps it onto the new ones (the Analyzer's peaks start again from 0).
TEST_F(DrawnCurveBoards, NewEngineSettingsRemapTheCurvesInPlace) {
  bindSpectralCurveKinds();
  SpectralUsingGraph* delay = place("com.korvane.SpectralBinDelay2");
  SpectralUsingGraph* eq = place("com.korvane.SpectralGraphEditor");
  SpectralUsingGraph* analyzer = place("com.korvane.SpectralGraphAnalyzer_2");
  for (SpectralUsingGraph* m : {delay, eq, analyzer}) {
    const float top = m == delay ? 5000.0f : 1.0f;
    for (int32_t j = 0; j < m->binCount(); ++j) m->setBinValue(j, rampValue(*m, j, top));
  }
  instance->resetStaticDSP(48000, 0, 0, 0, -1, false);
  // The bins that no stored bin reaches keep the value their parameter had.
  expectStretchedRamp(*delay, 5000.0f, 5000.0f, "Bin Delay");
  expectStretchedRamp(*eq, 1.0f, 1.0f, "Magnitude EQ");
  for (int32_t j = 0; j < analyzer->binCount(); ++j) ASSERT_EQ(analyzer->binValue(j), 0.0f);
  instance->resetStaticDSP(44100, 0, 0, 0, -1, false);
}

}  // namespace
}  // namespace korvane::filetest
