#pragma once
// The library's working object, one while the host wants audio from the device: negotiates the
// server block size (a power of two, 32..512), writes the params file, owns the bridge client
// and the block adapter, and per host block passes the block straight to the program (direct
// mode) or lets the adapter re-block it.
//
// Threads: driveAudio and slaveCallback on the host's audio thread; everything else on its
// control thread, never during an audio call. launched and disconnected are read by both.

#include <atomic>
#include <cstdint>
#include <memory>

#include "device_library/bridge_client.h"
#include "device_library/slave_adapter.h"

namespace korvane::devlib {

class ZimbleDevice : public SlaveAdapterListener {
 public:
  ZimbleDevice(int32_t sampleRate, int32_t hostMaxBlock, int32_t channels);
  ~ZimbleDevice() override;

  // The negotiation; false leaves the device uninitialised (it then plays silence).
  bool init();
  // One host block. channels: the host's buffers (null for channels it did not give);
  // active: one int per channel.
  void driveAudio(float* const* channels, int32_t frames, const MIDIList& fromHost,
                  MIDIList& toHost, const TransportInfo& transport, const int* active);
  void slaveCallback(float* const* in, float* const* out, int32_t frames, MIDIList& toProgram,
                     MIDIList& fromProgram, TransportInfo& transport) override;

  bool isLaunched() const { return launched_.load(std::memory_order_acquire); }
  bool launch();
  bool quit();
  int disconnected() const { return disconnected_.load(std::memory_order_acquire); }

  // For tests and log lines.
  bool isDirect() const { return direct_; }
  bool alwaysAdapter() const { return alwaysAdapter_; }
  int32_t serverSize() const { return serverSize_; }
  const SlaveAdapter* adapter() const { return adapter_.get(); }

 private:
  void clean();
  void setViews(bridge::BridgeSection* section);
  void silence(float* const* channels, int32_t frames, const int* active);

  std::atomic<int> disconnected_{0};
  bridge::BridgeSection* section_ = nullptr;
  std::unique_ptr<SlaveAdapter> adapter_;
  int32_t blockHistory_[3] = {0, 0, 0};
  std::atomic<bool> launched_{false};
  bool direct_ = false;
  bool alwaysAdapter_ = false;
  bool initialised_ = false;
  int32_t sampleRate_;
  int32_t hostMaxBlock_;
  int32_t serverSize_ = 0;
  bool headerWritten_ = false;
  int32_t channels_;
  float* views_[bridge::kMaxChannels] = {};
  std::unique_ptr<BridgeClient> client_;
  const int* active_ = nullptr;  // the current block's flags (audio thread)
};

// The server size init chooses for a host maximum and a forced size (-1: none), 32..512.
int32_t negotiateServerSize(int32_t hostMaxBlock, int32_t forced, bool& direct);

}  // namespace korvane::devlib
