#pragma once
// Finding a module's own panel inside its editor frame.

#include <wx/window.h>

namespace korvane::testing {

// The first window of that panel kind in the window's tree (itself included), or null.
template <typename Panel>
Panel* panelInWindow(wxWindow* window) {
  if (window == nullptr) return nullptr;
  if (auto* panel = dynamic_cast<Panel*>(window)) return panel;
  for (wxWindow* child : window->GetChildren())
    if (Panel* found = panelInWindow<Panel>(child)) return found;
  return nullptr;
}

}  // namespace korvane::testing
