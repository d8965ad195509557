/*
 * Keeps a musical clock that notifyListeners moves on by one block per call and publishes as
 * position, tempo, signature and loop in transport_. Parameter changes and editor calls leave
 * requests in atomics or, under the state_ lock, in a pending locate or jump, which advance takes
 * up in a playing block. While the transport is stopped, moves change curr_ at once. The in and
 * out points live in in_ and out_ and are mirrored in two parameters; setPoint updates both and
 * moves the other point along when the two would cross.
 */
#include "modules/audio/sync_transport.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "modules/audio/clock_comment.h"
#include "runtime/log.h"
#include "runtime/text.h"
#include "runtime/timebase.h"

namespace korvane {

namespace {
std::atomic<SyncTransportEditorFactory> gSyncTransportEditor{nullptr};
}  // namespace

void setSyncTransportEditorFactory(SyncTransportEditorFactory factory) {
  gSyncTransportEditor.store(factory, std::memory_order_release);
}

ContainedGUI* SyncTransport::createContainedGUI(void* parentWindow) {
  if (SyncTransportEditorFactory make = gSyncTransportEditor.load(std::memory_order_acquire))
    return make(this, parentWindow);
  return Zimble::createContainedGUI(parentWindow);
}

SyncTransport::SyncTransport() {
  setTypeId(kTypeId);
  setTypeName("Sync Transport");
  setName("Sync Transport");
  setFlags((getFlags() | kFlagSyncSource) & ~(kFlagModes | kFlagRandomize | kFlagPresets));
  setOwnSyncSource(this);
  setOwner(this);

  auto boolean = [this](int32_t id, const char* name, int32_t control, bool strict) {
    Parameter* p =
        insertParameter(new Parameter(this, id, name, false, control, true, kScalingLinear));
    p->setStrictThreshold(strict);
    return p;
  };
  boolean(kPlay, "Play", 9, true)->addChoices({"Start", "Stop"});
  boolean(kPause, "Pause", 9, false)->addChoices({"Pause", "Restart"});
  for (int32_t id : {kPlay, kPause}) getParameter(id)->setSaveable(false);
  const char* buttons[] = {"Home", "Rewind", "FF", "End"};
  for (int32_t id = kHome; id <= kEnd; ++id)
    boolean(id, buttons[id - kHome], kControlTrigger, true)->setSaveable(false);
  insertParameter(new Parameter(this, kBPM, "BPM", 120.0, 1, true, "", 3, 0.001, 999.999, 0.01,
                                kScalingLinear, ""));
  // Both signature parameters store a choice index: numerator index 3 is the entry 4, and
  // denominator index 2 is the entry 4, so the default is 4/4.
  Parameter* num =
      insertParameter(new Parameter(this, kNumerator, "Time signature numerator", 3.0, 3, true, "",
                                    0, 0.0, 63.0, 1.0, kScalingLinear, ""));
  std::vector<std::string> numbers;
  for (int i = 1; i <= 64; ++i) numbers.push_back(intToString(i));
  num->addChoices(numbers);
  Parameter* den =
      insertParameter(new Parameter(this, kDenominator, "Time signature denominator", 2.0, 3, true,
                                    "", 0, 0.0, 5.0, 1.0, kScalingLinear, ""));
  den->addChoices({"1", "2", "4", "8", "16", "32"});
  boolean(kLoopMode, "Loop Mode", 2, true);
  for (int32_t id : {kInPPQ, kOutPPQ}) {
    Parameter* p = insertParameter(new Parameter(this, id, id == kInPPQ ? "InPPQ" : "OutPPQ",
                                                 id == kInPPQ ? 0.0 : 512.0, 1, false, "", 3, 0.0,
                                                 999999.999, 0.01, kScalingLinear, ""));
    p->setSecondExposed(false);
  }
  out_.setPpq(512.0, true);
}

SyncTransport::~SyncTransport() {
  if (manager_ != nullptr) manager_->removeSource(this);
  setOwnSyncSource(nullptr);
}

void SyncTransport::initialize() {
  // A second call does not register twice, and a call made before the context or its manager
  // exists leaves manager_ null so that a later one can try again.
  if (manager_ == nullptr && getContext() != nullptr) {
    manager_ = getContext()->getSyncSourceManager();
    if (manager_ != nullptr) manager_->addSource(this);
  }
}

bool SyncTransport::readBool(int32_t id) {
  bool v = false;
  if (Parameter* p = getParameter(id)) p->getValue(v);
  return v;
}

double SyncTransport::readReal(int32_t id, double fallback) {
  double v = fallback;
  if (Parameter* p = getParameter(id)) p->getValue(v);
  return v;
}

void SyncTransport::getSignatureInForce(int32_t& numerator, int32_t& denominator) {
  std::lock_guard<std::recursive_mutex> lock(state_);
  numerator = numerator_;
  denominator = denominator_;
}

// The caller holds state_. The requested signature replaces the one in force for all three
// positions together, and markersChanged_ is raised because the in and out points can then read
// differently as musical text.
bool SyncTransport::applyTimeSignature() {
  const int32_t num = requestedNumerator_.load(), den = requestedDenominator_.load();
  if (num == numerator_ && den == denominator_) return false;
  numerator_ = num;
  denominator_ = den;
  curr_.setTimeSignature(num, den);
  in_.setTimeSignature(num, den);
  out_.setTimeSignature(num, den);
  markersChanged_.store(true);
  return true;
}

void SyncTransport::moveByBar(bool forward) {
  std::lock_guard<std::recursive_mutex> lock(state_);
  // Bar length in quarter notes: 4 for 4/4, 3 for 6/8, 3.5 for 7/8.
  const double bar = double(numerator_) / double(denominator_) * 4.0;
  const double target = curr_.getPpq() + (forward ? bar : -bar);
  // A rewind past zero is ignored, not shortened: at position 2 in 4/4 nothing happens.
  if (target < 0.0) return;
  if (playing_.load()) {
    // While playing, the move waits for advance to take it up; another press before then replaces
    // this one.
    pendingJump_ = forward ? bar : -bar;
  } else {
    curr_.setPpq(target, true);
    jumped_ = true;
  }
}

void SyncTransport::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  switch (id) {
    case kParamAll: {
      tempo_.store(readReal(kBPM, 120.0));
      // Choice indexes 6 and 3 become 7 and 8, so 7/8. Clamping the exponent before the shift
      // keeps the denominator a power of two from 1 to 32.
      const int32_t num = int32_t(std::lround(readReal(kNumerator, 3.0))) + 1;
      const int32_t den = 1 << std::clamp(int32_t(std::lround(readReal(kDenominator, 2.0))), 0, 5);
      requestedNumerator_.store(std::clamp(num, 1, 64));
      requestedDenominator_.store(den);
      loopMode_.store(readBool(kLoopMode));
      std::lock_guard<std::recursive_mutex> lock(state_);
      curr_.setTimeSignature(requestedNumerator_.load(), den);
      in_.setTimeSignature(requestedNumerator_.load(), den);
      out_.setTimeSignature(requestedNumerator_.load(), den);
      in_.setPpq(readReal(kInPPQ, 0.0), true);
      out_.setPpq(readReal(kOutPPQ, 512.0), true);
      break;
    }
    case kPlay:
      play_.store(readBool(kPlay));
      break;
    case kPause:
      pause_.store(readBool(kPause));
      break;
    case kLoopMode:
      loopMode_.store(readBool(kLoopMode));
      break;
    case kHome:
    case kEnd:
      if (readBool(id)) {
        locate(id == kHome ? 0.0 : 1.0);
        setParameterBool(getParameter(id), false);
      }
      break;
    case kRewind:
    case kFF:
      if (readBool(id)) moveByBar(id == kFF);
      setParameterBool(getParameter(id), false);
      break;
    case kBPM:
      tempo_.store(readReal(kBPM, 120.0));
      break;
    case kNumerator:
    case kDenominator: {
      if (id == kNumerator)
        requestedNumerator_.store(
            std::clamp(int32_t(std::lround(readReal(kNumerator, 3.0))) + 1, 1, 64));
      else
        requestedDenominator_.store(
            1 << std::clamp(int32_t(std::lround(readReal(kDenominator, 2.0))), 0, 5));
      // A stopped clock takes the new signature at once; a playing one leaves it requested and
      // advance applies it when a new bar is reached, so no bar changes length midway.
      if (!playing_.load()) {
        std::lock_guard<std::recursive_mutex> lock(state_);
        applyTimeSignature();
      }
      break;
    }
    case kInPPQ:
    case kOutPPQ: {
      std::string text;
      if (Parameter* p = getParameter(id)) p->formatValue(text);
      double value = 0.0;
      setPoint(id == kInPPQ, std::string(), text, value, false);
      break;
    }
    default:
      break;
  }
}

