#include "widgets/parameter_widgets.h"

#include <dlfcn.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "widgets/contained_gui.h"
#include "widgets/window_geometry.h"

namespace korvane {

wxDEFINE_EVENT(wxEVT_TEXTBOX_COMMIT, wxCommandEvent);

// ---- the parameter menu ---------------------------------------------------------------------

wxMenu* buildParameterMenu(ControlListener* listener, int controlId, const ParameterMenuIds& ids) {
  auto* menu = new wxMenu;
  if (ids.setValue >= 0) {
    menu->Append(ids.setValue, "Set value");
    menu->Enable(ids.setValue, editorDialogOffered(EditorDialogKind::ValueEntry));
  }
  menu->Append(ids.reset, "Reset to default value");
  menu->Append(ids.removeTo, "Remove all parameter links (to)");
  menu->Append(ids.removeFrom, "Remove all parameter links (from)");
  menu->Append(ids.manage, "Manage parameter links");
  const bool linked = listener != nullptr && listener->hasLinks(controlId);
  menu->Enable(ids.removeTo, linked);
  menu->Enable(ids.removeFrom, linked);
  menu->Enable(ids.manage, linked && editorDialogOffered(EditorDialogKind::LinksManagement));
  return menu;
}

double runParameterMenuCommand(ControlListener* listener, wxWindow* owner, int controlId,
                               int commandId, const ParameterMenuIds& ids) {
  if (listener == nullptr) return kParameterUnchanged;
  if (commandId == ids.reset) return listener->resetToDefault(controlId);
  if (ids.setValue >= 0 && commandId == ids.setValue) {
    return listener->setValueFromDialog(controlId, owner);
  }
  if (commandId == ids.manage) {
    listener->manageLinks(controlId, owner);
  } else if (commandId == ids.removeTo) {
    listener->removeLinksTo(controlId);
  } else if (commandId == ids.removeFrom) {
    listener->removeLinksFrom(controlId);
  }
  return kParameterUnchanged;
}

void ParameterMenuBinding::showParameterMenu(wxWindow* control, const wxContextMenuEvent& event,
                                             const ParameterMenuIds& ids) {
  if (listener == nullptr || !control->IsEnabled()) return;
  wxMenu* menu = buildParameterMenu(listener, control->GetId(), ids);
  // From the keyboard the event has no mouse position: the menu opens at the control's centre.
  wxPoint at = event.GetPosition();
  if (at == wxDefaultPosition) {
    const wxSize size = control->GetClientSize();
    at = wxPoint(size.x / 2, size.y / 2);
  } else {
    at = control->ScreenToClient(at);
  }
  control->PopupMenu(menu, at);
  delete menu;
}

// ---- right clicks on the native choice --------------------------------------------------------

#ifdef __WXGTK__
// GTK's combo box keeps every mouse press on its inner button to itself, so wx never sees a
// right click there and sends no context-menu event. Five C entry points of the GLib and GTK
// libraries that wx has loaded (looked up at run time) hook the inner widgets' presses: a right
// press becomes the context-menu event wx sends for any other window.
namespace {

using GtkForallCallback = void (*)(void* widget, void* data);
using GtkContainerForall = void (*)(void* container, GtkForallCallback callback, void* data);
using GtkWidgetAddEvents = void (*)(void* widget, int events);
using GdkEventGetButton = int (*)(const void* event, unsigned* button);
using GdkEventGetRootCoords = int (*)(const void* event, double* x, double* y);
using GSignalConnectData = unsigned long (*)(void* instance, const char* signal, void (*handler)(),
                                             void* data, void (*destroy)(void*, void*), int flags);

constexpr int kGdkButtonPressMask = 1 << 8;

struct ChoiceGtkEntryPoints {
  GtkContainerForall forall = nullptr;
  GtkWidgetAddEvents addEvents = nullptr;
  GSignalConnectData connect = nullptr;
  GdkEventGetButton button = nullptr;
  GdkEventGetRootCoords rootCoords = nullptr;
  bool usable() const {
    return forall != nullptr && addEvents != nullptr && connect != nullptr && button != nullptr &&
           rootCoords != nullptr;
  }
};

const ChoiceGtkEntryPoints& choiceGtkEntryPoints() {
  static const ChoiceGtkEntryPoints entries = [] {
    ChoiceGtkEntryPoints e;
    e.forall = reinterpret_cast<GtkContainerForall>(dlsym(RTLD_DEFAULT, "gtk_container_forall"));
    e.addEvents =
        reinterpret_cast<GtkWidgetAddEvents>(dlsym(RTLD_DEFAULT, "gtk_widget_add_events"));
    e.connect = reinterpret_cast<GSignalConnectData>(dlsym(RTLD_DEFAULT, "g_signal_connect_data"));
    e.button = reinterpret_cast<GdkEventGetButton>(dlsym(RTLD_DEFAULT, "gdk_event_get_button"));
    e.rootCoords =
        reinterpret_cast<GdkEventGetRootCoords>(dlsym(RTLD_DEFAULT, "gdk_event_get_root_coords"));
    return e;
  }();
  return entries;
}

int choiceInnerPress(void*, void* event, void* data) {
  const ChoiceGtkEntryPoints& gtk = choiceGtkEntryPoints();
  unsigned button = 0;
  if (!gtk.button(event, &button) || button != 3) return 0;
  double x = 0.0, y = 0.0;
  gtk.rootCoords(event, &x, &y);
  static_cast<wxWindow*>(data)->WXSendContextMenuEvent(wxPoint(int(x), int(y)));
  return 1;
}

void hookChoiceInnerWidget(void* widget, void* data) {
  const ChoiceGtkEntryPoints& gtk = choiceGtkEntryPoints();
  gtk.addEvents(widget, kGdkButtonPressMask);
  gtk.connect(widget, "button-press-event", reinterpret_cast<void (*)()>(&choiceInnerPress), data,
              nullptr, 0);
}

void routeChoiceRightClicks(wxWindow* choice) {
  void* combo = choice->GetHandle();
  if (combo == nullptr || !choiceGtkEntryPoints().usable()) return;
  choiceGtkEntryPoints().forall(combo, &hookChoiceInnerWidget, choice);
}

}  // namespace
#else
namespace {
void routeChoiceRightClicks(wxWindow*) {}
}  // namespace
#endif

// ---- Choice ---------------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(Choice, wxChoice);

Choice::Choice(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, int n,
               const wxString choices[])
    : wxChoice(parent, id, pos, size, n, choices, 0, wxDefaultValidator, "choice") {
  routeChoiceRightClicks(this);
}

Choice::Choice(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
               const wxArrayString& choices)
    : wxChoice(parent, id, pos, size, choices, 0, wxDefaultValidator, "choice") {
  routeChoiceRightClicks(this);
}

void Choice::OnContextMenu(wxContextMenuEvent& event) {
  showParameterMenu(this, event, kChoiceMenuIds);
}

void Choice::OnParameterMenu(wxCommandEvent& event) {
  runParameterMenuCommand(listener, owner, GetId(), event.GetId(), kChoiceMenuIds);
}

void Choice::OnMouseWheel(wxMouseEvent& event) { stepByRotation(event.GetWheelRotation()); }

bool Choice::stepByRotation(int rotation) {
  const int count = int(GetCount());
  // Without items there is nothing to select.
  if (count <= 0) return false;
  const int current = GetSelection();
  int next = current;
  if (rotation > 0) {
    next = current - 1;
  } else if (rotation < 0) {
    next = current + 1;
  }
  next = std::clamp(next, 0, count - 1);
  if (next == current) return false;
  SetSelection(next);
  wxCommandEvent selected(wxEVT_CHOICE, GetId());
  selected.SetEventObject(this);
  selected.SetInt(next);
  selected.SetString(GetString(unsigned(next)));
  GetEventHandler()->ProcessEvent(selected);
  Refresh();
  return true;
}

// ---- CachedChoice ---------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(CachedChoice, Choice);

namespace {

// Per list kind, kept for the life of the process.
std::map<std::string, int>& cachedChoiceTextLengths() {
  static std::map<std::string, int> lengths;
  return lengths;
}
std::map<std::string, wxSize>& cachedChoiceBestSizes() {
  static std::map<std::string, wxSize> sizes;
  return sizes;
}

}  // namespace

CachedChoice::CachedChoice(const std::string& key, wxWindow* parent, wxWindowID id,
                           const wxPoint& pos, const wxSize& size, int n, const wxString choices[])
    : cacheKey(key) {
  Create(parent, id, pos, size, n, choices);
}

CachedChoice::CachedChoice(const std::string& key, wxWindow* parent, wxWindowID id,
                           const wxPoint& pos, const wxSize& size, const wxArrayString& choices)
    : cacheKey(key) {
  Create(parent, id, pos, size, choices);
}

bool CachedChoice::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                          int n, const wxString choices[]) {
  if (!wxChoice::Create(parent, id, pos, size, 0, nullptr, 0, wxDefaultValidator, "choice")) {
    return false;
  }
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
  routeChoiceRightClicks(this);
  auto& lengths = cachedChoiceTextLengths();
  if (lengths.find(cacheKey) == lengths.end()) {
    int total = 0;
    for (int i = 0; i < n; ++i) total += int(choices[i].length());
    lengths[cacheKey] = total;
  }
  // One call appends the whole list (the native store is filled in one pass).
  if (n > 0) Append(unsigned(n), choices);
  SetInitialSize(size);
  return true;
}

