#pragma once
// A pulled board for the MIDI bridge tests: value sources (sample columns, discrete events per
// cycle), a scripted MIDI source, the module under test and a sink recording every output:
// samples, discrete events and MIDI events with their absolute sample positions. Runs in blocks
// or one sample at a time, so both paths can be compared.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/event_rules.h"
#include "tests/modules/control/control_test_support.h"

namespace korvane::testing {

// A MIDI event at an absolute sample position.
struct Timed {
  int64_t at = 0;
  MIDIEvent event;
};

inline Timed timed(int64_t at, uint8_t status, uint8_t data1, uint8_t data2, float tag = 0.0f) {
  Timed t{at, MIDIEvent::make(status, data1, data2, 0)};
  t.event.tag = tag;
  return t;
}

// MIDI output k plays script[k]: each event in the block (or sample) that holds its position.
class MIDIFeed : public Zimble {
 public:
  explicit MIDIFeed(uint32_t outputs) : script(outputs) {
    setPortCounts(PortKind::MIDI, 0, outputs);
    setPortCounts(PortKind::Sample, 0, 1);
  }
  void emit(int64_t from, int64_t n) {
    for (size_t k = 0; k < script.size(); ++k)
      for (const Timed& t : script[k])
        if (t.at >= from && t.at < from + n) {
          MIDIEvent e = t.event;
          e.offset = int32_t(t.at - from);
          midiOutput(uint32_t(k)).push_back(e);
        }
  }
  void process() override {
    emit(position, getDSPInfo()->bufferSize);
    position += getDSPInfo()->bufferSize;
  }
  void processOneValue() override {
    for (size_t k = 0; k < script.size(); ++k) midiOutput(uint32_t(k)).clear();
    emit(position, 1);
    ++position;
  }
  std::vector<std::vector<Timed>> script;
  int64_t position = 0;
};

// Records samples, discrete events and MIDI events (at absolute positions).
class MIDISink : public Zimble {
 public:
  MIDISink(uint32_t samples, uint32_t midi, uint32_t discrete)
      : samples_(samples), midi_(midi), events_(discrete) {
    setPortCounts(PortKind::Sample, samples, 1);
    setPortCounts(PortKind::MIDI, midi, 0);
    setPortCounts(PortKind::Discrete, discrete, 0);
  }
  void record(int64_t from) {
    for (uint32_t k = 0; k < midi_.size(); ++k) {
      for (MIDIEvent e : midiInput(k)) {
        EXPECT_TRUE(keepsEventRule(e, getDSPInfo()->bufferSize)) << "event rule";
        midi_[k].push_back({from + e.offset, e});
      }
    }
  }
  void process() override {
    const uint32_t n = getDSPInfo()->bufferSize;
    for (uint32_t c = 0; c < samples_.size(); ++c)
      samples_[c].insert(samples_[c].end(), sampleInput(c), sampleInput(c) + n);
    record(position);
    for (uint32_t c = 0; c < events_.size(); ++c)
      for (const DiscreteEvent& e : discreteInput(c)) {
        EXPECT_TRUE(isValidOffset(e.offset, n)) << "event rule";
        events_[c].push_back({cycle, e.offset, e.value});
      }
    position += n;
    ++cycle;
  }
  void processOneValue() override {
    for (uint32_t c = 0; c < samples_.size(); ++c) samples_[c].push_back(inputValue(c));
    record(position);
    for (uint32_t k = 0; k < midi_.size(); ++k) midiInput(k).clear();
    ++position;
  }
  std::vector<Column> samples_;
  std::vector<std::vector<Timed>> midi_;
  std::vector<std::vector<Received>> events_;
  int64_t position = 0;
  size_t cycle = 0;
};

class MIDIBoard {
 public:
  explicit MIDIBoard(uint32_t block = 16, int rate = 44100)
      : dsp(std::make_unique<DSPInfo>(rate, block, 1024, 4, 0, false)) {
    useTemporarySettings();
  }

