// The particle arpeggiator's panel in its editor frame under the private X server: with the
// random generator seeded and the simulation ticked at fixed times of a test clock, two runs
// play the same notes; lowering "Num Particles" below the emission cursor keeps the cursor
// inside the particle table and inside the new count.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/particle_arpeggiator_panel.h"
#include "model/parameter.h"
#include "module_panels_window_fixture.h"
#include "modules/midigen/midi_particle_arpeggiator.h"
#include "runtime/random.h"

namespace {

// One tick period of the panel's 24 Hz clock, a nanosecond over so that rounding of the summed
// times never leaves a tick just short of due.
constexpr double kTick = 1.0 / 24 + 1e-9;

class ParticleArpeggiatorWindowTest : public apptest::ModulePanelsWindowFixture {
 protected:
  korvane::MIDIParticleArpegiator* addModule(int y) {
    auto* m = new korvane::MIDIParticleArpegiator;
    EXPECT_TRUE(m->init(instance.get(), instance->getDSPInfo()));
    m->setViewRect(0, korvane::WindowRect(0, y, 0, 0));
    group->addZimble(m);
    return m;
  }
  void set(korvane::MIDIParticleArpegiator* m, int32_t id, double value) {
    korvane::Parameter* p = m->getParameter(id);
    p->setValue(value);
    m->fireParameterUpdate(p, true);
  }
  // The panel of the module's editor frame; the simulation emits nothing meanwhile (flow 0).
  korvane::MIDIParticleArpegiatorGUI* openPanel(korvane::MIDIParticleArpegiator* m) {
    set(m, 1, 0.0);
    korvane::MIDIParticleArpegiatorGUI* panel =
        openPanelOf<korvane::MIDIParticleArpegiatorGUI>(m, lastPanel);
    lastPanel = panel;
    return panel;
  }
  // Ten seconds of ticks 1/24 s apart (kTick) from a seeded generator: each tick's notes that sound.
  std::vector<std::string> run(korvane::MIDIParticleArpegiator* m,
                               korvane::MIDIParticleArpegiatorGUI* panel) {
    korvane::seedRandom(4711);
    set(m, 1, 50.0);
    panel->restartClockAt(1000.0);
    std::vector<std::string> notes;
    for (int k = 1; k <= 240; ++k) {
      EXPECT_TRUE(panel->tickAt(1000.0 + k * kTick)) << k;
      std::string sounding;
      for (int32_t n = 0; n < 128; ++n)
        if (m->requestedVelocity(n) != 0) sounding += std::to_string(n) + " ";
      notes.push_back(sounding);
    }
    return notes;
  }
  korvane::MIDIParticleArpegiatorGUI* lastPanel = nullptr;
};

TEST_F(ParticleArpeggiatorWindowTest, TwoSeededRunsAtTheSameTicksPlayTheSameNotes) {
  open();
  korvane::MIDIParticleArpegiator* first = addModule(60);
  korvane::MIDIParticleArpegiatorGUI* a = openPanel(first);
  ASSERT_NE(a, nullptr);
  const std::vector<std::string> one = run(first, a);
  korvane::MIDIParticleArpegiator* second = addModule(160);
  korvane::MIDIParticleArpegiatorGUI* b = openPanel(second);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(a, b);
  const std::vector<std::string> two = run(second, b);
  EXPECT_EQ(one, two);
  size_t played = 0;
  for (const std::string& s : one) played += s.empty() ? 0 : 1;
  EXPECT_GT(played, 0u) << "no particle reached the floor in ten seconds";
}

TEST_F(ParticleArpeggiatorWindowTest, LoweringTheCountBelowTheCursorKeepsTheCursorInside) {
  open();
  korvane::MIDIParticleArpegiator* m = addModule(60);
  korvane::MIDIParticleArpegiatorGUI* panel = openPanel(m);
  ASSERT_NE(panel, nullptr);
  set(m, 0, 127.0);
  set(m, 1, 100.0);
  panel->restartClockAt(0.0);
  double t = 0;
  // Four particles a tick: the cursor walks well past 5.
  for (int k = 0; k < 20; ++k) ASSERT_TRUE(panel->tickAt(t += kTick));
  ASSERT_GT(panel->emissionCursor(), 5);
  set(m, 0, 5.0);
  for (int k = 0; k < 48; ++k) {
    ASSERT_TRUE(panel->tickAt(t += kTick));
    ASSERT_LT(panel->emissionCursor(), 5) << k;
  }
  // A count of 0 keeps reinitialising record 0.
  set(m, 0, 0.0);
  for (int k = 0; k < 24; ++k) {
    ASSERT_TRUE(panel->tickAt(t += kTick));
    ASSERT_EQ(panel->emissionCursor(), 0);
  }
}

}  // namespace
