#pragma once
// The editor panel of the drawn envelopes (Envelope, its basic kind and EnvelopeSynced): one row
// with "Edit Envelope", which opens the curve editor in a tool frame of its own, "Slide Mode" for
// the curve editor's slide mode, and a box for the module's on/off parameter ("Output 0 pass last
// point" of the basic kind, "Force back to zero on retrigger" of the others). The panel is the
// curve editor's source (the envelope's points and context) and is told when its frame goes;
// it deletes an open curve frame with itself.
//
// installEnvelopePanels sets the factory into the modules' hook. GUI thread only.

#include <wx/panel.h>

#include <cstdint>
#include <set>
#include <string>

#include "modules/envelopes/graphical_envelope.h"
#include "widgets/contained_gui.h"
#include "widgets/curve_view.h"

class wxCommandEvent;

namespace korvane {

class CheckBox;
class KButton;
class Parameter;

class EnvelopeGUI : public wxPanel,
                    public ContainedGUI,
                    public EnvelopeEditorPanel,
                    public CurveEditorSource {
 public:
  static constexpr int kCurveFrameX = 200;
  static constexpr int kCurveFrameY = 200;
  static constexpr int kCurveFrameWidth = 640;
  static constexpr int kCurveFrameHeight = 272;

  // basic: the four-output kind, whose box shows parameter 0 (else parameter 1).
  EnvelopeGUI(wxWindow* frameWindow, Envelope* module, bool basic);
  ~EnvelopeGUI() override;

  // ContainedGUI
  void parametersChanged(const std::set<int32_t>& ids) override;
  void moduleRenamed(const std::string& name) override;
  // EnvelopeEditorPanel: an open curve editor reads the points again.
  void curveChanged() override;
  // CurveEditorSource
  CurveDB* curveDB() override;
  ZimbleContext* moduleContext() override;
  void curveFrameClosed() override;

  // The curve frame's title becomes the module's name while it is open.
  void updateCurveFrameTitle();
  // What a click on "Edit Envelope" does: opens the curve frame when none is, then raises it.
  void openCurveEditor();

  // The button's click and the boxes' check events.
  void OnControl(wxCommandEvent& event);

  CurveViewFrame* curveFrame() const { return curveFrame_; }
  bool isCurveFrameOpen() const { return open_; }
  KButton* editButton() const { return editButton_; }
  CheckBox* slideBox() const { return slideBox_; }
  CheckBox* parameterBox() const { return parameterBox_; }
  Parameter* boundParameter() const { return parameter_; }
  int editId() const { return editId_; }

 private:
  Envelope* module_ = nullptr;
  wxWindow* frameWindow_ = nullptr;
  CurveViewFrame* curveFrame_ = nullptr;
  bool open_ = false;
  int editId_ = 0;
  int slideId_ = 0;
  int parameterId_ = 0;
  Parameter* parameter_ = nullptr;
  KButton* editButton_ = nullptr;
  CheckBox* slideBox_ = nullptr;
  CheckBox* parameterBox_ = nullptr;
};

void installEnvelopePanels();
void clearEnvelopePanels();

}  // namespace korvane