// Sets one point from musical or ppq text and writes it to its parameter. Text that does not parse
// is logged, then the method goes on with the point as it stands, so value, the parameter and the
// returned text still describe the point held.
std::string SyncTransport::setPoint(bool isIn, const std::string& musical,
                                    const std::string& ppqText, double& value, bool isMusical) {
  const char* which = isIn ? "setIn" : "setOut";
  bool fixOther = false;
  double pointPpq = 0.0, otherPpq = 0.0;
  std::string text;
  {
    std::lock_guard<std::recursive_mutex> lock(state_);
    MusicalTime& point = isIn ? in_ : out_;
    if (isMusical) {
      if (!point.parse(musical.c_str()))
        logErrorf("SyncTransport::%s invalid music time:%s", which, musical.c_str());
    } else {
      double ppq = 0.0;
      if (!KStringToDouble(ppqText, ppq))
        logErrorf("SyncTransport::%s invalid ppq time *%s*", which, ppqText.c_str());
      else if (!point.setPpq(ppq, true))
        logErrorf("SyncTransport::%s invalid ppq time:%f", which, ppq);
    }
    pointPpq = point.getPpq();
    text = point.getText();
    // Points that cross push the other one away by a quarter note: an in point of 600 with out at
    // 512 moves out to 601, and an out point of 0.5 with in at 4 moves in to 0. Equal points are
    // left alone.
    if (in_.getPpq() > out_.getPpq()) {
      if (isIn) {
        out_.setPpq(in_.getPpq() + 1.0, true);
        otherPpq = out_.getPpq();
      } else {
        in_.setPpq(std::max(out_.getPpq() - 1.0, 0.0), true);
        otherPpq = in_.getPpq();
      }
      fixOther = true;
      markersChanged_.store(true);
    }
  }
  value = pointPpq;
  // Parameters are set outside the state lock (they take the parameter lock).
  if (isIn)
    setParameterDouble(getParameter(kInPPQ), pointPpq);
  else
    setParameterFloat(getParameter(kOutPPQ), float(pointPpq));
  if (fixOther) {
    Parameter* other = getParameter(isIn ? kOutPPQ : kInPPQ);
    setParameterDouble(other, otherPpq);
    fireParameterUpdate(other, true);
  }
  return text;
}

