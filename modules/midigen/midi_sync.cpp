/*
 * Converts between MIDI clock and the internal transport record, and turns that record into pulse
 * and gate signals. One module measures incoming clocks and, once per cycle, updates the record it
 * offers as a sync source; the two others follow whichever source is selected and derive their
 * output from its position and tempo. Settings pass from parameterChanged to the processing code
 * through atomics. Positions are in quarter notes, with 24 MIDI clocks to each. Both followers
 * treat a block as including its end but not its start, so an event on a block border is produced
 * once.
 */
#include "modules/midigen/midi_sync.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/block_split.h"
#include "model/control_types.h"
#include "model/dsp_info.h"
#include "runtime/text.h"
#include "runtime/timebase.h"

namespace korvane {

namespace {

constexpr uint8_t kSongPosition = 242;
constexpr uint8_t kTimingClock = 248;
constexpr uint8_t kStart = 250;
constexpr uint8_t kContinue = 251;
constexpr uint8_t kStop = 252;

// MIDI messages a block of clocks may need without the output vector growing.
constexpr size_t kEventReserve = 64;

// The value is preset, so a parameter that does not exist reads as 0.
int32_t intValue(Zimble& m, int32_t id) {
  int32_t v = 0;
  if (Parameter* p = m.getParameter(id)) p->getValue(v);
  return v;
}

bool boolValue(Zimble& m, int32_t id) {
  bool v = false;
  if (Parameter* p = m.getParameter(id)) p->getValue(v);
  return v;
}

double realValue(Zimble& m, int32_t id, double fallback) {
  double v = fallback;
  if (Parameter* p = m.getParameter(id)) p->getValue(v);
  return v;
}

// A time-signature choice pair as numerator (index + 1) and denominator (2 to the index).
int32_t numeratorOfChoice(int32_t index) { return index + 1; }
// Index 2 gives 4 and index 5 gives 32.
int32_t denominatorOfChoice(int32_t index) { return int32_t(std::pow(2.0, double(index))); }

// trunc(position / barLength) x barLength, the quotient truncated to a 32-bit int.
double barStartOf(double position, double barLength) {
  // Written as a negated comparison so that a NaN length also returns 0.
  if (!(barLength > 0.0)) return 0.0;
  const double bars = position / barLength;
  // Converting a quotient beyond the 32-bit range, or NaN, to int is undefined, so such positions
  // give 0. Otherwise position 9.5 with a bar of 4 gives 2.375, cut to 2, and a bar start of 8.
  if (!(std::fabs(bars) < 2147483647.0)) return 0.0;
  return double(int32_t(bars)) * barLength;
}

// The time-signature choice parameters: numerator "1" .. "64" (index 3 is 4) and
// denominator "1" .. "32" (index 2 is 4).
Parameter* numeratorChoice(ParameterSource* source, int32_t id) {
  std::vector<std::string> numbers;
  for (int i = 1; i <= 64; ++i) numbers.push_back(intToString(i));
  auto* p = new Parameter(source, id, "Time signature numerator", 3.0, kControlChoice, true, "", 0,
                          0.0, 63.0, 1.0, kScalingLinear, "");
  p->addChoices(numbers);
  return p;
}

Parameter* denominatorChoice(ParameterSource* source, int32_t id) {
  auto* p = new Parameter(source, id, "Time signature denominator", 2.0, kControlChoice, true, "",
                          0, 0.0, 5.0, 1.0, kScalingLinear, "");
  p->addChoices({"1", "2", "4", "8", "16", "32"});
  return p;
}

}  // namespace

// ---- MIDI clock to sync ----

MIDIToSync::MIDIToSync() {
  setTypeId(kTypeId);
  setTypeName("MIDI Clock To Sync");
  setName("MIDI Clock To Sync");
  setFlags(getFlags() | kFlagSyncSource);
  setPortCounts(PortKind::MIDI, 1, 0);
  setOwner(this);

  insertParameter(new Parameter(this, kOverrideTempo, "Override tempo", false, kControlToggle, true,
                                kScalingLinear));
  tempoParameter_ =
      insertParameter(new Parameter(this, kTempo, "Tempo", 120.0, kControlTextBox, true, "bpm", 3,
                                    0.001, 999.999, 0.001, kScalingLinear, ""));
  // A measured tempo is never stored; an overriding one is (see parameterChanged).
  tempoParameter_->setSaveable(false);
  insertParameter(numeratorChoice(this, kNumerator));
  insertParameter(denominatorChoice(this, kDenominator));
  insertParameter(new Parameter(this, kHardResync, "Hard Clock Resynch", 0.0, kControlChoice, true,
                                "", 0, 0.0, 4.0, 1.0, kScalingLinear, ""))
      ->addChoices({"each measure", "each 2 measure", "each 4 measure", "each 8 measure", "never"});
  Parameter* window =
      insertParameter(new Parameter(this, kWindow, "Use last n values", 30.0, kControlTextBox,
                                    false, "", 0, 1.0, 50.0, 1.0, kScalingLinear, ""));
  window->setSecondExposed(true);
  insertParameter(
      new Parameter(this, kRoundTempo, "Round tempo", false, kControlToggle, true, kScalingLinear));
}

MIDIToSync::~MIDIToSync() {
  // Takes back the two registrations made by init. The manager is null when init never obtained
  // one.
  if (manager_ != nullptr) manager_->removeSource(this);
  registration_.detach();
}

bool MIDIToSync::init(ZimbleContext* context, DSPInfo* dsp) {
  // The base attaches, builds the ports and reads every parameter (initialize is empty here).
  if (!Zimble::init(context, dsp)) return false;
  // The base init has just delivered the parameters, so the chosen signature goes straight into
  // the record and the pending flag is cleared. This happens before the registrations below, so
  // the record holds a signature by the time the manager learns of it.
  TransportInfo& t = transport_;
  t.timeSigNumerator = pendingNumerator_.load(std::memory_order_relaxed);
  t.timeSigDenominator = pendingDenominator_.load(std::memory_order_relaxed);
  // The bar length in quarter notes: 4/4 gives 4, 6/8 gives 3.
  beatsPerBar_ = t.timeSigNumerator * 4.0 / t.timeSigDenominator;
  signatureDue_.store(false, std::memory_order_relaxed);
  registration_.attach(*this);
  // The test for null keeps a repeated init from adding the source a second time.
  if (manager_ == nullptr && getContext() != nullptr) {
    manager_ = getContext()->getSyncSourceManager();
    if (manager_ != nullptr) manager_->addSource(this);
  }
  if (getDSPInfo() != nullptr)
    t.validate(getDSPInfo()->bufferSize, getDSPInfo()->sampleRate, getName().c_str());
  return true;
}

// Copies parameter values into atomics that the cycle reads. kParamAll refreshes all of them at
// once, while a single id touches just its own. Signature changes stay pending here because the
// record itself is written by tick.
void MIDIToSync::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  const bool all = id == kParamAll;
  if (all || id == kOverrideTempo) {
    const bool on = boolValue(*this, kOverrideTempo);
    override_.store(on, std::memory_order_relaxed);
    if (tempoParameter_ != nullptr) tempoParameter_->setSaveable(on);
  }
  if (all || id == kTempo)
    overrideTempo_.store(realValue(*this, kTempo, 120.0), std::memory_order_relaxed);
  if (all || id == kNumerator)
    pendingNumerator_.store(numeratorOfChoice(intValue(*this, kNumerator)),
                            std::memory_order_relaxed);
  if (all || id == kDenominator)
    pendingDenominator_.store(denominatorOfChoice(intValue(*this, kDenominator)),
                              std::memory_order_relaxed);
  if (all || id == kHardResync) {
    // Choices 0 to 3 give 1, 2, 4 and 8 bars. Choice 4, "never", is stored as 0, which makes
    // clocksPerResync return 0.
    const int32_t choice = intValue(*this, kHardResync);
    barsPerResync_.store(choice == 4 ? 0 : int32_t(std::pow(2.0, double(choice))),
                         std::memory_order_relaxed);
  }
  if (all || id == kWindow) window_.store(intValue(*this, kWindow), std::memory_order_relaxed);
  if (all || id == kRoundTempo)
    rounding_.store(boolValue(*this, kRoundTempo), std::memory_order_relaxed);
  // Read all at once (init, a board load, a preset recall): the record takes the time signature
  // at the next tick whether or not it plays.
  if (all) signatureDue_.store(true, std::memory_order_release);
}

