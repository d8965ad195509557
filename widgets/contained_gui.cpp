/*
 * Carries edits made in an editor panel to the parameters behind its controls. A panel edit sets
 * the value first, then tells the MIDI learn callback and finally the module. The parameter menu
 * actions start from a control id, ask the derived class for its parameter and write through the
 * parameter's source. Dialogs, message boxes and the knob label setting are reached through
 * process-wide pointers that may be null, so each use has a fallback.
 */
#include "widgets/contained_gui.h"

#include <wx/window.h>

#include <cmath>

#include "media/media_pool.h"
#include "model/parameter.h"
#include "model/parameter_pool.h"
#include "model/parameter_source.h"
#include "model/zimble.h"
#include "runtime/config_keys.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "widgets/file_selector.h"

namespace korvane {

// The pointer must have been a wxWindow* when it became a void*, because the static_cast can't
// adjust it. The dynamic_cast then crosses to the services interface by runtime type, giving null
// for a plain window or a null pointer.
EditorFrameServices* editorFrameServicesOf(void* parentWindow) {
  return dynamic_cast<EditorFrameServices*>(static_cast<wxWindow*>(parentWindow));
}

// ---- ContainedGUI ---------------------------------------------------------------------------

void ContainedGUI::notifyParameterEdited(Zimble* module, Parameter* parameter) {
  if (parameter != nullptr && parameter->isExposed() && updateCallback != nullptr) {
    updateCallback->parameterTouched(parameter);
  }
  if (module != nullptr) module->fireParameterUpdate(parameter, true);
}

void ContainedGUI::setParameterValue(Zimble* module, Parameter* parameter, double normalized,
                                     EditorFrameServices* statusFrame) {
  if (parameter == nullptr) return;
  double value = 0.0;
  // A position that can't be converted sets nothing, but the status text and the notification
  // still follow. The text is formatted after the set, so it shows what the parameter now holds.
  if (parameter->fromNormalized(normalized, value)) parameter->setValue(value);
  if (statusFrame != nullptr && module != nullptr) {
    std::string text;
    module->formatValue(parameter, text);
    statusFrame->setStatusText(parameter->getName() + ": " + text);
  }
  notifyParameterEdited(module, parameter);
}

void ContainedGUI::setFocus() {
  if (focusWindow != nullptr) focusWindow->SetFocus();
}

namespace {

struct MediaDialogKind {
  const char* settingKey;
  const char* title;
};

// The rows follow MediaFileKind 0 to 3, so a new kind needs its row at the matching index. Numbers
// outside that range take the last row.
const MediaDialogKind& mediaDialogKind(int kind) {
  static const MediaDialogKind kinds[] = {
      {Application_audioDir, "Open an audio file"},
      {Application_midiDir, "Open a MIDI file"},
      {Application_pvocDir, "Open a PVOC file"},
      {Application_mediaDir, "Choose media file(s)"},
  };
  return kinds[(kind >= 0 && kind <= 3) ? kind : 3];
}

const char* mediaLoadFailureText(int result) {
  switch (result) {
    case 3:
      return "File not found";
    case 4:
      return "This is not an audio file";
    default:
      return "Load failed";
  }
}

}  // namespace

std::vector<std::string> ContainedGUI::openMediaFiles(wxWindow* panel, int kind) {
  if (kind < 0 || kind > 3) kind = kMediaFilesAny;
  const MediaDialogKind& what = mediaDialogKind(kind);
  MediaPool& pool = *MediaPool::instance();
  std::vector<std::string> names, extensions;
  switch (kind) {
    case kMediaFilesAudio:
      pool.getAudioFileTypes(names, extensions, true);
      break;
    case kMediaFilesMIDI:
      pool.getMIDIFileTypes(names, extensions, true);
      break;
    case kMediaFilesPVOC:
      pool.getPVOCFileTypes(names, extensions, true);
      break;
    default:
      pool.getAllFileTypes(names, extensions);
      break;
  }
  std::string folder;
  readRegistryString(settingsRoot, what.settingKey, folder);
  if (!isDirectory(folder)) folder.clear();
  std::vector<std::string> paths, held;
  if (!selectFiles(paths, what.title, extensions, folder, panel, true) || paths.empty()) return held;
  std::string chosenFolder;
  fileDirectoryOf(chosenFolder, paths.front());
  // Stored before loading starts, so the folder is remembered even when every chosen file fails.
  // Only the first path counts, and each kind keeps its own setting.
  writeRegistryString(settingsRoot, what.settingKey, chosenFolder);
  for (const std::string& path : paths) {
    const int result = pool.load(path);
    // Any result outside 0 to 2 drops that path and goes on with the next. Three files a, b and c
    // with results 0, 4 and 1 return a and c, with one message for b.
    if (result >= 0 && result <= 2) {
      held.push_back(path);
      continue;
    }
    showEditorMessage(panel, std::string(mediaLoadFailureText(result)) + " : " + path,
                      EditorMessageKind::Error, 5000);
  }
  return held;
}

// ---- ControlListener ------------------------------------------------------------------------

namespace {

bool isDecibelScaling(const Parameter* parameter) {
  const int32_t scaling = parameter->getScaling();
  return scaling == 4 || scaling == 5;
}

// Removes the parameter's links whose target (toEnd) or source matches it by owner and id.
void removeParameterLinks(Parameter* parameter, bool toEnd) {
  if (parameter == nullptr) return;
  ParameterPool& pool = *ParameterPool::instance();
  std::vector<ParameterLink> links;
  pool.getLinksOfParameter(parameter, links);
  const ParameterSource* owner = parameter->getSource();
  for (const ParameterLink& link : links) {
    // Ends are compared by owner UID and parameter id, not by pointer. For a link from A to B, a
    // call for B with toEnd true removes it; with toEnd false the start A doesn't match B and the
    // link stays.
    const Parameter* end = toEnd ? link.follower : link.start;
    if (end == nullptr || owner == nullptr || end->getSource() == nullptr) continue;
    if (end->getSource()->getUID() != owner->getUID() || end->getId() != parameter->getId()) {
      continue;
    }
    pool.unlink(link.start, link.follower, nullptr);
  }
}

}  // namespace

double ControlListener::resetToDefault(int controlId) {
  Parameter* parameter = getParameter(controlId);
  if (parameter == nullptr || parameter->getSource() == nullptr) return kParameterUnchanged;
  // The default is parsed only to check that it is a number within the range; the source then
  // receives the text itself. With a range of 0 to 1, a default of "1.5" changes nothing.
  const std::string text = parameter->getDefaultText();
  double number = 0.0;
  if (!KStringToDouble(text.c_str(), number)) return kParameterUnchanged;
  if (number < parameter->getRangeMin() || number > parameter->getRangeMax()) {
    return kParameterUnchanged;
  }
  ParameterSource* source = parameter->getSource();
  source->setParameterText(parameter, text);
  source->fireParameterUpdate(parameter, true);
  return parameter->getNormalized();
}

double ControlListener::setValueFromDialog(int controlId, wxWindow* owner) {
  Parameter* parameter = getParameter(controlId);
  if (parameter == nullptr || parameter->getSource() == nullptr) return kParameterUnchanged;
  EditorDialogs* dialogs = editorDialogs();
  if (dialogs == nullptr || !dialogs->offers(EditorDialogKind::ValueEntry)) {
    return kParameterUnchanged;
  }
  double current = 0.0;
  parameter->getValue(current);
  const bool decibels = isDecibelScaling(parameter);
  // The parameter holds a linear factor while the user reads and types decibels: 0.5 is shown as
  // about -6.02, and an entry of -20 is stored as 10^(-20 * 0.05) = 0.1.
  const double shown = decibels ? 20.0 * std::log10(current) : current;
  double entered = shown;
  if (!dialogs->askValue(owner, parameter->getName(), "Change value", shown, entered)) {
    return kParameterUnchanged;
  }
  // Confirming the prompt with the same number stops here, so the value isn't rewritten after a
  // trip through the dB conversion.
  if (entered == shown) return kParameterUnchanged;
  const double lower = parameter->getRangeMin();
  const double upper = parameter->getRangeMax();
  ParameterSource* source = parameter->getSource();
  if (!decibels) {
    if (entered < lower || entered > upper) return kParameterUnchanged;
    source->setParameterDouble(parameter, entered);
  } else {
    // A minimum of zero or less has no logarithm, so -9999 dB stands in as the floor. A range of 0
    // to 2 accepts entries from -9999 to about 6.02.
    const double low = lower > 0.0 ? 20.0 * std::log10(lower) : -9999.0;
    const double high = 20.0 * std::log10(upper);
    if (entered < low || entered > high) return kParameterUnchanged;
    source->setParameterDouble(parameter, std::pow(10.0, entered * 0.05));
  }
  source->fireParameterUpdate(parameter, true);
  return parameter->getNormalized();
}

void ControlListener::manageLinks(int controlId, wxWindow* owner) {
  Parameter* parameter = getParameter(controlId);
  if (parameter == nullptr) return;
  EditorDialogs* dialogs = editorDialogs();
  if (dialogs == nullptr || !dialogs->offers(EditorDialogKind::LinksManagement)) return;
  std::vector<ParameterLink> links;
  ParameterPool::instance()->getLinksOfParameter(parameter, links);
  if (links.empty()) return;
  std::vector<ParameterLinkPair> pairs;
  pairs.reserve(links.size());
  for (const ParameterLink& link : links) pairs.emplace_back(link.start, link.follower);
  dialogs->manageLinks(owner, pairs);
}

void ControlListener::removeLinksTo(int controlId) {
  removeParameterLinks(getParameter(controlId), true);
}

void ControlListener::removeLinksFrom(int controlId) {
  removeParameterLinks(getParameter(controlId), false);
}

bool ControlListener::hasLinks(int controlId) {
  Parameter* parameter = getParameter(controlId);
  if (parameter == nullptr) return false;
  std::vector<ParameterLink> links;
  ParameterPool::instance()->getLinksOfParameter(parameter, links);
  return !links.empty();
}

// ---- installed dialogs and providers --------------------------------------------------------

namespace {
// The setters take no ownership, so an installed object must stay alive until it is replaced or
// reset to null. No lock guards these pointers.
EditorDialogs* installedEditorDialogs = nullptr;
EditorMessageProvider installedEditorMessageProvider = nullptr;
KnobLabelAtBottomProvider installedKnobLabelProvider = nullptr;
}  // namespace

EditorDialogs* editorDialogs() { return installedEditorDialogs; }
void setEditorDialogs(EditorDialogs* dialogs) { installedEditorDialogs = dialogs; }
bool editorDialogOffered(EditorDialogKind kind) {
  return installedEditorDialogs != nullptr && installedEditorDialogs->offers(kind);
}

void setEditorMessageProvider(EditorMessageProvider provider) {
  installedEditorMessageProvider = provider;
}

void showEditorMessage(wxWindow* owner, const std::string& text, EditorMessageKind kind,
                       int autoCloseMs) {
  // An installed provider replaces the log entirely. Without one, a Warning is logged the same way
  // as Information, and owner and autoCloseMs have no effect.
  if (installedEditorMessageProvider != nullptr) {
    installedEditorMessageProvider(owner, text, kind, autoCloseMs);
    return;
  }
  if (kind == EditorMessageKind::Error) {
    logError(text);
  } else {
    logInfo(text);
  }
}

void setKnobLabelAtBottomProvider(KnobLabelAtBottomProvider provider) {
  installedKnobLabelProvider = provider;
}
bool knobLabelAtBottomSetting() {
  return installedKnobLabelProvider != nullptr && installedKnobLabelProvider();
}

}  // namespace korvane