std::string SyncTransport::setIn(const std::string& musical, const std::string& ppqText,
                                 double& value, bool isMusical) {
  return setPoint(true, musical, ppqText, value, isMusical);
}

std::string SyncTransport::setOut(const std::string& musical, const std::string& ppqText,
                                  double& value, bool isMusical) {
  return setPoint(false, musical, ppqText, value, isMusical);
}

double SyncTransport::getPosition(std::string& text) {
  std::lock_guard<std::recursive_mutex> lock(state_);
  text = curr_.getText();
  return curr_.getPpq();
}

double SyncTransport::getInPoint(std::string& text) {
  std::lock_guard<std::recursive_mutex> lock(state_);
  text = in_.getText();
  return in_.getPpq();
}

double SyncTransport::getOutPoint(std::string& text) {
  std::lock_guard<std::recursive_mutex> lock(state_);
  text = out_.getText();
  return out_.getPpq();
}

double SyncTransport::getInPpq() {
  std::string unused;
  return getInPoint(unused);
}

double SyncTransport::getOutPpq() {
  std::string unused;
  return getOutPoint(unused);
}

std::string SyncTransport::getInText() {
  std::string text;
  getInPoint(text);
  return text;
}

std::string SyncTransport::getOutText() {
  std::string text;
  getOutPoint(text);
  return text;
}

void SyncTransport::locate(double fraction) {
  std::lock_guard<std::recursive_mutex> lock(state_);
  const double in = in_.getPpq(), out = out_.getPpq();
  double target = in + (out - in) * fraction;
  // The ends are assigned directly so that rounding in the formula cannot miss them; between them,
  // in 8, out 24 and fraction 0.25 give 12.
  if (fraction == 0.0) target = in;
  if (fraction == 1.0) target = out;
  if (!(target >= 0.0)) target = in;
  // Set in both states, with -1 meaning that none is waiting: after a stopped locate, the first
  // playing block still takes it up and derives samplePos_ from it.
  pendingLocate_ = target;
  if (!playing_.load()) {
    curr_.setPpq(target, true);
    jumped_ = true;
  }
}

