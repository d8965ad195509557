/*
 * Carries a host's audio calls, whatever their length, to the program in power-of-two blocks
 * through the shared section. init() settles the block size and builds the client and the adapter;
 * driveAudio() then chooses for each call between handing the host's buffers straight to
 * slaveCallback() and going through the adapter, which was given this object to call back.
 * slaveCallback() performs the exchange and keeps launched_ and disconnected_ in step with its
 * result. serverSize_, views_ and the section's header describe one layout and have to change
 * together.
 */
#include "device_library/device_object.h"

#include <cstring>
#include <string>

#include "device_library/device_log.h"
#include "device_library/device_settings.h"
#include "runtime/log.h"

namespace korvane::devlib {

namespace {

// A power of two has a single bit set: 64 & 63 is 0, while 12 & 11 is 8. Zero and negative values
// are refused first.
bool powerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

// Rounds up, leaving powers of two as they are: 100 gives 128, 64 gives 64, and anything below 2
// gives 1. The stop at 1 << 30 keeps the shift from overflowing.
int32_t nextPowerOfTwo(int32_t v) {
  int32_t p = 1;
  while (p < v && p < (1 << 30)) p <<= 1;
  return p;
}

int32_t limitBlock(int32_t v) {
  return v < bridge::kMinBlock ? bridge::kMinBlock : (v > bridge::kMaxBlock ? bridge::kMaxBlock : v);
}

}  // namespace

int32_t negotiateServerSize(int32_t hostMaxBlock, int32_t forced, bool& direct) {
  direct = false;
  const int32_t p2 = nextPowerOfTwo(hostMaxBlock);
  logInfo("ZimbleDevice::init() max:" + std::to_string(hostMaxBlock) + " next Power2:" +
          std::to_string(p2));
  int32_t size;
  if (bridge::validBlockSize(hostMaxBlock)) {
    size = hostMaxBlock;
    direct = true;
  } else {
    // Lengths outside the section's range go to the nearer limit, the rest round up: 1024 becomes
    // 512, 20 becomes 32 and 300 becomes 512.
    size = hostMaxBlock > bridge::kMaxBlock ? bridge::kMaxBlock
                                           : (hostMaxBlock < bridge::kMinBlock ? bridge::kMinBlock : p2);
  }
  // -1 means no forced size. Otherwise the forced value replaces the negotiated one, rounded up
  // and then limited: 100 gives 128, and 0 gives 1, then 32.
  if (forced != -1) {
    logInfo("ZimbleDevice::init() forced buffer size per config!! : " + std::to_string(forced));
    if (forced < 2 || !powerOfTwo(forced)) {
      const int32_t m = nextPowerOfTwo(forced < 1 ? 1 : forced);
      logError("NOT POWER OF 2!!!!!, forcing to : " + std::to_string(m));
      size = limitBlock(m);
    } else {
      // A power of two outside 32..512 has no room in the section either.
      size = limitBlock(forced);
    }
    // The earlier answer no longer counts once the size is forced: a host maximum of 256 with 128
    // forced needs the adapter.
    direct = hostMaxBlock == size;
  }
  return size;
}

ZimbleDevice::ZimbleDevice(int32_t sampleRate, int32_t hostMaxBlock, int32_t channels)
    : sampleRate_(sampleRate),
      hostMaxBlock_(hostMaxBlock),
      channels_(channels < 0 ? 0 : (channels > bridge::kMaxChannels ? bridge::kMaxChannels : channels)) {
  logInfo(std::string(kDeviceName) + " built on:" + __DATE__);
  logSystemLibraries();
  logInfo("mixed mode");
}

ZimbleDevice::~ZimbleDevice() {
  logInfo("ZimbleDevice::~ZimbleDevice() in");
  if (initialised_) clean();
  logInfo("ZimbleDevice::~ZimbleDevice() out");
}

bool ZimbleDevice::init() {
  logInfo("ZimbleDevice::init() in");
  headerWritten_ = direct_ = alwaysAdapter_ = false;
  if (readSettingInt("ReWireDevice.AlwaysUseAdapter") != -1) {
    alwaysAdapter_ = true;
    logInfo("ZimbleDevice::init() always using adapter per config");
  }
  serverSize_ = negotiateServerSize(hostMaxBlock_, readSettingInt("ReWireDevice.ForceBufferSize"),
                                    direct_);
  // Overrides even an exact match of sizes, so this must follow the negotiation that sets direct_.
  if (alwaysAdapter_) direct_ = false;
  if (direct_) {
    logInfo("ZimbleDevice::init() Direct match with zimble(" + std::to_string(hostMaxBlock_) + ")");
  } else {
    logInfo("ZimbleDevice::init() incompatible buffer size (" + std::to_string(hostMaxBlock_) +
            ") repackaging for:" + std::to_string(serverSize_));
  }
  try {
    client_ = std::make_unique<BridgeClient>();
    writeParamsFile(sampleRate_, serverSize_);
    // Starts the history as if three blocks of the server size had passed, so a first call of that
    // length already counts as steady.
    for (int32_t& h : blockHistory_) h = serverSize_;
    bool acgm = false;
    if (readSettingInt("ReWireDevice.ForceACGM") == 1) {
      logInfo("ACGM config is set to true");
      // Only a host maximum such as 1024 qualifies: 256 fits the section as it is, and 1500 is no
      // power of two.
      if (powerOfTwo(hostMaxBlock_) && hostMaxBlock_ > bridge::kMaxBlock) {
        acgm = true;
        logInfo("ACGM - buffer size are power of two : " + std::to_string(hostMaxBlock_));
      }
    }
    adapter_ = std::make_unique<SlaveAdapter>(0, channels_, serverSize_, hostMaxBlock_, acgm, this);
  } catch (...) {
    logError("ZimbleDevice::init() unknown exception occured trying to acquire resources");
    return false;
  }
  logInfo("ZimbleDevice::init() out");
  initialised_ = true;
  return true;
}

void ZimbleDevice::clean() {
  logInfo("ZimbleDevice::clean()");
  // The adapter goes first because it holds a pointer to this device, whose callback uses client_.
  // section_ is cleared before the client that owns the mapping is destroyed.
  adapter_.reset();
  section_ = nullptr;
  logInfo("deleting agent");
  client_.reset();
  logInfo("deleting params files");
  const bool removed = removeParamsFile();
  logInfo(std::string("deleting params files result:") + (removed ? "1" : "0"));
}

bool ZimbleDevice::launch() {
  if (!isLaunched()) launched_.store(startProgram(), std::memory_order_release);
  return isLaunched();
}

bool ZimbleDevice::quit() {
  // Only the flags change and the program is not told; a later successful exchange sets launched_
  // again.
  launched_.store(false, std::memory_order_release);
  disconnected_.store(1, std::memory_order_release);
  return true;
}

void ZimbleDevice::setViews(bridge::BridgeSection* section) {
  // The addresses depend on channels_ and serverSize_, so this has to run again whenever the
  // server size changes. Entries past the channel count are null.
  for (int32_t c = 0; c < bridge::kMaxChannels; ++c)
    views_[c] = c < channels_ ? bridge::channelBuffer(section, channels_, serverSize_, c) : nullptr;
}

void ZimbleDevice::silence(float* const* channels, int32_t frames, const int* active) {
  for (int32_t c = 0; c < channels_; ++c) {
    if (channels[c] != nullptr && (active == nullptr || active[c] != 0))
      std::memset(channels[c], 0, size_t(frames) * sizeof(float));
  }
}

void ZimbleDevice::driveAudio(float* const* channels, int32_t a, const MIDIList& fromHost,
                              MIDIList& toHost, const TransportInfo& transport, const int* active) {
  if (!initialised_) {
    // Without init() the activity flags are ignored and each buffer given is cleared, but only for
    // lengths within the host's stated maximum.
    if (a > 0 && a <= hostMaxBlock_) silence(channels, a, nullptr);
    return;
  }
  if (a > hostMaxBlock_ || a <= 0) return;
  active_ = active;
  bridge::BridgeSection* section = client_->map();
  section_ = section;
  if (section == nullptr) {
    launched_.store(false, std::memory_order_release);
    disconnected_.store(1, std::memory_order_release);
    // Makes the header be written afresh once the section can be mapped again.
    headerWritten_ = false;
    silence(channels, a, active);
    return;
  }
  // Steady means that the three calls before this one had the same length. After blocks of 256,
  // the first three calls of 128 are not steady and the fourth is.
  const bool steady = !alwaysAdapter_ && blockHistory_[0] == a && blockHistory_[1] == a &&
                      blockHistory_[2] == a;
  const bool canDirect = steady && powerOfTwo(a);
  blockHistory_[0] = blockHistory_[1];
  blockHistory_[1] = blockHistory_[2];
  blockHistory_[2] = a;
  if (direct_ && a != serverSize_) {
    logInfo("ZimbleDevice bailing out and switching to adapter : " + std::to_string(a) + " vs. " +
            std::to_string(serverSize_));
    direct_ = false;
    // Lasting until the next init(): it keeps steady false, so a device that once left direct mode
    // stays with the adapter.
    alwaysAdapter_ = true;
  } else if (canDirect && a >= bridge::kMinBlock) {
    // A device that began with the adapter can settle here. Steady calls of 128 make the server
    // size 128 and go direct; steady calls of 1024 use 512 and stay with the adapter.
    const int32_t size = a <= bridge::kMaxBlock ? a : bridge::kMaxBlock;
    direct_ = a <= bridge::kMaxBlock;
    if (section->buffSizeClient != size)
      logInfo("ZimbleDevice switching buffSizeClient to : " + std::to_string(size));
    section->buffSizeClient = size;
    adapter_->resetServerSize(size);
    serverSize_ = size;
    // The views were laid out for the previous size and must follow serverSize_ before the next
    // copy.
    setViews(section);
    if (!direct_) adapter_->enableACGM();
  }
  if (!headerWritten_) {
    section->audioInNum = 0;
    section->audioOutNum = channels_;
    section->sampleRateClient = sampleRate_;
    section->buffSizeClient = serverSize_;
    setViews(section);
    headerWritten_ = true;
  }
  if (direct_) {
    // slaveCallback() takes a non-const transport, so it gets a copy. The event list is cast
    // instead, as it is only read there.
    TransportInfo t = transport;
    MIDIList& toProgram = const_cast<MIDIList&>(fromHost);
    slaveCallback(nullptr, channels, a, toProgram, toHost, t);
  } else {
    adapter_->process(nullptr, channels, a, fromHost, toHost, transport, active);
  }
}

// One exchange with the program. Transport and events must be in the section before
// client_->process(), whose message sets the program to work; audio and events are read back only
// after it returns 1.
void ZimbleDevice::slaveCallback(float* const* in, float* const* out, int32_t n,
                                 MIDIList& toProgram, MIDIList& fromProgram,
                                 TransportInfo& transport) {
  (void)in;
  bridge::BridgeSection* section = client_->map();
  if (section == nullptr) {
    logError("what the heck am i doing here?!?!?");
    return;
  }
  section->directBufferMatch = direct_ ? 1 : 0;
  std::memcpy(static_cast<void*>(&section->transport), &transport, sizeof transport);
  size_t count = toProgram.size();
  if (count > size_t(bridge::kMaxMIDIEvents)) {
    logError("ZimbleDevice::slaveCallback() midiIn.size() > SLAVE_MAX_MIDI_EVENTS WHAAAAT?");
    count = size_t(bridge::kMaxMIDIEvents);
  }
  section->midiStreamInNumEvents = int32_t(count);
  if (count > 0) std::memcpy(section->midiIn, toProgram.data(), count * sizeof(bridge::BridgeMIDIEvent));
  // In adapter mode the adapter's own buffers take the block; the host's flags then apply when
  // the adapter copies out.
  const int* active = out == nullptr ? nullptr : (direct_ ? active_ : nullptr);
  if (client_->process() == 0) {
    // A call that merely connected also returns 0, so the first block after a connection is made
    // is silence.
    if (out != nullptr) silence(out, n, active);
    if (isLaunched()) {
      launched_.store(false, std::memory_order_release);
      disconnected_.store(1, std::memory_order_release);
    }
    return;
  }
  if (!isLaunched()) {
    launched_.store(true, std::memory_order_release);
    disconnected_.store(0, std::memory_order_release);
  }
  for (int32_t c = 0; out != nullptr && c < channels_; ++c) {
    if (out[c] == nullptr || (active != nullptr && active[c] == 0)) continue;
    // The views hold serverSize_ frames per channel, so a block of another length is silenced
    // rather than copied across channel bounds.
    if (views_[c] != nullptr && n == serverSize_) {
      std::memcpy(out[c], views_[c], size_t(n) * sizeof(float));
    } else {
      std::memset(out[c], 0, size_t(n) * sizeof(float));
    }
  }
  // The program's count and offsets are checked like any peer's values.
  const int32_t received = bridge::clampEventCount(section->midiStreamOutNumEvents);
  for (int32_t i = 0; i < received; ++i) {
    // Stops when the list is full, dropping the remaining events, so that push_back does not have
    // to grow it during an audio call.
    if (fromProgram.size() >= fromProgram.capacity()) break;
    // Copied out of shared memory first, so the offset that is checked is the one passed on.
    bridge::BridgeMIDIEvent e = section->midiOut[i];
    e.offset = bridge::clampOffset(e.offset, n);
    fromProgram.push_back(e);
  }
}

}  // namespace korvane::devlib
