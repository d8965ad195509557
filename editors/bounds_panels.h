#pragma once
// The two-bound panels of the clip and the counter: one name label and one number box per
// bound, the lower one kept strictly below the upper one (an edit that breaks it puts the box
// back). GUI thread only.

#include <cstdint>
#include <set>

#include "editors/panel_support.h"
#include "toolkit/control.h"

namespace VSTGUI {
class CZ01TextDisplay;
}

namespace korvane {

class Clip;
class Counter;
class Zimble;

class BoundsGUI : public ToolkitPanel, public VSTGUI::CControlListener {
 public:
  // wholeNumbers: the counter's boxes ("%d", whole numbers for integer parameters).
  BoundsGUI(Zimble* module, wxWindow* parent, bool wholeNumbers);

  void parametersChanged(const std::set<int32_t>& ids) override;
  void valueChanged(VSTGUI::CControl* control) override;

  VSTGUI::CZ01TextDisplay* box(int row) const { return row == 0 ? lower : upper; }
  double labelRight() const { return labelEdge; }


 private:
  Zimble* module = nullptr;
  int32_t ids[2] = {-1, -1};
  double labelEdge = 0;
  VSTGUI::CZ01TextDisplay* lower = nullptr;
  VSTGUI::CZ01TextDisplay* upper = nullptr;
};

class ClipGUI : public BoundsGUI {
 public:
  ClipGUI(Clip* module, wxWindow* parent);
  void OnSize(wxSizeEvent& event);

 private:
  wxDECLARE_EVENT_TABLE();
};

class CounterGUI : public BoundsGUI {
 public:
  CounterGUI(Counter* module, wxWindow* parent);
  void OnSize(wxSizeEvent& event);

 private:
  wxDECLARE_EVENT_TABLE();
};

// Whether a new value of bound row (0 lower, 1 upper) keeps lower < upper.
bool boundsKeepOrder(int row, double value, double lower, double upper);

void installBoundsPanels();
void clearBoundsPanels();

}  // namespace korvane
