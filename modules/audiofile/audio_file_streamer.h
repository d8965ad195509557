#pragma once
// The Audio File Player: one audio file of any length played from disk with speed, loop and
// seek, resampled from the file's rate to the engine's.
//
// The file is opened as a streamed read of one-second blocks (the first and last kept resident,
// a lead-in of sixteen engine blocks in front of each block, blocks freed after use); the disk
// streamer thread reads ahead while the module renders. It is a source: it renders in the
// pre-clock tick (through its ClockRegistration), so that its outputs are ready before the graph
// is pulled, and only while an output is connected.
//
// Threads: the reader and its cursor are guarded by "ZAFS". The render only try-locks it (a busy
// lock gives a silent block); the file is opened from the GUI thread (named command
// "AFS_setAudioFile", posted as context event 12 when "Audio File" changes), on a thread of its
// own when the open decodes the whole file, and installed on the GUI thread; "Play" and seeks
// take the lock on ordinary threads. A processing thread that finds the lock busy hands its
// start or seek to the next holder of the lock through a hand-off queue. Speed, loop and the
// play state are atomics the render reads at each block.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/clock_registration.h"
#include "media/streamed_read.h"
#include "model/clock_listener.h"
#include "model/handoff.h"
#include "model/zimble.h"
#include "runtime/processing_thread.h"
#include "runtime/threads.h"

namespace korvane {

// What the player tells its editor panel; both only mark work for the panel's next idle tick,
// so they may be called from the processing thread.
class AudioFileStreamerView {
 public:
  virtual ~AudioFileStreamerView() = default;
  virtual void setFileLoaded(bool loaded) = 0;
  // Redraw, forgetting the position last drawn.
  virtual void requestRefresh() = 0;
};

// The operations the player's panel drives it through.
class AudioFileStreamerBase : public Zimble {
 public:
  // Opens a file (an empty path clears it); true when a file is open afterwards.
  virtual bool setAudioFile(const std::string& path) = 0;
  virtual void seek(uint64_t frame) = 0;
  // The open reader, or null (the panel draws from it).
  virtual StreamedAudioFileRead* stream() = 0;
  // A file is being opened on a thread of its own (it is decoded to its end: its frames are
  // counted, or its last block is reached by reading in order).
  virtual bool isOpening() { return false; }
  // While a file is opening: the share of it decoded so far (0 to 1; 0 when its length is not
  // even estimated); -1 otherwise.
  virtual double openingProgress() { return -1.0; }
  virtual uint64_t position() = 0;
  virtual bool state() = 0;
};

class AudioFileStreamer;
// Builds the player's panel; installed by the editor panels at start-up. Without it the generic
// parameter editor shows.
using AudioFileStreamerPanelFactory = ContainedGUI* (*)(AudioFileStreamer* module, void* parentWindow);
void setAudioFileStreamerPanelFactory(AudioFileStreamerPanelFactory factory);

class AudioFileStreamer : public AudioFileStreamerBase, public ClockListener {
 public:
  enum ParameterId : int32_t {
    kAudioFile = 0,
    kPlay = 1,
    kHome = 2,
    kLoopMode = 3,
    kSpeed = 4,
    kFrames = 5,
  };
  static constexpr const char* kSetAudioFileCommand = "AFS_setAudioFile";
  // Posted by the opening thread when a file that had to be decoded to its end is open (or
  // refused): the GUI thread then installs it.
  static constexpr const char* kFileOpenedCommand = "AFS_fileOpened";
  static constexpr const char* kOSCAudioFileSet = "audiofile_set";
  static constexpr const char* kOSCAudioFileSeek = "audiofile_seek";
  static constexpr uint32_t kBlockMilliseconds = 1000;
  static constexpr double kLeadInBlocks = 16.0;
  static constexpr uint32_t kReadFlags = StreamedAudioFileRead::kPreloadFirst |
                                         StreamedAudioFileRead::kPreloadLast |
                                         StreamedAudioFileRead::kFreeOnReturn |
                                         StreamedAudioFileRead::kPlayThroughUnderflow;  // 102
  // Steps above this (file frames per output sample) give silence.
  static constexpr float kMaxStep = 16.0f;
  static constexpr double kMinSpeed = 0.1;

  explicit AudioFileStreamer(int N);
  ~AudioFileStreamer() override;

