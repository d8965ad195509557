#pragma once
// The particle arpeggiator's panel, where its simulation runs: one row per parameter (a slider
// or a check box) and, at 24 ticks a second on the GUI idle tick, up to 127 particles thrown
// under gravity that bounce off a ball and the floor. Particle k plays note k: it starts at 127
// when the particle hits the floor and stops when the particle rests. GUI thread only.

#include <wx/panel.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "runtime/timebase.h"
#include "widgets/contained_gui.h"

class wxCommandEvent;

namespace korvane {

class MIDIParticleArpegiator;

struct ArpeggiatorParticle {
  int32_t note = 0;
  float x = 0, y = 0, z = 0;
  float px = 0, py = 0, pz = 0;
  float vx = 0, vy = 0, vz = 0;
  float bounce = 0;
  int32_t active = 0;
};

class MIDIParticleArpegiatorGUI : public wxPanel, public ContainedGUI, public ControlListener {
 public:
  static constexpr int32_t kParticles = 128;

  MIDIParticleArpegiatorGUI(MIDIParticleArpegiator* module, wxWindow* frameWindow);
  ~MIDIParticleArpegiatorGUI() override;

  void idle(double elapsedMs) override;
  void parametersChanged(const std::set<int32_t>& ids) override;
  Parameter* getParameter(int controlId) override;
  void onControlEvent(wxCommandEvent& event);

  // One tick when the tick clock is due at `time` (seconds of the time base); the idle tick
  // uses the time base's now.
  bool tickAt(double time);
  // The tick clock starts over at `time` (a test clock, with tickAt).
  void restartClockAt(double time) { ticker->restartAt(time); }
  // One simulation step of dt seconds.
  void step(double dt);

  const ArpeggiatorParticle& particle(int32_t i) const { return particles[size_t(i)]; }
  int32_t emissionCursor() const { return cursor; }

 private:
  struct Binding {
    int32_t id;
    int32_t type;
  };
  void syncParameters();

  MIDIParticleArpegiator* module = nullptr;
  wxWindow* frameWindow = nullptr;
  std::map<int32_t, Binding> controls;    // control id -> parameter id, control type
  std::map<int32_t, Binding> parameters;  // parameter id -> control id, control type
  std::unique_ptr<IntervalTicker> ticker;
  std::unique_ptr<ArpeggiatorParticle[]> particles;
  int32_t count = 0;
  int32_t mode = 0;
  int32_t cursor = 0;
  bool ballsOn = true;
  int32_t ballCount = 1;
  double flow = 0;
  double gravity = 0;
};

void installParticleArpeggiatorPanels();
void clearParticleArpeggiatorPanels();

}  // namespace korvane
