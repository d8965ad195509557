#pragma once
// The program's static text control: a wxStaticText named "staticText", known to the GUI
// library's class system by name.

#include <wx/stattext.h>

namespace korvane {

class StaticText : public wxStaticText {
 public:
  StaticText() = default;
  StaticText(wxWindow* parent, wxWindowID id, const wxString& label,
             const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize)
      : wxStaticText(parent, id, label, pos, size, 0, "staticText") {}

 private:
  wxDECLARE_DYNAMIC_CLASS(StaticText);
};

}  // namespace korvane
