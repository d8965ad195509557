/*
 * Plays a curve of points, kept as a map from x to y, in one of two ways: a trigger starts a run
 * through it, or the basic kind looks up a height for the position on each input. The points are
 * shared under lock_ by editing, saving, loading and processing, and processing only tries the
 * lock. They are stored as text in an attribute, which preSave writes and postLoad reads, so the
 * preset methods call preSave before they store and postLoad after they recall. EnvelopeSynced
 * reuses the triggered run with its speed scaled by the transport's tempo.
 */
#include "modules/envelopes/graphical_envelope.h"

#include <cmath>
#include <locale>
#include <sstream>

#include "model/dsp_info.h"
#include "model/sync.h"
#include "runtime/log.h"
#include "runtime/random.h"
#include "runtime/strings.h"
#include "runtime/text.h"

namespace korvane {

namespace {

// Speed and the basic kind's option share id 0, so basic_ must be tested before an id is given a
// meaning.
constexpr int32_t kSpeedId = 0;
constexpr int32_t kOptionId = 0;       // basic: "Output 0 pass last point"
constexpr int32_t kForceZeroId = 1;    // triggered: "Force back to zero on retrigger"

std::atomic<EnvelopePanelFactory> gEnvelopePanelFactory{nullptr};

// Numbers of the point edit lines, in the stream's default form.
std::string streamNumber(double v) {
  std::ostringstream out;
  // The classic locale keeps the decimal point a dot whatever the program's global locale is.
  out.imbue(std::locale::classic());
  out << v;
  return out.str();
}

}  // namespace

void setEnvelopePanelFactory(EnvelopePanelFactory factory) {
  gEnvelopePanelFactory.store(factory, std::memory_order_release);
}

// ---------------------------------------------------------------- text of the points

std::string Envelope::formatPoints(const std::map<double, double>& points) {
  // The result has the form x0;y0;x1;y1; with x ascending, because the map is ordered by x.
  std::string text, number;
  for (const auto& [x, y] : points) {
    for (double v : {x, y}) {
      formatDouble(number, v, true);
      text += number;
      text += ';';
    }
  }
  return text;
}

void Envelope::parsePoints(const std::string& text, std::map<double, double>& points) {
  std::vector<std::string> parts;
  splitString(text, ";", parts);
  // Stepping by two with i + 1 in range ignores a lone last part, such as one after the closing
  // semicolon. A pair with an unreadable number is skipped whole, so the following pairs stay
  // aligned, and a repeated x keeps its last y.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    double x = 0.0, y = 0.0;
    if (!KStringToDouble(parts[i], x) || !KStringToDouble(parts[i + 1], y)) continue;
    points[x] = y;
  }
}

// ---------------------------------------------------------------- construction

Envelope::Envelope(int kind) : basic_(kind == 1) {
  if (basic_) {
    setTypeId("com.korvane.basic.GraphicalEnvelope_4");
    setPortCounts(PortKind::Sample, kBasicOutputs, kBasicOutputs);
    insertParameter(new Parameter(this, kOptionId, "Output 0 pass last point", true, 2, true,
                                  kScalingLinear));
    // Matches the parameter's default of true, so processing agrees with it before any
    // parameterChanged call.
    option_.store(true, std::memory_order_relaxed);
  } else {
    setTypeId("com.korvane.GraphicalTriggeredEnvelope");
    setPortCounts(PortKind::Sample, 1, 2);
    insertParameter(new Parameter(this, kSpeedId, "Speed", 1.0, 1, true, "x", 3, 0.01, 4.0, 0.01,
                                  kScalingLinear, ""));
    insertParameter(new Parameter(this, kForceZeroId, "Force back to zero on retrigger", false, 2,
                                  true, kScalingLinear));
  }
  setTypeName("Graphical Envelope");
  setName("Graphical Envelope");
}

Envelope::~Envelope() {
  // The editor (and its curve frame) goes while the points still exist.
  Envelope::closeGUI();
  // The context must not keep a pointer to a destroyed listener.
  if (idleContext_ != nullptr) idleContext_->removeNonGuiIdleListener(this);
}

void Envelope::describePorts() {
  if (!basic_) {
    setPortName(kSideInput, 0, "Trigger Input");
    setPortName(kSideOutput, 0, "Envelope Output");
    setPortName(kSideOutput, 1, "Activity gate");
    return;
  }
  for (uint32_t k = 0; k < kBasicOutputs; ++k) {
    const std::string number = " #" + std::to_string(k + 1);
    setPortName(kSideInput, k, "Envelope position" + number);
    setPortName(kSideOutput, k, "Envelope Output" + number);
  }
}

