#pragma once
// Re-blocks between the host's blocks (any length up to its maximum) and the program's fixed
// server blocks of S frames (a power of two, 32..512): collects the host's frames, MIDI and
// transport, calls the listener once per complete server block, and hands the host exactly as
// many output frames as it asked for, S frames later (no delay in ACGM mode, which holds only
// while every host block is a whole multiple of S).
//
// Every buffer is allocated at construction for 3 x max(512, host block) frames per channel,
// so no size change allocates on the audio thread. process, resetServerSize and enableACGM
// run on the host's audio thread.

#include <cstdint>
#include <vector>

#include "devices/bridge_layout.h"
#include "model/transport_info.h"

namespace korvane::devlib {

using MIDIList = std::vector<bridge::BridgeMIDIEvent>;

class SlaveAdapterListener {
 public:
  virtual ~SlaveAdapterListener() = default;
  // One server block of `frames` frames.
  virtual void slaveCallback(float* const* in, float* const* out, int32_t frames,
                             MIDIList& toProgram, MIDIList& fromProgram,
                             TransportInfo& transport) = 0;
};

class SlaveAdapter {
 public:
  SlaveAdapter(int32_t inputs, int32_t outputs, int32_t serverSize, int32_t hostSize, bool acgm,
               SlaveAdapterListener* listener);
  ~SlaveAdapter();
  SlaveAdapter(const SlaveAdapter&) = delete;
  SlaveAdapter& operator=(const SlaveAdapter&) = delete;

  // One host block of `frames` frames. out may hold null channels; active (one int per output
  // channel, may be null) says which channels the host wants.
  void process(const float* const* in, float* const* out, int32_t frames, const MIDIList& fromHost,
               MIDIList& toHost, const TransportInfo& transport, const int* active);
  // A new server size; the FIFOs restart empty with S frames of silence ahead.
  void resetServerSize(int32_t size);
  // No added latency from the next reset on.
  void enableACGM() { acgm_ = true; }

  int32_t serverSize() const { return serverSize_; }
  int32_t latency() const { return latency_; }
  bool acgm() const { return acgm_; }
  int32_t capacity() const { return capacity_; }

 private:
  struct TransportEntry {
    TransportInfo transport;
    int32_t startFrame;
    int32_t remainingFrames;
  };
  void buildBlockTransport(int32_t c, const TransportInfo& hostTransport);
  void advanceBlockTransport();

  int32_t inputs_;
  int32_t outputs_;
  int32_t serverSize_;
  int32_t hostSize_;
  int32_t capacity_;
  float* inBuffers_ = nullptr;   // inputs x capacity
  float* outBuffers_ = nullptr;  // outputs x capacity
  std::vector<float*> inPointers_;
  std::vector<float*> outPointers_;
  MIDIList midiInPending_;
  MIDIList midiOutPending_;
  MIDIList blockMidiIn_;
  MIDIList blockMidiOut_;
  std::vector<TransportEntry> transportQueue_;
  TransportInfo blockTransport_;
  bool resetPending_ = true;
  int32_t inFill_ = 0;
  int32_t outFill_ = 0;
  bool acgm_ = false;
  SlaveAdapterListener* listener_;
  int32_t latency_ = 0;
};

}  // namespace korvane::devlib
