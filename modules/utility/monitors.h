#pragma once
// Monitors and value displays of MIDI and discrete traffic:
//  - MIDIMonitor: the last 62 messages as raw columns (cycle stamp, offset, bytes, channel, a
//    short text) under a header; MIDIMonitor2: the last 63 as readable sentences;
//    DiscreteMonitor: the last 63 discrete events as "Real value <v> @ <offset>". Each log is
//    published as the read-only text parameter 1 on the non-GUI idle tick, with "Freeze" (0) and
//    "Clear Buffer" (2).
//  - MIDIValueDisplay and DiscreteValueDisplay: the last different message or value as the
//    module's name, renamed on the GUI idle tick.
// Forms without outputs are pulled by nobody: they gather their inputs and run their pass from
// the post-clock list after every cycle.
//
// Threads: the passes run on the processing thread and never wait. The composed text lives in a
// fixed buffer handed over by a ready flag (release/acquire): while the GUI side has not taken
// it the processing side leaves it alone and composes it again in a later pass. Freeze and clear
// travel as single atomic flags set by parameterChanged.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/clock_registration.h"
#include "model/clock_listener.h"
#include "model/gui_timer.h"
#include "model/idle_registration.h"
#include "model/records.h"
#include "model/zimble.h"
#include "modules/audio/audio_monitors.h"

namespace korvane {

// A text written by the processing side and taken by the GUI side. The writer writes only while
// the buffer is free (nothing waiting to be taken) and never waits; the reader takes a ready
// text and frees the buffer.
class TextHandover {
 public:
  explicit TextHandover(size_t bytes) : capacity_(bytes), text_(new char[bytes]()) {}
  char* buffer() { return text_.get(); }
  const char* text() const { return text_.get(); }
  size_t capacity() const { return capacity_; }
  bool isFree() const { return !ready_.load(std::memory_order_acquire); }
  void publish() { ready_.store(true, std::memory_order_release); }
  bool ready() const { return ready_.load(std::memory_order_acquire); }
  void taken() { ready_.store(false, std::memory_order_release); }

 private:
  const size_t capacity_;
  std::unique_ptr<char[]> text_;
  std::atomic<bool> ready_{false};
};

// A fixed ring of lines, oldest first; adding a line recycles the oldest. Each keeps at most 63
// characters.
class LineRing {
 public:
  static constexpr size_t kKeptChars = 63;
  LineRing(size_t lines, size_t lineBytes);
  void add(const char* text);
  void clear();
  size_t size() const { return lines_; }
  // Line k from the oldest (0) to the newest (size() - 1).
  const char* line(size_t k) const { return &store_[((head_ + k) % lines_) * lineBytes_]; }

 private:
  const size_t lines_;
  const size_t lineBytes_;
  std::unique_ptr<char[]> store_;
  size_t head_ = 0;  // the oldest line
};

// What the three monitors share: parameters, ring, freeze and clear, composition and hand-over,
// the post-clock and idle registrations.
class LogMonitor : public Zimble, public ClockListener, public NonGuiIdleListener {
 public:
  struct Layout {
    size_t lines;        // lines in the ring
    size_t lineBytes;    // bytes of each line buffer
    size_t textBytes;    // bytes of the composed text
    size_t textLimit;    // a line is kept when text, separator, line and terminator fit in this
    const char* header;  // heads the composed text (followed by "\n"), or null
    const char* overflowError;  // logged when a line is left out, or null
  };

  ~LogMonitor() override;

  void initialize() override;
  void preDSPInfoChanged() override;
  void dspSettingsChanged() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;

  void tick(uint64_t stamp, bool isPre) override;
  void onNonGuiIdle() override;

  bool isTerminal() const { return terminal_; }
  const LineRing& lines() const { return ring_; }

 protected:
  LogMonitor(bool terminal, const Layout& layout, const char* activityName,
             const std::string& initialText);

  // One pass over the block's input: the clear request, a line per event (formatEvents), then
  // the composed text handed over when it changed.
  void runPass();
  // Adds the lines of the block's events (unless frozen) and passes them on where the form
  // does; true when a line was added.
  virtual bool formatEvents(bool frozen) = 0;
  void addLine(const char* text) { ring_.add(text); }
  // The first of a block of n events whose line stays in the ring after the pass: the lines of
  // the ones before would leave it within the pass, so they are not formatted (only the last
  // one with a text of its own, which a line without one repeats).
  size_t firstSeen(size_t n) const { return n > ring_.size() ? n - ring_.size() : 0; }

