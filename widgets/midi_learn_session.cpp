/*
 * Runs MIDI learn for a window by pairing the parameter last touched with the controller that a
 * MIDI source reports. toggled picks the source and registers as its listener, parameterTouched
 * arms it, and poll makes the link once a controller has been learned. A null source means that
 * nothing is listened to, a null touched that nothing is waiting for a controller.
 */
#include "widgets/midi_learn_session.h"

#include <utility>
#include <vector>

#include "board/module_settings.h"
#include "model/parameter.h"
#include "model/parameter_pool.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "widgets/k_buttons.h"

namespace korvane {

namespace {
void releaseLearnToggle(KToggleButton* toggle) {
  // setUp sends no command, so this doesn't lead back into toggled.
  if (toggle != nullptr && toggle->isDown()) toggle->setUp();
}
}  // namespace

MIDILearnSession::MIDILearnSession(wxWindow* window, bool quiet, StatusSink sink, FollowHook hook)
    : owner(window), quietLinks(quiet), status(std::move(sink)), follow(std::move(hook)) {}

MIDILearnSession::~MIDILearnSession() {
  if (learning && follow) follow(false);
  if (source != nullptr) {
    source->removeListener(this);
    if (touched != nullptr) {
      touched = nullptr;
      source->cancelLearn();
    }
  }
}

void MIDILearnSession::toggled(KToggleButton* button) {
  toggle = button;
  if (learning) {
    // The press has already put the toggle up, so stop leaves it alone.
    stop(false);
    return;
  }
  learning = true;
  const std::vector<MIDIParamsSource*> candidates = midiControlCandidates();
  if (candidates.empty()) {
    showEditorMessage(owner, kNoMIDIInputForControl, EditorMessageKind::Error, 5000);
    // The press put the toggle down, but no session begins, so it goes up again.
    releaseLearnToggle(toggle);
    learning = false;
    return;
  }
  const bool advanced = registryIntOr(settingsRoot, MIDICCSources_advancedCCTypes,
                                      MIDICCSources_advancedCCTypesDefault) == 1;
  MIDIParamsSource* chosen = nullptr;
  ccType = 0;
  if (candidates.size() >= 2) {
    std::vector<std::string> names;
    for (MIDIParamsSource* candidate : candidates) names.push_back(candidate->getName());
    LearnSourceChoice choice;
    if (editorDialogOffered(EditorDialogKind::LearnSourceChoice))
      choice = editorDialogs()->chooseLearnSource(owner, names, advanced);
    if (!choice.confirmed || choice.index < 0 ||
        static_cast<size_t>(choice.index) >= candidates.size()) {
      releaseLearnToggle(toggle);
      learning = false;
      return;
    }
    chosen = candidates[static_cast<size_t>(choice.index)];
    if (advanced) ccType = choice.ccType;
  } else {
    chosen = candidates.front();
    if (advanced && editorDialogOffered(EditorDialogKind::CCTypeChoice)) {
      int32_t type = 0;
      if (editorDialogs()->chooseCCType(owner, chosen->getName(), type)) ccType = type;
    }
  }
  source = chosen;
  touched = nullptr;
  source->addListener(this);
  if (follow) follow(true);
}

void MIDILearnSession::stop(bool releaseToggle) {
  if (releaseToggle) releaseLearnToggle(toggle);
  if (follow) follow(false);
  if (source != nullptr) source->removeListener(this);
  // Needs source still set, because this call cancels a pending learn through it; that is why
  // source is cleared afterwards.
  parameterTouched(nullptr);
  source = nullptr;
  learning = false;
  status("", false);
}

void MIDILearnSession::parameterTouched(Parameter* parameter) {
  // Repeated touches, as while a control is dragged, don't arm the source again.
  if (parameter == touched) return;
  touched = parameter;
  if (parameter == nullptr) {
    if (source != nullptr) source->cancelLearn();
    return;
  }
  status(parameter->getName(), false);
  if (auto* cc = dynamic_cast<MIDICCSource*>(source)) cc->setLearnCCType(ccType);
  // The controller may have moved before the parameter was touched, so the link can be due
  // already.
  poll();
}

void MIDILearnSession::poll() {
  if (!learning || source == nullptr || touched == nullptr) return;
  Parameter* learned = nullptr;
  if (!source->pollLearnedParameter(learned) || learned == nullptr) return;
  // After a refused link the parameter stays touched, and a later poll tries again.
  if (!ParameterPool::instance()->link(learned, touched, nullptr, quietLinks)) return;
  source->cancelLearn();
  // Built first, since the next call clears touched.
  const std::string text = touched->getName() + ": " + learned->getName();
  parameterTouched(nullptr);
  status(text, false);
}

void MIDILearnSession::sourceDestroyed() {
  if (!learning) return;
  if (follow) follow(false);
  // The source is going away, so it is dropped without the calls that stop would make on it.
  source = nullptr;
  touched = nullptr;
  releaseLearnToggle(toggle);
  learning = false;
  status("", true);
}

}  // namespace korvane
