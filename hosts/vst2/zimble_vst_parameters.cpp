// The plug-in's parameters as module parameters of the same ids (both directions), the program
// list behind "Preset Number", display texts, and the values a board gives before the plug-in's
// parameters exist.

#include <cstring>

#include "hosts/vst2/zimble_vst.h"
#include "model/parameter_pool.h"
#include "runtime/log.h"
#include "runtime/text.h"

namespace korvane {

namespace {

// Decides from the name alone whether createMirroredParameter hides a parameter. The match is on
// the whole string and is case-sensitive: "unused" and an empty name are hidden, while "Unused" or
// "unused 2" stay exposed.
bool hiddenParameterName(const char* name) {
  static const char* const kHidden[] = {"reserved", "hidden", "n/a", "unused", "unnamed",
                                        "invalid index"};
  if (name[0] == 0) return true;
  for (const char* h : kHidden)
    if (std::strcmp(name, h) == 0) return true;
  return false;
}

}  // namespace

// Builds the module parameter for one plug-in index, using that index as its id, a 0 to 1 range
// and the plug-in's present value as the start value. What insertParameter returns, not p, is
// listed in the pool and handed back.
Parameter* ZimbleVST::createMirroredParameter(int32_t index, int32_t vstVersion) {
  char name[128] = {};
  dispatch(vst2::effGetParamName, index, 0, name);
  // Ends the string even when the plug-in has filled all 128 bytes, since the name is read as a C
  // string from here on.
  name[127] = 0;
  const bool automatable = dispatch(vst2::effCanBeAutomated, index) == 1;
  auto* p = new Parameter(this, index, name, static_cast<double>(getPluginParameter(index)), 1,
                          true, "", 3, 0.0, 1.0, 0.01, kScalingLinear, "");
  // A plug-in reporting version 0 is not judged by its automation answer, so there only the name
  // can hide a parameter. With version 2400, an answer other than 1 hides it too. A hidden
  // parameter still exists and can be found by id.
  if (hiddenParameterName(name) || (!automatable && vstVersion > 0)) p->setExposed(false);
  Parameter* stored = insertParameter(p);
  // The pool lists the parameters that can be linked and addressed: the exposed ones.
  if (stored->isExposed()) ParameterPool::instance()->addParameter(stored);
  return stored;
}

void ZimbleVST::createMirroredParameters() {
  const int32_t version = static_cast<int32_t>(dispatch(vst2::effGetVstVersion));
  for (int32_t i = 0; i < numParams; ++i) createMirroredParameter(i, version);
}

// A module whose plug-in did not load keeps what the board gave it: each value becomes a text
// parameter of its id, so a board saved meanwhile writes it back unchanged.
void ZimbleVST::restorePendingAsParameters() {
  // Texts are merged after the numbers and win for the same id: a pending 0.5 for id 3 is first
  // kept as "0.500000", then replaced if texts also holds id 3. Negative ids in texts are left
  // out.
  std::map<int32_t, std::string> kept;
  for (const auto& [id, value] : pendingValues) kept[id] = std::to_string(value);
  for (const auto& [id, text] : texts)
    if (id >= 0) kept[id] = text;
  for (const auto& [id, text] : kept) {
    // An id that already has a parameter keeps it, so nothing is inserted twice.
    if (getParameter(id) != nullptr) continue;
    insertParameter(new Parameter(this, id, "Parameter " + std::to_string(id), text, 0, false, "",
                                  kScalingLinear));
  }
}

// Before the mirrored parameters exist, a numeric text for a plug-in id is parked in
// pendingValues, where a later value for the same id replaces the earlier one. Once they exist,
// the base class sets the parameter directly.
bool ZimbleVST::setParameterTextById(int32_t id, const std::string& value) {
  if (parametersCreated) {
    const bool stored = Zimble::setParameterTextById(id, value);
    return stored;
  }
  // Negative ids do not depend on the plug-in's parameters, so they can be set at once.
  if (id < 0) return Zimble::setParameterTextById(id, value);
  double number = 0.0;
  if (KStringToDouble(value, number)) {
    pendingValues[id] = static_cast<float>(number);
  } else {
    logError("ZimbleVST::setParameter: KStringToDouble error");
  }
  return true;
}

// Carries a change of a module parameter to the plug-in. The base class sees it first; then the id
// selects one path: the notes-off switch or a full resend, a program change, a mode change, or a
// single plug-in value.
void ZimbleVST::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  // The user's value or program makes the plug-in's own state the one to save.
  if ((id >= 0 || id == kParamPresetNumber) && isUsersEdit(parameter)) lastState.release();
  // Any thread: the open window shows the change at its next idle tick.
  if (id > -static_cast<int32_t>(ChangedParameterFlags::kNegativeIds)) changedForWindow.mark(id);
  if (id == kParamSendNotesOff || id == kParamAll) {
    // Stays true when the parameter is missing, so notes-off is sent unless it was switched off
    // explicitly.
    bool on = true;
    if (Parameter* p = getParameter(kParamSendNotesOff)) p->getValue(on);
    sendNotesOff.store(on);
    if (!on) logInfo(getName() + " explicitely won't send all notes off");
    // kParamAll stands for a change of everything, so each mirrored value is sent to the plug-in
    // again. Indexes without a parameter or a readable value are skipped.
    if (id == kParamAll && effect != nullptr) {
      for (int32_t i = 0; i < numParams; ++i) {
        double v = 0.0;
        if (Parameter* p = getParameter(i); p != nullptr && p->getValue(v))
          setPluginParameter(i, static_cast<float>(v));
      }
    }
    return;
  }
  if (effect == nullptr) return;
  if (id == kParamPresetNumber) {
    int32_t program = 0;
    if (parameter != nullptr) parameter->getValue(program);
    const int32_t count = effect->numPrograms;
    // Selecting the program that is already current does nothing unless forceProgramChange is set.
    // Numbers outside the list are ignored: with 8 programs, 0 to 7 pass and 8 does not.
    const bool current = dispatch(vst2::effGetProgram) == program;
    if ((current && !forceProgramChange) || count < 1 || program < 0 || program >= count) return;
    dispatch(vst2::effSetProgram, 0, program);
    // A program change replaces the plug-in's values, so they are read back into the mirrored
    // parameters; otherwise these would still show the previous program.
    for (int32_t i = 0; i < numParams; ++i) {
      if (Parameter* p = getParameter(i)) {
        p->setValue(static_cast<double>(getPluginParameter(i)));
        fireParameterUpdate(p, false);
      }
    }
    return;
  }
  if (id == kParamMode) {
    int32_t mode = 0;
    if (parameter != nullptr) parameter->getValue(mode);
    // Only a request is left here; process() turns it into events at the start of a block, so this
    // thread does not touch the event list.
    if ((mode == kModeMute || mode == kModeBypass) && sendNotesOff.load())
      notesOffPending.store(true);
    return;
  }
  if (id >= 0 && id < numParams && parameter != nullptr) {
    double v = 0.0;
    parameter->getValue(v);
    setPluginParameter(id, static_cast<float>(v));
  }
}

