/*
 * Carries key changes between the GUI thread and the processing thread in both directions, with
 * the processing side only trying the lock. Typed keys enter through KeyStroke::keyEvent into one
 * pending slot per key, which process empties onto the outputs. KeySender runs the other way: tick
 * turns input triggers into codes in collected_ and moves them to queue_, and onGuiIdle sends them
 * as key strokes. onNonGuiIdle prepares the storage so that tick can append codes without
 * allocating, and initialize runs it once up front.
 */
#include "modules/audio/key_modules.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "platform/key_injection.h"
#include "runtime/log.h"

namespace korvane {

namespace {

// Storage a key sender keeps in reserve beyond what it holds: 64 codes, or two per sample of
// two blocks, whichever is more.
size_t keySenderHeadroom(const DSPInfo* dsp) {
  const size_t block = dsp != nullptr ? dsp->bufferSize : 0;
  // 4 * block covers a down and an up on every sample of two blocks: 512 samples give 2048 codes,
  // while blocks of up to 16 samples, or no DSP info, give 64.
  return std::max<size_t>(64, 4 * block);
}

// A choice parameter as an index; -1 when its value is no number of the list's scale.
int32_t keyChoiceIndex(Parameter* p) {
  double value = 0.0;
  // The range test keeps the cast below defined, and the cast drops the fraction, so 2.9 gives 2.
  // Numbers past the end of a list still pass here; the code lookups answer -1 for them.
  if (p == nullptr || !p->getValue(value) || !std::isfinite(value) || value < -1.0 ||
      value > 1e6)
    return -1;
  return int32_t(value);
}

}  // namespace

// ---- Key Stroke ----

namespace {
std::atomic<KeyStrokeEditorFactory> gKeyStrokeEditor{nullptr};
}  // namespace

void setKeyStrokeEditorFactory(KeyStrokeEditorFactory factory) {
  gKeyStrokeEditor.store(factory, std::memory_order_release);
}

ContainedGUI* KeyStroke::createContainedGUI(void* parentWindow) {
  // The acquire pairs with the release in the setter, so what the installer wrote before it is
  // visible here. One load serves both the test and the call.
  if (KeyStrokeEditorFactory make = gKeyStrokeEditor.load(std::memory_order_acquire))
    return make(this, parentWindow);
  return Zimble::createContainedGUI(parentWindow);
}

KeyStroke::KeyStroke() {
  setTypeId(kTypeId);
  setTypeName("Key Stroke");
  setName("Key Stroke");
  setFlags(getFlags() & ~(kFlagRandomize | kFlagPresets));
  setPortCounts(PortKind::Sample, 0, 3);
  // memset fills bytes, which suits the int8_t slots. Zero would not do as a start value, since it
  // means a pending key-up.
  std::memset(pending_, kNoChange, sizeof pending_);
}

void KeyStroke::describePorts() {
  setPortName(kSideOutput, 0, "Key Number");
  setPortName(kSideOutput, 1, "Key Down Trigger");
  setPortName(kSideOutput, 2, "Key Up Trigger");
}

void KeyStroke::keyEvent(int32_t key, bool down, int32_t rawCode) {
  if (key < 0 || key >= kKeyCount) {
    logErrorf("Key Stroke: key number %d (key code %d) is outside 0 to %d; ignored", int(key),
              int(rawCode), int(kKeyCount - 1));
    return;
  }
  lock_.lock();
  if (down && held_[key]) {
    lock_.unlock();  // auto-repeat
    return;
  }
  // Counts a slot only on its first change, as a later one replaces it: a down and an up before
  // the next block leave one pending change, the up. pendingCount_ thus equals the number of slots
  // in use, which lets process end its scan early.
  if (pending_[key] == kNoChange) ++pendingCount_;
  pending_[key] = down ? 1 : 0;
  held_[key] = down;
  lock_.unlock();
}

void KeyStroke::process() {
  const uint32_t n = getDSPInfo()->bufferSize;
  double* number = sampleOutput(0);
  double* downs = sampleOutput(1);
  double* ups = sampleOutput(2);
  uint32_t written = 0;
  if (lock_.tryLock()) {
    // With key 65 down and key 70 up pending, sample 0 carries 65 and a down trigger, sample 1
    // carries 70 and an up trigger, and the samples after them are zero.
    for (int32_t key = 0; key < kKeyCount && pendingCount_ > 0 && written < n; ++key) {
      if (pending_[key] == kNoChange) continue;
      number[written] = double(key);
      downs[written] = pending_[key] == 1 ? 1.0 : 0.0;
      ups[written] = pending_[key] == 0 ? 1.0 : 0.0;
      pending_[key] = kNoChange;
      --pendingCount_;
      ++written;
    }
    lock_.unlock();
  }
  // written never exceeds n, so the subtraction cannot wrap. When the lock was busy it is 0 and
  // the whole block is cleared.
  const size_t rest = (n - written) * sizeof(double);
  std::memset(number + written, 0, rest);
  std::memset(downs + written, 0, rest);
  std::memset(ups + written, 0, rest);
}

// ---- Key Sender ----

int32_t KeySender::keyCodeForChoice(int32_t index) {
  // "ARROW-LEFT" .. "TAB" (37 to 52) and "NUM-/" .. "NUM-ENTER" (63 to 67).
  static constexpr int32_t kNamedKeyCodes[] = {0x25, 0x27, 0x28, 0x26, 0x08, 0x2E, 0x23, 0x0D,
                                               0x1B, 0x24, 0x2D, 0x22, 0x21, 0x0D, 0x20, 0x09};
  static constexpr int32_t kKeypadOperatorCodes[] = {0x6F, 0x6A, 0x6D, 0x6B, 0x0D};
  // Each range maps list positions to Windows virtual-key codes: "c" is choice 3 and gives 0x43,
  // "0" is choice 27 and gives 0x30, "NUM-0" is choice 53 and gives 0x60, "F1" is choice 68 and
  // gives 0x70. The bounds follow the order in which the constructor fills the "Key" list, so the
  // two must change together.
  if (index == 0) return 0;
  if (index >= 1 && index <= 26) return index + 0x40;
  if (index >= 27 && index <= 36) return index + 0x15;
  if (index >= 37 && index <= 52) return kNamedKeyCodes[index - 37];
  if (index >= 53 && index <= 62) return index + 0x2B;
  if (index >= 63 && index <= 67) return kKeypadOperatorCodes[index - 63];
  if (index >= 68 && index <= 80) return index + 0x2C;
  return -1;
}

int32_t KeySender::modifierCodeForChoice(int32_t index) {
  // In the order of the "Modifier" choices; "COMMAND" presses the same key as "CTRL".
  static constexpr int32_t kModifierCodes[kModifierCount] = {
      0, int32_t(platform::kVirtualKeyAlt), int32_t(platform::kVirtualKeyControl),
      int32_t(platform::kVirtualKeyShift), int32_t(platform::kVirtualKeyControl)};
  return index >= 0 && index < kModifierCount ? kModifierCodes[index] : -1;
}

KeySender::KeySender() {
  setTypeId(kTypeId);
  setTypeName("Key Sender");
  setName("Key Sender");
  setPortCounts(PortKind::Sample, 2, 0);
  Parameter* modifier = insertParameter(new Parameter(this, 0, "Modifier", 0.0, 3, true, "", 0,
                                                      0.0, 4.0, 1.0, kScalingLinear, ""));
  modifier->addChoices({"None", "ALT", "CTRL", "SHIFT", "COMMAND"});
  Parameter* key = insertParameter(
      new Parameter(this, 1, "Key", 0.0, 3, true, "", 0, 0.0, 80.0, 1.0, kScalingLinear, ""));
  // "None", 26 letters, 10 digits, 16 named keys, 10 keypad digits, 5 keypad operators and 13
  // function keys make 81 choices, matching the parameter's range of 0 to 80.
  std::vector<std::string> keys = {"None"};
  for (char c = 'a'; c <= 'z'; ++c) keys.push_back(std::string(1, c));
  for (char c = '0'; c <= '9'; ++c) keys.push_back(std::string(1, c));
  for (const char* name : {"ARROW-LEFT", "ARROW-RIGHT", "ARROW-DOWN", "ARROW-UP", "BACKSPACE",
                           "DELETE", "END", "ENTER", "ESCAPE", "HOME", "INSERT", "PAGE-DOWN",
                           "PAGE-UP", "RETURN", "SPACE", "TAB"})
    keys.push_back(name);
  for (int i = 0; i <= 9; ++i) keys.push_back("NUM-" + std::to_string(i));
  for (const char* name : {"NUM-/", "NUM-*", "NUM--", "NUM-+", "NUM-ENTER"}) keys.push_back(name);
  for (int i = 1; i <= 13; ++i) keys.push_back("F" + std::to_string(i));
  key->addChoices(keys);
  queue_.reserve(16);
  collected_.reserve(16);
  // The idle tick must not read collected_ itself, so the capacity is published here and again
  // after each swap in tick.
  collectedCapacity_.store(collected_.capacity(), std::memory_order_relaxed);
}

KeySender::~KeySender() {
  // Detaches in the body, while the members that the callbacks use still exist.
  registration_.detach();
  idle_.detach();
}

void KeySender::initialize() {
  idle_.attach(getContext());
  registration_.attach(*this);
  onNonGuiIdle();  // storage for this block size before the first cycle
}

void KeySender::preDSPInfoChanged() { registration_.beforeChange(*this); }
void KeySender::dspSettingsChanged() { registration_.afterChange(*this); }

void KeySender::describePorts() {
  setPortName(kSideInput, 0, "Key Down Trigger");
  setPortName(kSideInput, 1, "Key Up Trigger");
}

void KeySender::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  // Lets -1 through besides the two ids, and both choices are read again whichever id came.
  if (id < -1 || id > 1) return;
  modifier_.store(keyChoiceIndex(getParameter(0)), std::memory_order_relaxed);
  key_.store(keyChoiceIndex(getParameter(1)), std::memory_order_relaxed);
}