  // ---- module ----
  void initialize() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;
  void preDSPInfoChanged() override;
  void dspSettingsChanged() override;
  void process() override;
  void channelConnectionChanged(int side, uint32_t port, bool disconnected) override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  bool executeCommand(const std::string& command, const std::string& argument) override;
  void closeGUI() override;
  void listOSCCommands(std::vector<std::string>& out) override;
  bool getOSCCommandHelp(const std::string& name, std::string& out) override;
  void executeOSCCommand(const std::string& address,
                         const std::vector<OSCCommandArgument>& arguments) override;
  void tick(uint64_t stamp, bool isPre) override;

  // ---- player operations ----
  bool setAudioFile(const std::string& path) override;
  // Frames at or past the end: the end (looping: modulo the frame count).
  void seek(uint64_t frame) override;
  StreamedAudioFileRead* stream() override { return reader_.load(std::memory_order_acquire); }
  bool isOpening() override { return opening_ != nullptr; }  // GUI thread
  double openingProgress() override;                         // GUI thread
  uint64_t position() override;
  bool state() override { return playing_.load(std::memory_order_acquire); }

  // The panel, or null; set by the panel when it opens and cleared when it closes.
  void setView(AudioFileStreamerView* view) { view_.store(view, std::memory_order_release); }

  int outputCount() const { return outputs_; }
  uint32_t fileChannels() const { return fileChannels_.load(std::memory_order_acquire); }
  double speed() const { return speed_.load(std::memory_order_relaxed); }
  // File frames per output sample of the last rendered block.
  float lastStep() const { return lastStep_.load(std::memory_order_relaxed); }
  bool outputsConnected() const { return outputsConnected_.load(std::memory_order_acquire); }
  const ClockRegistration& registration() const { return registration_; }

 private:
  // A start or seek a processing thread could not make under the lock.
  struct Request {
    enum Kind : uint32_t { kStart = 0, kSeek = 1 };
    uint32_t kind = kStart;
    uint64_t frame = 0;
  };
  // "ZAFS" for a scope: waited for on ordinary threads, only tried on processing threads.
  using Hold = ProcessingAwareHold<Mutex>;

  // Under the lock.
  void drainRequests();
  void startLocked();
  // Points the cursor at the reader's first block and its sample format's kernels.
  void bindCursorLocked(StreamedAudioFileRead& reader);
  void seekLocked(uint64_t frame);
  void closeReaderLocked();
  // Shows that no file is loaded (path, frame count, panel).
  void showNoFile(bool clearPath);
  void request(const Request& r);
  void silence(uint32_t from, uint32_t to);
  void pointCursorAtOutputs();
  void firePlay(bool value);
  void tellView(bool loaded);
  void popup(const std::string& text);
  bool readBool(int32_t id);
  double readSpeed();
  // Frames of lead-in before each block: sixteen engine blocks.
  uint32_t leadInFrames();
  StreamedAudioFileRead* openReader(const std::string& path, uint32_t leadIn,
                                    const CountProgress& progress);
  // Makes the new reader the player's (GUI thread).
  void installReader(StreamedAudioFileRead* reader);
  void refuseFile(const std::string& text);
  // The open running on its own thread, if any: cancelled and waited for.
  void cancelOpening();
  void finishOpening();

  // A file being opened on a thread of its own (GUI thread's; the thread fills the result).
  struct Opening {
    std::thread thread;
    std::atomic<bool> cancel{false};
    std::atomic<int64_t> counted{0};  // frames decoded so far
    int64_t estimate = 0;             // the frames known before the open, 0 when none
    std::mutex mutex;
    bool done = false;  // under mutex, as the two below
    StreamedAudioFileRead* reader = nullptr;
    std::string refusal;
  };
  std::unique_ptr<Opening> opening_;

  const int outputs_;
  std::atomic<StreamedAudioFileRead*> reader_{nullptr};
  std::atomic<uint32_t> fileChannels_{0};
  std::atomic<AudioFileStreamerView*> view_{nullptr};
  Mutex lock_{"ZAFS"};
  std::atomic<bool> playing_{false};
  std::atomic<bool> stoppedAtEnd_{false};
  std::atomic<bool> outputsConnected_{false};
  std::atomic<bool> loop_{false};
  std::atomic<double> speed_{1.0};
  std::atomic<double> shownPosition_{0.0};
  std::atomic<float> lastStep_{0.0f};
  bool warnOnRateMismatch_ = true;
  // "Play", kept for the processing thread: at a file's end it turns Play off, and a lookup in
  // the parameter table fails there while another thread holds the parameter lock.
  Parameter* play_ = nullptr;
  StreamCursor cursor_{};  // under the lock
  HandOffQueue<Request, 16> requests_;
  ClockRegistration registration_{this, ClockRegistration::List::Pre};
};

}  // namespace korvane