void Envelope::initialize() {
  // The stored context prevents a second registration when this runs again, and lets the
  // destructor deregister from the same context. With no context yet, a later call can still
  // register.
  if (idleContext_ == nullptr && getContext() != nullptr) {
    idleContext_ = getContext();
    idleContext_->addNonGuiIdleListener(this);
  }
}

void Envelope::start() {
  Zimble::start();
  running_.store(false, std::memory_order_relaxed);
  position_.store(0.0, std::memory_order_relaxed);
  value_.store(0.0, std::memory_order_relaxed);
  for (auto& held : held_) held.store(0.0, std::memory_order_relaxed);
}

void Envelope::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  // A change of all parameters also rereads the points from their attribute, replacing the current
  // ones.
  if (id == kParamAll) postLoad();
  auto boolOf = [this](int32_t pid) {
    bool on = false;
    if (Parameter* p = getParameter(pid)) p->getValue(on);
    return on;
  };
  if (basic_) {
    if (id == kOptionId || id == kParamAll)
      option_.store(boolOf(kOptionId), std::memory_order_relaxed);
    // Returning here keeps id 0 of the basic kind from being taken for the speed below.
    return;
  }
  if (id == kSpeedId || id == kParamAll) {
    double speed = 1.0;
    if (Parameter* p = getParameter(kSpeedId)) p->getValue(speed);
    speed_.store(speed, std::memory_order_relaxed);
  }
  if (id == kForceZeroId || id == kParamAll)
    option_.store(boolOf(kForceZeroId), std::memory_order_relaxed);
}

// ---------------------------------------------------------------- saving, loading, presets

void Envelope::lockRetrying() {
  while (!lock_.tryLock()) sleepMilliseconds(10);
}

void Envelope::preSave() {
  // The text is built under the lock, so an edit cannot change the map while it is being walked.
  lockRetrying();
  std::string text = formatPoints(points_);
  lock_.unlock();
  setAttribute(kPointsAttribute, text);
}

void Envelope::postLoad() {
  Zimble::postLoad();
  // The attribute's text is read before the lock, so processing waits only for the swap.
  std::map<double, double> loaded;
  // Without the attribute, loaded stays empty and the swap leaves the envelope with no points.
  if (hasAttribute(kPointsAttribute)) parsePoints(getAttribute(kPointsAttribute), loaded);
  lockRetrying();
  points_.swap(loaded);
  lock_.unlock();
  // The old points are freed here, outside the lock.
}

int32_t Envelope::updateCurrentPreset() {
  preSave();
  return Zimble::updateCurrentPreset();
}

void Envelope::recallPreset(int32_t index) {
  Zimble::recallPreset(index);
  postLoad();
  // Set only after postLoad has put the new points in place, so the idle callback does not
  // announce the old ones.
  pointsChanged_.store(true, std::memory_order_release);
}

int32_t Envelope::addPreset(bool isStatic, bool captureAttributes) {
  // Brings the attribute up to date first, since its text is what goes into the presets below.
  preSave();
  const int32_t count = Zimble::addPreset(isStatic, captureAttributes);
  const std::string& text = getAttribute(kPointsAttribute);
  // When the base call returns 1, preset 0 receives the points whatever currentPreset is.
  // Otherwise only a valid, non-static current preset does.
  if (count == 1) setPresetAttribute(0, kPointsAttribute, text);
  if (currentPreset >= 0 && currentPreset < int32_t(getPresets().size()) &&
      !getPresets()[size_t(currentPreset)]->isStatic)
    setPresetAttribute(currentPreset, kPointsAttribute, text);
  return count;
}

int32_t Envelope::copyPreset(int32_t from, int32_t to) {
  preSave();
  return Zimble::copyPreset(from, to);
}

void Envelope::onNonGuiIdle() {
  // The exchange reads and clears the flag in one step: several recalls between two idle calls
  // cause one refresh, and a recall that comes later sets the flag again.
  if (!pointsChanged_.exchange(false, std::memory_order_acq_rel)) return;
  if (editor_ != nullptr) editor_->curveChanged();
}

// ---------------------------------------------------------------- editor

ContainedGUI* Envelope::createContainedGUI(void* parentWindow) {
  EnvelopePanelFactory make = gEnvelopePanelFactory.load(std::memory_order_acquire);
  if (make == nullptr) return Zimble::createContainedGUI(parentWindow);
  // Cleared before the factory runs, so no earlier editor remains if the factory does not fill the
  // pointer.
  editor_ = nullptr;
  return make(this, parentWindow, &editor_);
}

void Envelope::closeGUI() {
  editor_ = nullptr;
  Zimble::closeGUI();
}