 private:
  void compose();

  const bool terminal_;
  const Layout layout_;
  LineRing ring_;
  TextHandover text_;
  Parameter* clearParameter_ = nullptr;
  bool changed_ = false;  // processing side: the ring differs from the last composed text
  std::atomic<bool> frozen_{false};
  std::atomic<bool> clearRequested_{false};
  ClockRegistration registration_;
  IdleRegistration idle_;
};

// The event text of MIDI Monitor's last column for a status byte into out (64 bytes); nothing
// for a data byte (the previous text stays).
bool formatMonitorEventText(char* out, size_t bytes, const MIDIEvent& e);
// The readable sentence of MIDI Monitor 2 and the value display; nothing for the statuses
// without a text of their own (the previous text stays). Both give whether they wrote a text.
bool formatMIDIMessage(char* out, size_t bytes, uint8_t status, uint8_t data1, uint8_t data2);

class MIDIMonitor : public LogMonitor {
 public:
  static constexpr char kTypeId[] = "com.korvane.MIDIMonitor";
  static constexpr char kHeader[] = "Tick     BO  ST D1 D2 CH Event";
  static constexpr size_t kLines = 62;

  explicit MIDIMonitor(int terminal = 1);
  void process() override;

 protected:
  bool formatEvents(bool frozen) override;

 private:
  char line_[64] = {};
  char eventText_[64] = {};
};

class MIDIMonitor2 : public LogMonitor {
 public:
  static constexpr char kTypeId[] = "com.korvane.MIDIMonitor2";
  static constexpr size_t kLines = 63;

  explicit MIDIMonitor2(int terminal = 1);
  void process() override;

 protected:
  bool formatEvents(bool frozen) override;

 private:
  char eventText_[64] = {};
};

class DiscreteMonitor : public LogMonitor {
 public:
  static constexpr char kTypeId[] = "com.korvane.discrete.Monitor";
  static constexpr size_t kLines = 63;

  DiscreteMonitor();
  void process() override {}

 protected:
  bool formatEvents(bool frozen) override;

 private:
  char line_[256] = {};
  char eventText_[512] = {};
};

// What the two value displays share: the pass-through or terminal form, the post-clock and GUI
// idle registrations, no start and no OSC commands. The terminal form gathers its input and
// scans it in its post-clock tick; the pass-through form scans in process.
class ValueDisplayBase : public Zimble, public ClockListener, public GuiIdleListener {
 public:
  ~ValueDisplayBase() override;

  void initialize() override;
  void preDSPInfoChanged() override;
  void dspSettingsChanged() override;
  void start() override {}
  void process() override { scanEvents(); }
  void listOSCCommands(std::vector<std::string>& out) override { (void)out; }
  void tick(uint64_t stamp, bool isPre) override;

  bool isTerminal() const { return terminal_; }

 protected:
  explicit ValueDisplayBase(bool terminal);
  // Takes the block's input (and passes it on in the pass-through form).
  virtual void scanEvents() = 0;

 private:
  const bool terminal_;
  ClockRegistration registration_;
  IdleRegistration idle_;
};

class MIDIValueDisplay : public ValueDisplayBase {
 public:
  static constexpr char kTypeId[] = "com.korvane.MIDI.ValueDisplay";

  explicit MIDIValueDisplay(int terminal = 1);

  void parameterChanged(int32_t id, Parameter* parameter) override;
  void onGuiIdle(double elapsedMs) override;

 protected:
  void scanEvents() override;

 private:
  uint8_t last_[3] = {0, 0, 0};
  bool pending_ = false;  // processing side: a new message not yet handed over
  char readable_[512] = {};
  TextHandover display_;
  std::atomic<bool> friendly_{false};
};

class DiscreteValueDisplay : public ValueDisplayBase {
 public:
  static constexpr char kTypeId[] = "com.korvane.discrete.ValueDisplay";

  explicit DiscreteValueDisplay(int terminal = 1);

  // The name text only: the display never has an editor frame.
  void setName(const std::string& newName) override;
  void onGuiIdle(double elapsedMs) override;

  double lastValue() const { return lastValue_.load(std::memory_order_relaxed); }

 protected:
  void scanEvents() override;

 private:
  std::atomic<double> lastValue_{0.0};
  std::atomic<bool> changed_{false};
};

}  // namespace korvane
