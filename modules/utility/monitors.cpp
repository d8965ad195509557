/*
 * Shows incoming events as text, either as a scrolling list of lines or as the module's own name.
 * A pass on the processing side formats the events into fixed buffers and publishes a text only
 * when the last one has been taken; an idle tick copies it out and does the parameter update or
 * rename. Forms with an output pass their events on, while terminal forms are driven by a
 * post-clock tick that gathers the inputs first. An event that has no text of its own leaves the
 * previous text standing, so the text buffers carry state from one event and block to the next.
 */
#include "modules/utility/monitors.h"

#include <cmath>
#include <cstring>

#include "engine/device_manager.h"
#include "model/block_split.h"
#include "runtime/log.h"
#include "runtime/static_tables.h"
#include "runtime/text.h"

namespace korvane {

namespace {

constexpr char kMonitorActivityAttributes[][25] = {"textAreaScrollviewNeeded", "textAreaReadOnly",
                                                   "textAreaMonospace"};

// The mask keeps the index within 0 to 127 even for a byte with the high bit set.
const char* monitorNoteName(uint8_t note) { return noteNames[note & 0x7F].data(); }

// The common start of a post-clock tick: Processing mode, a cable at input 0, then the module
// evaluated for the stamp (its inputs gathered; process is not run).
bool displayTickStarts(Zimble& module, uint64_t stamp, bool isPre) {
  // The clock is expected to tick both before and after; only the later one is used, when the
  // block's inputs can be gathered.
  if (isPre || module.getMode() != kModeProcessing) return false;
  if (!module.isPortConnected(kSideInput, 0)) return false;
  module.runCycle(int64_t(stamp), true);
  return true;
}

}  // namespace

// ---- LineRing ----

LineRing::LineRing(size_t lines, size_t lineBytes)
    : lines_(lines), lineBytes_(lineBytes), store_(new char[lines * lineBytes]()) {}

// head_ is the next slot to write, which is also the oldest line once the ring is full. Longer
// texts are cut, with one byte kept for the terminator.
void LineRing::add(const char* text) {
  char* slot = &store_[head_ * lineBytes_];
  const size_t keep = std::min(std::strlen(text), std::min(kKeptChars, lineBytes_ - 1));
  std::memcpy(slot, text, keep);
  slot[keep] = '\0';
  head_ = (head_ + 1) % lines_;  // the slot written is now the newest
}

void LineRing::clear() {
  // An empty first byte is enough to blank a line, because compose skips empty lines. head_ may
  // stay where it is, as the order of blank slots does not matter.
  for (size_t k = 0; k < lines_; ++k) store_[k * lineBytes_] = '\0';
}

// ---- LogMonitor ----

LogMonitor::LogMonitor(bool terminal, const Layout& layout, const char* activityName,
                       const std::string& initialText)
    : terminal_(terminal),
      layout_(layout),
      ring_(layout.lines, layout.lineBytes),
      text_(layout.textBytes),
      registration_(terminal ? this : nullptr, ClockRegistration::List::Post),
      idle_(nullptr, this) {
  initStaticTables();  // the note names (normally built at start-up)
  setFlags(getFlags() & ~(kFlagRandomize | kFlagPresets));
  Parameter* freeze =
      insertParameter(new Parameter(this, 0, "Freeze", false, 2, true, kScalingLinear));
  Parameter* activity = insertParameter(
      new Parameter(this, 1, activityName, initialText, 5, false, "", kScalingLinear));
  activity->setSecondExposed(true);
  for (const char* key : kMonitorActivityAttributes) activity->setAttribute(key, "1");
  clearParameter_ =
      insertParameter(new Parameter(this, 2, "Clear Buffer", false, 6, true, kScalingLinear));
  clearParameter_->setStrictThreshold(true);  // no update on preset recall
  // All three show passing state, so none of them is saved with the board.
  for (Parameter* p : {freeze, activity, clearParameter_}) p->setSaveable(false);
}

LogMonitor::~LogMonitor() {
  // Both registrations come off before the ring and the text buffer they lead to are destroyed.
  registration_.detach();
  idle_.detach();
}

void LogMonitor::initialize() {
  registration_.attach(*this);
  idle_.attach(getContext());
}

// The two calls bracket a change of DSP settings and belong together.
void LogMonitor::preDSPInfoChanged() { registration_.beforeChange(*this); }
void LogMonitor::dspSettingsChanged() { registration_.afterChange(*this); }

void LogMonitor::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll) {
    bool on = false;
    if (Parameter* p = getParameter(0)) p->getValue(on);
    frozen_.store(on, std::memory_order_relaxed);
  }
  // Unlike Freeze, this does not react to kParamAll, so a refresh of all parameters does not
  // request a clear.
  if (id == 2) {
    bool on = false;
    if (Parameter* p = getParameter(2)) p->getValue(on);
    clearRequested_.store(on, std::memory_order_release);
  }
}