uint64_t MIDIToSync::clocksPerResync() const {
  const TransportInfo& t = transport_;
  if (t.timeSigDenominator <= 0) return 0;
  // A whole note has 96 clocks, so 4/4 gives 96 per bar and 6/8 gives 72. The offered denominators
  // all divide 96, so nothing is lost to the integer division. With "each 2 measure", 4/4
  // resynchronizes every 192 clocks.
  const int32_t perBar = t.timeSigNumerator * 96 / t.timeSigDenominator;
  const int32_t bars = barsPerResync_.load(std::memory_order_relaxed);
  const int64_t clocks = int64_t(perBar) * int64_t(bars);
  return clocks > 0 ? uint64_t(clocks) : 0;
}

// Counts the clock for the position, then measures the tempo from averaged intervals. `time` is in
// nanoseconds when stamped and in samples otherwise, and each unit has its own formula below.
void MIDIToSync::clock(uint64_t time, bool stamped, double sampleRate) {
  ++clockCounter_;
  // The first clock of a stream has no interval before it.
  if (!haveLastClock_ || lastClockStamped_ != stamped) {
    haveLastClock_ = true;
    // Stamped and unstamped times cannot be subtracted from each other, so a change of kind begins
    // a new interval. The clock itself has already been counted, which keeps the position right.
    lastClockStamped_ = stamped;
    lastClockTime_ = time;
    return;
  }
  const double interval = double(time - lastClockTime_);
  lastClockTime_ = time;
  intervalSum_ += interval;
  ++intervalsInSum_;
  int32_t n = window_.load(std::memory_order_relaxed);
  if (n < 1) n = 1;
  // A window lowered below the clocks already counted completes with the next clock.
  if (clocksInWindow_ >= n - 1) {
    // The average of the intervals summed, which are more than n when the window was lowered
    // in the middle of one.
    const double count = double(intervalsInSum_);
    // The new estimate is three quarters measured tempo plus a quarter of the previous estimate;
    // the factors 0.03125 and 1.875 already include the 0.75 and the 24 clocks per quarter note.
    // At 120 bpm a clock lasts 20.83 ms, so the measured part is 90, and with 30 from a previous
    // 120 the result stays at 120.
    double estimate = previousEstimate_;
    // A sum of zero would divide by zero, so the previous estimate is kept in that case.
    if (intervalSum_ > 0.0) {
      estimate = stamped ? count * 59999999999.99999 / intervalSum_ * 0.03125
                         : 1.875 / ((intervalSum_ / count) * (1.0 / sampleRate));
      estimate += 0.25 * previousEstimate_;
    }
    // An infinite or NaN result is dropped, as it would otherwise feed into each later estimate.
    // The window restarts either way.
    if (std::isfinite(estimate)) estimate_ = previousEstimate_ = estimate;
    clocksInWindow_ = 0;
    intervalSum_ = 0.0;
    intervalsInSum_ = 0;
  } else {
    ++clocksInWindow_;
  }
}

