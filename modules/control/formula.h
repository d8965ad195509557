#pragma once
// The formula modules: f(x, y, z) of a formula the user types, with x, y and z taken from the
// three inputs. One class serves four kinds: mode bit 0 selects the recursive variant (the
// formula reads the last four values of each input and of its own result through prevX, prevY,
// prevZ and prevR), bit 1 the discrete form.
//
// The formula is compiled on the GUI thread (a posted module command after every change of
// parameter 0) and evaluated on the processing thread. A new compiled formula is published to
// the processing thread, which adopts it at the start of a block (or of a one-sample value or
// a discrete cycle) and hands the one it replaces back through a queue; the GUI thread frees
// what comes back. So no evaluation ever runs on a released formula and the processing thread
// neither blocks nor frees memory.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "model/handoff.h"
#include "modules/control/control_value.h"
#include "modules/control/formula_engine.h"

namespace korvane {

class ZimbleFunction : public ControlValueZimble {
 public:
  static constexpr int32_t kModeRecursive = 1;
  static constexpr int32_t kModeDiscrete = 2;
  // Blocks shorter than this are evaluated sample by sample.
  static constexpr uint32_t kMinBlockEvaluation = 8;

  ZimbleFunction();  // mode 0
  explicit ZimbleFunction(int mode);
  ~ZimbleFunction() override;

  bool init(ZimbleContext* context, DSPInfo* dsp) override;
  void describePorts() override;
  void process() override;
  void processOneValue() override;
  void lockForCycle() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  // "ZF_setFunction" compiles parameter 0 (GUI thread).
  bool executeCommand(const std::string& command, const std::string& argument) override;
  void dspSettingsChanged() override;
  void stop() override;

  // Compiles the text of parameter 0 and publishes it; true on success (GUI thread).
  bool compileFormula();

  int32_t mode() const { return mode_; }
  bool isRecursive() const { return (mode_ & kModeRecursive) != 0; }
  // Whether a compiled formula is in use (false while compiling and after a failure).
  bool isCompiled() const { return compiled_.load(std::memory_order_acquire); }
  // Position of the last compile error, -1 after a success.
  int32_t lastErrorPosition() const { return errorPosition_; }
  // Whether the last block of mode 0 went through the block evaluation.
  bool lastBlockWasWhole() const { return lastBlockWhole_; }
  // History n (1 newest .. 4) of x (0), y (1), z (2) or the result (3).
  double history(int which, int n) const { return history_[which][n]; }

  // The seven functions added to the formula language, declared once per process.
  static void declareAddedFunctions();

 private:
  struct Formula {
    FormulaHandle handle;
    bool extraFunctions = false;  // uses round, trunc or log10
  };
  static constexpr size_t kRetiredCapacity = 8;

  // Processing thread: takes up a newly published formula.
  void adoptPending();
  // The formula to evaluate now, or null (processing thread).
  const Formula* current();
  // GUI thread: frees the formulas the processing thread handed back.
  void releaseRetired();
  void fillFunctionTable();
  void makeBlockArrays();
  double evaluate(const Formula& f, double x, double y, double z);
  void pushHistory(int which, double value);
  void processDiscrete();

  static double prevX(double argument, void* user);
  static double prevY(double argument, void* user);
  static double prevZ(double argument, void* user);
  static double prevR(double argument, void* user);
  static double zero(double argument, void* user);
  static double roundHalfUp(double argument, void* user);
  static double truncate(double argument, void* user);
  static double log10Of(double argument, void* user);

  const int32_t mode_;
  FormulaFunctionTable table_;
  FormulaWorkHandle work_;
  std::vector<float> xIn_, yIn_, zIn_, out_;

  // Hand-off of compiled formulas between the GUI and the processing thread.
  std::atomic<Formula*> pending_{nullptr};
  Formula* active_ = nullptr;  // processing thread
  HandOffQueue<Formula*, kRetiredCapacity> retired_;
  std::atomic<bool> compiled_{false};
  bool compiling_ = false;      // GUI thread
  int32_t errorPosition_ = -1;  // GUI thread
  bool lastBlockWhole_ = false;

  // history_[which][n], n = 1 newest .. 4 oldest; entry 0 unused.
  double history_[4][5] = {};
};

}  // namespace korvane
