// What a module does when its parameters change: the reactions to the built-in parameters, the
// editor refresh after every write, the pruning of built-ins the module does not support, and
// the two value generators "Randomize" and "Mutate".
//
// parameterChanged runs on whatever thread fired the parameter (GUI, OSC, MIDI in the cycle), so
// nothing here touches a window: opening, hiding and choice rebuilds are posted as context
// events, and the editor frame only records changed ids under a try-lock.

#include <string>

#include "model/board_moved_values.h"
#include "model/parameter_lock.h"
#include "model/zimble.h"
#include "model/zimble_commands.h"
#include "model/zimble_editor.h"
#include "runtime/random.h"
#include "runtime/text.h"

namespace korvane {

namespace {

constexpr int32_t kEventModified = 1;
constexpr int32_t kEventOpenEditor = 7;
constexpr int32_t kEventHideEditor = 8;

// The process-wide generator of runtime/random.h.
class SharedRandom : public Zimble::RandomSource {
 public:
  double next01() override { return random01(); }
};

bool boolValue(const Parameter* parameter) {
  bool value = false;
  parameter->getValue(value);
  return value;
}

thread_local int boardMovedDepth = 0;

}  // namespace

BoardMovedValues::BoardMovedValues() { ++boardMovedDepth; }
BoardMovedValues::~BoardMovedValues() { --boardMovedDepth; }
bool BoardMovedValues::active() { return boardMovedDepth > 0; }

// ---------------------------------------------------------------- reactions

void Zimble::parameterChanged(int32_t id, Parameter* parameter) {
  const bool builtIn = id >= kParamOpenUI && id <= kParamMode;
  if (builtIn && parameter == nullptr) return;
  ZimbleContext* context = getContext();
  if (id == kParamAll) {
    if (Parameter* fades = getParameter(kParamUseFades)) setUseFades(boolValue(fades));
    return;
  }
  switch (id) {
    case kParamMode: {
      int32_t mode = 0;
      parameter->getValue(mode);
      setMode(mode, false);
      break;
    }
    case kParamRandomize:
    case kParamMutate:
      if (boolValue(parameter)) {
        if (id == kParamRandomize) {
          randomize();
        } else {
          mutate();
        }
        setParameterBool(parameter, false);
      }
      break;
    case kParamPresetNumber: {
      int32_t index = 0;
      parameter->getValue(index);
      recallPreset(index);
      break;
    }
    case kParamUseFades:
      setUseFades(boolValue(parameter));
      break;
    case kParamOpenUI:
      if (context != nullptr) {
        const int32_t kind = boolValue(parameter) ? kEventOpenEditor : kEventHideEditor;
        ContextEvent event(kind);
        char uid[ContextEvent::kUidSize];
        formatString(uid, sizeof uid, "%s", getUID().c_str());
        event.setUid(uid);
        // Showing or hiding an editor is no edit of the board: it does not mark it modified.
        context->pushEvent(kind, &event);
      }
      break;
    default:  // "Sync Source", "Num Columns" and the module's own: nothing in the base
      break;
  }
  if (context != nullptr && isUsersEdit(parameter)) context->pushEvent(kEventModified, nullptr);
}

bool Zimble::isUsersEdit(const Parameter* parameter) {
  return parameter != nullptr && parameter->isSaveable() && !notifyingUnchangedValue() &&
         !BoardMovedValues::active();
}

// ---------------------------------------------------------------- setters

void Zimble::refreshEditor(int32_t id) {
  if (GUIContainer* frame = getEditorFrame()) frame->parameterChanged(id);
}

// The refresh after a store that succeeded (a null parameter stores nothing).
bool Zimble::refreshed(bool stored, const Parameter* parameter) {
  if (stored) refreshEditor(parameter->getId());
  return stored;
}

bool Zimble::setParameterFrom(Parameter* parameter, Parameter* other) {
  return refreshed(ParameterSource::setParameterFrom(parameter, other), parameter);
}

bool Zimble::setParameterBool(Parameter* parameter, bool value) {
  return refreshed(ParameterSource::setParameterBool(parameter, value), parameter);
}

bool Zimble::setParameterText(Parameter* parameter, const std::string& value) {
  return refreshed(ParameterSource::setParameterText(parameter, value), parameter);
}

bool Zimble::setParameterDouble(Parameter* parameter, double value) {
  return refreshed(ParameterSource::setParameterDouble(parameter, value), parameter);
}

bool Zimble::setParameterInt(Parameter* parameter, int32_t value) {
  return refreshed(ParameterSource::setParameterInt(parameter, value), parameter);
}

bool Zimble::setParameterFloat(Parameter* parameter, float value) {
  return refreshed(ParameterSource::setParameterFloat(parameter, value), parameter);
}

bool Zimble::setParameterTextById(int32_t id, const std::string& value) {
  if (!ParameterSource::setParameterTextById(id, value)) return false;
  refreshEditor(id);
  return true;
}

bool Zimble::setParameterDoubleAt(Parameter* parameter, double value, int32_t steps) {
  return refreshed(ParameterSource::setParameterDoubleAt(parameter, value, steps), parameter);
}

bool Zimble::setParameterDoubleAt2(Parameter* parameter, double value, int32_t steps) {
  return refreshed(ParameterSource::setParameterDoubleAt2(parameter, value, steps), parameter);
}

void Zimble::setParameterEnabled(Parameter* parameter, bool enabled) {
  if (parameter == nullptr) return;
  // A processing thread that finds the lock busy hands the change off; the replay comes back
  // through here and refreshes then.
  ParameterLock lock;
  ParameterSource::setParameterEnabled(parameter, enabled);
  if (lock.held()) refreshEditor(parameter->getId());
}

void Zimble::resetParameterChoices(Parameter* parameter) {
  if (parameter == nullptr) return;
  ParameterLock lock;
  ParameterSource::resetParameterChoices(parameter);
  // Handed off: the replay posts the rebuild, once.
  if (!lock.held()) return;
  ZimbleContext* context = getContext();
  if (context == nullptr) return;
  ContextEvent event(kEventModuleCommand, getUID(), "UI_CONTAINED_choice_reset",
                     std::to_string(parameter->getId()));
  context->pushEvent(kEventModuleCommand, &event);
}

// ---------------------------------------------------------------- pruning

void Zimble::pruneBuiltIns() {
  if (!hasFlags(kFlagModes)) {
    destroyParameter(kParamMode);
    destroyParameter(kParamUseFades);
  }
  if (!hasFlags(kFlagRandomize)) {
    destroyParameter(kParamRandomize);
    destroyParameter(kParamMutate);
  }
  if (!hasFlags(kFlagPresets)) destroyParameter(kParamPresetNumber);
  if (getEditorKind() == 2 && !keepOpenUI) destroyParameter(kParamOpenUI);
}

void Zimble::collectExposedParameters(std::vector<Parameter*>& out, bool flag) {
  pruneBuiltIns();
  ParameterSource::collectExposedParameters(out, flag);
}

void Zimble::collectSecondaryParameters(std::vector<Parameter*>& out) {
  pruneBuiltIns();
  ParameterSource::collectSecondaryParameters(out);
}

// ---------------------------------------------------------------- randomize and mutate

void Zimble::randomize() {
  SharedRandom random;
  randomizeWith(random);
}

void Zimble::mutate() {
  SharedRandom random;
  mutateWith(random);
}

void Zimble::randomizeWith(RandomSource& random) { generateValues(random, false); }

void Zimble::mutateWith(RandomSource& random) { generateValues(random, true); }

void Zimble::generateValues(RandomSource& random, bool mutating) {
  const char* operation = mutating ? "Zimble::mutate" : "Zimble::randomize";
  // Through a trigger the fire already holds the lock; a direct call on a processing thread
  // that finds it busy cannot wait.
  ParameterLock lock;
  if (!lock.held()) {
    char line[128];
    formatString(line, sizeof line, "%s skipped: parameter lock busy on a processing thread",
                 operation);
    reportParameterError(line);
    return;
  }
  // A link from a generated parameter back to a trigger of this module would start another
  // pass inside this one.
  if (generating_) return;
  generating_ = true;
  // The scratch list keeps its capacity, so repeated passes do not allocate.
  generatorScratch_.clear();
  collectAllParameters(generatorScratch_);
  const bool overRange = mutateOverRange();
  for (Parameter* p : generatorScratch_) {
    if (p->getId() < 0 || p->getControlType() == kControlNoRandom ||
        p->getValueKind() == kParameterText || p->isLocked() || keepsFromGenerating(*p))
      continue;
    double value = 0.0;
    if (mutating) {
      double current = 0.0;
      p->getValue(current);
      const double lo = p->getRangeMin();
      const double hi = p->getRangeMax();
      const double width = p->getMutateAmount() * (overRange ? hi - lo : current);
      value = current + (2.0 * random.next01() - 1.0) * width;
      if (value < lo) value = lo;
      if (value > hi) value = hi;
    } else if (!p->fromNormalized(random.next01(), value)) {
      continue;
    }
    setParameterDouble(p, value);
    fireParameterUpdate(p, true);
  }
  generatorScratch_.clear();
  generating_ = false;
}

}  // namespace korvane