// Applies this cycle's messages to the record in the order they arrive. `stamp` is the block's
// position in samples and serves as the time base for clocks without a time stamp.
void MIDIToSync::readEvents(uint64_t stamp) {
  TransportInfo& t = transport_;
  const double rate = getDSPInfo()->sampleRate;
  for (const MIDIEvent& e : midiInput(0)) {
    switch (e.status) {
      case kSongPosition: {
        // The value counts sixteenth notes, each a quarter of a quarter note and 6 clocks long: 16
        // gives position 4 and clock count 96. Setting the counter along with the position keeps
        // later resyncs on the new place.
        const uint16_t v = packMIDI14Bit(e.data1, e.data2);
        t.ppqPos = v * 0.25;
        t.barStartPpq = barStartOf(t.ppqPos, beatsPerBar_);
        clockCounter_ = uint64_t(v) * 6;
        t.transportChanged = 1;
        break;
      }
      case kTimingClock:
        // A time stamp of 0 means the event has none. Its time is then the block's position plus
        // its offset, with a negative offset taken as 0.
        if (e.timeStamp != 0) {
          clock(e.timeStamp, true, rate);
        } else {
          clock(stamp + uint64_t(std::max<int32_t>(e.offset, 0)), false, rate);
        }
        break;
      // Resets the position, the clock count and the resync memory together. Forgetting the last
      // clock keeps the pause before the start out of the tempo measurement.
      case kStart:
        t.playing = 1;
        t.ppqPos = 0.0;
        t.barStartPpq = 0.0;
        t.samplePos = 0.0;
        clockCounter_ = 0;
        lastResyncCount_ = 0;
        haveLastClock_ = false;
        t.transportChanged = 1;
        break;
      // Leaves position and clock count alone, so playback goes on from the stop or from a song
      // position received meanwhile.
      case kContinue:
        t.playing = 1;
        t.transportChanged = 1;
        break;
      case kStop:
        t.playing = 0;
        t.transportChanged = 1;
        break;
      default:
        break;
    }
  }
}

