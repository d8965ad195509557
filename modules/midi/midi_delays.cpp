/*
 * Keeps MIDI messages in stores ordered by due time and sends those whose time falls inside the
 * current block. The two sample-time delays share SampleDelayQueue and differ in the delay
 * function they hand to runBlock; the synced delay has its own store, keyed in quarter notes, and
 * a set of the notes that sound. A start only raises a flag, and the next process call empties the
 * stores before it takes new input. The idle tick refills the node pools that the stores draw
 * from.
 */
#include "modules/midi/midi_delays.h"

#include <cmath>
#include <limits>

#include "model/control_types.h"
#include "model/dsp_info.h"
#include "model/parameter.h"
#include "model/zimble_context.h"

namespace korvane {

namespace {

// Up to this many messages in a block, push_back on the reserved output needs no allocation.
constexpr uint32_t kMIDIDelayOutputReserve = 1024;

double delayParameterValue(Zimble& m) {
  double v = 0.0;
  if (Parameter* p = m.getParameter(0)) p->getValue(v);
  return std::isfinite(v) ? v : 0.0;
}

void reserveDelayOutput(Zimble& m) {
  if (m.portCount(kSideOutput, PortKind::MIDI) > 0) m.midiOutput(0).reserve(kMIDIDelayOutputReserve);
}

}  // namespace

// ---- SampleDelayQueue ----

SampleDelayQueue::SampleDelayQueue() : queue_(Store::allocator_type(pool_)) {}

void SampleDelayQueue::insert(const MIDIEvent& m, int64_t due) {
  if (!reserve_.admit(m, 1, pool_.available())) {
    pool_.countDrop();
    return;
  }
  MIDIEvent copy = m;
  // The end hint makes the usual case, a due time later than the rest, cheap. An equal due time
  // lands behind those already stored, which keeps arrival order.
  queue_.emplace_hint(queue_.end(), due, copy);
}

void SampleDelayQueue::sendDue(std::vector<MIDIEvent>& out, uint32_t n) {
  const int64_t end = blockStart_ + int64_t(n);
  // With blockStart_ at 512 and n at 256, a message due at 600 goes out at offset 88, one due at
  // 500 goes out at 0, and one due at 768 waits for the next block.
  while (!queue_.empty() && queue_.begin()->first < end) {
    MIDIEvent e = queue_.begin()->second;
    const int64_t at = queue_.begin()->first - blockStart_;
    e.offset = int32_t(at < 0 ? 0 : at);
    out.push_back(e);
    queue_.erase(queue_.begin());
  }
  blockStart_ = end;
}

void SampleDelayQueue::releaseAndClear(std::vector<MIDIEvent>& out) {
  for (const auto& [due, m] : queue_) {
    // Pending note-ons and other messages are discarded, but a note-off may belong to a note that
    // has already gone out, so it is sent now.
    if (!isPendingNoteOff(m)) continue;
    MIDIEvent e = m;
    e.offset = 0;
    out.push_back(e);
  }
  clear();
}

void SampleDelayQueue::clear() {
  queue_.clear();
  reserve_.clear();
  // The keys count from the same zero as blockStart_, so the clock may only go back once the store
  // is empty.
  blockStart_ = 0;
}

// ---- PendingPoolIdle ----

PendingPoolIdle::~PendingPoolIdle() = default;

void PendingPoolIdle::attach(ZimbleContext* context) { idle_.attach(context); }

void PendingPoolIdle::onNonGuiIdle() {
  pool_.topUp();
  pool_.reportDropped(who_);
}

// ---- MIDIDelay ----

MIDIDelay::MIDIDelay() {
  setPortCounts(PortKind::MIDI, 1, 1);
  setTypeId("com.korvane.MIDIDelay");
  setTypeName("MIDI Delay");
  Parameter* time = insertParameter(new Parameter(this, 0, "Delay time", 0.0, kControlSlider, true,
                                                  "ms", 3, 0.0, 300000.0, 0.001, kScalingLinear,
                                                  ""));
  time->setRangeMax(10000.0);
}

void MIDIDelay::computeDelay() {
  const DSPInfo* dsp = getDSPInfo();
  const double rate = dsp != nullptr ? dsp->sampleRate : 0.0;
  // For example, 2.5 ms at 48000 Hz gives 120 samples. Without DSP settings the rate is 0 and so
  // is the delay; a result beyond the int32 range also becomes 0 and is not clamped.
  const double samples = std::trunc(delayParameterValue(*this) * rate * 0.001);
  delaySamples_.store(samples > 0.0 && samples < 2147483647.0 ? int32_t(samples) : 0,
                      std::memory_order_relaxed);
}

void MIDIDelay::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll) computeDelay();
}