ContainedGUI* LogMonitor::createContainedGUI(void* parentWindow) {
  if (MonitorEditorFactory make = monitorEditorFactory())
    return make(this, parentWindow);
  return Zimble::createContainedGUI(parentWindow);
}

// Serves the terminal form only; with an output, the pass is run by process, and running it here
// too would handle the same events twice.
void LogMonitor::tick(uint64_t stamp, bool isPre) {
  if (!terminal_ || !displayTickStarts(*this, stamp, isPre)) return;
  runPass();
}

// Order matters: a clear comes before the new events, so lines from this block survive it.
// changed_ stays set across passes until a text is published, so a busy buffer delays the display
// but loses no update.
void LogMonitor::runPass() {
  const bool frozen = frozen_.load(std::memory_order_relaxed);
  // A clear while frozen is consumed without effect.
  if (clearRequested_.exchange(false, std::memory_order_acq_rel)) {
    if (!frozen) {
      ring_.clear();
      // Set even without new events, so that the emptied list is shown.
      changed_ = true;
    }
    setParameterBool(clearParameter_, false);
  }
  if (formatEvents(frozen)) changed_ = true;
  // While the idle tick has not taken the last text, the ring waits for a later pass.
  if (!changed_ || !text_.isFree()) return;
  // Composed only once the buffer is free, since until then the idle tick may still be copying
  // from it.
  compose();
  text_.publish();
  changed_ = false;
}

// The header and "\n" (when the form has one), then the non-empty lines oldest first joined by
// "\n"; a line that does not fit is left out.
void LogMonitor::compose() {
  char* out = text_.buffer();
  size_t length = 0;
  if (layout_.header != nullptr) {
    const size_t n = std::strlen(layout_.header);
    std::memcpy(out, layout_.header, n);
    out[n] = '\n';
    length = n + 1;
  }
  bool first = true;
  for (size_t k = 0; k < ring_.size(); ++k) {
    const char* line = ring_.line(k);
    const size_t n = std::strlen(line);
    // Blank slots are those not yet written or cleared.
    if (n == 0) continue;
    const size_t separator = first ? 0 : 1;
    // The last 1 is the terminator. With a limit of 4095 and 4050 bytes used, a line of 43
    // characters fits exactly (4050 + 1 + 43 + 1), and one of 44 is left out.
    if (length + separator + n + 1 > layout_.textLimit) {
      if (layout_.overflowError != nullptr) logError(layout_.overflowError);
      // Goes on rather than stopping, as a shorter, newer line may still fit.
      continue;
    }
    if (separator != 0) out[length++] = '\n';
    std::memcpy(out + length, line, n);
    length += n;
    // Cleared only after a line is written, so a skipped line never leaves a stray separator.
    first = false;
  }
  out[length] = '\0';
}

void LogMonitor::onNonGuiIdle() {
  if (!text_.ready()) return;
  // The text is copied before taken() gives the buffer back, because the next pass may overwrite
  // it from then on. The parameter work then uses the copy and does not hold up the processing
  // side.
  const std::string text(text_.text());
  text_.taken();
  if (Parameter* activity = getParameter(1)) {
    setParameterText(activity, text);
    fireParameterUpdate(activity, true);
  }
}

