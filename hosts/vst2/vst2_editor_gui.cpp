#include "hosts/vst2/vst2_editor_gui.h"

#include <wx/sizer.h>

#include "hosts/window/plugin_editor_area.h"

#include "model/parameter.h"
#include "model/zimble_context.h"
#include "widgets/k_buttons.h"

namespace korvane {

using namespace pluginwindow;

namespace {

constexpr int kEditorAreaId = 206;
constexpr int kLargestEditorSide = 5280;
constexpr int kDefaultEditorSide = 400;

int editorSide(int pixels) {
  return pixels <= 0 || pixels > kLargestEditorSide ? kDefaultEditorSide : pixels;
}

}  // namespace

int32_t toPluginKeyCode(int keyCode) {
  using namespace vst2;
  switch (keyCode) {
    case WXK_BACK: return VKEY_BACK;
    case WXK_TAB: case WXK_NUMPAD_TAB: return VKEY_TAB;
    case WXK_CLEAR: return VKEY_CLEAR;
    case WXK_RETURN: case WXK_NUMPAD_ENTER: return VKEY_RETURN;
    case WXK_PAUSE: return VKEY_PAUSE;
    case WXK_ESCAPE: return VKEY_ESCAPE;
    case WXK_SPACE: case WXK_NUMPAD_SPACE: return VKEY_SPACE;
    case WXK_END: case WXK_NUMPAD_END: return VKEY_END;
    case WXK_HOME: case WXK_NUMPAD_HOME: return VKEY_HOME;
    case WXK_LEFT: case WXK_NUMPAD_LEFT: return VKEY_LEFT;
    case WXK_UP: case WXK_NUMPAD_UP: return VKEY_UP;
    case WXK_RIGHT: case WXK_NUMPAD_RIGHT: return VKEY_RIGHT;
    case WXK_DOWN: case WXK_NUMPAD_DOWN: return VKEY_DOWN;
    case WXK_PAGEUP: case WXK_NUMPAD_PAGEUP: return VKEY_PAGEUP;
    case WXK_PAGEDOWN: case WXK_NUMPAD_PAGEDOWN: return VKEY_PAGEDOWN;
    case WXK_SELECT: return VKEY_SELECT;
    case WXK_PRINT: return VKEY_PRINT;
    case WXK_SNAPSHOT: return VKEY_SNAPSHOT;
    case WXK_INSERT: case WXK_NUMPAD_INSERT: return VKEY_INSERT;
    case WXK_DELETE: case WXK_NUMPAD_DELETE: return VKEY_DELETE;
    case WXK_HELP: return VKEY_HELP;
    case WXK_MULTIPLY: case WXK_NUMPAD_MULTIPLY: return VKEY_MULTIPLY;
    case WXK_ADD: case WXK_NUMPAD_ADD: return VKEY_ADD;
    case WXK_SEPARATOR: case WXK_NUMPAD_SEPARATOR: return VKEY_SEPARATOR;
    case WXK_SUBTRACT: case WXK_NUMPAD_SUBTRACT: return VKEY_SUBTRACT;
    case WXK_DECIMAL: case WXK_NUMPAD_DECIMAL: return VKEY_DECIMAL;
    case WXK_DIVIDE: case WXK_NUMPAD_DIVIDE: return VKEY_DIVIDE;
    case WXK_NUMLOCK: return VKEY_NUMLOCK;
    case WXK_SCROLL: return VKEY_SCROLL;
    case WXK_SHIFT: return VKEY_SHIFT;
    case WXK_CONTROL: return VKEY_CONTROL;
    case WXK_ALT: return VKEY_ALT;
    case WXK_NUMPAD_EQUAL: return VKEY_EQUALS;
    default: break;
  }
  if (keyCode >= WXK_NUMPAD0 && keyCode <= WXK_NUMPAD9) return VKEY_NUMPAD0 + (keyCode - WXK_NUMPAD0);
  if (keyCode >= WXK_NUMPAD_F1 && keyCode <= WXK_NUMPAD_F4) return VKEY_F1 + (keyCode - WXK_NUMPAD_F1);
  if (keyCode >= WXK_F1 && keyCode <= WXK_F12) return VKEY_F1 + (keyCode - WXK_F1);
  return 0;
}

int32_t toPluginKeyCharacter(int keyCode) {
  switch (keyCode) {
    case WXK_BACK: return 8;
    case WXK_TAB: return 9;
    case WXK_RETURN: return 13;
    case WXK_ESCAPE: return 27;
    case WXK_SPACE: return 32;
    case WXK_DELETE: return 127;
    default: break;
  }
  // The GUI library codes its special keys from WXK_START on; below are plain characters.
  if (keyCode <= 0 || keyCode >= WXK_START) return 0;
  if (keyCode >= 'A' && keyCode <= 'Z') return keyCode - 'A' + 'a';
  return keyCode;
}

int32_t toPluginModifiers(bool control, bool shift, bool alt) {
  if (control) return vst2::MODIFIER_CONTROL;
  if (shift) return vst2::MODIFIER_SHIFT;
  if (alt) return vst2::MODIFIER_ALTERNATE;
  return 0;
}

wxSize editorAreaSize(const vst2::ERect* rect) {
  if (rect == nullptr) return wxSize(kDefaultEditorSide, kDefaultEditorSide);
  return wxSize(editorSide(rect->right - rect->left), editorSide(rect->bottom - rect->top));
}

VSTGui::VSTGui(ZimbleVST* owner, wxWindow* parent, const wxString& title,
               const wxPoint& position, const wxSize& size, long style, bool useScrolledWindow)
    : wxFrame(parent, wxID_ANY, title, position, size, style),
      PluginFrameGeometry(this),
      module(owner),
      learn(
          this, true,
          [this](const std::string& text, bool now) {
            // Shown at the next idle tick, or at once when asked.
            statusText = text;
            statusDirty = true;
            if (now && GetStatusBar() != nullptr) {
              SetStatusText(wxString::FromUTF8(text), 0);
              statusDirty = false;
            }
          },
          // While learning, the parameters the plug-in moves count as touched.
          [this](bool on) { module->setParameterUpdateCallback(on ? &learn : nullptr); }) {
  SetId(kFrameId);
  Bind(wxEVT_MOVE, &VSTGui::OnMove, this);
  auto* sizer = new wxFlexGridSizer(1);
  sizer->AddGrowableCol(0);
  sizer->AddGrowableRow(2);
  area = makePluginEditorArea(this, kEditorAreaId, size, useScrolledWindow);
  area->Bind(wxEVT_KEY_DOWN, &VSTGui::forwardKey, this);
  area->Bind(wxEVT_KEY_UP, &VSTGui::forwardKey, this);
  bars.build(this, module, this, kProgramBarId, kModuleBarId, 150);
  bars.fillSyncChoice(module, true);
  Bind(wxEVT_MENU, &VSTGui::OnCommand, this);
  Bind(wxEVT_CHOICE, &VSTGui::OnCommand, this);
  sizer->Add(bars.programBar, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
  sizer->Add(bars.moduleBar, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
  sizer->Add(area, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
  CreateStatusBar(1, 0);
  SetSizer(sizer);
  sizer->Fit(this);
  listen(module);
}

VSTGui::~VSTGui() {
  stopListening();
  if (ZimbleContext* c = module->getContext()) c->removeGuiIdleListener(this);
  Unbind(wxEVT_MOVE, &VSTGui::OnMove, this);
  module->editorWindowDestroyed();
}

unsigned long VSTGui::editorAreaWindowId() { return pluginEditorAreaWindowId(area); }

void VSTGui::setEditorAreaSize(int32_t width, int32_t height) {
  if (area == nullptr || width <= 0 || height <= 0) return;
  setPluginEditorAreaSize(area, width, height);
  Layout();
}

void VSTGui::show(bool visible) {
  showFrame(visible);
  if (visible) area->SetFocus();
}

void VSTGui::onGuiIdle(double) {
  showChangedParameters(module->windowChanges());
  learn.poll();
  if (statusDirty && GetStatusBar() != nullptr) {
    SetStatusText(wxString::FromUTF8(statusText), 0);
    statusDirty = false;
  }
}

void VSTGui::OnCommand(wxCommandEvent& event) {
  const int id = event.GetId();
  if (!runBarCommand(this, id, learn)) {
    event.Skip();
    return;
  }
  if (id != kLoadId && id != kSaveId && id != kRenameProgramId && id != kProgramChoiceId &&
      id != kModeChoiceId && id != kSyncChoiceId && area != nullptr)
    area->SetFocus();
}

void VSTGui::forwardKey(wxKeyEvent& event) {
  const int code = event.GetKeyCode();
  module->sendEditorKey(toPluginKeyCharacter(code), toPluginKeyCode(code),
                        toPluginModifiers(event.ControlDown(), event.ShiftDown(), event.AltDown()),
                        event.GetEventType() == wxEVT_KEY_DOWN);
}

void VSTGui::OnMove(wxMoveEvent& event) {
  storeWindowPosition(module, this);
  event.Skip();
}

}  // namespace korvane