void KeySender::collect(int32_t code) {
  // Below capacity push_back cannot reallocate, so the processing thread stays out of the
  // allocator.
  if (collected_.size() < collected_.capacity())
    collected_.push_back(code);
  else
    dropped_.fetch_add(1, std::memory_order_relaxed);
}

void KeySender::tick(uint64_t stamp, bool isPre) {
  if (isPre || getMode() != kModeProcessing) return;
  runCycle(int64_t(stamp), true);
  const uint32_t n = getDSPInfo()->bufferSize;
  const double* downs = sampleInput(0);
  const double* ups = sampleInput(1);
  for (uint32_t i = 0; i < n; ++i) {
    // Only a sample of exactly 1.0 counts as a trigger.
    if (downs[i] == 1.0) collect(1);
    if (ups[i] == 1.0) collect(0);
  }
  collectedSize_.store(collected_.size(), std::memory_order_relaxed);
  // Goes on with nothing collected when larger storage is waiting, so it is in place before more
  // codes come.
  if (collected_.empty() && !spareReady_.load(std::memory_order_acquire)) return;
  if (!lock_.tryLock()) return;  // the GUI side is moving codes: these wait for the next cycle
  // The capacity test also guarantees that the assign below fits without allocating. The storage
  // swapped out is not freed here; a later reserve on the idle tick replaces it.
  if (spareReady_.load(std::memory_order_relaxed) && spare_.capacity() > collected_.capacity()) {
    // Take over the larger storage the idle tick prepared; the old one goes back to it.
    spare_.assign(collected_.begin(), collected_.end());
    collected_.swap(spare_);
    spare_.clear();
    collectedCapacity_.store(collected_.capacity(), std::memory_order_relaxed);
  }
  spareReady_.store(false, std::memory_order_relaxed);
  // Moves only what fits, so the insert cannot reallocate. With 10 codes collected and room for 6,
  // the oldest 6 go and the other 4 wait in order for the next cycle.
  const size_t moved = std::min(collected_.size(), queue_.capacity() - queue_.size());
  queue_.insert(queue_.end(), collected_.begin(), collected_.begin() + ptrdiff_t(moved));
  lock_.unlock();
  collected_.erase(collected_.begin(), collected_.begin() + ptrdiff_t(moved));
  collectedSize_.store(collected_.size(), std::memory_order_relaxed);
}

