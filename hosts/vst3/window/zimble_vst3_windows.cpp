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
constexpr int kDefaultWindowSide = 200;
}  // namespace

tresult VST3ComponentHandler::resizeView(IPlugView* view, ViewRect* newSize) {
  if (newSize != nullptr) module_.resizeView(view, *newSize);
  return kResultOk;
}

void ZimbleVST3::resizeView(IPlugView* view, const ViewRect& rect) {
  if (view == nullptr || view != m_plugView || m_editorWindow == nullptr) return;
  m_editorWindow->resizeForView(rect.getWidth(), rect.getHeight());
  ViewRect given = rect;
  m_plugView->onSize(&given);
}

ZimbleGUI* ZimbleVST3::getGUI() {
  if (m_editorWindow != nullptr) return m_editorWindow;
  return nullptr;
}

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

void ZimbleVST3::closeGUI() {
  if (m_plugView != nullptr) {
    IPlugView* view = m_plugView;
    m_plugView = nullptr;
    m_viewLibraries.keepLoaded();
    view->removed();
    view->release();
  }
  if (m_editorWindow != nullptr) {
    VST3GUI* window = m_editorWindow;
    window->Close(true);
    delete window;
    m_editorWindow = nullptr;
  }
}

void ZimbleVST3::openEditorWindow(void* parentWindow) {
  if (m_controller == nullptr) return;
  if (m_plugView != nullptr) {
    // A view an earlier attempt could not place: a new one takes its place.
    m_viewLibraries.keepLoaded();
    m_plugView->release();
    m_plugView = nullptr;
  }
  m_viewLibraries.opening();
  m_plugView = m_controller->createView(kEditor);
  if (m_plugView == nullptr) {
    logInfo("no view! generic?");
    return;
  }
  m_plugView->setFrame(static_cast<IPlugFrame*>(&m_handler));
  ViewRect rect{};
  if (m_plugView->getSize(&rect) == kResultOk) {
    logInfo("w x h : " + std::to_string(rect.getWidth()) + " x " +
            std::to_string(rect.getHeight()));
  }
  if (m_plugView->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue) return;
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
  m_plugView->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(host)),
                       kPlatformTypeX11EmbedWindowID);
  m_viewLibraries.keepLoaded();
  ViewRect after{};
  if (m_plugView != nullptr && m_plugView->getSize(&after) == kResultOk &&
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
  for (size_t p = 0; p < listed.size(); ++p)
    m_editorWindow->addPreset(listed[p].label, int32_t(p), int32_t(p) == current);
  m_editorWindow->rebuildPresetMenu();
}

void ZimbleVST3::editorWindowDestroyed() {
  // The window's place outlives it: the next window opens there, and the board keeps it.
  keepEditorPlace();
  Parameter* openUI = getParameter(kParamOpenUI);
  if (openUI != nullptr) setParameterBool(openUI, false);
  if (m_plugView != nullptr) {
    IPlugView* view = m_plugView;
    m_plugView = nullptr;
    m_viewLibraries.keepLoaded();
    view->removed();
    view->release();
  }
  m_parameterUpdateCallback = nullptr;
  m_editorWindow = nullptr;
  if (openUI != nullptr) fireParameterUpdate(openUI, true);
}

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
