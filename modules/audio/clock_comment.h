#pragma once
// Two port-less modules for the person working on the board: ZimbleClock
// shows how long processing has run and the musical position of the sync
// source it follows; ZimbleComment holds a free text.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "engine/clock_registration.h"
#include "model/clock_listener.h"
#include "model/gui_timer.h"
#include "model/musical_time.h"
#include "model/zimble.h"

namespace korvane {

class ZimbleClock : public Zimble, public ClockListener, public NonGuiIdleListener {
 public:
  static constexpr const char* kTypeId = "com.korvane.Clock";

  ZimbleClock();
  ~ZimbleClock() override;

  void initialize() override;
  void preDSPInfoChanged() override;
  void dspSettingsChanged() override;
  void process() override {}
  void parameterChanged(int32_t id, Parameter* parameter) override;

  // After every cycle, whatever the mode: counts the block and follows the transport.
  void tick(uint64_t stamp, bool isPre) override;
  // Shows the elapsed time and the musical position.
  void onNonGuiIdle() override;

  int64_t sampleCount() const { return samples_.load(std::memory_order_relaxed); }

  // "hh:mm:ss" of whole seconds, the hours not wrapped.
  static std::string formatElapsed(int64_t seconds);

 private:
  std::atomic<int64_t> samples_{0};
  int64_t shownSeconds_ = 0;
  double shownPpq_ = 0.0;
  // Written on the processing thread under a try-lock (skipped while the idle
  // side reads), read by the idle tick.
  std::mutex timeLock_;
  MusicalTime time_;
  ClockRegistration registration_{this, ClockRegistration::List::Post};
  ZimbleContext* idleContext_ = nullptr;
};

class ZimbleComment;

// Builds the comment panel; installed by the editor panels at start-up.
// Without it the generic parameter editor shows.
using CommentEditorFactory = ContainedGUI* (*)(ZimbleComment* module, void* parentWindow);
void setCommentEditorFactory(CommentEditorFactory factory);

class ZimbleComment : public Zimble {
 public:
  static constexpr const char* kTypeId = "com.korvane.Comment";

  ZimbleComment();

  void process() override {}
  ContainedGUI* createContainedGUI(void* parentWindow) override;
  void processOneValue() override {}
  void listOSCCommands(std::vector<std::string>& out) override;
  bool getOSCCommandHelp(const std::string& name, std::string& out) override;
  void executeOSCCommand(const std::string& address,
                         const std::vector<OSCCommandArgument>& arguments) override;
};

// The last "/"-separated part of an OSC address; empty when there is none.
std::string lastAddressPart(const std::string& address);

}  // namespace korvane
