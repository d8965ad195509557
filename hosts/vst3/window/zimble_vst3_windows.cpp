// The window of the VST3 module: the controller's view "editor" embedded in a VST3GUI on the
// panel's X11 window, sized by the view.

#include <wx/window.h>

#include "hosts/vst3/window/vst3_gui.h"
#include "hosts/vst3/zimble_vst3.h"
#include "model/parameter.h"
#include "model/zimble_context.h"
#include "runtime/config_keys.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "widgets/window_geometry.h"

namespace korvane {

using namespace vst3;

namespace {
// Stands in for both sides only when the view reports 0 by 0; a view of 0 by 300 keeps its own
// numbers.
constexpr int kDefaultWindowSide = 200;
}  // namespace

// A missing size is ignored, and the plug-in gets kResultOk whether or not the module took the
// request.
tresult VST3ComponentHandler::resizeView(IPlugView* view, ViewRect* newSize) {
  if (newSize != nullptr) module_.resizeView(view, *newSize);
  return kResultOk;
}

// The window is sized first, then the view is told through onSize(). Requests for a view other
// than the current one, or made before the window exists, are dropped. A view that throws here
// loses its window.
void ZimbleVST3::resizeView(IPlugView* view, const ViewRect& rect) {
  if (view == nullptr || view != m_plugView || m_editorWindow == nullptr) return;
  m_editorWindow->resizeForView(rect.getWidth(), rect.getHeight());
  // onSize() takes a non-const pointer, so the view gets a copy and the caller's rectangle stays
  // as it was.
  ViewRect given = rect;
  IPlugView* plugView = m_plugView;
  if (!m_faults.runTold("could not resize its view", [&] { plugView->onSize(&given); }))
    closeGUI();
}

ZimbleGUI* ZimbleVST3::getGUI() {
  if (m_editorWindow != nullptr) return m_editorWindow;
  return nullptr;
}

// An existing window is just shown again with the view it holds; a new view is created only when
// there is no window.
void ZimbleVST3::openGUI(void* parentWindow) {
  if (m_editorWindow != nullptr) {
    m_editorWindow->show(true);
    return;
  }
  openEditorWindow(parentWindow);
}

void ZimbleVST3::hideGUI() {
  if (m_editorWindow != nullptr) m_editorWindow->show(false);
}

// The member is cleared before the plug-in is called, so a nested or later call finds no view and
// returns: a view is released at most once. The flag says whether removed() is due first; a view
// that was not placed gets release() alone. The two calls are guarded separately, so a throw in
// removed() does not skip release().
void ZimbleVST3::endPlugView(bool attached) {
  if (m_plugView == nullptr) return;
  IPlugView* view = m_plugView;
  m_plugView = nullptr;
  m_viewLibraries.keepLoaded();
  if (attached) m_faults.runTold("could not close its view", [&] { view->removed(); });
  m_faults.runTold("could not close its view", [&] { view->release(); });
}

// The view goes first, while the X11 window it is embedded in still exists. The window pointer is
// held locally, so the delete does not depend on the member, which editorWindowDestroyed() sets to
// null.
void ZimbleVST3::closeGUI() {
  endPlugView(true);
  if (m_editorWindow != nullptr) {
    VST3GUI* window = m_editorWindow;
    window->Close(true);
    delete window;
    m_editorWindow = nullptr;
  }
}

// Creates the view, measures it, builds the window, attaches the view, measures again, then
// positions and shows the window and fills its preset menu. The view needs its frame before
// attached(), and attached() needs the handle of a window that exists, so these steps keep this
// order.
void ZimbleVST3::openEditorWindow(void* parentWindow) {
  if (m_controller == nullptr) return;
  // A view an earlier attempt could not place: a new one takes its place.
  endPlugView(false);
  m_viewLibraries.opening();
  // A view that throws while it is made or placed is not shown, and the user is told.
  constexpr const char* kNotOpened = "could not open its view";
  IPlugView* made = nullptr;
  if (!m_faults.runTold(kNotOpened, [&] { made = m_controller->createView(kEditor); })) return;
  m_plugView = made;
  if (m_plugView == nullptr) {
    logInfo("no view! generic?");
    return;
  }
  ViewRect rect{};
  tresult sized = kResultFalse;
  tresult supported = kResultFalse;
  if (!m_faults.runTold(kNotOpened, [&] {
        made->setFrame(static_cast<IPlugFrame*>(&m_handler));
        sized = made->getSize(&rect);
        supported = made->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID);
      })) {
    endPlugView(false);
    return;
  }
  if (sized == kResultOk) {
    logInfo("w x h : " + std::to_string(rect.getWidth()) + " x " +
            std::to_string(rect.getHeight()));
  }
  // The view stays in m_plugView without a window; the next attempt releases it through
  // endPlugView(false).
  if (supported != kResultTrue) return;
  logInfo("HWND UI supported");
  wxSize size(rect.getWidth(), rect.getHeight());
  if (size.GetWidth() == 0 && size.GetHeight() == 0)
    size = wxSize(kDefaultWindowSide, kDefaultWindowSide);
  long style = getToolFrameStyle();
  if (registryIntOr(settingsRoot, UI_hostedPluginWindowManualResize,
                    UI_hostedPluginWindowManualResizeDefault) != 1)
    style &= ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX);
  const WindowRect saved = getGUIRect();
  m_editorWindow = new VST3GUI(this, static_cast<wxWindow*>(parentWindow),
                               wxString::FromUTF8(getName()),
                               wxPoint(static_cast<int>(saved.x), static_cast<int>(saved.y)), size,
                               style);
  // The panel's X11 window exists once this returns (realized when not yet mapped).
  const unsigned long host = m_editorWindow->viewHostHandle();
  tresult attached = kResultFalse;
  const bool returned = m_faults.runTold(kNotOpened, [&] {
    // The X11 window id itself travels in the pointer argument; it is not the address of a
    // variable holding the id.
    attached = made->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(host)),
                              kPlatformTypeX11EmbedWindowID);
  });
  m_viewLibraries.keepLoaded();
  // A throw was already reported by runTold(), so only a refusal is told here. endPlugView(false)
  // must run before closeGUI(), which would otherwise call removed() on a view that was not
  // attached.
  if (!returned || attached != kResultOk) {
    if (returned) m_faults.tell("could not open its view: it could not be placed in its window");
    endPlugView(false);
    closeGUI();
    return;
  }
  ViewRect after{};
  tresult sizedAfter = kResultFalse;
  if (m_plugView != nullptr &&
      !m_faults.runTold(kNotOpened, [&] { sizedAfter = made->getSize(&after); })) {
    closeGUI();
    return;
  }
  // A view may settle on its size only once attached: 400 by 300 before and 500 by 300 after
  // widens the window by 100.
  if (m_plugView != nullptr && sizedAfter == kResultOk &&
      (after.getWidth() != rect.getWidth() || after.getHeight() != rect.getHeight())) {
    logInfo("view changed size to w x h : " + std::to_string(after.getWidth()) + " x " +
            std::to_string(after.getHeight()));
    m_editorWindow->resizeForView(after.getWidth(), after.getHeight());
  }
  int32_t px = static_cast<int32_t>(saved.x), py = static_cast<int32_t>(saved.y);
  bool useDefault = false;
  m_editorWindow->positionFromGeometry(saved, px, py, useDefault);
  if (useDefault) centreWindow(m_editorWindow);
  m_editorWindow->show(true);
  if (ZimbleContext* c = getContext()) c->addGuiIdleListener(m_editorWindow);
  Parameter* presets = getParameter(kParamPresetNumber);
  if (presets == nullptr) return;
  int32_t current = 0;
  presets->getValue(current);
  logInfo("pPresets->getValue : " + std::to_string(current));
  if (presets->getChoices().empty()) return;
  m_editorWindow->setPresetsEnabled(true);
  const std::vector<Preset>& listed = this->presets();
  // The menu value is the position in the list, which is what presetChosen() looks up, not the
  // program number.
  for (size_t p = 0; p < listed.size(); ++p)
    m_editorWindow->addPreset(listed[p].label, int32_t(p), int32_t(p) == current);
  m_editorWindow->rebuildPresetMenu();
}

