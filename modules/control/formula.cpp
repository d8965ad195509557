/*
 * Evaluates a typed formula of x, y and z for each audio sample, one-sample value or discrete time
 * slot. A text change posts a command, whose handler compiles the text on the GUI thread and
 * leaves the result in pending_; the processing paths fetch it through current(), evaluate it and
 * send the replaced one back through retired_. The compiled_ flag decides whether the adopted
 * formula is used or zero is put out. In the recursive kinds each evaluation is followed by a push
 * into the histories that prevX, prevY, prevZ and prevR read.
 */
#include "modules/control/formula.h"

#include <cmath>
#include <mutex>

#include "model/zimble_commands.h"
#include "runtime/log.h"

namespace korvane {
namespace {

constexpr const char* kFormulaCommand = "ZF_setFunction";
constexpr int32_t kEventMessagePopup = 5;

// The added functions in declaration order; the first four read the histories.
constexpr const char* kAddedNames[7] = {"prevX", "prevY", "prevZ", "prevR",
                                        "round", "trunc", "log10"};
constexpr int kHistoryFunctions = 4;

const char* wordFor(int mode) {
  return (mode & ZimbleFunction::kModeRecursive) ? "RecursiveFunction" : "Function";
}
const char* typeNameFor(int mode) {
  return (mode & ZimbleFunction::kModeRecursive) ? "Function (Recursive)" : "Function";
}

// Block evaluation runs without the module's function table, so there these three names would give
// the zero they are declared with; a formula containing them must go sample by sample. A plain
// text search is enough, as a needless match costs only speed.
bool usesExtraFunctions(const std::string& text) {
  return text.find("round") != std::string::npos || text.find("trunc") != std::string::npos ||
         text.find("log10") != std::string::npos;
}

}  // namespace

ZimbleFunction::ZimbleFunction() : ZimbleFunction(0) {}

ZimbleFunction::ZimbleFunction(int mode)
    : ControlValueZimble(wordFor(mode), typeNameFor(mode), (mode & kModeDiscrete) != 0, 3, 1),
      mode_(mode & 3) {
  clearFlags(kFlagRandomize);
  Parameter* p = insertParameter(new Parameter(this, 0, "f(x,y,z)=", std::string("x+y+z"),
                                               kControlTextBox, true, "", kScalingLinear));
  p->setAttribute("useLargeTextBox", "1");
  p->setAttribute("useLargeTextBoxHeight", "1");
  addOSCCommand("function_set", "Set the function:\n[string]", kAcceptText,
                [this](const OSCCommandArgument* first) { setAndFireText(0, first->stringValue); });
}

// A formula is held by exactly one of the retired queue, pending_ and active_, so the three
// releases never meet the same pointer twice.
ZimbleFunction::~ZimbleFunction() {
  // No cycle runs any more: everything still held is ours to free.
  releaseRetired();
  delete pending_.exchange(nullptr, std::memory_order_acq_rel);
  delete active_;
  active_ = nullptr;
}

// ---------------------------------------------------------------- added functions

void ZimbleFunction::declareAddedFunctions() {
  static std::once_flag once;
  std::call_once(once, [] {
    // All seven are declared with zero(), which makes the names translate; what they compute comes
    // from each module's own table.
    for (int i = 0; i < 7; ++i) {
      formulaDeclareFunction(kAddedNames[i], &ZimbleFunction::zero, 1, i < kHistoryFunctions);
    }
  });
}

double ZimbleFunction::zero(double, void*) { return 0.0; }

// Values n steps back for n = 1..4 (the argument truncated toward zero), else 0.
#define ZIMBLE_FUNCTION_PREV(NAME, WHICH)                                \
  double ZimbleFunction::NAME(double argument, void* user) {             \
    if (user == nullptr) return 0.0;                                     \
    const int32_t n = truncToInt32(argument);                            \
    if (n < 1 || n > 4) return 0.0;                                      \
    return static_cast<const ZimbleFunction*>(user)->history_[WHICH][n]; \
  }
ZIMBLE_FUNCTION_PREV(prevX, 0)
ZIMBLE_FUNCTION_PREV(prevY, 1)
ZIMBLE_FUNCTION_PREV(prevZ, 2)
ZIMBLE_FUNCTION_PREV(prevR, 3)
#undef ZIMBLE_FUNCTION_PREV

double ZimbleFunction::roundHalfUp(double argument, void*) {
  // Halves go upward on both sides of zero: 2.5 gives 3 and -2.5 gives -2.
  return static_cast<double>(truncToInt64(std::floor(argument + 0.5)));
}

double ZimbleFunction::truncate(double argument, void*) {
  return static_cast<double>(truncToInt32(argument));
}

double ZimbleFunction::log10Of(double argument, void*) { return std::log10(argument); }

void ZimbleFunction::fillFunctionTable() {
  const FormulaFunction own[7] = {isRecursive() ? &ZimbleFunction::prevX : &ZimbleFunction::zero,
                                  isRecursive() ? &ZimbleFunction::prevY : &ZimbleFunction::zero,
                                  isRecursive() ? &ZimbleFunction::prevZ : &ZimbleFunction::zero,
                                  isRecursive() ? &ZimbleFunction::prevR : &ZimbleFunction::zero,
                                  &ZimbleFunction::roundHalfUp,
                                  &ZimbleFunction::truncate,
                                  &ZimbleFunction::log10Of};
  // Starting from an empty table leaves the entries of other declared functions null, for which
  // the evaluation falls back to the declared implementation.
  table_ = FormulaFunctionTable{};
  for (int i = 0; i < 7; ++i) {
    const int index = formulaDeclaredIndex(kAddedNames[i]);
    if (index < 0) continue;
    FormulaFunctionTable::Entry& e = table_.entries[size_t(index)];
    e.function = own[i];
    e.parameters = 1;
    e.varying = isRecursive() && i < kHistoryFunctions;
  }
}

// ---------------------------------------------------------------- lifecycle

bool ZimbleFunction::init(ZimbleContext* context, DSPInfo* dsp) {
  if ((mode_ & kModeDiscrete) == 0 && !work_) work_ = newFormulaWork();
  // The names must be declared and the table filled before the base's init, since a compilation
  // posted from there has to find them.
  declareAddedFunctions();
  fillFunctionTable();
  for (auto& h : history_) {
    for (double& v : h) v = 0.0;
  }
  // The base creates the ports and announces every parameter, which posts the compilation.
  bool ok = ControlValueZimble::init(context, dsp);
  if ((mode_ & kModeDiscrete) == 0 && !work_) {
    logError("ZimbleFunction::init() failure... no memory for the formula evaluation");
    ok = false;
  }
  makeBlockArrays();
  return ok;
}

void ZimbleFunction::describePorts() {
  setPortName(kSideInput, 0, "Variable x input");
  setPortName(kSideInput, 1, "Variable y input");
  setPortName(kSideInput, 2, "Variable z input");
  setPortName(kSideOutput, 0, "Function Output");
}

void ZimbleFunction::makeBlockArrays() {
  // Only mode 0 evaluates whole blocks; the other modes get empty arrays. The sizes are set here
  // so that processing never has to allocate.
  const size_t n = (mode_ == 0 && getDSPInfo() != nullptr) ? getDSPInfo()->bufferSize : 0;
  xIn_.assign(n, 0.0f);
  yIn_.assign(n, 0.0f);
  zIn_.assign(n, 0.0f);
  out_.assign(n, 0.0f);
}

void ZimbleFunction::dspSettingsChanged() { makeBlockArrays(); }

void ZimbleFunction::stop() {
  ControlValueZimble::stop();
  for (auto& h : history_) {
    for (double& v : h) v = 0.0;
  }
}

void ZimbleFunction::parameterChanged(int32_t id, Parameter* parameter) {
  ControlValueZimble::parameterChanged(id, parameter);
  // Any thread may change the parameter, so the compilation is only posted here and runs in
  // executeCommand.
  if (id == kParamAll || id == 0) postModuleCommand(*this, kFormulaCommand, "");
}

bool ZimbleFunction::executeCommand(const std::string& command, const std::string& argument) {
  const bool handled = ControlValueZimble::executeCommand(command, argument);
  if (command != kFormulaCommand) return handled;
  compileFormula();
  return true;
}

// ---------------------------------------------------------------- compiling (GUI thread)

bool ZimbleFunction::compileFormula() {
  // Emptying the queue first makes room for the formula that processing will hand back when it
  // adopts the new one.
  releaseRetired();
  // Processing outputs 0 from here until a compilation succeeds.
  compiled_.store(false, std::memory_order_release);
  if (compiling_) return false;
  compiling_ = true;
  const std::string text = textParameter(0);
  int32_t position = -1;
  FormulaHandle handle = formulaTranslate(text, "xyz", position);
  errorPosition_ = position;
  bool ok = false;
  if (handle) {
    Formula* f = new Formula{std::move(handle), usesExtraFunctions(text)};
    // A formula published earlier and not yet taken up was never seen by processing.
    delete pending_.exchange(f, std::memory_order_acq_rel);
    renameTo(text);
    compiled_.store(true, std::memory_order_release);
    ok = true;
  } else {
    // The error text is kept per thread, so it must be fetched on the thread that translated.
    std::string message = formulaLastError();
    logError(message);
    if (ZimbleContext* context = getContext()) {
      ContextEvent event(kEventMessagePopup, message);
      context->pushEvent(kEventMessagePopup, &event);
    }
  }
  compiling_ = false;
  return ok;
}

void ZimbleFunction::releaseRetired() {
  Formula* f = nullptr;
  while (retired_.pop(f)) delete f;
}

// ---------------------------------------------------------------- processing

void ZimbleFunction::adoptPending() {
  if (pending_.load(std::memory_order_acquire) == nullptr) return;
  // The replaced formula goes back to the GUI thread; with the queue full the current one stays
  // in use until the GUI thread has emptied it.
  if (active_ != nullptr && !retired_.push(active_)) return;
  // Between the check above and here the GUI thread may have replaced the pending formula and
  // deleted the one seen, so the pointer comes from this exchange and not from the load. It cannot
  // be null, since while processing runs only this method empties the slot.
  active_ = pending_.exchange(nullptr, std::memory_order_acq_rel);
}

const ZimbleFunction::Formula* ZimbleFunction::current() {
  // The flag is read first: a formula published before the flag was set is then visible.
  const bool on = compiled_.load(std::memory_order_acquire);
  adoptPending();
  // While the flag is down the adopted formula stays held but is not evaluated.
  return on ? active_ : nullptr;
}

void ZimbleFunction::lockForCycle() { adoptPending(); }

// Inputs are narrowed to float as in the block evaluation, so both paths see the same values; this
// is passed on as the user pointer through which prevX and its siblings reach the history.
double ZimbleFunction::evaluate(const Formula& f, double x, double y, double z) {
  return formulaValue2(*f.handle, &table_, static_cast<float>(x), static_cast<float>(y),
                       static_cast<float>(z), this);
}

void ZimbleFunction::pushHistory(int which, double value) {
  double* h = history_[which];
  // The oldest moves first, so that no value is overwritten before it is copied. With 4, 3, 2, 1
  // held from newest to oldest, pushing 5 leaves 5, 4, 3, 2.
  h[4] = h[3];
  h[3] = h[2];
  h[2] = h[1];
  h[1] = value;
}

void ZimbleFunction::process() {
  if (isDiscrete()) {
    processDiscrete();
    return;
  }
  const uint32_t n = blockSize();
  double* out = sampleOutput(0);
  const Formula* f = current();
  lastBlockWhole_ = false;
  if (f == nullptr) {
    for (uint32_t i = 0; i < n; ++i) out[i] = 0.0;
    return;
  }
  const double* x = sampleInput(0);
  const double* y = sampleInput(1);
  const double* z = sampleInput(2);
  // Recursive formulas stay out because each sample may need the results before it, and the size
  // test covers arrays that are shorter than the block.
  if (mode_ == 0 && n >= kMinBlockEvaluation && !f->extraFunctions && work_ && out_.size() >= n) {
    for (uint32_t i = 0; i < n; ++i) {
      xIn_[i] = static_cast<float>(x[i]);
      yIn_[i] = static_cast<float>(y[i]);
      zIn_[i] = static_cast<float>(z[i]);
      out_[i] = 0.0f;
    }
    formulaValueArrayXYZ(*f->handle, xIn_.data(), yIn_.data(), zIn_.data(), out_.data(), n, *work_);
    for (uint32_t i = 0; i < n; ++i) out[i] = out_[i];
    lastBlockWhole_ = true;
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    const double r = evaluate(*f, x[i], y[i], z[i]);
    out[i] = r;
    // Pushing after the evaluation makes prevR(1) the previous sample's result: x+prevR(1) with x
    // held at 1 gives 1, 2, 3 from a cleared history.
    if (isRecursive()) {
      pushHistory(0, x[i]);
      pushHistory(1, y[i]);
      pushHistory(2, z[i]);
      pushHistory(3, r);
    }
  }
}

void ZimbleFunction::processOneValue() {
  const Formula* f = current();
  const double x = inputValue(0), y = inputValue(1), z = inputValue(2);
  const double r = f != nullptr ? evaluate(*f, x, y, z) : 0.0;
  outputValue(0) = r;
  if (isRecursive()) {
    pushHistory(0, x);
    pushHistory(1, y);
    pushHistory(2, z);
    pushHistory(3, r);
  }
}

void ZimbleFunction::processDiscrete() {
  const Formula* f = current();
  forEachTimeSlot([&](int32_t offset, uint64_t present) {
    const double x = hasValue(0) ? lastValue(0) : 0.0;
    const double y = hasValue(1) ? lastValue(1) : 0.0;
    const double z = hasValue(2) ? lastValue(2) : 0.0;
    const double r = f != nullptr ? evaluate(*f, x, y, z) : 0.0;
    emit(0, offset, r);
    // An input's history moves only when that input had an event, the result's in every slot.
    // After x = 5, a slot with only a y event evaluates with x = 5 and prevX(1) = 5 as well.
    if (isRecursive()) {
      if (present & 1) pushHistory(0, x);
      if (present & 2) pushHistory(1, y);
      if (present & 4) pushHistory(2, z);
      pushHistory(3, r);
    }
  });
}

}  // namespace korvane
