// The window slots of the VST 2.x module: a plug-in with an editor of its own gets the editor
// window, one without it the generic parameter window.

#include <wx/thread.h>
#include <wx/window.h>

#include "hosts/vst2/vst2_editor_gui.h"
#include "hosts/vst2/vst2_generic_gui.h"
#include "hosts/vst2/zimble_vst.h"
#include "model/parameter.h"
#include "model/zimble_context.h"
#include "runtime/config_keys.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "widgets/window_geometry.h"

#include <cstdio>

namespace korvane {

namespace {

// A window's program list from the choices of "Preset Number".
template <class Window>
void fillProgramListOf(Zimble* module, Window* window) {
  // Both opening paths call listPrograms(false) before this, and the names are then read from the
  // parameter's choices. Without that parameter the window's list is left untouched.
  Parameter* number = module->getParameter(kParamPresetNumber);
  if (number == nullptr) return;
  const std::vector<std::string> names = number->getChoices();
  window->clearProgramNames();
  for (const std::string& name : names) window->appendProgramName(name);
  // With no choices the list is disabled but still gets a current program, which starts from 0.
  window->setProgramsEnabled(!names.empty());
  int32_t current = 0;
  number->getValue(current);
  window->setCurrentProgram(current);
}

}  // namespace

void ZimbleVST::fillProgramList(VSTGUIGeneric* window) { fillProgramListOf(this, window); }
void ZimbleVST::fillProgramList(VSTGui* window) { fillProgramListOf(this, window); }

ZimbleGUI* ZimbleVST::getGUI() {
  if (editorWindow != nullptr) return editorWindow;
  if (genericWindow != nullptr) return genericWindow;
  return Zimble::getGUI();
}

// An existing window of the kind matching the editor flag is shown again; otherwise
// openEditorWindow() builds one. Without a loaded effect nothing opens.
void ZimbleVST::openGUI(void* parentWindow) {
  if (effect == nullptr) return;
  if ((effect->flags & vst2::effFlagsHasEditor) != 0 && editorWindow != nullptr) {
    editorWindow->show(true);
    return;
  }
  if ((effect->flags & vst2::effFlagsHasEditor) == 0 && genericWindow != nullptr) {
    genericWindow->show(true);
    return;
  }
  openEditorWindow(parentWindow);
}

void ZimbleVST::openEditorWindow(void* parentWindow) {
  if (effect == nullptr) return;
  if ((effect->flags & vst2::effFlagsHasEditor) != 0) {
    openPluginEditor(parentWindow);
    return;
  }
  genericWindow = new VSTGUIGeneric(this, getGUIRect(), static_cast<wxWindow*>(parentWindow));
  // programList is the pointer through which bank and program loads update names, so it must be
  // reset before this window is deleted, as closeGUI() does.
  setProgramList(genericWindow);
  listPrograms(false);
  fillProgramList(genericWindow);
  if (ZimbleContext* c = getContext()) c->addGuiIdleListener(genericWindow);
  genericWindow->show(true);
}

// Hiding sends no effEditClose and keeps the window, so a later openGUI() shows the same editor
// without opening it again.
void ZimbleVST::hideGUI() {
  if (editorWindow != nullptr) editorWindow->show(false);
  if (genericWindow != nullptr) genericWindow->show(false);
  Zimble::hideGUI();
}

void ZimbleVST::closeGUI() {
  // A generic window can still be closed after the effect is gone, so a null effect alone does not
  // end the call.
  if (effect == nullptr && genericWindow == nullptr) return;
  if (effect != nullptr && (effect->flags & vst2::effFlagsHasEditor) != 0 &&
      editorWindow != nullptr) {
    // editorOpen is set only after effEditOpen returned normally, so an editor that threw while
    // opening loses its window without being sent effEditClose.
    if (editorOpen) {
      editorLibraries.keepLoaded();
      dispatch(vst2::effEditClose);
      editorOpen = false;
    }
    // The member is cleared before the delete: should editorWindowDestroyed() run during
    // destruction, it finds no window and closes nothing a second time.
    VSTGui* window = editorWindow;
    editorWindow = nullptr;
    if (programList == window) setProgramList(nullptr);
    delete window;
    return;
  }
  if (getEditorKind() == 2 && genericWindow == nullptr) return;
  if (Parameter* openUI = getParameter(kParamOpenUI)) {
    bool was = false;
    openUI->getValue(was);
    // The parameter follows the window to false. It is marked as changed only when it was true
    // before, so closing twice marks it once.
    setParameterBool(openUI, false);
    if (was) changedForWindow.mark(kParamOpenUI);
    fireParameterUpdate(openUI, false);
  }
  if (genericWindow != nullptr) {
    VSTGUIGeneric* window = genericWindow;
    genericWindow = nullptr;
    if (programList == window) setProgramList(nullptr);
    delete window;
  }
}

// The plug-in's own editor embedded in a VSTGui: sized from its rectangle, opened on the
// editor area's X11 window, resized when the plug-in changed its size while opening. An editor
// that throws while it opens (reported by dispatch) is not shown.
void ZimbleVST::openPluginEditor(void* parentWindow) {
  // The plug-in answers by pointing this at its own rectangle; it stays null when no answer comes.
  vst2::ERect* given = nullptr;
  try {
    dispatch(vst2::effEditGetRect, 0, 0, &given, 0.0f, true);
  } catch (const std::exception&) {
    return;
  }
  const bool hadRect = given != nullptr;
  // Copied by value because the plug-in may reuse the same storage for the second query below,
  // which would make the old and new sizes compare equal.
  const vst2::ERect first = hadRect ? *given : vst2::ERect{};
  if (editorWindow == nullptr) {
    const WindowRect saved = getGUIRect();
    const wxPoint position(static_cast<int>(saved.x), static_cast<int>(saved.y));
    const wxSize size = editorAreaSize(hadRect ? &first : nullptr);
    long style = getToolFrameStyle();
    if (registryIntOr(settingsRoot, UI_hostedPluginWindowManualResize,
                      UI_hostedPluginWindowManualResizeDefault) != 1)
      style &= ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX);
    bool scrolled = false;
    // The test uses the bottom right corner: a saved x of 1500 with a 600 wide editor gives 2100,
    // which is outside a single 1920 wide screen.
    if (!isPointOnScreen(position.x + size.GetWidth(), position.y + size.GetHeight())) {
      logInfo("point outside of available screens, using scrolledwindow");
      scrolled = true;
    }
    editorWindow = new VSTGui(this, static_cast<wxWindow*>(parentWindow),
                              wxString::FromUTF8(getName()), position, size, style, scrolled);
    setProgramList(editorWindow);
    listPrograms(false);
    fillProgramList(editorWindow);
    // The area's X11 window exists once the frame is realized.
    editorWindow->Show(true);
    const unsigned long areaWindow = editorWindow->editorAreaWindowId();
    if (pluginDebug()) logInfo("VST: editor area window " + std::to_string(areaWindow));
    editorLibraries.opening();
    try {
      // The X11 window id itself is passed in the pointer argument, not the address of a variable
      // holding it.
      dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(areaWindow)),
               0.0f, true);
    } catch (const std::exception&) {
      editorLibraries.keepLoaded();
      closeGUI();
      return;
    }
    editorLibraries.keepLoaded();
    // Set before the second size query, so that closeGUI() also sends effEditClose if that query
    // throws.
    editorOpen = true;
    vst2::ERect* second = nullptr;
    try {
      dispatch(vst2::effEditGetRect, 0, 0, &second, 0.0f, true);
    } catch (const std::exception&) {
      closeGUI();
      return;
    }
    // No second rectangle counts as unchanged; a first rectangle that arrives only now counts as
    // changed.
    const bool same = second == nullptr ||
                      (hadRect && second->left == first.left && second->right == first.right &&
                       second->top == first.top && second->bottom == first.bottom);
    if (same) {
      // The saved size is restored only if both sides are positive; otherwise the window keeps the
      // size it was created with.
      if (saved.width != -1.0f && saved.height != -1.0f && saved.width > 0 && saved.height > 0)
        editorWindow->setGeometry(WindowRect{static_cast<float>(editorWindow->x()),
                                             static_cast<float>(editorWindow->y()), saved.width,
                                             saved.height});
    } else if (!hadRect || second->right - second->left != first.right - first.left ||
               second->bottom - second->top != first.bottom - first.top) {
      char line[160];
      std::snprintf(line, sizeof line,
                    "mysteriously resized from (l:%d r:%d t:%d b:%d) to (l:%d r:%d t:%d b:%d)",
                    first.left, first.right, first.top, first.bottom, second->left,
                    second->right, second->top, second->bottom);
      reportOnce(line, false);
      // For a new rectangle of 600 by 400 the editor area becomes 600 by 400 and the window 610 by
      // 500. A rectangle that merely moved, such as 0 to 400 becoming 10 to 410, does not get
      // here.
      editorWindow->setEditorAreaSize(second->right - second->left, second->bottom - second->top);
      editorWindow->setGeometry(WindowRect{
          static_cast<float>(editorWindow->x()), static_cast<float>(editorWindow->y()),
          static_cast<float>(second->right - second->left + 10),
          static_cast<float>(second->bottom - second->top + 100)});
    }
  }
  int32_t px = 0, py = 0;
  bool useDefault = false;
  const WindowRect saved = getGUIRect();
  px = static_cast<int32_t>(saved.x);
  py = static_cast<int32_t>(saved.y);
  // Runs for a reused window too. The saved position is the starting value, and useDefault selects
  // centring instead.
  editorWindow->positionFromGeometry(saved, px, py, useDefault);
  if (useDefault)
    centreWindow(editorWindow);
  else
    editorWindow->Move(px, py);
  editorWindow->show(true);
  if (ZimbleContext* c = getContext()) c->addGuiIdleListener(editorWindow);
}