// The delay is kept in samples, so a new sample rate needs it worked out again from the
// milliseconds.
void MIDIDelay::dspSettingsChanged() { computeDelay(); }

void MIDIDelay::initialize() {
  reserveDelayOutput(*this);
  idle_.attach(getContext());
}

void MIDIDelay::start() {
  Zimble::start();
  queue_.requestClear();
}

void MIDIDelay::process() {
  // Read once, so one block uses one delay. Messages already queued keep their due time, so after
  // the delay is shortened a new message can overtake them.
  const int64_t d = delaySamples_.load(std::memory_order_relaxed);
  queue_.runBlock(midiInput(0), midiOutput(0), getDSPInfo()->bufferSize,
                  [d](const MIDIEvent&) { return d; });
}

// ---- MIDIBasicDelay ----

MIDIBasicDelay::MIDIBasicDelay() {
  setPortCounts(PortKind::Sample, 1, 0);
  setPortCounts(PortKind::MIDI, 1, 1);
  setTypeId("com.korvane.MIDIBasicDelay");
  setTypeName("MIDI Delay Basic");
  setFlags(kDefaultFlags & ~(kFlagRandomize | kFlagPresets));
  setEditorKind(2);
}

void MIDIBasicDelay::describePorts() { setPortName(kSideInput, 0, "Delay time in samples"); }

int64_t MIDIBasicDelay::delayOfSample(double sample) {
  if (!std::isfinite(sample)) return 0;
  const double d = std::trunc(sample);
  // The limits are tested as doubles because converting an out-of-range double to an integer is
  // undefined. Within them -3.7 becomes -3.
  if (d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int64_t(d);
}

void MIDIBasicDelay::initialize() {
  reserveDelayOutput(*this);
  idle_.attach(getContext());
}

void MIDIBasicDelay::start() {
  Zimble::start();
  queue_.requestClear();
}

void MIDIBasicDelay::process() {
  const uint32_t n = getDSPInfo()->bufferSize;
  const double* delays = sampleInput(0);
  queue_.runBlock(midiInput(0), midiOutput(0), n, [delays, n](const MIDIEvent& m) -> int64_t {
    // Without a delay signal, or with an offset outside the block, there is no sample to read and
    // the message is not delayed.
    if (delays == nullptr || m.offset < 0 || uint32_t(m.offset) >= n) return 0;
    return delayOfSample(delays[m.offset]);
  });
}

// ---- MIDISyncedDelay ----

bool MIDISyncedDelay::HeldKeyLess::operator()(const HeldKey& a, const HeldKey& b) const {
  // The set needs a strict order. With a plain comparison a not-a-number tag would count as equal
  // to every tag of the same note, and a lookup could find the wrong entry.
  if (a.channel != b.channel) return a.channel < b.channel;
  if (a.note != b.note) return a.note < b.note;
  const bool aNan = std::isnan(a.tag);
  const bool bNan = std::isnan(b.tag);
  if (aNan || bNan) return !aNan && bNan;  // not-a-number tags last, equal to each other
  return a.tag < b.tag;
}

MIDISyncedDelay::MIDISyncedDelay()
    : pendingByTime_(Store::allocator_type(pool_)), heldNotes_(HeldSet::allocator_type(pool_)) {
  setPortCounts(PortKind::MIDI, 1, 1);
  setTypeId("com.korvane.MIDISyncedDelay");
  setTypeName("MIDI Synced Delay");
  setFlags(kDefaultFlags | kFlagSyncFollower);
  insertParameter(new Parameter(this, 0, "Delay time", 0.0, kControlSlider, true, "quarternotes",
                                3, 0.0, 1000.0, 0.01, kScalingLinear, ""));
}

void MIDISyncedDelay::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll) {
    delayQuarters_.store(delayParameterValue(*this), std::memory_order_relaxed);
  }
}

