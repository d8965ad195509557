/*
 * Implements a clock that counts processed samples and follows the transport, and a text module
 * that can be set by OSC command. For the clock, tick runs on the processing side and updates
 * samples_ and time_, while onNonGuiIdle turns both into parameter text. The sample count is
 * atomic and the musical time is guarded by timeLock_, which tick only tries to take, so the
 * display never holds up processing.
 */
#include "modules/audio/clock_comment.h"

#include <atomic>

#include "model/zimble_commands.h"
#include "runtime/command_names.h"
#include "runtime/text.h"

namespace korvane {

std::string lastAddressPart(const std::string& address) {
  std::string last;
  lastAddressComponent(address, last);
  return last;
}

// ---- Clock ----

ZimbleClock::ZimbleClock() {
  setTypeId(kTypeId);
  setTypeName("Clock");
  setName("Clock");
  setFlags((getFlags() & ~(kFlagRandomize | kFlagPresets)) | kFlagSyncFollower);
  // Ids 0 and 1 are the two display texts that onNonGuiIdle writes. They are derived from the
  // running state, so they are not saved.
  for (int32_t id : {0, 1}) {
    Parameter* p = insertParameter(new Parameter(this, id, id == 0 ? "Time" : "Musical Time",
                                                 std::string(id == 0 ? "00:00:00" : "00.00.00"), 12,
                                                 false, "", kScalingLinear));
    p->setSecondExposed(true);
    p->setSaveable(false);
  }
  Parameter* reset =
      insertParameter(new Parameter(this, 2, "Reset clock", false, 6, true, kScalingLinear));
  reset->setSaveable(false);
  reset->setStrictThreshold(true);
}

// Detaches from the tick and idle callbacks first, because both use members that are about to be
// destroyed.
ZimbleClock::~ZimbleClock() {
  registration_.detach();
  if (idleContext_ != nullptr) idleContext_->removeNonGuiIdleListener(this);
}

void ZimbleClock::initialize() {
  // The null test keeps a repeated initialize from adding the listener twice. The context is
  // remembered so that the destructor removes the listener from the same one.
  if (idleContext_ == nullptr && getContext() != nullptr) {
    idleContext_ = getContext();
    idleContext_->addNonGuiIdleListener(this);
  }
  registration_.attach(*this);
}

void ZimbleClock::preDSPInfoChanged() { registration_.beforeChange(*this); }
void ZimbleClock::dspSettingsChanged() { registration_.afterChange(*this); }

void ZimbleClock::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  // Only a change of id 2 itself can reset the count; a kParamAll notification does not. The value
  // must also read true, so the trigger going back to false leaves the count alone.
  if (id == 2) {
    bool on = false;
    if (Parameter* p = getParameter(2)) p->getValue(on);
    if (on) samples_.store(0, std::memory_order_relaxed);
  }
}

void ZimbleClock::tick(uint64_t stamp, bool isPre) {
  (void)stamp;
  if (isPre) return;
  // Counted before the lock is tried, so a cycle that skips the musical position still adds its
  // samples to the elapsed time.
  samples_.fetch_add(int64_t(getDSPInfo()->bufferSize), std::memory_order_relaxed);
  double position = 0.0;
  // Without a sync source or a transport record the position stays 0.0, and that is what gets
  // stored below.
  const TransportInfo* record = getSyncSource() != nullptr ? getTransport() : nullptr;
  std::unique_lock<std::mutex> lock(timeLock_, std::try_to_lock);
  if (!lock.owns_lock()) return;  // the idle side is reading: next cycle
  if (record != nullptr) {
    int32_t num = 4, den = 4;
    time_.getTimeSignature(num, den);
    if (record->timeSigNumerator != num || record->timeSigDenominator != den)
      time_.setTimeSignature(record->timeSigNumerator, record->timeSigDenominator);
    position = record->ppqPos;
  }
  time_.setPpq(position, true);
}