double SyncTransport::getLoopFraction() {
  std::lock_guard<std::recursive_mutex> lock(state_);
  // curr_ still holds the old place until advance takes the request, so -1 tells the caller that
  // there is no current fraction yet.
  if (playing_.load() && (pendingLocate_ != -1.0 || pendingJump_ != 0.0)) return -1.0;
  const double in = in_.getPpq(), out = out_.getPpq();
  if (in == out) return 0.0;
  return std::clamp((curr_.getPpq() - in) / (out - in), 0.0, 1.0);
}

void SyncTransport::advance(const DSPInfo& dsp) {
  // Runs with state_ held. The previous block found that this one reaches a new bar, so a
  // signature requested in mid-bar is taken over now.
  if (signatureCheckDue_) {
    signatureCheckDue_ = false;
    applyTimeSignature();
  }
  const bool playing = play_.load() && !pause_.load();
  playing_.store(playing, std::memory_order_release);
  const double tempo = tempo_.load();
  // Quarter notes per block: 480 samples at 48000 Hz last 0.01 s, which at 120 BPM is 0.02.
  const double ppqPerBlock = dsp.bufferDuration * tempo * (1.0 / 60.0);
  if (playing) {
    // A locate or jump takes the place of this block's step, so the block starts exactly on the
    // target. Locate goes first and a jump waits one block more. samplePos_ is recomputed from the
    // position: quarter note 4 at 120 BPM and 48000 Hz is sample 96000.
    if (pendingLocate_ != -1.0) {
      curr_.setPpq(pendingLocate_, true);
      pendingLocate_ = -1.0;
      samplePos_ = (60.0 / tempo) * dsp.sampleRate * curr_.getPpq();
      jumped_ = true;
    } else if (pendingJump_ != 0.0) {
      curr_.setPpq(curr_.getPpq() + pendingJump_, true);
      pendingJump_ = 0.0;
      samplePos_ = (60.0 / tempo) * dsp.sampleRate * curr_.getPpq();
      jumped_ = true;
    } else {
      if (jumped_) {
        curr_.setPpq(curr_.getPpq() + ppqPerBlock, true);
      } else {
        // Bar starts are carried forward, not derived from the position, because the signature can
        // change on the way: one bar of 4/4 followed by 3/4 has bars starting at 4 and 7, while
        // counting 3/4 from zero would give 3 and 6.
        curr_.setBarStartPpq(trackedBarStart_);
        curr_.setPpq(curr_.getPpq() + ppqPerBlock, false);
      }
      samplePos_ += dsp.bufferSize;
      if (loopMode_.load()) {
        const double in = in_.getPpq(), out = out_.getPpq();
        if (curr_.getPpq() < in) {
          curr_.setPpq(in, true);
          trackedBarStart_ = curr_.getBarStartPpq();
        } else if (curr_.getPpq() > out) {
          // The overshoot is kept so the loop stays in time: with in 8 and out 16, 16.01 becomes
          // 8.01. A wrap does not set jumped_, so the tracked bar start is renewed here.
          curr_.setPpq(in + (curr_.getPpq() - out), true);
          trackedBarStart_ = curr_.getBarStartPpq();
        }
      }
    }
  } else {
    applyTimeSignature();
  }
  const double barLen = double(numerator_) / double(denominator_) * 4.0;
  // Looks one block ahead: if the next step reaches the bar's end, the next block belongs to a new
  // bar and checks for a requested signature first.
  if (curr_.getPpq() + ppqPerBlock >= curr_.getBarStartPpq() + barLen) {
    signatureCheckDue_ = true;
    trackedBarStart_ = curr_.getBarStartPpq() + barLen;
  }
  if (curr_.getPpq() > curr_.getBarStartPpq() + barLen)
    logError("SyncTransport: m_curr->getPPQ() > m_curr->getPPQLastBar()+normSig - investigate!!");
  if (curr_.getBarStartPpq() > curr_.getPpq())
    logError("SyncTransport: barStartPos > ppqPos - investigate!!");

  TransportInfo& t = transport_;
  const bool loop = loopMode_.load();
  t.samplePos = samplePos_;
  t.ppqPos = curr_.getPpq();
  t.barStartPpq = curr_.getBarStartPpq();
  t.playing = playing ? 1 : 0;
  if (loop) {
    t.loopStartPpq = in_.getPpq();
    t.loopEndPpq = out_.getPpq();
    t.looping = 1;
    // Moved loop points count as a jump, so transportChanged reports them; the published copies
    // exist to notice the move.
    if (in_.getPpq() != publishedIn_ || out_.getPpq() != publishedOut_) {
      jumped_ = true;
      publishedIn_ = in_.getPpq();
      publishedOut_ = out_.getPpq();
    }
  } else {
    t.loopStartPpq = t.loopEndPpq = 0.0;
    t.looping = 0;
  }
  t.tempo = tempo;
  t.timeSigNumerator = numerator_;
  t.timeSigDenominator = denominator_;
  t.samplesToNextClock = 0;
  t.transportChanged = (playing != previousPlaying_ || jumped_ || loop != previousLoop_) ? 1 : 0;
  double seconds = 0.0;
  getTimeSeconds(seconds);
  t.systemTimeNs = seconds * 1e9;
  t.validate(dsp.bufferSize, dsp.sampleRate, "SyncTransport");
  previousPlaying_ = playing;
  previousLoop_ = loop;
  // jumped_ is cleared only after transportChanged has used it, and the bar start of the new
  // position becomes the one to carry on from.
  if (jumped_) {
    trackedBarStart_ = curr_.getBarStartPpq();
    jumped_ = false;
  }
}