// ---- texts ----

bool formatMonitorEventText(char* out, size_t bytes, const MIDIEvent& e) {
  // Data bytes are cut to 7 bits before they are shown or used as a note.
  const uint8_t n = e.data1 & 0x7F;
  const uint8_t v = e.data2 & 0x7F;
  switch (e.status >> 4) {
    case 0x8:
      formatString(out, bytes, "Note Off(%s)", monitorNoteName(n));
      break;
    case 0x9:
      // By MIDI convention a note-on with velocity 0 is a note-off.
      formatString(out, bytes, v != 0 ? "Note On (%s)" : "Note Off(%s)", monitorNoteName(n));
      break;
    case 0xA:
      formatString(out, bytes, "Aftertouch(%d)", n);
      break;
    case 0xB:
      formatString(out, bytes, "CC(%d)", n);
      break;
    case 0xC:
      formatString(out, bytes, "Program(%d)", n);
      break;
    case 0xD:
      formatString(out, bytes, "Channel Pressure");
      break;
    case 0xE:
      formatString(out, bytes, "Pitch Bend");
      break;
    case 0xF:
      formatString(out, bytes, "Misc Sysex");
      break;
    default:
      return false;  // a data byte: the previous text stays
  }
  return true;
}

// Writes one message as text; false leaves out untouched, which callers use to keep the previous
// text. Channels are shown from 1: status 0xB2 with data 7 and 100 gives "Chn:  3 CC(  7): 100".
bool formatMIDIMessage(char* out, size_t bytes, uint8_t status, uint8_t data1, uint8_t data2) {
  const int c = (status & 0x0F) + 1;
  const int n = data1 & 0x7F;
  const int v = data2 & 0x7F;
  switch (status >> 4) {
    case 0x8:
      formatString(out, bytes, "Chn: %2d Note Off(%3d - %4s): %3d", c, n, monitorNoteName(n), v);
      return true;
    case 0x9:
      formatString(
          out, bytes,
          v != 0 ? "Chn: %2d Note On (%3d - %4s): %3d" : "Chn: %2d Note Off(%3d - %4s): %3d", c, n,
          monitorNoteName(n), v);
      return true;
    case 0xA:
      formatString(out, bytes, "Chn: %2d Aftertouch(%3d - %4s): %3d", c, n, monitorNoteName(n), v);
      return true;
    case 0xB:
      formatString(out, bytes, "Chn: %2d CC(%3d): %3d", c, n, v);
      return true;
    case 0xC:
      formatString(out, bytes, "Chn: %2d Program(%3d)", c, n);
      return true;
    case 0xD:
      formatString(out, bytes, "Chn: %2d Channel Pressure: %3d", c, n);
      return true;
    // The half step makes the range symmetric: the raw ends 0 and 16383 show as -8191 and 8191.
    case 0xE: {
      // Centred on 8191.5 and truncated toward zero: 8191 and 8192 both show 0.
      const int bend = int(float(packMIDI14Bit(data1, data2)) - 8191.5f);
      formatString(out, bytes, "Chn: %2d Pitch Bend: %4d", c, bend);
      return true;
    }
    // System messages have no channel, so the whole status byte decides below. Data bytes also
    // land there and match no case.
    default:
      break;
  }
  switch (status) {
    case 0xF1:
      formatString(out, bytes, "MTC Qtr Frame: %3d", data1);
      return true;
    case 0xF2:
      formatString(out, bytes, "Song Position Ptr: %5d", int(packMIDI14Bit(data1, data2)));
      return true;
    case 0xF3:
      formatString(out, bytes, "Song Select: %3d", data1);
      return true;
    case 0xF6:
      formatString(out, bytes, "Tune Request");
      return true;
    case 0xF8:
      formatString(out, bytes, "Clock");
      return true;
    case 0xFA:
      formatString(out, bytes, "Start");
      return true;
    case 0xFB:
      formatString(out, bytes, "Continue");
      return true;
    case 0xFC:
      formatString(out, bytes, "Stop");
      return true;
    case 0xFE:
      formatString(out, bytes, "Active Sense");
      return true;
    case 0xFF:
      formatString(out, bytes, "Reset");
      return true;
    default:
      return false;  // no text of its own: the previous text stays
  }
}

