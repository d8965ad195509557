/*
 * Simulates thrown particles and turns their floor hits into note velocities on the module, with a
 * slider or check box per supported parameter. The idle tick, or tickAt with a test clock, asks
 * the ticker whether a step is due and passes the elapsed seconds to step. A step rereads the
 * parameters, throws new particles at the cursor, then moves the first count records and resolves
 * ball and floor contact. User edits go from control to parameter through one map, and outside
 * changes come back through the other. The parameters are the shared state, so the simulation
 * never reads the widgets.
 */
#include "editors/particle_arpeggiator_panel.h"

#include <wx/sizer.h>

#include <cmath>
#include <vector>

#include "model/parameter.h"
#include "modules/midigen/midi_particle_arpeggiator.h"
#include "runtime/random.h"
#include "widgets/parameter_widgets.h"
#include "widgets/static_text.h"
#include "widgets/window_geometry.h"

namespace korvane {

namespace {

struct Ball {
  float x, y, z, radius;
};
// Centre and radius of each ball; the step tests the first ballCount entries, so ballCount must
// not exceed the array's length.
constexpr Ball kBalls[] = {{-0.1f, 0.6f, 0.0f, 0.4f}, {-0.7f, 1.4f, 0.0f, 0.25f},
                           {0.1f, 1.5f, 0.1f, 0.3f}};

// One semi-implicit step of h seconds: the new vertical speed moves the particle.
void advance(ArpeggiatorParticle& p, float h, float g) {
  // The old position is kept because the floor test works out the moment of impact from it.
  p.px = p.x;
  p.py = p.y;
  p.pz = p.z;
  p.vy += h * g;
  p.x += h * p.vx;
  p.y += h * p.vy;
  p.z += h * p.vz;
}

// Control types that get a row; parameters of another type are still entered in both maps, but
// have no window.
constexpr int32_t kSliderControl = 1;
constexpr int32_t kCheckBoxControl = 2;

}  // namespace

MIDIParticleArpegiatorGUI::MIDIParticleArpegiatorGUI(MIDIParticleArpegiator* arpeggiator,
                                                     wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
              wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      module(arpeggiator),
      frameWindow(parent) {
  applySkinWindowBackground(this);
  auto* outer = new wxFlexGridSizer(2, 0, 0);
  outer->AddGrowableCol(1);
  outer->AddGrowableRow(0);
  auto* inner = new wxFlexGridSizer(2, 5, 5);
  // Two spacers fill the first row of the two-column grid; with one, each label would slide into
  // the control column.
  inner->Add(0, 5);
  inner->Add(0, 5);
  std::vector<Parameter*> all;
  module->collectAllParameters(all);
  EditorFrameServices* services = editorFrameServicesOf(parent);
  for (Parameter* p : all) {
    if (p == nullptr || p->getId() < 0) continue;
    const int32_t controlId = services != nullptr ? services->allocateControlIds() : wxWindow::NewControlId();
    const int32_t type = p->getControlType();
    // The two maps mirror each other, so Binding::id is a parameter id in controls and a control
    // id in parameters.
    controls[controlId] = {p->getId(), type};
    parameters[p->getId()] = {controlId, type};
    if (type == kSliderControl) {
      inner->Add(new StaticText(this, wxID_ANY, wxString::FromUTF8(p->getName())), 1,
                 wxALIGN_RIGHT | wxLEFT, 5);
      // The slider has 256 positions and the fraction is cut: a normalized 0.5 gives 127.
      auto* slider = new Slider(this, controlId, int(p->getNormalized() * 255), 0, 255,
                                wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);
      slider->setControlListener(this, this);
      slider->Bind(wxEVT_SLIDER, &MIDIParticleArpegiatorGUI::onControlEvent, this);
      inner->Add(slider, 1, wxEXPAND | wxRIGHT, 5);
    } else if (type == kCheckBoxControl) {
      inner->Add(new StaticText(this, wxID_ANY, wxString::FromUTF8(p->getName())), 1,
                 wxALIGN_RIGHT | wxLEFT, 5);
      auto* box = new CheckBox(this, controlId, "");
      bool on = false;
      p->getValue(on);
      box->SetValue(on);
      box->setControlListener(this, this);
      box->Bind(wxEVT_CHECKBOX, &MIDIParticleArpegiatorGUI::onControlEvent, this);
      inner->Add(box, 1, wxALIGN_CENTER | wxRIGHT, 5);
    }
  }
  outer->Add(inner, 1, wxEXPAND);
  SetSizer(outer);
  outer->SetSizeHints(this);
  ticker = std::make_unique<IntervalTicker>(24.0);
  particles = std::make_unique<ArpeggiatorParticle[]>(kParticles);
  // The note stays equal to the record's index for the panel's life; a new throw does not touch
  // it.
  for (int32_t k = 0; k < kParticles; ++k) particles[size_t(k)].note = k;
  syncParameters();
}

MIDIParticleArpegiatorGUI::~MIDIParticleArpegiatorGUI() = default;

// Runs at construction and at the start of each step, so parameter edits take effect on the next
// step. A missing parameter reads as 0 or false.
void MIDIParticleArpegiatorGUI::syncParameters() {
  auto value = [&](int32_t id) {
    double v = 0;
    if (Parameter* p = module->getParameter(id)) p->getValue(v);
    return v;
  };
  count = int32_t(value(0));
  // The clamp keeps count within the allocated records, which the loops in step rely on.
  if (count < 0) count = 0;
  if (count > kParticles) count = kParticles;
  flow = value(1);
  gravity = value(2);
  bool balls = false;
  if (Parameter* p = module->getParameter(3)) p->getValue(balls);
  ballsOn = balls;
  mode = int32_t(value(5));
}

void MIDIParticleArpegiatorGUI::idle(double elapsedMs) {
  (void)elapsedMs;
  double dt = 0;
  // The step length comes from the ticker, not from elapsedMs, so a late idle call gives a longer
  // step.
  if (ticker->isDueElapsed(dt)) step(dt);
}

bool MIDIParticleArpegiatorGUI::tickAt(double time) {
  double dt = 0;
  if (!ticker->isDueElapsedAt(time, dt)) return false;
  step(dt);
  return true;
}

void MIDIParticleArpegiatorGUI::step(double dtSeconds) {
  syncParameters();
  const float dt = float(dtSeconds);
  const float g = float(gravity);
  // The fraction is dropped: 0.05 s at a flow of 50 gives 2.5, so 2 particles are thrown.
  const int32_t born = int32_t(dtSeconds * flow);
  for (int32_t n = 0; n < born; ++n) {
    ArpeggiatorParticle& p = particles[size_t(cursor)];
    const float r1 = float(random01()), r2 = float(random01()), r3 = float(random01());
    // Mode 0 drops particles from height 2 with a drift towards negative x; mode 1 shoots them
    // upwards at speed 5. In another mode the record keeps its state.
    if (mode == 0) {
      p.vx = -2 * r1;
      p.vy = 0;
      p.vz = 0.5f * r2;
      p.x = p.px = 0;
      p.y = p.py = 2;
      p.z = p.pz = 0;
      p.bounce = 0.45f * r3;
      p.active = 1;
    } else if (mode == 1) {
      p.vx = 2 * (r1 - 0.5f);
      p.vy = 5;
      p.vz = 2 * (r2 - 0.5f);
      p.x = p.px = -0.1f;
      p.y = p.py = 0.9f;
      p.z = p.pz = 0;
      p.bounce = 0.35f * r3;
      p.active = 1;
    }
    // A random extra advance within 2 * dt spreads out particles born in the same step, which
    // otherwise start from one point.
    const float h = float(random01()) * 2 * dt;
    if (p.active) advance(p, h, g);
    // The count can have been lowered below the cursor: wrap at or past it, so the cursor never
    // leaves the records (a count of 0 keeps reinitialising record 0).
    if (++cursor >= count) cursor = 0;
  }
  for (int32_t i = 0; i < count; ++i) {
    ArpeggiatorParticle& p = particles[size_t(i)];
    if (p.active) advance(p, dt, g);
    if (ballsOn) {
      for (int32_t b = 0; b < ballCount; ++b) {
        const Ball& ball = kBalls[b];
        if (!p.active) continue;
        const float dx = p.x - ball.x, dy = p.y - ball.y, dz = p.z - ball.z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // A zero distance has no direction and would divide by zero below.
        if (!(d < ball.radius) || d == 0) continue;
        const float nx = dx / d, ny = dy / d, nz = dz / d;
        // The particle is put on the surface and leaves along the normal at speed 1, whatever its
        // impact speed. At (-0.1, 0.8, 0) in the first ball, d is 0.2, so it moves to y = 1.0 with
        // vy = 1.
        p.x = p.px = ball.x + ball.radius * nx;
        p.y = p.py = ball.y + ball.radius * ny;
        p.z = p.pz = ball.z + ball.radius * nz;
        p.vx = nx;
        p.vy = ny;
        p.vz = nz;
      }
    }
    if (p.y <= 0 && p.active) {
      // t is the time from the old position to the floor and s the rest of the step, travelled at
      // the reduced speed. With py 0.1, vy -4, dt 0.04 and bounce 0.5, t is 0.025 and s 0.015,
      // giving y = 0.03 and vy = 2.
      const float t = p.vy != 0 ? -(p.py / p.vy) : 0;
      const float s = dt - t;
      const float e = p.bounce;
      p.x = p.vx * t + p.px + p.vx * s * e;
      p.y = -(s * p.vy * e);
      p.z = p.vz * t + p.pz + p.vz * s * e;
      p.vx *= e;
      p.vy = -(e * p.vy);
      p.vz *= e;
      module->setNoteVelocity(p.note, 127);
    }
    // Follows the bounce, so a hit that leaves the particle slow ends its note in the same step.
    // Resting records pass this test again and get velocity 0 each step.
    if (double(p.y) < 0.1 && p.vy > -0.1f && p.vy < 0.1f) {
      p.active = 0;
      module->setNoteVelocity(i, 0);
    }
  }
}

void MIDIParticleArpegiatorGUI::onControlEvent(wxCommandEvent& event) {
  auto it = controls.find(event.GetId());
  if (it == controls.end()) return;
  Parameter* p = module->getParameter(it->second.id);
  if (p == nullptr) return;
  if (it->second.type == kSliderControl) {
    setParameterValue(module, p, event.GetInt() / 255.0, editorFrameServicesOf(frameWindow));
  } else {
    p->setValue(event.IsChecked());
    notifyParameterEdited(module, p);
  }
}

// Setting a wx slider or check box from code sends no command event, so this does not loop back
// into onControlEvent.
void MIDIParticleArpegiatorGUI::parametersChanged(const std::set<int32_t>& ids) {
  for (int32_t id : ids) {
    auto it = parameters.find(id);
    if (it == parameters.end()) continue;
    Parameter* p = module->getParameter(id);
    wxWindow* control = FindWindow(it->second.id);
    if (p == nullptr || control == nullptr) continue;
    if (it->second.type == kSliderControl) {
      if (auto* slider = dynamic_cast<wxSlider*>(control)) slider->SetValue(int(p->getNormalized() * 255));
    } else if (auto* box = dynamic_cast<wxCheckBox*>(control)) {
      bool on = false;
      p->getValue(on);
      box->SetValue(on);
    }
  }
}

Parameter* MIDIParticleArpegiatorGUI::getParameter(int controlId) {
  auto it = controls.find(controlId);
  return it == controls.end() ? nullptr : module->getParameter(it->second.id);
}

// ---- installation ----

namespace {

ContainedGUI* makeParticlePanel(MIDIParticleArpegiator* module, void* parentWindow) {
  // The wx parent owns the panel and deletes it. The void pointer must have been made from a
  // wxWindow pointer, since this cast adjusts nothing.
  return new MIDIParticleArpegiatorGUI(module, static_cast<wxWindow*>(parentWindow));
}

}  // namespace

void installParticleArpeggiatorPanels() {
  setMIDIParticleArpegiatorEditorFactory(&makeParticlePanel);
}

void clearParticleArpeggiatorPanels() { setMIDIParticleArpegiatorEditorFactory(nullptr); }

}  // namespace korvane