// Each call moves a playing clock by one block, so it must run once per block. The lock taken here
// is the one advance depends on.
void SyncTransport::notifyListeners() {
  if (const DSPInfo* dsp = getDSPInfo()) {
    // Edits hold the state only for a few instructions; after a short spin
    // the position stays for this block and the record goes out unchanged.
    bool locked = false;
    for (int i = 0; i < 256 && !(locked = state_.try_lock()); ++i) {
    }
    if (locked) {
      advance(*dsp);
      state_.unlock();
    }
  }
  SyncSource::notifyListeners();
}

void SyncTransport::listOSCCommands(std::vector<std::string>& out) {
  Zimble::listOSCCommands(out);
  out.push_back("in_set");
  out.push_back("out_set");
  out.push_back("position_set");
}

bool SyncTransport::getOSCCommandHelp(const std::string& name, std::string& out) {
  if (Zimble::getOSCCommandHelp(name, out)) return true;
  if (name == "in_set") {
    out = "Set the in point:\n ppq in float or musical time as string [float|string]";
  } else if (name == "out_set") {
    out = "Set the out point:\n ppq in float or musical time as string [float|string]";
  } else if (name == "position_set") {
    out = "Set the current position:\n in float or musical time as string [float|string]";
  } else {
    return false;
  }
  return true;
}

void SyncTransport::executeOSCCommand(const std::string& address,
                                      const std::vector<OSCCommandArgument>& arguments) {
  const std::string command = lastAddressPart(address);
  const bool isIn = command == "in_set";
  if (isIn || command == "out_set") {
    if (arguments.empty()) return;
    const OSCCommandArgument& a = arguments[0];
    double value = 0.0;
    if (a.kind == OSCCommandArgument::kFloat) {
      std::string text;
      formatDouble(text, double(a.floatValue), false);
      setPoint(isIn, std::string(), text, value, false);
    } else if (a.kind == OSCCommandArgument::kString) {
      setPoint(isIn, a.stringValue, std::string(), value, true);
    } else {
      return;
    }
    // setPoint announces only a point it pushed aside, so the point set by the command is
    // announced here.
    fireParameterUpdate(getParameter(isIn ? kInPPQ : kOutPPQ), false);
    markersChanged_.store(true);
    return;
  }
  if (command == "position_set") {
    if (arguments.empty()) return;
    const OSCCommandArgument& a = arguments[0];
    std::lock_guard<std::recursive_mutex> lock(state_);
    if (a.kind == OSCCommandArgument::kFloat)
      curr_.setPpq(double(a.floatValue), true);
    else if (a.kind == OSCCommandArgument::kString)
      curr_.parse(a.stringValue.c_str());
    // Makes the next advance report a change and renew the tracked bar start. Unlike locate, this
    // command moves curr_ at once even during playback.
    jumped_ = true;
    return;
  }
  Zimble::executeOSCCommand(address, arguments);
}

}  // namespace korvane