  template <class T>
  T& attach(std::unique_ptr<T> owned) {
    T& m = *owned;
    module = std::move(owned);
    EXPECT_TRUE(m.init(&context, dsp.get()));
    const uint32_t sIn = m.portCount(kSideInput, PortKind::Sample);
    const uint32_t mIn = m.portCount(kSideInput, PortKind::MIDI);
    const uint32_t dIn = m.portCount(kSideInput, PortKind::Discrete);
    const uint32_t sOut = m.portCount(kSideOutput, PortKind::Sample);
    const uint32_t mOut = m.portCount(kSideOutput, PortKind::MIDI);
    const uint32_t dOut = m.portCount(kSideOutput, PortKind::Discrete);
    values = std::make_unique<TableSource>(sIn, dIn);
    feed = std::make_unique<MIDIFeed>(mIn);
    sink = std::make_unique<MIDISink>(sOut, mOut, dOut);
    EXPECT_TRUE(values->init(&context, dsp.get()));
    EXPECT_TRUE(feed->init(&context, dsp.get()));
    EXPECT_TRUE(sink->init(&context, dsp.get()));
    for (uint32_t k = 0; k < sIn; ++k) connected(*values, k, m, k);
    for (uint32_t k = 0; k < mIn; ++k) connected(*feed, 1 + k, m, sIn + k);
    for (uint32_t k = 0; k < dIn; ++k) connected(*values, sIn + k, m, sIn + mIn + k);
    for (uint32_t k = 0; k < sOut + mOut + dOut; ++k) connected(m, k, *sink, k);
    return m;
  }
  template <class T, class... A>
  T& make(A&&... args) {
    return attach(std::make_unique<T>(std::forward<A>(args)...));
  }
  // Connects all but the listed sample inputs of the module (for kinds that read only connected
  // ports); call instead of attach's wiring by passing the ports to skip.
  void disconnectInput(uint32_t modulePort, Zimble& from, uint32_t fromPort) {
    ConnectionInfo info(from.getUID(), int(fromPort), module->getUID(), int(modulePort));
    module->removeInputConnection(info);
    module->channelConnectionOperation(kSideInput, modulePort, 1);
    from.channelConnectionOperation(kSideOutput, fromPort, 1);
  }

  void run(size_t cycles) {
    for (size_t c = 0; c < cycles; ++c) {
      sink->processCycle(stamp);
      stamp += dsp->bufferSize;
    }
  }
  void runOneSample(size_t samples) {
    for (size_t i = 0; i < samples; ++i) {
      double v = 0.0;
      sink->pullEvents(&sink->getPorts(kSideOutput)[0], stamp, &v, nullptr, nullptr);
      ++stamp;
    }
  }
  const Column& out(uint32_t k = 0) const { return sink->samples_[k]; }
  const std::vector<Timed>& midi(uint32_t k = 0) const { return sink->midi_[k]; }
  const std::vector<Received>& events(uint32_t k = 0) const { return sink->events_[k]; }
  // Plays MIDI input 0.
  void play(std::vector<Timed> script, uint32_t input = 0) { feed->script[input] = script; }

  std::unique_ptr<DSPInfo> dsp;
  NamingContext context;
  std::unique_ptr<Zimble> module;
  std::unique_ptr<TableSource> values;
  std::unique_ptr<MIDIFeed> feed;
  std::unique_ptr<MIDISink> sink;
  int64_t stamp = 0;

 private:
  static void connected(Zimble& from, uint32_t output, Zimble& to, uint32_t input) {
    ControlBoard::connect(from, int(output), to, int(input));
  }
};

// The recorded MIDI as (position, status, data1, data2) for compact comparisons.
struct Msg {
  int64_t at;
  int status, data1, data2;
  bool operator==(const Msg&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Msg& m) {
  return os << "{" << m.at << ": " << std::hex << m.status << std::dec << " " << m.data1 << " "
            << m.data2 << "}";
}
inline std::vector<Msg> messages(const std::vector<Timed>& v) {
  std::vector<Msg> out;
  for (const Timed& t : v) out.push_back({t.at, t.event.status, t.event.data1, t.event.data2});
  return out;
}

// Makes module T at audio rate (constructor argument 0).
template <class T>
std::function<std::unique_ptr<Zimble>()> audio() {
  return [] { return std::make_unique<T>(0); };
}

}  // namespace korvane::testing