// ---------------------------------------------------------------- point list

double Envelope::getPosition() {
  return running_.load(std::memory_order_relaxed) ? position_.load(std::memory_order_relaxed)
                                                  : 0.0;
}

void Envelope::getPositions(std::vector<double>& out) {
  if (!basic_) return;
  const bool running = running_.load(std::memory_order_relaxed);
  // Values are appended to what out already holds, one for each output, and read 0 while the
  // envelope is not running.
  for (const auto& p : positions_) out.push_back(running ? p.load(std::memory_order_relaxed) : 0.0);
}

void Envelope::addPoint(double x, double y) {
  const std::string where = "Envelope::addPoint(" + streamNumber(x) + "," + streamNumber(y) + ")";
  if (std::isnan(x)) {
    // A key that compares with nothing would break the map's order.
    logError(where + " x is not a number!");
    return;
  }
  MutexLocker hold(lock_);
  if (points_.count(x) != 0) {
    logError(where + " point already exist!");
    return;
  }
  // The test !(y >= 0.0) is also true for not-a-number. Such a height is only logged; the point is
  // still inserted.
  if (y > 1.0 || !(y >= 0.0)) logError(where + " OUT OF BOUNDS!");
  points_.emplace(x, y);
}

void Envelope::deletePoint(double x) {
  MutexLocker hold(lock_);
  // The lookup is exact, so x must be the very value stored as the key, not a rounded one.
  auto it = points_.find(x);
  if (it == points_.end()) {
    logError("Envelope::deletePoint(" + streamNumber(x) + ") point DOESNT exist!");
    return;
  }
  points_.erase(it);
}

std::map<double, double> Envelope::pointsCopy() {
  MutexLocker hold(lock_);
  return points_;
}

// ---------------------------------------------------------------- processing

void Envelope::process() {
  if (basic_)
    processBasic();
  else
    processTriggered(speed_.load(std::memory_order_relaxed));
}

void Envelope::processTriggered(double s) {
  const DSPInfo& dsp = *getDSPInfo();
  const uint32_t size = dsp.bufferSize;
  const double sr = dsp.sampleRate;
  const double* trigger = sampleInput(0);
  double* out = sampleOutput(0);
  double* activity = sampleOutput(1);
  double position = position_.load(std::memory_order_relaxed);
  double value = value_.load(std::memory_order_relaxed);
  bool running = running_.load(std::memory_order_relaxed);

  // A later trigger in the block overrides an earlier one; the block is rendered from its first
  // sample with the negative position, so the position reaches 0 at the trigger sample.
  const double blockSpan = dsp.bufferDuration * s;
  for (uint32_t i = 0; i < size; ++i) {
    if (trigger[i] != 1.0) continue;
    // A trigger at sample 128 of 512 sets the position to minus a quarter of blockSpan, the
    // distance covered in those 128 samples.
    position = -(double(i) * dsp.bufferSizeInverse * blockSpan);
    running = true;
    // Without the option, the new run ramps from the value reached so far, which avoids a jump on
    // retrigger.
    if (option_.load(std::memory_order_relaxed)) value = 0.0;
  }

  uint32_t done = 0;
  while (running && done < size) {
    const uint32_t n = size - done;
    // The lock is taken anew for each segment and held only for the lookup, so an edit can fall
    // between two segments.
    if (!lock_.tryLock()) {
      running = false;  // the editor holds the points: stop and hold until the next trigger
      break;
    }
    // upper_bound finds a point strictly after the position, so a point just reached is not chosen
    // again and the loop moves on.
    auto next = points_.upper_bound(position);
    if (next == points_.end()) {
      lock_.unlock();
      running = false;  // past the last point: hold its value
      break;
    }
    // Copied before the unlock, because an edit could then erase the point behind the iterator.
    const double x1 = next->first, y1 = next->second;
    lock_.unlock();
    const double p = (x1 - position) / s;
    const double q = p * sr;
    // The slope runs from the current value, not from the previous point, so a moved point bends
    // the ramp without a jump. From 0 to 1 over x = 0.01 at s = 1 and 48000 Hz, q is 480 and the
    // increment 1/480.
    const double increment = (y1 - value) / q;
    // Less than a sample remains, so count below would be 0 and the loop would not advance.
    // Instead one sample is spent landing exactly on the point.
    if (q < 1.0) {
      value = y1;
      position = x1;
      out[done] = value;
      activity[done] = 1.0;
      ++done;
      continue;
    }
    uint32_t count = n;
    if (q >= double(n)) {
      position += double(n) * s / sr;
    } else {
      count = uint32_t(q);
      // The position moves all the way to the point while the fraction of a sample is dropped: q =
      // 100.5 renders 100 samples. If rounding leaves it just short of x1, the q < 1 case finishes
      // the step.
      position += p * s;
    }
    for (uint32_t i = 0; i < count; ++i) {
      out[done + i] = value;
      activity[done + i] = 1.0;
      value += increment;
    }
    done += count;
  }
  // Fills the rest of the block, or all of it when nothing is running, with the held value and a
  // closed gate.
  for (uint32_t i = done; i < size; ++i) {
    out[i] = value;
    activity[i] = 0.0;
  }
  position_.store(position, std::memory_order_relaxed);
  value_.store(value, std::memory_order_relaxed);
  running_.store(running, std::memory_order_relaxed);
}

