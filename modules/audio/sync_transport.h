#pragma once
// A port-less transport master: once per cycle it advances a musical position
// at its own tempo and time signature and publishes it as the TransportInfo
// of its SyncSource to every module that follows it. Play, Pause, Home,
// Rewind, FF and End drive it; it loops between an in and an out point.
//
// The transport state is shared by the processing thread (the per-cycle
// update, which only try-locks it and leaves the position where it is for a
// block when an edit holds it), the GUI thread and the OSC thread (which lock
// it around plain state changes only, never while they set or fire
// parameters). Relocations requested while playing go through the pending
// locate and jump values, which the next cycle consumes.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "model/musical_time.h"
#include "model/sync.h"
#include "model/zimble.h"

namespace korvane {

class SyncTransport;

// Builds the transport panel; installed by the editor panels at start-up.
// Without it the generic parameter editor shows.
using SyncTransportEditorFactory = ContainedGUI* (*)(SyncTransport* module, void* parentWindow);
void setSyncTransportEditorFactory(SyncTransportEditorFactory factory);

class SyncTransport : public Zimble, public SyncSource {
 public:
  static constexpr const char* kTypeId = "com.korvane.SyncTransport";
  enum ParameterId : int32_t {
    kPlay = 0,
    kPause = 1,
    kHome = 2,
    kRewind = 3,
    kFF = 4,
    kEnd = 5,
    kBPM = 6,
    kNumerator = 7,
    kDenominator = 8,
    kLoopMode = 9,
    kInPPQ = 10,
    kOutPPQ = 11,
  };

  SyncTransport();
  ~SyncTransport() override;

  void initialize() override;
  void process() override {}
  void parameterChanged(int32_t id, Parameter* parameter) override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;
  std::string getOwnerUID() const override { return getUID(); }

  // The per-cycle update and publication (ticked by the sync-source manager).
  void notifyListeners() override;

  // Editor and OSC operations.
  std::string setIn(const std::string& musical, const std::string& ppqText, double& value,
                    bool isMusical);
  std::string setOut(const std::string& musical, const std::string& ppqText, double& value,
                     bool isMusical);
  double getPosition(std::string& text);
  double getInPoint(std::string& text);
  double getOutPoint(std::string& text);
  double getInPpq();
  double getOutPpq();
  std::string getInText();
  std::string getOutText();
  void locate(double fraction);
  double getLoopFraction();
  bool isPlaying() const { return playing_.load(std::memory_order_acquire); }
  bool takeMarkersChanged() { return markersChanged_.exchange(false); }

  void listOSCCommands(std::vector<std::string>& out) override;
  bool getOSCCommandHelp(const std::string& name, std::string& out) override;
  void executeOSCCommand(const std::string& address,
                         const std::vector<OSCCommandArgument>& arguments) override;

  // Tests: the signature bars are counted with.
  void getSignatureInForce(int32_t& numerator, int32_t& denominator);
  double getTempo() const { return tempo_.load(std::memory_order_relaxed); }

 private:
  std::string setPoint(bool isIn, const std::string& musical, const std::string& ppqText,
                       double& value, bool isMusical);
  bool applyTimeSignature();  // state lock held
  void advance(const DSPInfo& dsp);
  void moveByBar(bool forward);
  bool readBool(int32_t id);
  double readReal(int32_t id, double fallback);

  std::recursive_mutex state_;
  MusicalTime in_, out_, curr_;
  int32_t numerator_ = 4, denominator_ = 4;  // in force
  std::atomic<int32_t> requestedNumerator_{4}, requestedDenominator_{4};
  double samplePos_ = 0.0;
  double pendingLocate_ = 0.0;  // -1: none
  double pendingJump_ = 0.0;    // 0: none
  double trackedBarStart_ = 0.0;
  double publishedIn_ = 0.0, publishedOut_ = 0.0;
  std::atomic<bool> playing_{false};
  bool jumped_ = false;
  bool signatureCheckDue_ = true;
  std::atomic<bool> markersChanged_{false};
  bool previousPlaying_ = false;
  bool previousLoop_ = false;
  std::atomic<bool> loopMode_{false}, play_{false}, pause_{false};
  std::atomic<double> tempo_{120.0};
  SyncSourceManager* manager_ = nullptr;
};

}  // namespace korvane