void MIDIToSync::applyTempo() {
  TransportInfo& t = transport_;
  if (override_.load(std::memory_order_relaxed)) {
    t.tempo = overrideTempo_.load(std::memory_order_relaxed);
    return;
  }
  double tempo = estimate_;
  // Rounds to the nearest whole number: 119.6 becomes 120.
  if (rounding_.load(std::memory_order_relaxed)) tempo = double(int64_t(std::floor(tempo + 0.5)));
  t.tempo = tempo;
  // Shown (and carried by links) every tick, so that switching the override on continues at the
  // tempo last shown.
  if (tempoParameter_ != nullptr) {
    setParameterDouble(tempoParameter_, tempo);
    fireParameterUpdate(tempoParameter_, true);
  }
}

// Moves the position by one block. When the clock count has reached a resync point, the position
// is taken from that count instead, which removes the drift gathered by adding up tempo estimates.
void MIDIToSync::advance(const DSPInfo& dsp) {
  TransportInfo& t = transport_;
  const uint64_t perResync = clocksPerResync();
  const uint64_t c = clockCounter_;
  // The count can stay on the same multiple for several blocks, and lastResyncCount_ makes the
  // resync happen just once for it. A count of 0 is left out because a start has already set the
  // position to 0.
  if (perResync != 0 && c != 0 && c % perResync == 0 && c != lastResyncCount_) {
    // Clocks divided by 24: a count of 96 gives position 4. The count is a multiple of whole bars
    // here, so this is also the bar start.
    t.ppqPos = double(c) * 0.041666666666666664;
    t.barStartPpq = t.ppqPos;
    t.transportChanged = 1;
    lastResyncCount_ = c;
  } else {
    // Seconds times beats per minute over 60: a block of 0.01 s at 120 bpm adds 0.02 quarter
    // notes.
    t.ppqPos += dsp.bufferDuration * t.tempo * 0.016666666666666666;
    t.barStartPpq = barStartOf(t.ppqPos, beatsPerBar_);
  }
  t.samplePos += double(dsp.bufferSize);
}

