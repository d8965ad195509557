#pragma once
// Records the last stretch ("Size in ms") of N audio channels into circular
// capture buffers and offers them to its waveform panel as an audio data
// provider; the signals pass through unchanged. The basic variant records
// only while its "Capture Gate" input is exactly 1 (each opening restarts at
// the buffer start) and empties the buffers after a "Clear Contents Trigger".
//
// Nothing pulls a viewer whose outputs lead nowhere (the end of a chain, or a
// board on the timer driver): as a post-clock listener it then evaluates
// itself for the cycle that just ran, so it shows what reached its inputs.
//
// Threads: process captures under a try-lock of "WVM" and never waits: a
// block that meets the lock busy passes through unrecorded. The GUI thread
// (parameter reactions, idle ticks, DSP changes) allocates new buffers
// outside the lock and swaps them in under it, and clears under it, waiting
// in 10 ms steps. Shrinking, the write position and the flags need no lock.
// Sizes that are not finite, out of range, larger than the machine's memory
// or that cannot be allocated are refused: the buffers stay, the parameter
// goes back to the size in use and one error line says why.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/clock_registration.h"
#include "media/audio_data_provider.h"
#include "model/clock_listener.h"
#include "model/gui_timer.h"
#include "model/idle_registration.h"
#include "model/zimble.h"
#include "runtime/threads.h"

namespace korvane {

class WaveViewer;
// Builds the viewer's waveform panel; installed by the editor panels at start-up. Without it the
// generic parameter editor shows.
using WaveViewerPanelFactory = ContainedGUI* (*)(WaveViewer* module, void* parentWindow);
void setWaveViewerPanelFactory(WaveViewerPanelFactory factory);

class WaveViewer : public Zimble,
                   public ClockListener,
                   public NonGuiIdleListener,
                   public GuiIdleListener {
 public:
  // The capture buffers as the waveform panel reads them (GUI thread).
  class innerAudioDataProvider : public AudioDataProvider {
   public:
    explicit innerAudioDataProvider(WaveViewer& owner) : owner_(owner) {}
    unsigned frameCount() const override;
    unsigned channelCount() const override;
    double* channelData(unsigned channel) override;

   private:
    WaveViewer& owner_;
  };

  static constexpr double kMinSizeMs = 0.00001;
  static constexpr double kMaxSizeMs = 360000.0;
  static constexpr double kDefaultSizeMs = 1000.0;

  WaveViewer(unsigned channels, bool basic = false);
  ~WaveViewer() override;

  void initialize() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void preDSPInfoChanged() override;
  void dspSettingsChanged() override;
  void describePorts() override;
  void process() override;
  // Post-clock: captures the cycle's block when nothing pulled the module in it.
  void tick(uint64_t stamp, bool isPre) override;

  void onNonGuiIdle() override;
  void onGuiIdle(double elapsedMs) override;

  unsigned channels() const { return channels_; }
  bool isBasic() const { return basic_; }
  // Samples per channel offered to the panel.
  uint32_t captureLength() const { return length_.load(std::memory_order_acquire); }
  uint32_t writePosition() const { return writePos_.load(std::memory_order_relaxed); }
  // Samples per channel the buffers hold.
  size_t capacity() const { return capacity_; }
  // The largest size the buffers were allocated for (0 before the first).
  double allocatedMs() const { return allocatedMs_; }
  innerAudioDataProvider* provider() const { return provider_.get(); }
  // The channel's buffer (GUI thread; null without buffers).
  const double* channelBuffer(unsigned channel) const;
  Mutex& lock() { return lock_; }

  // The most bytes a capture block may take: 0 is the machine's physical memory.
  static void setMemoryCeiling(size_t bytes);

 private:
  // Applies "Size in ms"; with reallocate the buffers are made anew also when
  // the size does not grow (a new sample rate). GUI thread.
  void applySize(bool reallocate);
  // Refuses the size: error line, parameter back to the size in use.
  void refuseSize(double requested, const char* reason);
  // N channel buffers of zeros in one 32-byte aligned block; zero pages are only mapped
  // when first written, so a large capture costs memory as it fills.
  struct CaptureBlock {
    double** channels = nullptr;
    void* raw = nullptr;
  };
  static CaptureBlock makeCaptureBlock(unsigned channels, size_t samples);
  static void freeCaptureBlock(CaptureBlock& block);
  // Swaps new buffers in under the lock; gives the old ones.
  CaptureBlock swapBuffers(CaptureBlock fresh, size_t samples);
  void lockWaiting();
  void notify();

  const unsigned channels_;
  const bool basic_;
  double** buffers_ = nullptr;  // written under the lock on the GUI thread
  void* bufferBlock_ = nullptr;  // the allocation behind buffers_
  size_t capacity_ = 0;         // samples per channel of buffers_
  std::atomic<uint32_t> length_{0};
  std::atomic<uint32_t> writePos_{0};
  double allocatedMs_ = 0.0;
  Mutex lock_{"WVM"};
  std::unique_ptr<innerAudioDataProvider> provider_;
  std::atomic<bool> dataChanged_{false};
  std::atomic<bool> clearRequested_{false};
  std::atomic<bool> sizeChanged_{false};
  bool previousGate_ = false;  // processing thread only
  double guiElapsedMs_ = 0.0;
  IdleRegistration idle_;
  ClockRegistration registration_{this, ClockRegistration::List::Post};
};

}  // namespace korvane