// ---- MIDIMonitor ----

MIDIMonitor::MIDIMonitor(int terminal)
    : LogMonitor(
          terminal == 1,
          Layout{kLines, 64, 4096, 4095, kHeader, "MIDIMONITOR NOT ENOUGH SPACE IN CHAR ARRAY"},
          "MIDI Activity", kHeader) {
  setTypeId(isTerminal() ? kTypeId : "com.korvane.MIDIMonitor.Passthrough");
  setTypeName("MIDI Monitor");
  setName("MIDI Monitor");
  setPortCounts(PortKind::MIDI, 1, isTerminal() ? 0 : 1);
}

// Reached in the form with an output; the terminal form gets its pass from tick, which does not
// run process.
void MIDIMonitor::process() { runPass(); }

bool MIDIMonitor::formatEvents(bool frozen) {
  const std::vector<MIDIEvent>& in = midiInput(0);
  passThrough(PortKind::MIDI);  // also while frozen; nothing in the terminal form
  if (frozen || in.empty()) return false;
  const unsigned long long cycle =
      getContext() != nullptr ? DeviceManager::instance()->getCycleStamp(getContext()) : 0;
  // Events before this index get no line of their own.
  const size_t first = firstSeen(in.size());
  // Walks back from the first listed event to the nearest earlier one that has a text. With first
  // at 3 it tries 2, 1, then 0, so a listed event without a text repeats what really came before
  // it, not a text from an older block.
  for (size_t k = first; k-- > 0;)
    if (formatMonitorEventText(eventText_, sizeof eventText_, in[k])) break;
  for (size_t k = first; k < in.size(); ++k) {
    const MIDIEvent& e = in[k];
    // The result is ignored on purpose: on false eventText_ still holds the previous text, and the
    // line is added with it.
    formatMonitorEventText(eventText_, sizeof eventText_, e);
    // Cycle stamp, offset, the three raw bytes, channel and text, the numbers in hexadecimal.
    // Cycle 0x1A, offset 5 and bytes 90 3C 64 start the line with "0000001A 005 90 3C 64 01";
    // channel 16 shows as 10.
    formatString(line_, sizeof line_, "%08llX %03X %02X %02X %02X %02X %s", cycle,
                 unsigned(e.offset), e.status, e.data1, e.data2, (e.status & 0x0F) + 1, eventText_);
    addLine(line_);
  }
  return true;
}

// ---- MIDIMonitor2 ----

MIDIMonitor2::MIDIMonitor2(int terminal)
    : LogMonitor(
          terminal == 1,
          Layout{kLines, 64, 4096, 4095, nullptr, "MIDIMONITOR2 NOT ENOUGH SPACE IN CHAR ARRAY"},
          "MIDI Activity", "nothing") {
  setTypeId(isTerminal() ? kTypeId : "com.korvane.MIDIMonitor2.Passthrough");
  setTypeName("MIDI Monitor 2");
  setName("MIDI Monitor 2");
  setPortCounts(PortKind::MIDI, 1, isTerminal() ? 0 : 1);
  if (Parameter* activity = getParameter(1)) activity->setEnabled(false);
}

void MIDIMonitor2::process() { runPass(); }

