// The plug-in's state in the board file: "CLAPState" (zlib, base64), "CLAPStateCheckSum" and
// "CLAPStateSize", written before the board is saved and handed back after it is read.

#include <algorithm>
#include <cstring>

#include "hosts/clap/zimble_clap.h"
#include "runtime/log.h"
#include "runtime/state_block.h"

namespace korvane {

using namespace clap;

namespace {

constexpr char kKeyState[] = "CLAPState";
constexpr char kKeySum[] = "CLAPStateCheckSum";
constexpr char kKeySize[] = "CLAPStateSize";
constexpr size_t kFirstWriteCapacity = 262144;

bool hasNamedValue(Zimble& m, const char* key) {
  return m.hasAttribute(key) && !m.getAttribute(key).empty();
}

}  // namespace

int64_t ZimbleCLAP::writeState(const void* buffer, uint64_t size) {
  if (!buffer) return -1;
  if (writeBuffer_.capacity() == 0) writeBuffer_.reserve(kFirstWriteCapacity);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  writeBuffer_.insert(writeBuffer_.end(), bytes, bytes + size);
  return int64_t(size);
}

int64_t ZimbleCLAP::readState(void* buffer, uint64_t size) {
  if (!readBufferSet_ || !buffer) return -1;
  if (readPosition_ >= readBuffer_.size()) return 0;
  const uint64_t n = std::min<uint64_t>(size, readBuffer_.size() - readPosition_);
  std::memcpy(buffer, readBuffer_.data() + readPosition_, n);
  readPosition_ += n;
  return int64_t(n);
}

void ZimbleCLAP::preSave() {
  savePlacement();
  writeBuffer_ = {};
  if (!record_ || !record_->plugin) return;
  // A state the plug-in would not take goes back to the file as the board held it.
  if (lastState_.writeHeld(*this)) return;
  if (!record_->state) record_->state = pluginExtension<clap_plugin_state>(CLAP_EXT_STATE);
  if (!record_->state) {
    // A plug-in need not keep a state: its parameters are all the board keeps of it.
    if (!statelessNoted_) logInfo(getName() + ": the CLAP plug-in keeps no state of its own");
    statelessNoted_ = true;
    return;
  }
  // Values set since the last idle tick (a parameter message just before a save) reach the
  // plug-in before it writes its state. While a block holds the plug-in (or hangs in it) its
  // process call carries them: the save does not wait for it.
  bool flushed = false;
  {
    MutexTryLocker hold(lock_);
    if (hold.locked()) flushed = flushWhileIdle(kIdleExchangeMs);
  }
  if (flushed) takeOutputParameters();
  PluginThrow thrown;
  bool saved = false;
  const bool returned = guardedPluginCall(
      [&] { saved = record_->state->save(record_->plugin, &record_->ostream); }, thrown);
  if (!returned || !saved) {
    logError("CLAP state saving failed for " + getName());
    writeBuffer_ = {};
    lastState_.missed(*this, faults_.who(), returned ? "it refused" : "it threw " + thrownText(thrown));
    return;
  }
  StateBlockText block;
  // A failed compression writes no keys: the board keeps what it had.
  if (encodeStateBlock(writeBuffer_.data(), writeBuffer_.size(), block)) {
    setAttribute(kKeyState, block.data);
    setAttribute(kKeySum, block.checksum);
    setAttribute(kKeySize, block.size);
    lastState_.keep(*this);
  } else {
    logError(getName() + " CLAP::preSave() compress error");
  }
  writeBuffer_ = {};
}

bool ZimbleCLAP::holdsSavedState() { return hasNamedValue(*this, kKeyState); }

void ZimbleCLAP::postLoad() {
  Zimble::postLoad();
  readBuffer_ = {};
  readPosition_ = 0;
  readBufferSet_ = false;
  // Without a plug-in the values wait, so that the next save keeps them.
  if (!record_ || !record_->plugin) return;
  bool loaded = false;
  std::string refusal;  // why the plug-in did not take the board's state
  if (hasNamedValue(*this, kKeyState)) {
    std::vector<uint8_t> state;
    const std::optional<std::string_view> sum =
        hasAttribute(kKeySum) ? std::optional<std::string_view>(getAttribute(kKeySum))
                              : std::nullopt;
    const StateBlockStatus status =
        decodeStateBlock(getAttribute(kKeyState), getAttribute(kKeySize), sum, state);
    if (status == StateBlockStatus::Ok) {
      readBuffer_ = std::move(state);
      readBufferSet_ = true;
      if (!record_->state) record_->state = pluginExtension<clap_plugin_state>(CLAP_EXT_STATE);
      if (!record_->state) {
        logError("CLAP stateextension not implemented");
      } else {
        if (!faults_.runNoting(refusal, [&] {
              loaded = record_->state->load(record_->plugin, &record_->istream);
            })) {
          loaded = false;
        } else if (!loaded) {
          refusal = "it refused";
        }
        if (!loaded) logError("CLAP state load error");
      }
    } else if (status == StateBlockStatus::SizeMismatch) {
      logError(getName() + " CLAP state of another size than \"" + std::string(kKeySize) +
               "\" says: not loaded");
    }
  }
  if (loaded) {
    // The state made the plug-in's values: the parameters show them, and nothing the board
    // restored before follows it.
    forgetDeferredTexts();
    dropQueuedValues();
    readValuesFromPlugin();
  } else {
    // The board restored the module's values without telling the plug-in: they go now.
    restoreDeferredTexts(*this);
    queueAllValues();
  }
  // The board's state of the plug-in stays at hand for a save that cannot have the plug-in's.
  lastState_.keep(*this);
  if (!refusal.empty()) lastState_.refused(*this, faults_.who(), refusal);
  std::vector<std::string> keys;
  getAttributeKeys(keys);
  for (const std::string& key : keys) setAttribute(key, "");
}

}  // namespace korvane