// Runs one cycle, outside the pre pass and only in processing mode. Messages come first, then the
// tempo, then the advance that uses it, and validation last, when the record is complete.
void MIDIToSync::tick(uint64_t stamp, bool isPre) {
  if (isPre || getMode() != kModeProcessing) return;
  const DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr) return;
  runCycle(int64_t(stamp), true);
  TransportInfo& t = transport_;
  // Cleared before the messages are read, so a change they report lasts for exactly one cycle.
  t.transportChanged = 0;
  readEvents(stamp);
  applyTempo();
  if (t.playing) advance(*dsp);
  // While stopped, the signature follows the parameters at each tick. While playing, it changes
  // only after a full parameter read. The flag is not consumed while stopped, so it is taken at
  // the first playing tick. The new bar length applies from the next advance.
  if (!t.playing || signatureDue_.exchange(false, std::memory_order_acquire)) {
    t.timeSigNumerator = pendingNumerator_.load(std::memory_order_relaxed);
    t.timeSigDenominator = pendingDenominator_.load(std::memory_order_relaxed);
    beatsPerBar_ = t.timeSigNumerator * 4.0 / t.timeSigDenominator;
  }
  t.loopStartPpq = 0.0;
  t.loopEndPpq = 0.0;
  double seconds = 0.0;
  getTimeSeconds(seconds);
  t.systemTimeNs = seconds * 1000000000.0;
  t.validate(dsp->bufferSize, dsp->sampleRate, getName().c_str());
}

// ---- Sync to MIDI clock ----

SyncToMIDI::SyncToMIDI() {
  setTypeId(kTypeId);
  setTypeName("Sync To MIDI Clock");
  setName("Sync To MIDI Clock");
  setFlags(getFlags() | kFlagSyncFollower);
  setPortCounts(PortKind::MIDI, 0, 1);
  insertParameter(new Parameter(this, 0, "Stop and Start on Song Position", false, kControlToggle,
                                true, kScalingLinear));
}

void SyncToMIDI::initialize() { midiOutput(0).reserve(kEventReserve); }

void SyncToMIDI::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll) stopStart_.store(boolValue(*this, 0), std::memory_order_relaxed);
}

void SyncToMIDI::append(uint8_t status, uint8_t data1, uint8_t data2, int32_t offset,
                        uint64_t stamp) {
  MIDIEvent e = MIDIEvent::make(status, data1, data2, offset);
  // Set after the event is built so that the stamp is the given one; 0 marks an event without a
  // time.
  e.timeStamp = stamp;
  midiOutput(0).push_back(e);
}