void Envelope::processBasic() {
  const DSPInfo& dsp = *getDSPInfo();
  const uint32_t size = dsp.bufferSize;
  const double sr = dsp.sampleRate;
  const bool zeroOutside = option_.load(std::memory_order_relaxed);
  double held[kBasicOutputs];
  for (int k = 0; k < kBasicOutputs; ++k)
    held[k] = zeroOutside ? 0.0 : held_[k].load(std::memory_order_relaxed);

  // If the points are busy, the block repeats the held values, or zeros with the option on, and
  // the stored positions stay as they were.
  if (!lock_.tryLock()) {
    for (int k = 0; k < kBasicOutputs; ++k) {
      double* out = sampleOutput(k);
      for (uint32_t i = 0; i < size; ++i) out[i] = held[k];
    }
    return;
  }
  bool running = false;
  double positions[kBasicOutputs] = {};
  for (uint32_t i = 0; i < size; ++i) {
    // Reset for every sample, so what is stored after the loop describes the last sample of the
    // block.
    running = false;
    for (double& p : positions) p = 0.0;
    for (int k = 0; k < kBasicOutputs; ++k) {
      const double p = sampleInput(k)[i] / sr;
      double y = zeroOutside ? 0.0 : held[k];
      // lower_bound gives the first point at or after p. An empty map, a p outside the points or a
      // p that is not a number ends in the last branch, which leaves held[k] unchanged.
      auto after = points_.lower_bound(p);
      if (after != points_.end() && after->first == p) {
        y = after->second;
      } else if (after != points_.end() && after != points_.begin()) {
        auto before = std::prev(after);
        const double x0 = before->first, y0 = before->second;
        // With points (0, 0) and (2, 1), an input of 48000 at 48000 Hz gives p = 1 and y = 0 + 1 /
        // 2 * 1 = 0.5.
        y = y0 + (after->second - y0) / (after->first - x0) * (p - x0);
      } else {
        sampleOutput(k)[i] = y;
        continue;
      }
      running = true;
      positions[k] = p;
      held[k] = y;
      sampleOutput(k)[i] = y;
    }
  }
  lock_.unlock();
  for (int k = 0; k < kBasicOutputs; ++k) {
    held_[k].store(held[k], std::memory_order_relaxed);
    positions_[k].store(positions[k], std::memory_order_relaxed);
  }
  running_.store(running, std::memory_order_relaxed);
}

// ---------------------------------------------------------------- synced

EnvelopeSynced::EnvelopeSynced() : Envelope(0) {
  // Replaces the type id that the base constructor set for the triggered kind, whose ports and
  // parameters are kept.
  setTypeId("com.korvane.GraphicalTriggeredEnvelopeSynced");
  setTypeName("Synced Graphical Envelope");
  setName("Synced Graphical Envelope");
  setFlags(getFlags() | kFlagSyncFollower);
}

void EnvelopeSynced::process() {
  // A record counts once its source has filled it for a block: validation stores the rate, and
  // a record found impossible is reset to a stopped one without a rate.
  const TransportInfo* t = getSyncSource() != nullptr ? getTransport() : nullptr;
  if (t != nullptr && t->sampleRate > 0.0 && t->tempo > 0.0 && std::isfinite(t->tempo)) {
    // The constant is 1/60, which turns tempo per minute into a rate per second. At tempo 120 and
    // speed 1, s is 2, so a point at x = 1 is reached after half a second.
    processTriggered(speed() * t->tempo * 0.016666666666666666);
    return;
  }
  // Without a usable transport both outputs are 0. Triggers in such a block go unread, and the
  // position, value and running state stay as they were.
  const uint32_t size = getDSPInfo()->bufferSize;
  for (uint32_t c = 0; c < 2; ++c) {
    double* out = sampleOutput(c);
    for (uint32_t i = 0; i < size; ++i) out[i] = 0.0;
  }
}

}  // namespace korvane
