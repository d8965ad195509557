/*
 * Turns a table of wanted note velocities into note-on and note-off messages by comparing it, once
 * per process call, with a second table of what has gone out. setNoteVelocity writes only the
 * first table and process alone sends; initialize clears both, so they start out equal. The panel
 * comes from a factory that must be set before createContainedGUI runs, or the generic editor is
 * used. The sliders and toggles are only declared here, and no method below reads them.
 */
#include "modules/midigen/midi_particle_arpeggiator.h"

#include "model/control_types.h"
#include "model/parameter_range.h"

namespace korvane {

namespace {

Parameter* slider(Zimble* module, int32_t id, const char* name, double value, double min,
                  double max, double step, uint16_t precision) {
  return new Parameter(module, id, name, value, kControlSlider, true, "", precision, min, max, step,
                       kScalingLinear, "");
}

Parameter* toggle(Zimble* module, int32_t id, const char* name, bool value) {
  return new Parameter(module, id, name, value, kControlToggle, true, kScalingLinear);
}

}  // namespace

namespace {
std::atomic<MIDIParticleArpegiatorEditorFactory> particleEditor{nullptr};
}  // namespace

void setMIDIParticleArpegiatorEditorFactory(MIDIParticleArpegiatorEditorFactory factory) {
  // Pairs with the acquire load in createContainedGUI: whatever was written before the factory was
  // installed is visible to the thread that calls it.
  particleEditor.store(factory, std::memory_order_release);
}

ContainedGUI* MIDIParticleArpegiator::createContainedGUI(void* parentWindow) {
  if (MIDIParticleArpegiatorEditorFactory make = particleEditor.load(std::memory_order_acquire))
    return make(this, parentWindow);
  return Zimble::createContainedGUI(parentWindow);
}

MIDIParticleArpegiator::MIDIParticleArpegiator() {
  setTypeId("com.korvane.MidiParticleArpegiator");
  setTypeName("MIDI Particle Arpeggiator");
  setName("MIDI Particle Arpeggiator");
  setPortCounts(PortKind::MIDI, 0, 1);
  insertParameter(slider(this, 0, "Num Particles", 64.0, 0.0, 127.0, 1.0, 0));
  insertParameter(slider(this, 1, "Flow", 50.0, 0.0, 100.0, 0.01, 3));
  insertParameter(slider(this, 2, "Gravity", -5.0, -10.0, 0.0, 0.01, 3));
  insertParameter(toggle(this, 3, "Show Balls", true));
  insertParameter(toggle(this, 4, "Spectrum Colors/Blue", true));
  insertParameter(toggle(this, 5, "Fountain/Waterfall", false));
  insertParameter(slider(this, 6, "Point Size", 5.0, 0.0, 10.0, 0.01, 3));
}

void MIDIParticleArpegiator::setNoteVelocity(int32_t note, int32_t velocity) {
  // The index is masked so that a wrong caller cannot write outside the table.
  requested_[size_t(note & 0x7F)].store(uint8_t(velocity & 0xFF), std::memory_order_relaxed);
}

void MIDIParticleArpegiator::initialize() {
  for (auto& r : requested_) r.store(0, std::memory_order_relaxed);
  sent_.fill(0);
}

void MIDIParticleArpegiator::process() {
  std::vector<MIDIEvent>& out = midiOutput(0);
  for (uint32_t n = 0; n < 128; ++n) {
    const uint8_t want = requested_[n].load(std::memory_order_relaxed);
    if (want == sent_[n]) continue;
    // Data bytes stay 7-bit: a velocity above 127 from the low byte is limited to 127.
    const uint8_t velocity = want > 127 ? 127 : want;
    out.push_back(MIDIEvent::make(want != 0 ? 0x90 : 0x80, uint8_t(n), velocity, 0));
    // The raw byte is kept, not the limited velocity. A request of 200 goes out as 127; storing
    // 127 here would leave 200 != 127 and repeat the note-on in every block.
    sent_[n] = want;
  }
}

}  // namespace korvane