// Prefers the plug-in's own wording: display "-6.0" with label "dB" gives "-6.0 (dB)". Without a
// plug-in, for other ids, or when the display is empty, the base class formats the value.
void ZimbleVST::formatValue(Parameter* parameter, std::string& out) {
  const int32_t id = parameter != nullptr ? parameter->getId() : -1;
  if (effect != nullptr && id >= 0 && id < numParams) {
    char label[128] = {};
    char display[128] = {};
    dispatch(vst2::effGetParamLabel, id, 0, label);
    dispatch(vst2::effGetParamDisplay, id, 0, display);
    label[127] = 0;
    display[127] = 0;
    if (display[0] != 0) {
      out = display;
      if (label[0] != 0) out += std::string(" (") + label + ")";
      return;
    }
  }
  ParameterSource::formatValue(parameter, out);
}

// Reads the record as a first index and a signed count: {5, 2} creates parameters 5 and 6, {5, -2}
// removes them, and a count of 0 changes nothing.
void ZimbleVST::parameterListChanged(const int32_t* record) {
  if (record == nullptr || effect == nullptr) return;
  const int32_t index = record[0];
  const int32_t count = record[1];
  if (count < 0) {
    for (int32_t k = 0; k < -count; ++k) {
      const int32_t j = index + k;
      Parameter* p = j > 0 ? getParameter(j) : nullptr;
      if (p == nullptr) continue;
      // Taken out of the pool before it is destroyed, so the pool does not keep a pointer to a
      // deleted parameter.
      ParameterPool::instance()->removeParameter(p);
      destroyParameter(j);
    }
  } else if (count > 0) {
    const int32_t version = static_cast<int32_t>(dispatch(vst2::effGetVstVersion));
    for (int32_t j = index; j < index + count; ++j) {
      // An index that already has a parameter keeps it, so an announcement that comes twice makes
      // no duplicates.
      if (getParameter(j) == nullptr) createMirroredParameter(j, version);
    }
  }
}

