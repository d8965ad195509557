#pragma once
// Thin subclasses of the standard wx controls that editor panels and dialogs place for module
// parameters. Choice, CheckBox and Slider bound to a ControlListener answer a right click with
// the parameter menu (reset, set value on sliders, remove links to or from the parameter, manage
// links); Choice steps its selection with the mouse wheel; TextBox sends wxEVT_TEXTBOX_COMMIT
// when it loses the keyboard focus, so leaving a field counts like Enter; CachedChoice remembers
// the text size and best size of each kind of long list. The widgets never set a parameter
// except through the menu: their owner handles the standard events. GUI thread only.

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <string>

namespace korvane {

class ControlListener;

// Sent by TextBox on focus loss: the control's id, the control as object, its text as string.
wxDECLARE_EVENT(wxEVT_TEXTBOX_COMMIT, wxCommandEvent);

// Menu command ids of the parameter menu.
inline constexpr int kParameterMenuFirstId = 4000;
inline constexpr int kParameterMenuLastId = 4004;

// The parameter menu of a control, entries top to bottom: "Set value" (sliders only), "Reset to
// default value", "Remove all parameter links (to)", "Remove all parameter links (from)",
// "Manage parameter links". The link entries are enabled only when the control's parameter has
// links; "Manage parameter links" also needs the links dialog to be offered.
struct ParameterMenuIds {
  int setValue;  // -1: no entry
  int reset;
  int removeTo;
  int removeFrom;
  int manage;
};
inline constexpr ParameterMenuIds kChoiceMenuIds{-1, 4000, 4002, 4003, 4001};
inline constexpr ParameterMenuIds kSliderMenuIds{4001, 4000, 4003, 4004, 4002};

// Builds the menu for the control with that window id (owned by the caller).
wxMenu* buildParameterMenu(ControlListener* listener, int controlId, const ParameterMenuIds& ids);
// Runs the menu action of commandId; answers the normalized value reset or set (or the
// unchanged marker) for the two value entries, the unchanged marker otherwise.
double runParameterMenuCommand(ControlListener* listener, wxWindow* owner, int controlId,
                               int commandId, const ParameterMenuIds& ids);

// The right-click parameter menu shared by the three bindable controls.
class ParameterMenuBinding {
 public:
  // Stores both pointers (not owned); owner becomes the parent of dialogs opened from the menu.
  void setControlListener(ControlListener* l, wxWindow* o) {
    listener = l;
    owner = o;
  }
  ControlListener* getControlListener() const { return listener; }
  wxWindow* getOwner() const { return owner; }

 protected:
  // Nothing without listener or on a disabled control; else the menu at the event's position.
  void showParameterMenu(wxWindow* control, const wxContextMenuEvent& event,
                         const ParameterMenuIds& ids);

  ControlListener* listener = nullptr;
  wxWindow* owner = nullptr;
};

class Choice : public wxChoice, public ParameterMenuBinding {
 public:
  Choice() = default;
  Choice(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, int n,
         const wxString choices[]);
  Choice(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
         const wxArrayString& choices);

  void OnContextMenu(wxContextMenuEvent& event);
  void OnParameterMenu(wxCommandEvent& event);
  // One step per notch: away from the user the previous item, toward the user the next.
  void OnMouseWheel(wxMouseEvent& event);
  // The wheel rule itself: rotation > 0 previous, < 0 next; answers whether the selection moved
  // (then the choice event was processed by the control).
  bool stepByRotation(int rotation);

 private:
  wxDECLARE_DYNAMIC_CLASS(Choice);
  wxDECLARE_EVENT_TABLE();
};

class CachedChoice : public Choice {
 public:
  CachedChoice() = default;
  CachedChoice(const std::string& key, wxWindow* parent, wxWindowID id, const wxPoint& pos,
               const wxSize& size, int n, const wxString choices[]);
  CachedChoice(const std::string& key, wxWindow* parent, wxWindowID id, const wxPoint& pos,
               const wxSize& size, const wxArrayString& choices);

  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, int n,
              const wxString choices[]);
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
              const wxArrayString& choices);

  const std::string& getCacheKey() const { return cacheKey; }
  // The cached total text length of the key's list (-1 when none is cached yet).
  static int cachedTextLength(const std::string& key);

 protected:
  wxSize DoGetBestSize() const override;

 private:
  std::string cacheKey;

  wxDECLARE_DYNAMIC_CLASS(CachedChoice);
};

class CheckBox : public wxCheckBox, public ParameterMenuBinding {
 public:
  CheckBox() = default;
  CheckBox(wxWindow* parent, wxWindowID id, const wxString& label,
           const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

  void OnContextMenu(wxContextMenuEvent& event);
  void OnParameterMenu(wxCommandEvent& event);

 private:
  wxDECLARE_DYNAMIC_CLASS(CheckBox);
  wxDECLARE_EVENT_TABLE();
};

// Bound sliders run 0..255 over the normalized value; on a vertical slider 0 stands for 1.
class Slider : public wxSlider, public ParameterMenuBinding {
 public:
  Slider() = default;
  Slider(wxWindow* parent, wxWindowID id, int value, int minValue, int maxValue, const wxPoint& pos,
         const wxSize& size, long style);

  void OnContextMenu(wxContextMenuEvent& event);
  void OnParameterMenu(wxCommandEvent& event);
  // Moves by one step (Shift) or two, up for a rotation away from the user on horizontal and
  // inverted vertical sliders; sends wxEVT_SLIDER. Not bound: the wheel keeps wx's behaviour.
  void stepByWheel(wxMouseEvent& event);
  // The position of a normalized value (truncated toward zero).
  int positionOf(double normalized) const;

 private:
  wxDECLARE_DYNAMIC_CLASS(Slider);
  wxDECLARE_EVENT_TABLE();
};

class TextBox : public wxTextCtrl {
 public:
  TextBox() = default;
  TextBox(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
          const wxSize& size, long style);

  void OnKillFocus(wxFocusEvent& event);

 private:
  wxDECLARE_DYNAMIC_CLASS(TextBox);
  wxDECLARE_EVENT_TABLE();
};

}  // namespace korvane
