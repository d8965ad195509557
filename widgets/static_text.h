#pragma once
// The program's static text control: a wxStaticText named "staticText", known to the GUI
// library's class system by name.

#include <wx/stattext.h>

namespace korvane {

class StaticText : public wxStaticText {
 public:
  StaticText() = default;
  StaticText(wxWindow* parent, wxWindowID id, const wxString& label)
      : wxStaticText(parent, id, label, wxDefaultPosition, wxDefaultSize, 0, "staticText") {}

 private:
  wxDECLARE_DYNAMIC_CLASS(StaticText);
};

}  // namespace korvane
