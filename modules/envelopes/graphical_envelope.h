#pragma once
// Drawn breakpoint envelopes: points (x, y) joined by straight lines, x in seconds (beats for
// the synced kind), y a level from 0 to 1.
//
//  - triggered kind (`Envelope(0)`): a trigger sample of exactly 1.0 restarts the envelope from
//    position 0; it runs through the points at "Speed" and holds its last value at the end;
//  - basic kind (`Envelope(1)`): four position inputs (in samples) looked up on the points;
//  - `EnvelopeSynced`: the triggered kind with its speed scaled by the sync source's tempo.
//
// The points are saved with the board and with presets as the attribute "mapContents".
//
// Threads: the point map is guarded by the lock "ENV". Editor edits wait for it; loads and
// saves retry every 10 ms; processing only tries it: a busy lock stops a playing triggered
// envelope (it holds its value until the next trigger) and gives the basic kind one block of
// held outputs. Parameters and the playback state are atomics, read by the editor at any time.

#include <array>
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "model/gui_timer.h"
#include "model/zimble.h"
#include "modules/envelopes/curve_db.h"
#include "runtime/threads.h"

namespace korvane {

class Envelope;

// The envelope's editor panel as the module calls it.
class EnvelopeEditorPanel {
 public:
  virtual ~EnvelopeEditorPanel() = default;
  // The points were replaced (a preset recall): an open curve editor reads them again.
  virtual void curveChanged() = 0;
};

// Makes the editor panel of an envelope (the module editors install it); the panel the module
// calls is written to editor. Without a factory the generic editor is used.
using EnvelopePanelFactory = ContainedGUI* (*)(Envelope* module, void* parentWindow,
                                               EnvelopeEditorPanel** editor);
void setEnvelopePanelFactory(EnvelopePanelFactory factory);

class Envelope : public Zimble, public CurveDB, public NonGuiIdleListener {
 public:
  static constexpr const char* kPointsAttribute = "mapContents";
  static constexpr int kBasicOutputs = 4;

  // 1 makes the basic kind, any other value the triggered kind.
  explicit Envelope(int kind = 0);
  ~Envelope() override;

  // The "mapContents" text of points, and the points read back from one: pairs of parts split
  // at ";", a pair with a part that is not a number skipped, a last unpaired part ignored, a
  // repeated x replacing the earlier y.
  static std::string formatPoints(const std::map<double, double>& points);
  static void parsePoints(const std::string& text, std::map<double, double>& points);

  // ---- module ----
  void describePorts() override;
  void process() override;
  void start() override;
  void initialize() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void preSave() override;
  void postLoad() override;
  int32_t updateCurrentPreset() override;
  void recallPreset(int32_t index) override;
  int32_t addPreset(bool isStatic, bool captureAttributes) override;
  int32_t copyPreset(int32_t from, int32_t to) override;

  // ---- point list ----
  std::map<double, double>* getPoints() override { return &points_; }
  double getPosition() override;
  void getPositions(std::vector<double>& out) override;
  bool hasSeveralPositions() override { return basic_; }
  void addPoint(double x, double y) override;
  void deletePoint(double x) override;
  void setSlideMode(bool on) override { slideMode_.store(on, std::memory_order_relaxed); }
  bool getSlideMode() override { return slideMode_.load(std::memory_order_relaxed); }

  // Non-GUI idle (GUI thread): after a preset recall the open panel is told, and the flag
  // cleared.
  void onNonGuiIdle() override;

  // ---- editor ----
  // The installed panel, remembered until closeGUI.
  ContainedGUI* createContainedGUI(void* parentWindow) override;
  void closeGUI() override;
  EnvelopeEditorPanel* editorPanel() const { return editor_; }

  bool isBasic() const { return basic_; }
  bool isRunning() const { return running_.load(std::memory_order_relaxed); }
  bool pointsChanged() const { return pointsChanged_.load(std::memory_order_acquire); }
  Mutex& pointsLock() { return lock_; }
  // A copy taken under the lock (tests and views that outlive a block).
  std::map<double, double> pointsCopy();

 protected:
  // One block of the triggered kind at speed s (x units per second).
  void processTriggered(double s);
  double speed() const { return speed_.load(std::memory_order_relaxed); }

 private:
  void processBasic();
  // Waits for the lock as loads and saves do: tries, sleeping 10 ms between tries.
  void lockRetrying();

  std::atomic<bool> running_{false};
  std::atomic<bool> pointsChanged_{false};
  std::atomic<bool> slideMode_{false};
  std::atomic<bool> option_{false};
  const bool basic_;
  Mutex lock_{"ENV"};
  std::map<double, double> points_;  // guarded by lock_
  std::atomic<double> position_{0.0};
  std::atomic<double> value_{0.0};
  std::array<std::atomic<double>, kBasicOutputs> held_{};
  std::array<std::atomic<double>, kBasicOutputs> positions_{};
  std::atomic<double> speed_{1.0};
  ZimbleContext* idleContext_ = nullptr;
  EnvelopeEditorPanel* editor_ = nullptr;  // GUI thread
};

// The triggered envelope whose x counts beats of its sync source's tempo.
class EnvelopeSynced : public Envelope {
 public:
  EnvelopeSynced();
  void process() override;
};

}  // namespace korvane