bool MIDIMonitor2::formatEvents(bool frozen) {
  const std::vector<MIDIEvent>& in = midiInput(0);
  passThrough(PortKind::MIDI);  // also while frozen; nothing in the terminal form
  if (frozen || in.empty()) return false;
  const size_t first = firstSeen(in.size());
  // Sets up the carried text as MIDIMonitor does, but with the longer wording, which is also the
  // whole line here.
  for (size_t k = first; k-- > 0;)
    if (formatMIDIMessage(eventText_, sizeof eventText_, in[k].status, in[k].data1, in[k].data2))
      break;
  for (size_t k = first; k < in.size(); ++k) {
    formatMIDIMessage(eventText_, sizeof eventText_, in[k].status, in[k].data1, in[k].data2);
    addLine(eventText_);
  }
  return true;
}

// ---- DiscreteMonitor ----

DiscreteMonitor::DiscreteMonitor()
    : LogMonitor(true, Layout{kLines, 256, 2048, 2048, nullptr, nullptr}, "Discrete Activity",
                 "nothing") {
  setTypeId(kTypeId);
  setTypeName("Discrete Monitor");
  setName("Discrete Monitor");
  setPortCounts(PortKind::Discrete, 1, 0);
}

// This monitor is always terminal, so its passes come from the clock tick and there is nothing to
// pass on.
bool DiscreteMonitor::formatEvents(bool frozen) {
  const std::vector<DiscreteEvent>& in = discreteInput(0);
  if (frozen || in.empty()) return false;
  // Another kind writes no text of its own: the line repeats the previous one.
  auto text = [this](const DiscreteEvent& e) {
    if (e.kind != DiscreteEvent::kReal) return false;
    // A value of 0.5 at offset 12 reads "Real value 0.500000 @ 12".
    formatString(eventText_, sizeof eventText_, "Real value %f @ %d", e.value, e.offset);
    return true;
  };
  const size_t first = firstSeen(in.size());
  // Finds the latest real value before the listed events, so that a leading event of another kind
  // repeats the right text.
  for (size_t k = first; k-- > 0;)
    if (text(in[k])) break;
  for (size_t k = first; k < in.size(); ++k) {
    text(in[k]);
    formatString(line_, sizeof line_, "%s", eventText_);
    addLine(line_);
  }
  return true;
}

// ---- ValueDisplayBase ----

ValueDisplayBase::ValueDisplayBase(bool terminal)
    : terminal_(terminal),
      registration_(terminal ? this : nullptr, ClockRegistration::List::Post),
      idle_(this, nullptr) {}

ValueDisplayBase::~ValueDisplayBase() {
  // Detached first, so that neither the clock nor the idle tick reaches members that are being
  // destroyed.
  registration_.detach();
  idle_.detach();
}

void ValueDisplayBase::initialize() {
  registration_.attach(*this);
  idle_.attach(getContext());
}
void ValueDisplayBase::preDSPInfoChanged() { registration_.beforeChange(*this); }
void ValueDisplayBase::dspSettingsChanged() { registration_.afterChange(*this); }

void ValueDisplayBase::tick(uint64_t stamp, bool isPre) {
  if (!terminal_ || !displayTickStarts(*this, stamp, isPre)) return;
  scanEvents();
}

// ---- MIDIValueDisplay ----

MIDIValueDisplay::MIDIValueDisplay(int terminal)
    : ValueDisplayBase(terminal == 1), display_(sizeof readable_) {
  initStaticTables();  // the note names (normally built at start-up)
  setTypeId(isTerminal() ? "com.korvane.MIDI.ValueDisplay.Terminal" : kTypeId);
  setTypeName("MIDI Value Display");
  setName("MIDI Value Display");
  setPortCounts(PortKind::MIDI, 1, isTerminal() ? 0 : 1);
  setFlags(getFlags() & ~(kFlagRandomize | kFlagPresets));
  for (int32_t id : {kParamMode, kParamOpenUI})
    if (Parameter* p = getParameter(id)) p->setExposed(false);
  Parameter* friendly = insertParameter(
      new Parameter(this, 0, "User-friendly display", false, 2, true, kScalingLinear));
  friendly->setExposed(false);
}

void MIDIValueDisplay::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id != 0 && id != kParamAll) return;
  bool on = false;
  if (Parameter* p = getParameter(0)) p->getValue(on);
  friendly_.store(on, std::memory_order_relaxed);
}

