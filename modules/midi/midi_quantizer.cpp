/*
 * Turns each incoming message into a position in quarter notes, holds it in a time-ordered store
 * and sends it in the block that reaches that position. process first settles the block's start
 * and length in quarters, then schedules the input, clears what lies before the start and sends
 * what falls inside. schedule remembers how far a note-on was moved so that the matching note-off
 * can move equally. positionQuarters_ carries the timeline from one block to the next.
 */
#include "modules/midi/midi_quantizer.h"

#include <cmath>
#include <string>
#include <vector>

#include "model/control_types.h"
#include "model/dsp_info.h"
#include "model/parameter.h"

namespace korvane {

namespace {

constexpr const char* kQuantizerChoiceTexts[] = {"1/1",  "1/2",  "1/3",  "1/4",  "1/6",
                                                 "1/8",  "1/12", "1/16", "1/24", "1/32",
                                                 "1/48", "1/64", "1/96", "1/192"};
constexpr double kQuantizerDivisions[] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 192};
constexpr int32_t kQuantizerGridId = 0;
constexpr int32_t kQuantizerStartId = 3;
constexpr int32_t kQuantizerEndId = 4;

// A grid that cannot serve (not a number, zero or negative) is one quarter note.
double usableGrid(double g) { return std::isfinite(g) && g > 0.0 ? g : 1.0; }

}  // namespace

// A whole note is 4 quarters, so index 3 ("1/4") gives 4 / 4 = 1 and index 7 ("1/16") gives 4 / 16
// = 0.25.
double MIDIQuantizer::gridOfChoice(int32_t index) {
  if (index < 0 || index > 13) return 0.0;
  return 4.0 / kQuantizerDivisions[index];
}

// std::map needs a strict weak order. Plain < is false both ways for not-a-number, which would
// make such a tag equivalent to every other one and break the lookups.
bool MIDIQuantizer::NoteKeyLess::operator()(const NoteKey& a, const NoteKey& b) const {
  if (a.first != b.first) return a.first < b.first;
  const bool aNan = std::isnan(a.second);
  const bool bNan = std::isnan(b.second);
  if (aNan || bNan) return !aNan && bNan;  // not-a-number tags last, equal to each other
  return a.second < b.second;
}

// Both stores take their allocator from pool_, so pool_ has to stay declared before them in the
// class: members are built in declaration order and destroyed in reverse.
MIDIQuantizer::MIDIQuantizer(bool isBasic)
    : MIDINoteMonitor(true),
      isBasic_(isBasic),
      pendingByTime_(Store::allocator_type(pool_)),
      openNotes_(OpenNotes::allocator_type(pool_)) {
  if (isBasic_) setPortCounts(PortKind::Sample, 1, 0);
  setPortCounts(PortKind::MIDI, 1, 1);
  setTypeId(isBasic_ ? "com.korvane.MIDIQuantizer.basic" : "com.korvane.MIDIQuantizer");
  setTypeName("MIDI Quantizer");
  setFlags(kDefaultFlags | kFlagSyncFollower);
  if (!isBasic_) {
    Parameter* grid = insertParameter(new Parameter(this, kQuantizerGridId, "Quantize to next", 3.0,
                                                    kControlChoice, true, "", 0, 0.0, 13.0, 1.0,
                                                    kScalingLinear, ""));
    grid->addChoices(std::vector<std::string>(std::begin(kQuantizerChoiceTexts),
                                              std::end(kQuantizerChoiceTexts)));
  }
  insertParameter(
      new Parameter(this, kQuantizerStartId, "Quantize Note Start", true, kControlToggle, true,
                    kScalingLinear));
  insertParameter(
      new Parameter(this, kQuantizerEndId, "Quantize Note End", false, kControlToggle, true,
                    kScalingLinear));
}

void MIDIQuantizer::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (!isBasic_ && (id == kQuantizerGridId || id == kParamAll)) {
    // Stays -1 when there is no such parameter; gridOfChoice then answers 0 and the previous grid
    // is kept.
    double index = -1.0;
    if (Parameter* p = getParameter(kQuantizerGridId)) p->getValue(index);
    const double g = std::isfinite(index) ? gridOfChoice(int32_t(std::lround(index))) : 0.0;
    if (g > 0.0) gridQuarters_.store(g, std::memory_order_relaxed);
  }
  bool flag = false;
  if (id == kQuantizerStartId || id == kParamAll) {
    if (Parameter* p = getParameter(kQuantizerStartId); p != nullptr && p->getValue(flag)) {
      quantizeStart_.store(flag, std::memory_order_relaxed);
    }
  }
  if (id == kQuantizerEndId || id == kParamAll) {
    if (Parameter* p = getParameter(kQuantizerEndId); p != nullptr && p->getValue(flag)) {
      quantizeEnd_.store(flag, std::memory_order_relaxed);
    }
  }
}

void MIDIQuantizer::describePorts() {
  if (isBasic_) setPortName(kSideInput, 0, "Duration in PPQ, ]0.0, ...]");
}

void MIDIQuantizer::initialize() {
  if (portCount(kSideOutput, PortKind::MIDI) > 0) midiOutput(0).reserve(1024);
  idle_.attach(getContext());
}