vst2::VstIntPtr ZimbleVST::sendEditorKey(int32_t character, int32_t virtualKey, int32_t modifiers,
                                         bool isKeyDown) {
  // With keysToEditor off the plug-in is not asked and the caller gets 1.
  if (!keysToEditor) return 1;
  // The modifiers travel in the float argument, the character as index and the virtual key as
  // value.
  return dispatch(isKeyDown ? vst2::effEditKeyDown : vst2::effEditKeyUp, character, virtualKey,
                  nullptr, static_cast<float>(modifiers));
}

void ZimbleVST::sizeEditorWindow(int32_t width, int32_t height) {
  // The window is the GUI thread's: a request from another thread is not followed.
  if (!wxThread::IsMain() || editorWindow == nullptr || width <= 0 || height <= 0) return;
  // The bars and the status bar take 57 pixels above and below the editor area.
  editorWindow->SetClientSize(width, height + 57);
  // A request for 600 by 400 makes the client area 600 by 457 and leaves the editor exactly 600 by
  // 400.
  editorWindow->setEditorAreaSize(width, height);
}

void ZimbleVST::setParameterUpdateCallback(ParameterUpdateCallback* listener) {
  touchListener = listener;
  touchedByPlugin.store(-1, std::memory_order_relaxed);
  // Stored last with release order, so a thread that reads true with acquire order also sees the
  // new listener and the reset index.
  touchWanted.store(listener != nullptr, std::memory_order_release);
}

void ZimbleVST::editorWindowDestroyed() {
  if (getEditorKind() == 2) return;
  if (Parameter* openUI = getParameter(kParamOpenUI)) {
    setParameterBool(openUI, false);
    fireParameterUpdate(openUI, false);
  }
  // Forgets the window without deleting it. effEditClose goes out only while the plug-in is
  // initialized and its editor still open.
  if (editorWindow != nullptr && initialized.load() && editorOpen) {
    editorLibraries.keepLoaded();
    dispatch(vst2::effEditClose);
    editorOpen = false;
  }
  // The list may belong to the generic window, which must keep it.
  if (editorWindow != nullptr && programList == editorWindow) setProgramList(nullptr);
  editorWindow = nullptr;
}

}  // namespace korvane