// Sends the transport message first, then a song position if the source jumped, then the block's
// clocks. Without a source nothing is sent and lastPlaying_ keeps its value, so a later source is
// compared with the last state sent.
void SyncToMIDI::process() {
  const TransportInfo* record = getSyncSource() != nullptr ? getTransport() : nullptr;
  if (record == nullptr) return;
  const DSPInfo& dsp = *getDSPInfo();
  const int32_t n = int32_t(dsp.bufferSize);
  const double rate = dsp.sampleRate;
  const double duration = dsp.bufferDuration;
  const TransportInfo& t = *record;
  const double p = t.ppqPos;
  const double tempo = t.tempo;

  if (t.transportChanged || t.playing != lastPlaying_) {
    // Start means the beginning of the song, so a source that plays from another position gets
    // Continue.
    if (t.playing && p != 0.0) {
      append(kContinue, 0, 0, 0, 0);
    } else if (t.playing) {
      elapsedNs_ = 0.0;
      lastPosition_ = 0.0;
      append(kStart, 0, 0, 0, 0);
      // The loop below begins strictly after the current position, so the clock at position 0 has
      // to be sent here.
      append(kTimingClock, 0, 0, 0, 0);
    } else {
      append(kStop, 0, 0, 0, 0);
    }
    lastPlaying_ = t.playing;
  }
  if (!t.playing) return;

  // A move other than one block's advance (1 % margin) is a jump: tell the receiver where.
  const double d = p - lastPosition_;
  // At 120 bpm and 48000 Hz a block of 480 samples covers 0.02 quarter notes, so a step above
  // 0.0202 counts as a jump. A backward step or a NaN does too.
  if (d > (tempo / 60.0) / rate * n * 1.01 || d < 0.0 || std::isnan(d)) {
    const bool stopStart = stopStart_.load(std::memory_order_relaxed);
    const uint64_t stamp = uint64_t(elapsedNs_);
    // With the option on, Stop and Start enclose the song position.
    if (stopStart) append(kStop, 0, 0, 0, stamp);
    // Sixteenth notes, limited to what the two 7-bit data bytes hold.
    const double sixteenths = std::trunc(p * 4.0);
    const int32_t v = sixteenths >= kMaxSongPosition ? kMaxSongPosition
                      : sixteenths > 0.0             ? int32_t(sixteenths)
                                                     : 0;
    uint8_t lsb = 0, msb = 0;
    splitMIDI14Bit(uint16_t(v), lsb, msb);
    append(kSongPosition, lsb, msb, 0, stamp);
    if (stopStart) append(kStart, 0, 0, 0, stamp);
  }

  // Clocks at the multiples of 1/24 quarter note after p up to the block's end included.
  const double a = tempo / 60.0 * duration;
  // A zero, negative or NaN tempo sends no clocks. The upper bound lies just below 2^53, up to
  // which a double holds each whole number exactly, so the clock index stays exact.
  if (a > 0.0 && p >= 0.0 && p * 24.0 < 9.0e15) {
    // A clock exactly at p belonged to the end of the previous block, so counting begins one after
    // it: position 0.5 is clock 12 and the first one sent is 13.
    uint64_t index = uint64_t(std::trunc(p * 24.0)) + 1;
    // One clock per sample at most, however fast the source says it runs.
    for (int32_t sent = 0; sent < n; ++sent, ++index) {
      const double k = double(index) / 24.0;
      if (!(k <= p + a)) break;
      // The clock's place within the block, from just above 0 up to 1. With 480 samples, 0.5 falls
      // on offset 239, and the block's end on the last sample, 479.
      const double f = (k - p) / a;
      const int32_t offset = std::clamp(int32_t((n - 1) * f), 0, n - 1);
      append(kTimingClock, 0, 0, offset,
             uint64_t(std::floor(f * duration * 1000000000.0 + elapsedNs_ + 0.5)));
    }
  }
  // The start of this block is kept, so the next call can compare the distance with one block's
  // advance.
  lastPosition_ = p;
  elapsedNs_ += 1000000000.0 * duration;
}

// ---- Sync to DIN sync ----

double SyncToDINSync::periodOfChoice(int32_t index) {
  // The lengths are in quarter notes and follow the order of the choice labels in the constructor:
  // "1/16" is 0.25. An index outside the table gives -1, which parameterChanged ignores, keeping
  // the earlier period.
  static constexpr double kPeriods[kPulseChoices] = {4.0,
                                                     2.0,
                                                     1.3333333333333333,
                                                     1.0,
                                                     0.6666666666666666,
                                                     0.5,
                                                     0.3333333333333333,
                                                     0.25,
                                                     0.16666666666666666,
                                                     0.125,
                                                     0.08333333333333333,
                                                     0.0625,
                                                     0.041666666666666664,
                                                     0.03125,
                                                     0.020833333333333332,
                                                     0.010416666666666666};
  return index >= 0 && index < kPulseChoices ? kPeriods[index] : -1.0;
}