bool CachedChoice::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                          const wxArrayString& choices) {
  return Create(parent, id, pos, size, int(choices.size()),
                choices.empty() ? nullptr : &choices[0]);
}

int CachedChoice::cachedTextLength(const std::string& key) {
  auto& lengths = cachedChoiceTextLengths();
  auto found = lengths.find(key);
  return found == lengths.end() ? -1 : found->second;
}

wxSize CachedChoice::DoGetBestSize() const {
  auto& sizes = cachedChoiceBestSizes();
  auto found = sizes.find(cacheKey);
  if (found != sizes.end()) return found->second;
  const wxSize best = wxChoice::DoGetBestSize();
  sizes[cacheKey] = best;
  return best;
}

// ---- CheckBox -------------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(CheckBox, wxCheckBox);

CheckBox::CheckBox(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                   const wxSize& size)
    : wxCheckBox(parent, id, label, pos, size, 0, wxDefaultValidator, "check") {}

void CheckBox::OnContextMenu(wxContextMenuEvent& event) {
  showParameterMenu(this, event, kChoiceMenuIds);
}

void CheckBox::OnParameterMenu(wxCommandEvent& event) {
  runParameterMenuCommand(listener, owner, GetId(), event.GetId(), kChoiceMenuIds);
}

// ---- Slider ---------------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(Slider, wxSlider);