// Keeps only the newest message, since the name has room for one; earlier ones in a block are
// overwritten before anything is formatted.
void MIDIValueDisplay::scanEvents() {
  const std::vector<MIDIEvent>& in = midiInput(0);
  for (const MIDIEvent& e : in) {
    // The comparison also spans blocks, so a repeated message causes no new rename.
    if (e.status == last_[0] && e.data1 == last_[1] && e.data2 == last_[2]) continue;
    last_[0] = e.status;
    last_[1] = e.data1;
    last_[2] = e.data2;
    pending_ = true;
  }
  passThrough(PortKind::MIDI);  // nothing in the terminal form
  // While the GUI idle tick has not taken the last text, the new message waits.
  if (!pending_ || !display_.isFree()) return;
  if (friendly_.load(std::memory_order_relaxed)) {
    // Formatted into readable_ first because a message without a text leaves that buffer alone,
    // and the previous reading is then shown again.
    formatMIDIMessage(readable_, sizeof readable_, last_[0], last_[1], last_[2]);
    formatString(display_.buffer(), display_.capacity(), "%s", readable_);
  } else {
    // The longest result, such as "ff - ff - ff", takes 12 characters and the terminator, within
    // the limit of 16.
    formatString(display_.buffer(), 16, "%x - %x - %x", last_[0], last_[1], last_[2]);
  }
  display_.publish();
  // Cleared only after publishing; on the early return above it stays set, and a later scan shows
  // whatever message is newest by then.
  pending_ = false;
}

void MIDIValueDisplay::onGuiIdle(double elapsedMs) {
  (void)elapsedMs;
  if (!display_.ready()) return;
  // Copied before the buffer is released to the processing side, and the rename then works on the
  // copy.
  const std::string name(display_.text());
  display_.taken();
  postRename(name, false);  // a reading, not an edit
}

// ---- DiscreteValueDisplay ----

DiscreteValueDisplay::DiscreteValueDisplay(int terminal) : ValueDisplayBase(terminal == 1) {
  setTypeId(isTerminal() ? "com.korvane.discrete.ValueDisplay.Terminal" : kTypeId);
  setTypeName("Discrete Value Display");
  setName("Discrete Value Display");
  setPortCounts(PortKind::Discrete, 1, isTerminal() ? 0 : 1);
  setFlags(getFlags() & ~(kFlagRandomize | kFlagPresets | kFlagModes));
  setEditorKind(2);
  if (Parameter* mode = getParameter(kParamMode)) mode->setExposed(false);
}

void DiscreteValueDisplay::setName(const std::string& newName) { storeName(newName); }

void DiscreteValueDisplay::scanEvents() {
  const std::vector<DiscreteEvent>& in = discreteInput(0);
  for (const DiscreteEvent& e : in) {
    if (e.kind != DiscreteEvent::kReal) continue;
    // Read again for each event, so a value is compared with the one just before it and not with
    // the start of the block.
    const double last = lastValue_.load(std::memory_order_relaxed);
    // A NaN never compares unequal.
    if (!(e.value < last || e.value > last)) continue;
    // Stored before the flag is released, so the GUI tick that sees the flag reads this value or a
    // newer one.
    lastValue_.store(e.value, std::memory_order_relaxed);
    changed_.store(true, std::memory_order_release);
  }
  passThrough(PortKind::Discrete);  // every kind; nothing in the terminal form
}

void DiscreteValueDisplay::onGuiIdle(double elapsedMs) {
  (void)elapsedMs;
  // The flag is taken before the value is read. A value arriving in between is shown at once and
  // again on the next tick, whereas clearing the flag afterwards could lose it.
  if (!changed_.exchange(false, std::memory_order_acq_rel)) return;
  std::string text;
  formatDouble(text, lastValue_.load(std::memory_order_relaxed), false);
  postRename(text, false);  // a reading, not an edit
}

}  // namespace korvane