void MIDISyncedDelay::initialize() {
  reserveDelayOutput(*this);
  idle_.attach(getContext());
}

void MIDISyncedDelay::start() {
  Zimble::start();
  restartRequested_.store(true, std::memory_order_release);
}

// Note-offs (velocity-0 note-ons) for every note sent and not released, each on its channel.
void MIDISyncedDelay::releaseHeld(std::vector<MIDIEvent>& out) {
  for (const HeldKey& k : heldNotes_) {
    MIDIEvent e = MIDIEvent::make(uint8_t(0x90u | k.channel), k.note, 0, 0);
    e.tag = k.tag;
    out.push_back(e);
  }
  heldNotes_.clear();
}

// A start releases what was sent and discards what is pending.
void MIDISyncedDelay::restart(std::vector<MIDIEvent>& out) {
  releaseHeld(out);
  pendingByTime_.clear();
  reserve_.clear();
  // Stored keys are measured on this clock, so it restarts together with the emptied store.
  elapsedQuarters_ = 0.0;
}

void MIDISyncedDelay::process() {
  std::vector<MIDIEvent>& out = midiOutput(0);
  if (restartRequested_.exchange(false, std::memory_order_acq_rel)) restart(out);
  pool_.adoptChunks();
  const DSPInfo* dsp = getDSPInfo();
  const uint32_t n = dsp->bufferSize;
  const double blockSeconds = double(n) * dsp->samplePeriod;
  const TransportInfo* transport = getTransport();
  bool playing = true;
  bool stopNow = false;
  // Two quarter notes per second is 120 bpm: a block of 480 samples at 48000 Hz lasts 0.01 s and
  // spans 0.02 quarters.
  double q = blockSeconds * 2.0;
  if (getSyncSource() != nullptr && transport != nullptr) {
    playing = transport->playing != 0;
    stopNow = !playing && transport->transportChanged != 0;
    q = transport->tempo * (1.0 / 60.0) * blockSeconds;
  }
  if (!(q > 0.0) || !std::isfinite(q)) q = blockSeconds * 2.0;  // a broken tempo counts at 120
  const double t0 = elapsedQuarters_;
  // The clock also runs while the transport is stopped, so messages already pending still go out;
  // only new input is ignored.
  elapsedQuarters_ = t0 + q;
  if (playing) {
    const double delay = delayQuarters_.load(std::memory_order_relaxed);
    for (const MIDIEvent& m : midiInput(0)) {
      if (!reserve_.admit(m, 1, pool_.available())) {
        pool_.countDrop();
        continue;
      }
      // The offset becomes a share of the block's quarters. With t0 at 4, q at 0.02, a delay of 1
      // and offset 240 of 480, the key is 5.01. The upper_bound hint keeps equal keys in arrival
      // order.
      const double key = double(m.offset) * (1.0 / double(n)) * q + delay + t0;
      pendingByTime_.emplace_hint(pendingByTime_.upper_bound(key), key, m);
    }
  }
  // Due entries go out after the release, so that offset 0 stays first.
  if (stopNow) releaseHeld(out);
  // The window runs from t0 up to but not including t0 + q, the very sum stored as the next
  // block's t0, so no key falls between two blocks or into both.
  const auto last = pendingByTime_.lower_bound(t0 + q);
  for (auto it = pendingByTime_.lower_bound(t0); it != last;) {
    MIDIEvent c = it->second;
    // Scaling by n - 1 keeps the offset inside the block: halfway through 480 samples gives 239.
    c.offset = int32_t((it->first - t0) / q * double(n - 1));
    const HeldKey key{uint8_t(c.status & 0x0Fu), uint8_t(c.data1 & 0x7Fu), c.tag};
    if (isPendingNoteOn(c)) {
      // A repeated note-on adds no second entry, so one note-off is enough to clear the key.
      if (heldNotes_.find(key) == heldNotes_.end()) {
        if (reserve_.canSpare(pool_.available())) {
          heldNotes_.insert(key);
        } else {
          pool_.countDrop();  // sent, but a stop will not release it
        }
      }
    } else if (isPendingNoteOff(c)) {
      heldNotes_.erase(key);
    }
    out.push_back(c);
    it = pendingByTime_.erase(it);
  }
}

}  // namespace korvane
