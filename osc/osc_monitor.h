#pragma once
// The OSC monitor: one text line per incoming message that reached a method, per incoming
// message that matched nothing (or was refused), and per outgoing message. Producers append
// under the list's own lock ("OSCMMI", "OSCMMNO", "OSCMMO"); on each GUI-idle tick the lists are
// moved out and handed to the monitor windows. While monitoring is off the producers only test a
// flag.
//
// Processing threads must not lock or allocate: they hand an outgoing line over as a fixed
// record through a bounded lock-free queue (full: dropped and counted), formatted into its text
// on the GUI-idle tick.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/gui_timer.h"
#include "runtime/handoff_queue.h"
#include "runtime/singleton.h"
#include "runtime/threads.h"

namespace korvane {

// A monitor window as the monitor feeds it (GUI thread).
class OSCMonitorWindow {
 public:
  virtual ~OSCMonitorWindow() = default;
  virtual void showNonProcessed(const std::vector<std::string>& lines) = 0;
  virtual void showIncoming(const std::vector<std::string>& lines) = 0;
  virtual void showOutgoing(const std::vector<std::string>& lines) = 0;
  virtual void setEnableBox(bool on) = 0;
};

// An outgoing line from a processing thread: the target's text, the address and up to
// kMaxArguments arguments, each cut to its field.
struct OSCMonitorRecord {
  static constexpr size_t kMaxArguments = 4;
  static constexpr size_t kTextBytes = 48;
  struct Argument {
    int32_t kind = 0;  // OSCCommandArgument's kinds: 0 int, 1 float, 2 text
    int32_t intValue = 0;
    float floatValue = 0.0f;
    char text[kTextBytes] = {};
  };
  char target[64] = {};
  char address[192] = {};
  uint32_t argumentCount = 0;
  Argument arguments[kMaxArguments];
};

class OSCMonitor : public Singleton<OSCMonitor>, public GuiIdleListener {
 public:
  static constexpr size_t kRecordQueue = 256;

  // Joins the GUI timer's idle list (when the timer runs).
  OSCMonitor();
  ~OSCMonitor() override;

  bool isEnabled() const { return enabled_.load(std::memory_order_relaxed); }
  // Every window but `except` shows the new state.
  void setEnabled(bool on, OSCMonitorWindow* except = nullptr);

  void addIncoming(const std::string& line);
  void addNonProcessed(const std::string& line);
  void addOutgoing(const std::string& line);
  // Processing threads: never blocks or allocates; false when the queue was full (counted).
  bool addOutgoingRecord(const OSCMonitorRecord& record);
  size_t droppedRecords() const { return droppedRecords_.load(std::memory_order_relaxed); }

  void addWindow(OSCMonitorWindow* window);
  void removeWindow(OSCMonitorWindow* window);

  void onGuiIdle(double elapsedMs) override;

  // The text of a record ("target : address arg ..."), as the tick formats it.
  static std::string formatRecord(const OSCMonitorRecord& record);

 private:
  std::vector<OSCMonitorWindow*> windows_;  // GUI thread
  std::vector<std::string> nonProcessed_, incoming_, outgoing_;
  Mutex incomingLock_{"OSCMMI"};
  Mutex nonProcessedLock_{"OSCMMNO"};
  Mutex outgoingLock_{"OSCMMO"};
  std::atomic<bool> enabled_{false};
  HandOffQueue<OSCMonitorRecord, kRecordQueue> records_;
  std::atomic<size_t> droppedRecords_{0};
  bool listening_ = false;
};

// Writes a line at most once per interval (the first at once) and counts what it held back;
// the next line written says how many were held back. Any thread.
class OSCRateLimitedLog {
 public:
  explicit OSCRateLimitedLog(double intervalSeconds = 1.0) : interval_(intervalSeconds) {}
  void error(const std::string& text);
  size_t heldBack() const { return heldBack_.load(); }

 private:
  double interval_;
  std::atomic<double> last_{-1e300};
  std::atomic<size_t> heldBack_{0};
};

}  // namespace korvane
