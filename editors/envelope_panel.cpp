#include "editors/envelope_panel.h"

#include <wx/intl.h>
#include <wx/sizer.h>

#include "editors/panel_support.h"
#include "model/parameter.h"
#include "widgets/k_buttons.h"
#include "widgets/parameter_widgets.h"
#include "widgets/window_geometry.h"

namespace korvane {

namespace {

constexpr long kEnvelopePanelStyle = wxTAB_TRAVERSAL | wxBORDER_NONE;

// Three consecutive ids of the frame (a panel outside a frame numbers its own).
int envelopeControlIds(wxWindow* frameWindow) {
  EditorFrameServices* frame = editorFrameServicesOf(frameWindow);
  return frame != nullptr ? int(frame->allocateControlIds(3)) : int(wxWindow::NewControlId(3));
}

}  // namespace

EnvelopeGUI::EnvelopeGUI(wxWindow* frameWindow, Envelope* module, bool basic)
    : wxPanel(frameWindow, wxID_ANY, wxDefaultPosition, wxDefaultSize, kEnvelopePanelStyle,
              "panel"),
      module_(module),
      frameWindow_(frameWindow) {
  editId_ = envelopeControlIds(frameWindow);
  slideId_ = editId_ + 1;
  parameterId_ = editId_ + 2;
  applySkinWindowBackground(this);
  parameter_ = module_ != nullptr ? module_->getParameter(basic ? 0 : 1) : nullptr;

  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  editButton_ = new KButton(this, editId_, wxGetTranslation("Edit Envelope"), false);
  sizer->Add(editButton_, 0, wxALIGN_CENTER | wxLEFT | wxTOP, 5);
  slideBox_ = new CheckBox(this, slideId_, wxGetTranslation("Slide Mode"));
  slideBox_->SetValue(false);
  sizer->Add(slideBox_, 0, wxALIGN_CENTER | wxLEFT, 5);
  parameterBox_ = new CheckBox(
      this, parameterId_, wxString::FromUTF8(parameter_ != nullptr ? parameter_->getName() : ""));
  parameterBox_->SetValue(parameterBool(parameter_));
  sizer->Add(parameterBox_, 0, wxALIGN_CENTER | wxLEFT, 5);

  Bind(wxEVT_MENU, &EnvelopeGUI::OnControl, this, editId_);
  Bind(wxEVT_CHECKBOX, &EnvelopeGUI::OnControl, this, slideId_);
  Bind(wxEVT_CHECKBOX, &EnvelopeGUI::OnControl, this, parameterId_);
  SetSizer(sizer);
  sizer->SetSizeHints(this);
  Fit();
}

EnvelopeGUI::~EnvelopeGUI() {
  // The frame's view tells curveFrameClosed while it goes.
  delete curveFrame_;
  curveFrame_ = nullptr;
  open_ = false;
}

void EnvelopeGUI::openCurveEditor() {
  if (curveFrame_ == nullptr) {
    curveFrame_ = new CurveViewFrame(frameWindow_, this, wxPoint(kCurveFrameX, kCurveFrameY),
                                     wxSize(kCurveFrameWidth, kCurveFrameHeight));
    open_ = true;
    updateCurveFrameTitle();
    // One pixel taller: the view is laid out to the frame's client area.
    const wxSize size = curveFrame_->GetSize();
    curveFrame_->SetSize(size.GetWidth(), size.GetHeight() + 1);
    curveFrame_->Show(true);
  }
  curveFrame_->Raise();
}

void EnvelopeGUI::OnControl(wxCommandEvent& event) {
  const int id = event.GetId();
  if (id == editId_ && event.GetEventType() == wxEVT_MENU) {
    openCurveEditor();
  } else if (id == slideId_ && event.GetEventType() == wxEVT_CHECKBOX) {
    if (module_ != nullptr) module_->setSlideMode(slideBox_->GetValue());
  } else if (id == parameterId_ && event.GetEventType() == wxEVT_CHECKBOX) {
    if (parameter_ == nullptr) return;
    parameter_->setValue(parameterBox_->GetValue());
    notifyParameterEdited(module_, parameter_);
  } else {
    event.Skip();
  }
}

void EnvelopeGUI::parametersChanged(const std::set<int32_t>& ids) {
  if (parameter_ == nullptr || ids.count(parameter_->getId()) == 0) return;
  if (auto* box = dynamic_cast<CheckBox*>(FindWindow(parameterId_)))
    box->SetValue(parameterBool(parameter_));
}

void EnvelopeGUI::moduleRenamed(const std::string&) { updateCurveFrameTitle(); }

void EnvelopeGUI::updateCurveFrameTitle() {
  if (!open_ || curveFrame_ == nullptr || module_ == nullptr) return;
  curveFrame_->SetTitle(wxString::FromUTF8(module_->getName()));
}

void EnvelopeGUI::curveChanged() {
  if (!open_ || curveFrame_ == nullptr) return;
  if (CurveView* view = curveFrame_->curveView(); view != nullptr && view->curveLayer() != nullptr)
    view->reloadPoints();
}

CurveDB* EnvelopeGUI::curveDB() { return module_; }

ZimbleContext* EnvelopeGUI::moduleContext() {
  return module_ != nullptr ? module_->getContext() : nullptr;
}

void EnvelopeGUI::curveFrameClosed() {
  curveFrame_ = nullptr;
  open_ = false;
}

// ---- installation ----

namespace {

ContainedGUI* makeEnvelopePanel(Envelope* module, void* parentWindow,
                                EnvelopeEditorPanel** editor) {
  auto* panel = new EnvelopeGUI(static_cast<wxWindow*>(parentWindow), module, module->isBasic());
  if (editor != nullptr) *editor = panel;
  return panel;
}

}  // namespace

void installEnvelopePanels() { setEnvelopePanelFactory(&makeEnvelopePanel); }

void clearEnvelopePanels() { setEnvelopePanelFactory(nullptr); }

}  // namespace korvane
