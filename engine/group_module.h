#pragma once
// What groups and their connectors share: they need the cycle stamp they are being evaluated
// for inside their process (the module base does not hand it down), so every evaluation entry
// point records it first; and both take their port counts in one order.

#include <atomic>
#include <cstdint>
#include <vector>

#include "model/zimble.h"

namespace korvane {

class GroupModule : public Zimble {
 public:
  void pull(PortDescriptor* port, int64_t stamp, double** sampleOut,
            std::vector<MIDIEvent>* midiOut, float** magnitudeOut, float** frequencyOut) override {
    note(stamp);
    Zimble::pull(port, stamp, sampleOut, midiOut, magnitudeOut, frequencyOut);
  }
  void processCycle(int64_t stamp) override {
    note(stamp);
    Zimble::processCycle(stamp);
  }
  void getSampleOutput(PortDescriptor* port, int64_t stamp, double** out) override {
    note(stamp);
    Zimble::getSampleOutput(port, stamp, out);
  }
  void getMIDIOutput(PortDescriptor* port, int64_t stamp, std::vector<MIDIEvent>& out) override {
    note(stamp);
    Zimble::getMIDIOutput(port, stamp, out);
  }
  void getMagnitudeOutput(PortDescriptor* port, int64_t stamp, float** out) override {
    note(stamp);
    Zimble::getMagnitudeOutput(port, stamp, out);
  }
  void getFrequencyOutput(PortDescriptor* port, int64_t stamp, float** out) override {
    note(stamp);
    Zimble::getFrequencyOutput(port, stamp, out);
  }
  void getDiscreteOutput(PortDescriptor* port, int64_t stamp,
                         std::vector<DiscreteEvent>& out) override {
    note(stamp);
    Zimble::getDiscreteOutput(port, stamp, out);
  }
  void pullEvents(PortDescriptor* port, int64_t stamp, double* valueOut,
                  std::vector<MIDIEvent>* midiOut,
                  std::vector<DiscreteEvent>* discreteOut) override {
    note(stamp);
    Zimble::pullEvents(port, stamp, valueOut, midiOut, discreteOut);
  }

  // The stamp of the evaluation in progress (or the last one).
  int64_t evaluatedStamp() const { return stamp_.load(std::memory_order_acquire); }

 protected:
  void note(int64_t stamp) { stamp_.store(stamp, std::memory_order_release); }
  // Counts in the order audio in, audio out, MIDI in, MIDI out, discrete in, discrete out,
  // frequency in, frequency out, magnitude in, magnitude out.
  void setAllPortCounts(uint32_t audioIn, uint32_t audioOut, uint32_t midiIn, uint32_t midiOut,
                        uint32_t discreteIn, uint32_t discreteOut, uint32_t frequencyIn,
                        uint32_t frequencyOut, uint32_t magnitudeIn, uint32_t magnitudeOut) {
    setPortCounts(PortKind::Sample, audioIn, audioOut);
    setPortCounts(PortKind::MIDI, midiIn, midiOut);
    setPortCounts(PortKind::Discrete, discreteIn, discreteOut);
    setPortCounts(PortKind::Frequency, frequencyIn, frequencyOut);
    setPortCounts(PortKind::Magnitude, magnitudeIn, magnitudeOut);
  }

 private:
  std::atomic<int64_t> stamp_{0};
};

}  // namespace korvane
