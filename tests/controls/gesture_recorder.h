#pragma once
// A control listener of the control tests that records every call in order: "b" for the start
// of an edit gesture, "v" for a value change (with the value), "e" for its end.

#include <string>
#include <vector>

#include "toolkit/control.h"

namespace controls_test {

class GestureRecorder : public VSTGUI::CControlListener {
 public:
  void valueChanged(VSTGUI::CControl* control) override {
    calls += "v";
    values.push_back(control->getValue());
  }
  void controlBeginEdit(VSTGUI::CControl*) override { calls += "b"; }
  void controlEndEdit(VSTGUI::CControl*) override { calls += "e"; }
  void clear() {
    calls.clear();
    values.clear();
  }

  std::string calls;
  std::vector<double> values;
};

}  // namespace controls_test