SyncToDINSync::SyncToDINSync() {
  setTypeId(kTypeId);
  setTypeName("Sync To DINSync");
  setName("Sync to DIN Sync");
  setFlags(getFlags() | kFlagSyncFollower);
  setPortCounts(PortKind::Sample, 0, 2);
  insertParameter(new Parameter(this, kPulseAt, "Pulse At", 3.0, kControlChoice, true, "", 0, 0.0,
                                15.0, 1.0, kScalingLinear, ""))
      ->addChoices({"1/1", "1/2", "1/3", "1/4", "1/6", "1/8", "1/12", "1/16", "1/24", "1/32",
                    "1/48", "1/64", "1/96", "1/128", "1/192", "1/384"});
  calculatedParameter_ = insertParameter(
      new Parameter(this, kCalculatedLength, "Calculated Maximum Pulse Length", 1000.0, 10, false,
                    "samples", 0, 0.001, 999999.0, 1.0, kScalingLinear, ""));
  // process works this value out again from tempo and period, so it is not stored.
  calculatedParameter_->setSaveable(false);
  insertParameter(new Parameter(this, kOverrideLength, "Override Pulse Length", false,
                                kControlToggle, true, kScalingLinear));
  userLengthParameter_ = insertParameter(new Parameter(this, kUserLength, "User-set Pulse Length",
                                                       1000.0, kControlTextBox, true, "samples", 0,
                                                       0.001, 999999.0, 1.0, kScalingLinear, ""));
}

void SyncToDINSync::describePorts() {
  setPortName(kSideOutput, 0, "Pulse for beat");
  setPortName(kSideOutput, 1, "Playing gate");
}

void SyncToDINSync::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  bool periodDue = id == kPulseAt || id == kOverrideLength || id == kParamAll;
  if (id == kOverrideLength) override_.store(boolValue(*this, kOverrideLength));
  // A user length is taken over only while the override is on. The flag is released after the
  // length is stored, so process sees the new length once it sees the flag.
  if (id == kUserLength && override_.load()) {
    userLength_.store(intValue(*this, kUserLength));
    userLengthChanged_.store(true, std::memory_order_release);
    periodDue = true;
  }
  if (id == kParamAll) {
    override_.store(boolValue(*this, kOverrideLength));
    userLength_.store(intValue(*this, kUserLength));
  }
  if (periodDue) {
    const double period = periodOfChoice(intValue(*this, kPulseAt));
    if (period > 0.0) period_.store(period, std::memory_order_relaxed);
  }
}

// Writes the current value over [from, to); an empty or reversed range writes nothing. Counting is
// left off once the pulse has ended, so the zeros after it do not use up the length.
void SyncToDINSync::writeRun(double* out, int32_t from, int32_t to, bool counting) {
  for (int32_t i = from; i < to; ++i) out[i] = value_;
  if (counting && to > from) count_ += to - from;
}