double MIDIQuantizer::gridAt(const double* samples, int32_t offset, uint32_t n) const {
  if (!isBasic_) return usableGrid(gridQuarters_.load(std::memory_order_relaxed));
  if (samples == nullptr || offset < 0 || uint32_t(offset) >= n) return 1.0;
  return usableGrid(samples[offset]);
}

// Example with grid 0.25: a note-on at 1.125 moves to 1.25 and a shift of 0.125 is stored; its
// note-off at 1.5 goes to 1.625, or to 1.75 when ends are quantized too.
void MIDIQuantizer::schedule(const MIDIEvent& m, double t, double grid, bool start, bool end) {
  double at = t;
  size_t nodes = 1;
  bool opens = false;
  const NoteKey key{uint8_t(m.data1 & 0x7Fu), m.tag};
  if (!start && !end) {
    at = t;
  } else if ((m.status & 0xE0u) != 0x80u) {  // neither 0x8n nor 0x9n
    // Messages other than notes move to the grid as soon as either switch is on.
    at = nextGridPoint(t, grid);
  } else if (isPendingNoteOn(m)) {
    at = start ? nextGridPoint(t, grid) : t;
    // A repeated note-on for a key still open keeps the first shift and needs no second node.
    opens = openNotes_.find(key) == openNotes_.end();
    if (opens) nodes = 2;
  } else {
    // A note-off without an open note keeps its arrival time, even with end quantizing on.
    auto open = openNotes_.find(key);
    if (open != openNotes_.end()) {
      at = t + open->second;
      if (end) at = nextGridPoint(at, grid);
      openNotes_.erase(open);
    }
  }
  // Admission covers every node needed before anything is inserted, so a refused note-on leaves no
  // open note behind.
  if (!reserve_.admit(m, nodes, pool_.available())) {
    pool_.countDrop();
    return;
  }
  if (opens) openNotes_.emplace(key, at - t);
  // Equal times keep their insertion order in a multimap, so messages landing on one grid point
  // leave in the order they arrived.
  pendingByTime_.emplace(at, m);
}

void MIDIQuantizer::send(const MIDIEvent& m, int32_t offset, std::vector<MIDIEvent>& out) {
  MIDIEvent c = m;
  c.offset = offset;
  if (isPendingNoteOn(c)) {
    trackMessage(0x90, c.data1 & 0x7Fu, c.data2 & 0x7Fu, c.tag, c.status & 0x0Fu);
  } else if (isPendingNoteOff(c)) {
    trackMessage(0x80, c.data1 & 0x7Fu, 0, c.tag, c.status & 0x0Fu);
  }
  out.push_back(c);
}

// After a jump forward, what lies before the block start would never be reached: its note-offs
// go out at offset 0 (no note stays on), the rest is dropped.
void MIDIQuantizer::flushBefore(double l, std::vector<MIDIEvent>& out) {
  // A message exactly at l is not stale; the send loop in process gives it offset 0.
  const auto stale = pendingByTime_.lower_bound(l);
  for (auto it = pendingByTime_.begin(); it != stale;) {
    if (isPendingNoteOff(it->second)) send(it->second, 0, out);
    it = pendingByTime_.erase(it);
  }
}

void MIDIQuantizer::process() {
  pool_.adoptChunks();
  const DSPInfo* dsp = getDSPInfo();
  const uint32_t n = dsp->bufferSize;
  const double blockSeconds = double(n) * dsp->samplePeriod;
  const double* samples = isBasic_ ? sampleInput(0) : nullptr;
  if (isBasic_) gridQuarters_.store(gridAt(samples, 0, n), std::memory_order_relaxed);
  double l = positionQuarters_;
  double q = 2.0 * blockSeconds;
  const TransportInfo* transport = getTransport();
  if (getSyncSource() != nullptr && transport != nullptr) {
    // While the transport stands still, the position runs on from the last block, yet at the
    // transport's tempo.
    if (transport->playing == 1 && std::isfinite(transport->ppqPos)) {
      l = transport->ppqPos;
      positionQuarters_ = l;
    }
    q = transport->tempo * (1.0 / 60.0) * blockSeconds;
  }
  if (!(q > 0.0) || !std::isfinite(q)) q = 2.0 * blockSeconds;  // a broken tempo counts at 120
  const double o = q / double(n);
  const bool start = quantizeStart_.load(std::memory_order_relaxed);
  const bool end = quantizeEnd_.load(std::memory_order_relaxed);
  for (const MIDIEvent& m : midiInput(0)) {
    const double grid = gridAt(samples, m.offset, n);
    if (isBasic_) gridQuarters_.store(grid, std::memory_order_relaxed);
    schedule(m, double(m.offset) * o + l, grid, start, end);
  }
  positionQuarters_ = l + q;
  std::vector<MIDIEvent>& out = midiOutput(0);
  flushBefore(l, out);
  // A message exactly at l + q waits for the next block, which starts there if the position simply
  // runs on.
  const auto last = pendingByTime_.lower_bound(l + q);
  for (auto it = pendingByTime_.begin(); it != last;) {
    // The fraction of the block is scaled by n - 1 and truncated, so the offset stays inside the
    // block: halfway through 512 samples gives 0.5 x 511 = 255.
    send(it->second, int32_t((it->first - l) / q * double(n - 1)), out);
    it = pendingByTime_.erase(it);
  }
}

}  // namespace korvane