Slider::Slider(wxWindow* parent, wxWindowID id, int value, int minValue, int maxValue,
               const wxPoint& pos, const wxSize& size, long style)
    : wxSlider(parent, id, value, minValue, maxValue, pos, size, style, wxDefaultValidator,
               "slider") {}

void Slider::OnContextMenu(wxContextMenuEvent& event) {
  showParameterMenu(this, event, kSliderMenuIds);
}

int Slider::positionOf(double normalized) const {
  const double shown = (GetWindowStyle() & wxSL_VERTICAL) != 0 ? 1.0 - normalized : normalized;
  return int(std::trunc(shown * 255.0));
}

void Slider::OnParameterMenu(wxCommandEvent& event) {
  const double normalized =
      runParameterMenuCommand(listener, owner, GetId(), event.GetId(), kSliderMenuIds);
  if (normalized == kParameterUnchanged) return;
  SetValue(positionOf(normalized));
}

void Slider::stepByWheel(wxMouseEvent& event) {
  if (!IsEnabled()) return;
  const int step = event.ShiftDown() ? 1 : 2;
  const bool vertical = (GetWindowStyle() & wxSL_VERTICAL) != 0;
  const bool inverted = (GetWindowStyle() & wxSL_INVERSE) != 0;
  const bool upward = !vertical || inverted;
  const int direction = event.GetWheelRotation() > 0 ? 1 : -1;
  const int delta = (upward ? direction : -direction) * step;
  const int next = std::clamp(GetValue() + delta, GetMin(), GetMax());
  SetValue(next);
  wxCommandEvent updated(wxEVT_SLIDER, GetId());
  updated.SetEventObject(this);
  updated.SetInt(next);
  GetEventHandler()->ProcessEvent(updated);
  Refresh();
}

// ---- TextBox --------------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(TextBox, wxTextCtrl);

TextBox::TextBox(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                 const wxSize& size, long style)
    : wxTextCtrl(parent, id, value, pos, size, style, wxDefaultValidator, "text") {
  fitTextFieldHeight(this);
}

void TextBox::OnKillFocus(wxFocusEvent& event) {
  wxCommandEvent commit(wxEVT_TEXTBOX_COMMIT, GetId());
  commit.SetEventObject(this);
  commit.SetString(GetValue());
  GetEventHandler()->ProcessEvent(commit);
  event.Skip();
}

// ---- event tables ---------------------------------------------------------------------------

// clang-format off
wxBEGIN_EVENT_TABLE(Choice, wxWindow)
  EVT_CONTEXT_MENU(Choice::OnContextMenu)
  EVT_MENU(4000, Choice::OnParameterMenu)
  EVT_MENU(4001, Choice::OnParameterMenu)
  EVT_MENU(4002, Choice::OnParameterMenu)
  EVT_MENU(4003, Choice::OnParameterMenu)
  EVT_MOUSEWHEEL(Choice::OnMouseWheel)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(CheckBox, wxWindow)
  EVT_CONTEXT_MENU(CheckBox::OnContextMenu)
  EVT_MENU(4000, CheckBox::OnParameterMenu)
  EVT_MENU(4001, CheckBox::OnParameterMenu)
  EVT_MENU(4002, CheckBox::OnParameterMenu)
  EVT_MENU(4003, CheckBox::OnParameterMenu)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(Slider, wxWindow)
  EVT_CONTEXT_MENU(Slider::OnContextMenu)
  EVT_MENU(4000, Slider::OnParameterMenu)
  EVT_MENU(4001, Slider::OnParameterMenu)
  EVT_MENU(4002, Slider::OnParameterMenu)
  EVT_MENU(4003, Slider::OnParameterMenu)
  EVT_MENU(4004, Slider::OnParameterMenu)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(TextBox, wxTextCtrl)
  EVT_KILL_FOCUS(TextBox::OnKillFocus)
wxEND_EVENT_TABLE()
// clang-format on

}  // namespace korvane