// Collects the program names, then sets the range, value and, on request, the choices of "Preset
// Number". Without any name the parameter is withdrawn from the lists.
void ZimbleVST::listPrograms(bool rebuildChoices) {
  if (effect == nullptr) return;
  const int32_t n = effect->numPrograms;
  // Read before the loop, because the fall-back inside it can select other programs.
  const int32_t current = static_cast<int32_t>(dispatch(vst2::effGetProgram));
  std::vector<std::string> names;
  bool ok = true;
  for (int32_t i = 0; ok && i < n;) {
    char buffer[128] = {};
    const vst2::VstIntPtr r = dispatch(vst2::effGetProgramNameIndexed, i, 0, buffer);
    ok = r == 1;
    // Without an indexed name, the program is selected and asked for its name as the current one.
    // Both calls let a throw through to the catch here, which ends the listing instead of the
    // whole call.
    if (r != 1) {
      try {
        dispatch(vst2::effSetProgram, 0, i, nullptr, 0.0f, true);
        dispatch(vst2::effGetProgramName, 0, 0, buffer, 0.0f, true);
        ok = true;
      } catch (const std::exception&) {
        ok = false;
      }
    }
    buffer[127] = 0;
    // The first empty name ends the list even if the plug-in counts more: "A", "B", "" out of 8
    // programs leaves two entries and a maximum of 1.
    if (buffer[0] == 0) {
      if (ok) reportOnce("is saying there's more presets but return 0 presets.", true);
      break;
    }
    if (!ok) {
      reportOnce("is saying there's no presets for that index but said there was one and also "
                 "return a name for it.",
                 true);
      break;
    }
    names.emplace_back(buffer);
    ++i;
  }
  Parameter* number = getParameter(kParamPresetNumber);
  if (number == nullptr) return;
  bool replaced = false;
  if (names.empty()) {
    listPresetParameter(false);
  } else {
    number->setMax(static_cast<double>(names.size()) - 1);
    listPresetParameter(true);
    if (current >= 0 && current < static_cast<int32_t>(names.size())) {
      // Starts at -1, which no valid program equals, so a value that cannot be read counts as
      // changed.
      int32_t before = -1;
      number->getValue(before);
      number->setValue(current);
      if (rebuildChoices) {
        number->clearChoices();
        number->addChoices(names);
        resetParameterChoices(number);
        replaced = true;
      }
      // Re-selects the program when the fall-back above left another one current, and tells
      // of a number that changed. Listing the same program again (an editor opening) is no
      // change of the board: only the window is told.
      if (before != current || dispatch(vst2::effGetProgram) != current) {
        fireParameterUpdate(number, true);
      } else {
        changedForWindow.mark(kParamPresetNumber);
      }
    }
  }
  // Covers an empty list or a current program outside it, so that choices from an earlier listing
  // do not remain.
  if (rebuildChoices && !replaced) {
    number->clearChoices();
    number->addChoices(names);
    resetParameterChoices(number);
  }
}

// "Preset Number" listed (both exposed flags, in the parameter pool) or withdrawn.
void ZimbleVST::listPresetParameter(bool listed) {
  Parameter* number = getParameter(kParamPresetNumber);
  // The remembered state makes repeated calls harmless: the parameter enters or leaves the pool
  // once for each real switch.
  if (number == nullptr || presetParameterListed == listed) return;
  number->setExposed(listed);
  number->setSecondExposed(listed);
  if (listed)
    ParameterPool::instance()->addParameter(number);
  else
    ParameterPool::instance()->removeParameter(number);
  presetParameterListed = listed;
}

// Renames the plug-in's current program and then the choice at the number "Preset Number" holds,
// so the two agree only while that parameter follows the current program.
void ZimbleVST::renameProgram(const std::string& text) {
  dispatch(vst2::effSetProgramName, 0, 0, const_cast<char*>(text.c_str()));
  Parameter* number = getParameter(kParamPresetNumber);
  if (number == nullptr) return;
  int32_t k = 0;
  number->getValue(k);
  if (k >= 0) number->setChoiceText(text, static_cast<uint32_t>(k));
  resetParameterChoices(number);
}

}  // namespace korvane
