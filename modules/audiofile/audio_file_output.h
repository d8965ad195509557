#pragma once
// The Audio File Recorder: writes its N audio inputs to disk, as one interleaved file or as one
// file per input (or per pair of inputs). Nothing pulls it: it pulls its inputs itself in the
// post-clock tick and hands them, as 32-bit floats, to a StreamedAudioFileWrite, which the disk
// streamer writes on its thread (at once on the rendering thread while rendering offline). The
// format follows the file name's extension, the sample format "Bit depth"; takes, time stamps and
// appending to the previous recording's file follow the naming switches.
//
// Threads: the writers and their block buffers are guarded by the lock "ZAFO". The tick takes it
// by try-lock only (a busy lock skips the block: a start, stop or layout change is running);
// starts and stops take it blocking on the thread that switched "Recording". A switch made on a
// processing thread is carried out by the next non-GUI idle tick instead, so files are never
// opened or closed there. A change of the file layout ("Create multiple files", "Channels per
// file") that arrives while recording is applied at the next start. The names (the claimed file,
// the last recorded text, the file the size display reads) have a lock of their own.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/clock_registration.h"
#include "model/clock_listener.h"
#include "model/data_recorder.h"
#include "model/gui_timer.h"
#include "model/idle_registration.h"
#include "model/zimble.h"
#include "runtime/threads.h"

namespace korvane {

class StreamedAudioFileWrite;

class AudioFileOutput : public Zimble,
                        public NonGuiIdleListener,
                        public ClockListener,
                        public DataRecorder {
 public:
  enum Ids : int32_t {
    kBitDepth = 0,
    kFile = 1,
    kRecording = 2,
    kNewFilePerRecord = 3,
    kCurrentTake = 4,
    kElapsedTime = 5,
    kSizeOnDisk = 6,
    kMultipleFiles = 7,
    kChannelsPerFile = 8,
    kNeverOverwrite = 9,
    kSaveFilename = 10,
    kNeverAppend = 11,
  };
  static constexpr const char* kSetFilenameCommand = "AFR_setFilename";
  static constexpr const char* kFilenameSetOSC = "filename_set";
  static constexpr const char* kNoSelection = "No Selection";

  explicit AudioFileOutput(int N, bool multiple = false);
  ~AudioFileOutput() override;

  void initialize() override;
  void process() override {}
  void preDSPInfoChanged() override { registration_.beforeChange(*this); }
  void dspSettingsChanged() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  bool executeCommand(const std::string& command, const std::string& argument) override;
  void listOSCCommands(std::vector<std::string>& out) override;
  bool getOSCCommandHelp(const std::string& name, std::string& out) override;
  void executeOSCCommand(const std::string& address,
                         const std::vector<OSCCommandArgument>& arguments) override;

  void tick(uint64_t stamp, bool isPre) override;
  void onNonGuiIdle() override;
  bool isRecording() const override { return recording_.load(std::memory_order_acquire); }

  // Claims the name "File" gives (GUI thread, through "AFR_setFilename").
  void setFilename();

  int64_t framesRecorded() const { return framesRecorded_.load(std::memory_order_relaxed); }
  int take() const { return take_.load(std::memory_order_relaxed); }
  // Files the recorder writes per recording (1, or N / channels per file).
  size_t slotCount();
  // The name claimed for writing (empty while recording or without a file).
  std::string reservedName();
  const ClockRegistration& registration() const { return registration_; }

 private:
  struct FileSlot {
    StreamedAudioFileWrite* writer = nullptr;
    float* buffer = nullptr;  // one block of this file's interleaved frames
    uint32_t firstInput = 0;
    uint32_t channels = 1;
    bool clip = true;  // integer files limit samples to -1..1
  };

  // The file name for file `index` (-1: the single file); `candidate` gets the text a later
  // recording compares with "File" to append or to advance the take.
  std::string buildName(const std::string& file, int index, bool checkExisting,
                        std::string& candidate);
  void startRecording();
  void stopRecording();
  // Applies the file layout now, or at the next start while recording. Takes lock_.
  void reconfigure();
  // Closes the writers and lays the slots out anew; under lock_.
  void configureLocked();
  // Closes every open writer (at once with now); with release the claimed name is given back.
  void closeWriters(bool now, bool release);
  void releaseReservation();
  void recordBlock();
  bool offline() const;
  bool boolOf(int32_t id) const;
  std::string textOf(int32_t id) const;
  void showText(int32_t id, const std::string& text);
  void postMessage(const std::string& text);
  void postDirty();

  const uint32_t inputs_;
  Mutex lock_{"ZAFO"};
  std::vector<FileSlot> slots_;    // under lock_
  bool slotsMultiple_ = false;     // the slots are files of multiple-files mode; under lock_
  bool configurePending_ = false;  // under lock_
  std::atomic<size_t> slotCount_{1};
  std::atomic<int> bitDepth_{16};
  std::atomic<int> channelsPerFile_{1};
  std::atomic<int> take_{1};
  std::atomic<bool> recording_{false};
  std::atomic<bool> multipleFiles_{false};
  std::atomic<bool> newFilePerRecord_{false};
  std::atomic<bool> neverOverwrite_{false};
  std::atomic<bool> neverAppend_{false};
  std::atomic<bool> timestamped_{false};
  std::atomic<int64_t> framesRecorded_{0};
  // A switch of "Recording" made on a processing thread: -1 none, 0 stop, 1 start.
  std::atomic<int> pendingSwitch_{-1};
  std::mutex names_;
  std::string reservedName_;
  std::string lastFileText_;
  std::string sizePath_;           // slot 0's file while recording
  int64_t lastSecondsShown_ = -1;  // GUI thread
  ClockRegistration registration_{this, ClockRegistration::List::Post};
  IdleRegistration idle_{nullptr, this};
};

}  // namespace korvane
