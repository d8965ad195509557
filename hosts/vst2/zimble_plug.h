#pragma once
// The host module of one kind of a module plug-in library (the program's own plug-in interface,
// hosts/vst2/sdk/zimble_plugin.h). It loads the library through the plug-in library cache,
// creates the kind's instance, builds ports and parameters from the instance's answers, runs
// it each block with 32-bit float audio, fixed MIDI buffers and transport, answers its host
// callbacks, and keeps its state in the module's named values "pluginData", "pluginDataSize"
// and "pluginDataSizeCompressed".
//
// Threads: set-up, state, idle and the media pool's calls on the GUI thread; process and
// clockTick on the thread that evaluates the module; notifyListeners on the thread that ticks
// the sync sources. The library's host callbacks run on whatever thread it calls from.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "hosts/vst2/sdk/zimble_plugin.h"
#include "media/media_file.h"
#include "model/clock_listener.h"
#include "model/gui_timer.h"
#include "model/late_parameters.h"
#include "model/sync.h"
#include "model/zimble.h"

namespace korvane {

class ZimblePlug : public Zimble,
                   public ClockListener,
                   public SyncSource,
                   public LateParameters,
                   public MediaPoolUser,
                   public NonGuiIdleListener {
 public:
  // The choice of an audio-file parameter that holds no file.
  static constexpr const char* kNoFile = "        None";

  ZimblePlug(const std::string& typeId, const std::string& typeName,
             const std::string& libraryPath);
  ~ZimblePlug() override;

  // ---- module ----
  void preSave() override;
  void postLoad() override;
  void dspSettingsChanged() override;
  void describePorts() override;
  void process() override;
  void start() override;
  void stop() override;
  bool init(ZimbleContext* context, DSPInfo* dsp) override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  // ---- post-clock tick of a module without outputs ----
  void tick(uint64_t stamp, bool isPre) override;

  // ---- sync source ----
  void notifyListeners() override;
  std::string getOwnerUID() const override { return getUID(); }

  // ---- media pool and idle ----
  void mediaAdded(const std::string& path, const std::string& name, int kind) override;
  void mediaRemoved(const std::string& path, const std::string& name, int kind) override;
  void onNonGuiIdle() override;

  // Releases the pool reference the parameter held and takes one on path (when not empty).
  void setFileParameter(int32_t id, const std::string& path);

  // ---- read access ----
  const std::string& libraryPath() const { return libraryPath_; }
  bool holdsLibrary() const { return holdsLibrary_; }
  bool hasInstance() const { return instance_ != nullptr; }
  bool isSyncSource() const { return isSyncSource_; }
  bool followsSync() const { return followsSync_; }
  bool isPostClockListener() const { return postClock_; }
  const std::map<int32_t, std::string>& filePaths() const { return filePaths_; }
  const ZimbleTransport& transportOut() const { return transportOut_; }
  // MIDI input events beyond a port's room, and output counts out of range, since creation.
  uint64_t droppedInputEvents() const { return droppedInput_.load(std::memory_order_relaxed); }
  uint64_t clampedOutputCounts() const { return clampedOutput_.load(std::memory_order_relaxed); }

  // The library's calls into the host.
  static void hostCallback(ZimbleHost* host, int32_t opcode, int32_t id, void* data);

 private:
  void dispatch(int32_t opcode, void* in, void* out);
  bool live() const { return instance_ != nullptr && isEnabled(); }
  void fillDSP(ZimbleDSP& record) const;
  void allocateAudioBuffers();
  void reserveMIDIOutputs();
  bool createParameters();
  void createParameter(const ZimbleParamInfo& info);
  void initTransportOut();
  void handleHostCall(int32_t opcode, int32_t id, void* data);
  void selectAudioFile(int32_t id, ZimbleAudioFile& record);
  void runProcess();
  void reportOverflows();

  std::string libraryPath_;
  bool holdsLibrary_ = false;  // one cache reference taken by init, given back once
  void* library_ = nullptr;
  ZimbleNewInstance newInstance_ = nullptr;
  ZimbleDeleteInstance deleteInstance_ = nullptr;
  ZimblePlugin* instance_ = nullptr;
  ZimbleHost host_{};

  uint32_t audioIn_ = 0, audioOut_ = 0, midiIn_ = 0, midiOut_ = 0;
  uint32_t frequencyIn_ = 0, frequencyOut_ = 0, magnitudeIn_ = 0, magnitudeOut_ = 0;
  std::vector<float> audioStore_;  // every port's block, inputs first
  std::vector<float*> audioInPtrs_, audioOutPtrs_;
  std::vector<ZimbleMidiBuffer> midiInBuffers_, midiOutBuffers_;
  std::vector<float**> frequencyInPtrs_, frequencyOutPtrs_, magnitudeInPtrs_, magnitudeOutPtrs_;
  ZimbleTransport transportIn_{};
  ZimbleTransport transportOut_{};

  bool isSyncSource_ = false;
  bool followsSync_ = false;
  bool postClock_ = false;
  bool idleListening_ = false;
  bool mediaListening_ = false;
  SyncSourceManager* syncManager_ = nullptr;

  // The library's own parameters by id, for host calls on the processing thread: a lookup in
  // the parameter table fails there while another thread holds the parameter lock. Filled by
  // init, before any processing; the module keeps these parameters as long as it lives.
  std::map<int32_t, Parameter*> ownParameters_;
  std::vector<int32_t> fileParameters_;
  std::map<int32_t, std::string> filePaths_;
  // Float copies of the pool's 64-bit channels, handed to the library per parameter.
  std::map<int32_t, std::vector<std::vector<float>>> fileSamples_;

  std::atomic<uint64_t> droppedInput_{0};
  std::atomic<uint64_t> clampedOutput_{0};
  bool droppedReported_ = false;
  bool clampedReported_ = false;
};

}  // namespace korvane
