// The window slots of the CLAP module: the plug-in's own editor embedded in a CLAPGUI.

#include <wx/window.h>

#include "hosts/clap/window/clap_gui.h"
#include "hosts/clap/zimble_clap.h"
#include "model/parameter.h"
#include "model/zimble_context.h"
#include "runtime/log.h"
#include "widgets/window_geometry.h"

namespace korvane {

using namespace clap;

// While the plug-in's editor window exists it is the module's GUI; before it opens and after it
// closes, the base class answers.
ZimbleGUI* ZimbleCLAP::getGUI() {
  if (window_ != nullptr) return window_;
  return Zimble::getGUI();
}

// A hidden window is kept along with the plug-in's view, so opening again only shows it. That
// keeps one window and one created view per module.
void ZimbleCLAP::openGUI(void* parentWindow) {
  if (window_ != nullptr) {
    window_->show(true);
    return;
  }
  openPluginWindow(parentWindow);
}

void ZimbleCLAP::hideGUI() {
  if (window_ != nullptr) window_->show(false);
  Zimble::hideGUI();
}

void ZimbleCLAP::closeGUI() {
  if (window_ == nullptr) return;
  CLAPGUI* w = window_;
  // Through editorClosed the delete also destroys the plug-in's view and sets window_ to null, so
  // nothing is reset here and a second closeGUI returns at once.
  delete w;  // its destructor calls editorClosed
}

// Each early return must undo what was made so far: nothing before create succeeds, the plug-in's
// view after it, and the window with the view once window_ is set.
void ZimbleCLAP::openPluginWindow(void* parentWindow) {
  if (!record_ || !record_->plugin) return;
  const clap_plugin* p = record_->plugin;
  if (!record_->gui) record_->gui = pluginExtension<clap_plugin_gui>(CLAP_EXT_GUI);
  const clap_plugin_gui* gui = record_->gui;
  // The false asks for an embedded view, not a floating one. A plug-in that can't embed under X11
  // gets no window and no message.
  if (!gui || !gui->is_api_supported || !gui->is_api_supported(p, CLAP_WINDOW_API_X11, false))
    return;
  guiLibraries_.opening();
  // A view that throws or fails while it is made is not shown, and the user is told.
  bool created = false;
  if (!faults_.runTold("could not open its view",
                       [&] { created = gui->create(p, CLAP_WINDOW_API_X11, false); }))
    return;
  if (!created) {
    faults_.tell("could not open its view: the plug-in refused to create it");
    return;
  }
  // Set only after create succeeded, because editorShown and destroyPluginGui use it to decide
  // whether the plug-in has a view to call.
  record_->guiCreated = true;
  uint32_t width = 0, height = 0;
  if (gui->get_size &&
      !faults_.runTold("could not open its view", [&] { gui->get_size(p, &width, &height); })) {
    // There is no window yet, so closeGUI would return without destroying the view.
    destroyPluginGui();
    return;
  }
  const WindowRect saved = getGUIRect();
  window_ = new CLAPGUI(this, static_cast<wxWindow*>(parentWindow), wxString::FromUTF8(getName()),
                        wxPoint(int(saved.x), int(saved.y)), wxSize(int(width), int(height)),
                        getToolFrameStyle());
  clap_window parent{};
  parent.api = CLAP_WINDOW_API_X11;
  parent.x11 = window_->getEditorHandle();
  bool attached = false;
  // A throw leaves attached false, so throwing and refusing both end in closeGUI, which deletes
  // the window and, through it, the view.
  if (!faults_.runTold("could not open its view", [&] { attached = gui->set_parent(p, &parent); }) ||
      !attached) {
    if (!attached) logError(getName() + " CLAP gui set_parent failed");
    faults_.tell("could not open its view: it could not be placed in its window");
    closeGUI();
    return;
  }
  // The casts drop fractions: a saved x of 120.7 starts as 120.
  int32_t px = int32_t(saved.x), py = int32_t(saved.y);
  bool useDefault = false;
  window_->positionFromGeometry(saved, px, py, useDefault);
  if (useDefault) {
    centreWindow(window_);
  } else {
    window_->Move(px, py);
  }
  context()->addGuiIdleListener(window_);
  // CLAP's embedding order: the parent first, then show.
  window_->show(true);
  guiLibraries_.keepLoaded();
  // A size the plug-in asked for before the window existed (from create, or while closed).
  if (resizePending_) applyPendingResize();
}

// show and hide are optional in the plug-in, and a missing one is skipped.
void ZimbleCLAP::editorShown(bool shown) {
  if (!record_ || !record_->plugin || !record_->guiCreated || !record_->gui) return;
  const clap_plugin_gui* gui = record_->gui;
  const clap_plugin* p = record_->plugin;
  if (shown) {
    if (gui->show) faults_.runTold("could not show its view", [&] { gui->show(p); });
  } else if (gui->hide) {
    faults_.runTold("could not hide its view", [&] { gui->hide(p); });
  }
}

void ZimbleCLAP::editorClosed() {
  if (Parameter* openUI = getParameter(kParamOpenUI)) {
    // The base setter is called by name because the override would go through toldWindow and call
    // into window_, which is still set while its destructor runs.
    Zimble::setParameterBool(openUI, false);
    fireParameterUpdate(openUI, false);
  }
  destroyPluginGui();
  window_ = nullptr;
}

void ZimbleCLAP::destroyPluginGui() {
  if (record_ && record_->plugin && record_->guiCreated && record_->gui) {
    guiLibraries_.keepLoaded();
    const clap_plugin_gui* gui = record_->gui;
    const clap_plugin* p = record_->plugin;
    faults_.runTold("could not close its view", [&] { gui->destroy(p); });
  }
  // Cleared even when destroy threw, so the plug-in is not asked to destroy the same view twice.
  if (record_) record_->guiCreated = false;
}

void ZimbleCLAP::resizeWindow(uint32_t width, uint32_t height) {
  if (window_ != nullptr) window_->resizeEditor(width, height);
}

// Call this only while window_ is set: without a window resizeWindow does nothing, yet the request
// is still cleared and so lost.
void ZimbleCLAP::applyPendingResize() {
  resizeWindow(requestedWidth_, requestedHeight_);
  resizePending_ = false;
  requestedWidth_ = requestedHeight_ = 0;
}

// ---------------------------------------------------------------- parameters and the window

void ZimbleCLAP::formatValue(Parameter* parameter, std::string& out) {
  // Only negative ids, the module's built-in parameters, are formatted here; for others out is
  // left as it came.
  if (parameter != nullptr && parameter->getId() < 0) Zimble::formatValue(parameter, out);
}

namespace {
// A null parameter stores nothing, so its id is never reported.
int32_t idOf(const Parameter* parameter) { return parameter != nullptr ? parameter->getId() : 0; }
}  // namespace

// Passes the setter's result through. A stored change to id -3 reaches an open window; id 5, a
// failed store, or the 0 that idOf gives for null does not.
bool ZimbleCLAP::toldWindow(bool stored, int32_t id) {
  if (stored && id < 0) {
    if (CLAPGUI* w = window_) w->builtInParameterChanged(id);
  }
  return stored;
}

// As in the setters below, the base class stores before toldWindow runs, so the window hears of a
// value already in place. The id is the target's, not the source's.
bool ZimbleCLAP::setParameterFrom(Parameter* parameter, Parameter* other) {
  return toldWindow(Zimble::setParameterFrom(parameter, other), idOf(parameter));
}
bool ZimbleCLAP::setParameterBool(Parameter* parameter, bool value) {
  return toldWindow(Zimble::setParameterBool(parameter, value), idOf(parameter));
}
bool ZimbleCLAP::setParameterText(Parameter* parameter, const std::string& value) {
  return toldWindow(Zimble::setParameterText(parameter, value), idOf(parameter));
}
bool ZimbleCLAP::setParameterDouble(Parameter* parameter, double value) {
  return toldWindow(Zimble::setParameterDouble(parameter, value), idOf(parameter));
}
bool ZimbleCLAP::setParameterInt(Parameter* parameter, int32_t value) {
  return toldWindow(Zimble::setParameterInt(parameter, value), idOf(parameter));
}
bool ZimbleCLAP::setParameterFloat(Parameter* parameter, float value) {
  return toldWindow(Zimble::setParameterFloat(parameter, value), idOf(parameter));
}
bool ZimbleCLAP::setParameterTextById(int32_t id, const std::string& value) {
  return toldWindow(Zimble::setParameterTextById(id, value), id);
}
bool ZimbleCLAP::setParameterDoubleAt(Parameter* parameter, double value, int32_t steps) {
  return toldWindow(Zimble::setParameterDoubleAt(parameter, value, steps), idOf(parameter));
}
bool ZimbleCLAP::setParameterDoubleAt2(Parameter* parameter, double value, int32_t steps) {
  return toldWindow(Zimble::setParameterDoubleAt2(parameter, value, steps), idOf(parameter));
}

// Without a window the rectangle saved earlier stays, so a board saved with the editor closed
// keeps its last placement.
void ZimbleCLAP::savePlacement() {
  if (window_ == nullptr) return;
  setGUIRect(WindowRect{float(window_->x()), float(window_->y()), float(window_->width()),
                        float(window_->height())});
}

}  // namespace korvane