void KeySender::growStorageLocked() {
  const size_t headroom = keySenderHeadroom(getDSPInfo());
  try {
    const size_t queueNeed = queue_.size() + headroom;
    // Reserving twice the need makes growth rare: an empty queue with a headroom of 2048 gets 4096
    // slots.
    if (queue_.capacity() < queueNeed) queue_.reserve(2 * queueNeed);
    // Works from the mirrored size and capacity because collected_ belongs to the processing
    // thread; the growth goes into spare_ for tick to swap in.
    const size_t collectedNeed = collectedSize_.load(std::memory_order_relaxed) + headroom;
    if (collectedCapacity_.load(std::memory_order_relaxed) < collectedNeed &&
        spare_.capacity() < collectedNeed) {
      spare_.reserve(2 * collectedNeed);
      spareReady_.store(true, std::memory_order_release);
    }
  } catch (const std::bad_alloc&) {
    // Keeps what it has; codes beyond it are dropped and counted.
  }
}

void KeySender::onNonGuiIdle() {
  lock_.lock();
  // Allocating under the lock does not stall tick, which only tries the lock and keeps its codes
  // when that fails.
  growStorageLocked();
  lock_.unlock();
  const uint64_t dropped = dropped_.load(std::memory_order_relaxed);
  if (dropped != droppedReported_) {
    logErrorf("Key Sender: %llu key codes dropped, more came than its storage held",
              (unsigned long long)(dropped - droppedReported_));
    droppedReported_ = dropped;
  }
}