// The parameter turns false at the start, but its update is fired last, when m_editorWindow is
// already null, so a listener that asks getGUI() sees no window.
void ZimbleVST3::editorWindowDestroyed() {
  Parameter* openUI = getParameter(kParamOpenUI);
  if (openUI != nullptr) setParameterBool(openUI, false);
  endPlugView(true);
  m_parameterUpdateCallback = nullptr;
  m_editorWindow = nullptr;
  if (openUI != nullptr) fireParameterUpdate(openUI, true);
}

// Gives the last part of the chosen label: "Pads/Warm" gives "Warm". A value outside the list
// gives an empty text.
std::string ZimbleVST3::currentProgramNameText() {
  Parameter* presets = getParameter(kParamPresetNumber);
  if (presets == nullptr) return "";
  int32_t current = 0;
  presets->getValue(current);
  const std::vector<std::string> names = presets->getChoices();
  if (current < 0 || size_t(current) >= names.size()) return "";
  const std::string& label = names[size_t(current)];
  const size_t slash = label.rfind('/');
  return slash == std::string::npos ? label : label.substr(slash + 1);
}

PluginProgramFiles ZimbleVST3::programFiles() const {
  // "Load" opens in the user's preset folder when it exists (it is not made for that).
  std::string folder;
  if (!presetsFolder(0, folder, false)) folder.clear();
  return PluginProgramFiles{"Select a file", "Select a file", {"vstpreset"}, folder};
}

}  // namespace korvane