// The position is divided into half periods, alternating between high (phase 0) and low (phase 1).
// A high half may end early at the user length. Phase, value and count carry over between blocks,
// so a pulse can span several of them.
void SyncToDINSync::process() {
  const DSPInfo& dsp = *getDSPInfo();
  const int32_t n = int32_t(dsp.bufferSize);
  double* pulse = sampleOutput(0);
  double* gate = sampleOutput(1);
  const TransportInfo* record = getSyncSource() != nullptr ? getTransport() : nullptr;
  // Both outputs are silent without a playing source, while the phase and count stay as they are.
  if (record == nullptr || record->playing != 1) {
    std::fill(pulse, pulse + n, 0.0);
    std::fill(gate, gate + n, 0.0);
    return;
  }
  const TransportInfo& t = *record;
  const double period = period_.load(std::memory_order_relaxed);
  const double half = period * 0.5;
  const bool overriding = override_.load(std::memory_order_relaxed);
  // A new user length while the phase counted past it restarts the count.
  if (userLengthChanged_.exchange(false, std::memory_order_acquire) &&
      userLength_.load(std::memory_order_relaxed) < count_)
    count_ = 0;

  const double b = t.tempo * (1.0 / 60.0) * dsp.bufferDuration;
  // The quarter notes per sample. If it is not positive, no boundary is searched for and length_
  // keeps its last value.
  const double q = b / n;
  if (q > 0.0) {
    // The length of a half period in samples: at 120 bpm and 48000 Hz, a period of 1 gives 12000.
    // The cap keeps the conversion to int in range.
    const double samples = half / q;
    const int32_t length = samples < 2147483647.0 ? int32_t(samples) : 2147483647;
    // The parameter is updated only when the length changes, not in each block.
    if (length != length_) {
      length_ = length;
      if (count_ > length_) count_ = 0;
      setParameterInt(calculatedParameter_, length_);
      fireParameterUpdate(calculatedParameter_, true);
    }
  }
  int32_t user = userLength_.load(std::memory_order_relaxed);
  // A pulse cannot outlast its half period, so a longer user length is lowered to it. The lowered
  // value is stored back and does not grow again when the tempo drops.
  if (overriding && user > length_) {
    user = length_;
    userLength_.store(user, std::memory_order_relaxed);
    if (count_ > length_) count_ = 0;
    setParameterInt(userLengthParameter_, length_);
  }
  // The user length limits just a running high phase; the low phase and the silence after an ended
  // pulse use the half period.
  auto limit = [&] { return overriding && phase_ == 0 && !pulseEnded_ ? user : length_; };
  // The samples of the current value still to write, never negative (a phase may have counted
  // past a limit that was lowered meanwhile).
  auto remaining = [&] { return std::max(int64_t(limit()) - int64_t(count_), int64_t(0)); };

  const double p = t.ppqPos;
  // The next boundary strictly after p: for p = 1.2 and a half of 0.5, the last one is 1.0 and the
  // next 1.5. One exactly at p was handled at the end of the previous block.
  double g = p == 0.0 ? half : p + half - (p - std::trunc(p / half) * half);
  int32_t k = 0;
  if (q > 0.0 && g <= p + b) {
    // The sample where the first boundary falls. Up to it the value from the previous block goes
    // on for as long as its length allows, and zeros fill the rest.
    const int32_t m = int32_t(std::clamp((g - p) / q, 0.0, double(n)));
    const int32_t written = int32_t(std::min<int64_t>(remaining(), m));
    writeRun(pulse, 0, written, !pulseEnded_);
    std::fill(pulse + written, pulse + m, 0.0);
    k = m;
    // Each pass toggles the phase at one boundary; a block holds at most one per sample.
    for (int32_t pass = 0; g <= p + b && pass <= n; ++pass) {
      if (phase_ == 1) {
        phase_ = 0;
        value_ = 1.0;
      } else {
        phase_ = 1;
        value_ = 0.0;
      }
      pulseEnded_ = false;
      count_ = 0;
      // The current phase ends at its own length or at the next boundary, whichever comes first.
      // With a half of 12000 samples and a user length of 100, the pulse is high for 100 samples
      // and then zero.
      const int64_t end = int64_t(k) + (overriding && phase_ == 0 ? user : length_);
      const int32_t next =
          g + half <= p + b ? int32_t(std::clamp((g + half - p) / q, double(k), double(n))) : n;
      const int32_t stop = int32_t(std::clamp<int64_t>(end, k, next));
      writeRun(pulse, k, stop, true);
      if (stop < next) {
        value_ = 0.0;
        count_ = 0;
        // Remembered across blocks so that the rest of the half period stays zero and uncounted
        // until the next toggle.
        pulseEnded_ = true;
        std::fill(pulse + stop, pulse + next, 0.0);
      }
      g += half;
      k = next;
    }
  }
  // For a block without a boundary k is 0, and this continues the running phase across it. After a
  // loop that has filled the block k equals n, and nothing is written.
  const int32_t i = int32_t(std::min<int64_t>(remaining() + k, n));
  writeRun(pulse, k, i, !pulseEnded_);
  if (i < n) {
    value_ = 0.0;
    count_ = 0;
    pulseEnded_ = true;
    std::fill(pulse + i, pulse + n, 0.0);
  }
  // The gate stays at 1 for the whole block while the source plays.
  std::fill(gate, gate + n, 1.0);
}

}  // namespace korvane