void KeySender::send(uint32_t virtualKey, bool down) {
  std::string error;
  if (!platform::sendVirtualKey(virtualKey, down, error) && !error.empty()) logError(error);
}

void KeySender::onGuiIdle(double elapsedMs) {
  (void)elapsedMs;
  lock_.lock();
  // Copies instead of swapping, so queue_ keeps its reserved capacity for tick. The key strokes
  // are sent after the unlock, which keeps the lock short.
  sending_.assign(queue_.begin(), queue_.end());
  queue_.clear();
  lock_.unlock();
  if (sending_.empty()) return;
  const int32_t modifierChoice = modifier_.load(std::memory_order_relaxed);
  const int32_t keyChoice = key_.load(std::memory_order_relaxed);
  const int32_t modifier = modifierCodeForChoice(modifierChoice);
  const int32_t key = keyCodeForChoice(keyChoice);
  // The codes have already left queue_, so this batch is not tried again. When both choices are
  // off their lists, the message names the modifier.
  if (modifier < 0 || key < 0) {
    logErrorf("Key Sender: %s choice %d is not in its list; %zu key strokes not sent",
              modifier < 0 ? "modifier" : "key", int(modifier < 0 ? modifierChoice : keyChoice),
              sending_.size());
    return;
  }
  for (const int32_t code : sending_) {
    // The modifier goes down before the key and up after it, so it is held around the whole
    // stroke. "CTRL" with "c" gives control down and 0x43 down, then 0x43 up and control up. A
    // "None" on either side is 0 and sends nothing.
    if (code == 1) {
      if (modifier > 0) send(uint32_t(modifier), true);
      if (key > 0) send(uint32_t(key), true);
    } else {
      if (key > 0) send(uint32_t(key), false);
      if (modifier > 0) send(uint32_t(modifier), false);
    }
  }
}

}  // namespace korvane
