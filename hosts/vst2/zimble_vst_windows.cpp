// The window slots of the VST 2.x module: a plug-in without an editor of its own gets the
// generic parameter window; one with an editor keeps the module base's behaviour.

#include <wx/window.h>

#include "hosts/vst2/vst2_generic_gui.h"
#include "hosts/vst2/zimble_vst.h"
#include "model/parameter.h"
#include "model/zimble_context.h"

namespace korvane {

ZimbleGUI* ZimbleVST::getGUI() {
  if (genericWindow != nullptr) return genericWindow;
  return Zimble::getGUI();
}

void ZimbleVST::openGUI(void* parentWindow) {
  if (effect == nullptr) return;
  if ((effect->flags & vst2::effFlagsHasEditor) != 0) {
    Zimble::openGUI(parentWindow);
    return;
  }
  if (genericWindow != nullptr) {
    genericWindow->show(true);
    return;
  }
  openEditorWindow(parentWindow);
}

void ZimbleVST::openEditorWindow(void* parentWindow) {
  if (effect == nullptr || (effect->flags & vst2::effFlagsHasEditor) != 0) return;
  genericWindow = new VSTGUIGeneric(this, getGUIRect(), static_cast<wxWindow*>(parentWindow));
  setProgramList(genericWindow);
  listPrograms(false);
  if (Parameter* number = getParameter(kParamPresetNumber)) {
    const std::vector<std::string> names = number->getChoices();
    genericWindow->clearProgramNames();
    for (const std::string& name : names) genericWindow->appendProgramName(name);
    genericWindow->setProgramsEnabled(!names.empty());
    int32_t current = 0;
    number->getValue(current);
    genericWindow->setCurrentProgram(current);
  }
  if (ZimbleContext* c = getContext()) c->addGuiIdleListener(genericWindow);
  genericWindow->show(true);
}

void ZimbleVST::hideGUI() {
  if (genericWindow != nullptr) genericWindow->show(false);
  Zimble::hideGUI();
}

void ZimbleVST::closeGUI() {
  if (effect == nullptr && genericWindow == nullptr) return;
  if (effect != nullptr && (effect->flags & vst2::effFlagsHasEditor) != 0) {
    Zimble::closeGUI();
    return;
  }
  if (getEditorKind() == 2 && genericWindow == nullptr) return;
  if (Parameter* openUI = getParameter(kParamOpenUI)) {
    bool was = false;
    openUI->getValue(was);
    setParameterBool(openUI, false);
    if (was && genericWindow != nullptr) genericWindow->parameterChanged(kParamOpenUI);
    fireParameterUpdate(openUI, false);
  }
  if (genericWindow != nullptr) {
    VSTGUIGeneric* window = genericWindow;
    genericWindow = nullptr;
    if (programList == window) setProgramList(nullptr);
    delete window;
  }
}

}  // namespace korvane