// Only minutes and seconds wrap at 60: 3661 gives "01:01:01" and 360000 gives "100:00:00".
std::string ZimbleClock::formatElapsed(int64_t seconds) {
  char text[48];
  formatString(text, sizeof text, "%02lld:%02lld:%02lld", (long long)(seconds / 3600),
               (long long)((seconds / 60) % 60), (long long)(seconds % 60));
  return text;
}

void ZimbleClock::onNonGuiIdle() {
  const double rate = getDSPInfo() != nullptr ? getDSPInfo()->sampleRate : 0.0;
  if (rate > 0.0) {
    const int64_t seconds = int64_t(double(samples_.load(std::memory_order_relaxed)) / rate);
    // Text is set and listeners are told only when the whole second changes. For example, 96000
    // samples at a rate of 48000 show as 2 seconds, and the next update comes at 144000. A reset
    // also passes this test once a nonzero time has been shown.
    if (seconds != shownSeconds_) {
      Parameter* p = getParameter(0);
      setParameterText(p, formatElapsed(seconds));
      fireParameterUpdate(p, true);
      shownSeconds_ = seconds;
    }
  }
  double ppq;
  std::string text;
  {
    // Position and text are copied together so that they belong to the same moment. The parameter
    // work happens after the lock is released, which keeps short the time in which tick has to
    // skip.
    std::lock_guard<std::mutex> lock(timeLock_);
    ppq = time_.getPpq();
    text = time_.getText();
  }
  if (ppq != shownPpq_) {
    Parameter* p = getParameter(1);
    setParameterText(p, text);
    fireParameterUpdate(p, true);
    shownPpq_ = ppq;
  }
}

// ---- Comment ----

namespace {
std::atomic<CommentEditorFactory> gCommentEditor{nullptr};
}  // namespace

// The release store pairs with the acquire load in createContainedGUI, so a thread that sees the
// factory also sees what was written before it was installed.
void setCommentEditorFactory(CommentEditorFactory factory) {
  gCommentEditor.store(factory, std::memory_order_release);
}

ContainedGUI* ZimbleComment::createContainedGUI(void* parentWindow) {
  if (CommentEditorFactory make = gCommentEditor.load(std::memory_order_acquire))
    return make(this, parentWindow);
  return Zimble::createContainedGUI(parentWindow);
}

ZimbleComment::ZimbleComment() {
  setTypeId(kTypeId);
  setTypeName("Comment");
  setName("Comment");
  setFlags(kFlagPresets | kFlagOffline | kFlagCombined);
  Parameter* p = insertParameter(
      new Parameter(this, 0, "Comment", std::string(), 5, true, "", kScalingLinear));
  p->setSecondExposed(true);
  p->setAttribute("textAreaScrollviewNeeded", "1");
}

void ZimbleComment::listOSCCommands(std::vector<std::string>& out) {
  Zimble::listOSCCommands(out);
  appendCommandNames(kCommentCommands, out);
}

bool ZimbleComment::getOSCCommandHelp(const std::string& name, std::string& out) {
  // The base class is asked first; the comment commands are searched only when it does not know
  // the name.
  return Zimble::getOSCCommandHelp(name, out) || findCommandHelp(kCommentCommands, name, out);
}

void ZimbleComment::executeOSCCommand(const std::string& address,
                                      const std::vector<OSCCommandArgument>& arguments) {
  if (lastAddressPart(address) != kCmdCommentSet) {
    Zimble::executeOSCCommand(address, arguments);
    return;
  }
  // A missing or non-string first argument is dropped here without any change, and is not passed
  // to the base class. Further arguments are ignored.
  if (arguments.empty() || arguments[0].kind != OSCCommandArgument::kString) return;
  Parameter* p = getParameter(0);
  setParameterText(p, arguments[0].stringValue);
  fireParameterUpdate(p, true);
}

}  // namespace korvane
