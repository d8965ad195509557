#pragma once
// Basic Audio Buffer 2 ("com.korvane.BasicAudioBuffer2_<C>") and its complex variant
// ("com.korvane.BasicAudioBuffer2Ex_<C>"): C channels of sample memory recorded and played
// together. The plain variant records into the whole memory as a ring and plays the loop between
// "In Point" and "Out Point" at a speed from an input; the complex variant takes play and record
// positions from inputs and reports its loop points.
//
// Memory layout, reads and guard samples are those of the Basic Audio Buffer. The memory holds at
// least two samples, and play positions always wrap into the loop whatever the speed (a position
// that is not a number restarts at the in point), so reads stay inside it.
//
// Threads: the processing thread only try-locks "BAB" (a busy lock silences the block); resize,
// deferred clear and saving run on the non-GUI idle tick (audio_buffer_saving.cpp), the editor's
// notifications on the GUI idle tick. Saving writes the loop range to audio files that join the
// media pool. The wave view reads the memory through dataProvider().

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/audio_data_provider.h"
#include "model/gui_timer.h"
#include "model/idle_registration.h"
#include "model/zimble.h"
#include "modules/audiofile/buffer_sample_memory.h"
#include "runtime/threads.h"

namespace korvane {

class BasicAudioBuffer2;
// Builds the buffer's waveform panel; installed by the editor panels at start-up. Without it the
// generic parameter editor shows.
using BasicAudioBuffer2PanelFactory = ContainedGUI* (*)(BasicAudioBuffer2* module, void* parentWindow);
void setBasicAudioBuffer2PanelFactory(BasicAudioBuffer2PanelFactory factory);

class BasicAudioBuffer2 : public Zimble, public NonGuiIdleListener, public GuiIdleListener {
 public:
  enum ParameterId : int32_t {
    kSizeMs = 0,
    kInterpolation = 1,
    kInPoint = 2,
    kOutPoint = 3,
    kFile = 4,
    kSave = 5,
    kMonoFiles = 6,
    kImmediateClearing = 7,
    kNeverOverwrite = 8,
  };

  // The wave view's window on the memory: N frames of C channels, and two markers (0 play,
  // 1 record) as fractions of the memory. GUI thread.
  class innerAudioDataProvider : public AudioDataProvider, public AudioContextProvider {
   public:
    explicit innerAudioDataProvider(BasicAudioBuffer2& module) : module_(module) {}
    unsigned frameCount() const override;
    unsigned channelCount() const override;
    double* channelData(unsigned channel) override;
    unsigned cursorCount() const override { return 2; }
    float cursorPosition(unsigned index) const override;

   private:
    BasicAudioBuffer2& module_;
  };

  explicit BasicAudioBuffer2(unsigned channels, bool complex = false);
  ~BasicAudioBuffer2() override;

  void describePorts() override;
  void initialize() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void dspSettingsChanged() override;
  void process() override;

  void listOSCCommands(std::vector<std::string>& out) override;
  bool getOSCCommandHelp(const std::string& name, std::string& out) override;
  void executeOSCCommand(const std::string& address,
                         const std::vector<OSCCommandArgument>& arguments) override;

  // Pending resize, pending clear, requested save (audio_buffer_saving.cpp).
  void onNonGuiIdle() override;
  // At most one editor notification per 50 ms, data changes before marker changes.
  void onGuiIdle(double elapsedMs) override;

  // Applies "Size in ms" (GUI thread; takes the lock only to reallocate). The loop becomes the
  // whole memory, except when keepLoop holds loop points read from a board, which are kept
  // inside the new memory.
  void resizeBuffer(bool keepLoop = false);
  // Zeroes every channel under the lock (waiting in 10 ms steps) and marks the data changed.
  void clearBuffer();
  // Writes the loop range to files named from "File" and loads them into the media pool.
  void saveLoop();

  innerAudioDataProvider* dataProvider() const { return provider_.get(); }
  bool isComplex() const { return complex_; }
  uint32_t channels() const { return channels_; }
  int32_t sampleCount() const { return n_.load(std::memory_order_acquire); }
  double allocatedLength() const { return allocatedMs_; }
  double playPosition() const { return playPosition_.load(std::memory_order_relaxed); }
  int64_t recordPosition() const { return recordPosition_.load(std::memory_order_relaxed); }
  int32_t loopIn() const { return int32_t(loop_.load(std::memory_order_acquire) >> 32); }
  int32_t loopOut() const { return int32_t(uint32_t(loop_.load(std::memory_order_acquire))); }
  uint32_t saveCounter() const { return saveCounter_; }
  bool clearPending() const { return clearPending_.load(std::memory_order_acquire); }
  bool resizePending() const { return resizePending_.load(std::memory_order_acquire); }
  // Entry k of channel j (guard entries included); 0 outside the memory.
  double sampleAt(uint32_t j, int64_t k) const;
  Mutex& dataLock() { return lock_; }

 private:
  void lockWaiting();
  void recomputeLoop();
  void updateSaveEnabled();
  void readFlags();
  // The ranges of "In Point" and "Out Point" for a memory of n samples.
  void setLoopRanges(int32_t n);
  int32_t samplesFor(double ms) const;
  void processPlain(uint32_t blockSize);
  void processComplex(uint32_t blockSize);
  // A clear trigger: zeroed at once with immediate clearing, else left to the idle tick.
  void clearTriggered(bool immediate, bool& clearing, bool& recorded);
  // Positions, flags and marker scales after a block.
  void finishBlock(double play, int64_t record, bool played, bool recorded);
  bool writeLoopFile(const std::string& path, int32_t firstChannel, uint32_t channelCount,
                     int wavMode, std::vector<float>& conversion);

  const bool complex_;
  const uint32_t channels_;
  BufferSampleMemory memory_;
  std::atomic<bool> resizePending_{false};
  std::atomic<bool> clearPending_{false};
  std::atomic<bool> dataChanged_{false};
  std::atomic<bool> contextChanged_{false};
  std::atomic<bool> saveRequested_{false};
  std::atomic<bool> mono_{false};
  std::atomic<bool> immediate_{false};
  std::atomic<bool> neverOverwrite_{false};
  std::atomic<int32_t> mode_{4};
  std::atomic<int32_t> n_{0};
  double allocatedMs_ = 0.0;
  double appliedMs_ = 0.0;  // the size in force (a shrink keeps the allocation)
  Mutex lock_{"BAB"};
  double guiIdleMs_ = 0.0;
  std::atomic<double> playPosition_{0.0};
  std::atomic<uint64_t> loop_{1};  // in point << 32 | out point
  std::atomic<int64_t> recordPosition_{0};
  uint32_t saveCounter_ = 0;
  std::atomic<float> recordScale_{0.0f};
  std::atomic<float> playScale_{0.0f};
  std::unique_ptr<innerAudioDataProvider> provider_;
  IdleRegistration idle_{this, this};
};

}  // namespace korvane
