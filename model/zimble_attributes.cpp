// A module's names, text attributes, body colour and editor window. Everything here runs on the
// GUI thread except postRename, which posts the rename to it.

#include <cstdio>

#include "model/gui_timer.h"
#include "model/zimble.h"
#include "model/zimble_editor.h"
#include "runtime/strings.h"
#include "runtime/text.h"

namespace korvane {

namespace {

GUIContainerFactory containerFactory = nullptr;
GenericEditorFactory genericEditorFactory = nullptr;

constexpr const char* kColourAttribute = "CustomBodyColour";
constexpr int32_t kEventRename = 9;

}  // namespace

void setGUIContainerFactory(GUIContainerFactory factory) { containerFactory = factory; }
void setGenericEditorFactory(GenericEditorFactory factory) { genericEditorFactory = factory; }

void Zimble::setName(const std::string& newName) {
  NamedObject::setName(newName);
  if (editorFrame_ != nullptr) editorFrame_->setTitleFromModule(getName());
}

void Zimble::postRename(const std::string& newName, bool edit) {
  ZimbleContext* context = getContext();
  if (context == nullptr) return;
  ContextEvent event(kEventRename);
  event.setUid(uid_);
  event.setText(newName);
  event.spare = edit ? 0 : 1;
  context->pushEvent(kEventRename, &event);
}

void Zimble::postUserRename(const std::string& newName) {
  ZimbleContext* context = getContext();
  if (context == nullptr) return;
  ContextEvent event(kEventRename);
  event.setUid(uid_);
  event.setText(newName);
  event.spare = 2;
  context->pushEvent(kEventRename, &event);
}

std::string& Zimble::getAttribute(const std::string& key) { return attributes_[key]; }

void Zimble::setCustomBodyColour(float red, float green, float blue, float alpha) {
  customBodyColour[0] = red;
  customBodyColour[1] = green;
  customBodyColour[2] = blue;
  customBodyColour[3] = alpha;
  customBodyColourSet_ = true;
}

void Zimble::clearCustomBodyColour() {
  customBodyColourSet_ = false;
  attributes_.erase(kColourAttribute);
}

void Zimble::saveAttributes() {
  if (customBodyColourSet_) {
    // "%f" each, joined by ";", with a point whatever the locale: the text goes into files.
    std::string text;
    for (size_t i = 0; i < 4; ++i) {
      if (i > 0) text += ';';
      text += fixedPointText(customBodyColour[i]);
    }
    attributes_[kColourAttribute] = text;
  }
  preSave();
  storePresetData();
}

void Zimble::restoreAttributes() {
  auto it = attributes_.find(kColourAttribute);
  if (it != attributes_.end()) {
    std::vector<std::string> parts;
    splitString(it->second, ";", parts);
    if (parts.size() == 4) {
      for (size_t i = 0; i < 4; ++i) {
        // A part that is not a clean number still gives what could be read (empty: 0).
        double value = 0.0;
        KStringToDouble(parts[i], value);
        customBodyColour[i] = static_cast<float>(value);
      }
      customBodyColourSet_ = true;
    }
    attributes_.erase(it);
  }
  postLoad();
  loadInternalData();
}

ContainedGUI* Zimble::createContainedGUI(void* parentWindow) {
  return genericEditorFactory != nullptr ? genericEditorFactory(this, parentWindow) : nullptr;
}

ZimbleGUI* Zimble::getGUI() { return editorFrame_; }

void Zimble::openGUI(void* parentWindow) {
  if (editorKind_ == 0 && editorFrame_ == nullptr && containerFactory != nullptr) {
    editorFrame_ = containerFactory(this, guiRect_, parentWindow);
    if (editorFrame_ != nullptr && getContext() != nullptr) {
      if (GuiIdleListener* listener = editorFrame_->getIdleListener())
        getContext()->addGuiIdleListener(listener);
    }
  }
  if (editorFrame_ != nullptr) editorFrame_->show(true);
}

void Zimble::hideGUI() {
  if (editorFrame_ != nullptr) editorFrame_->show(false);
}

void Zimble::closeGUI() {
  if (Parameter* openUI = getParameter(kParamOpenUI)) {
    setParameterBool(openUI, false);
    fireParameterUpdate(openUI, false);
  }
  GUIContainer* frame = editorFrame_;
  if (frame == nullptr) return;
  // The frame's idle listener leaves the context before the frame goes.
  if (getContext() != nullptr) {
    if (GuiIdleListener* listener = frame->getIdleListener())
      getContext()->removeGuiIdleListener(listener);
  }
  editorFrame_ = nullptr;
  delete frame;
}

}  // namespace korvane
