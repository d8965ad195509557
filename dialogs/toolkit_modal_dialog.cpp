/*
 * Hosts a toolkit frame inside a wx dialog and joins their input, sizing and lifetime. The
 * constructor makes panel, frame and container, the subclass fills the container, and
 * finishConstruction then attaches it and starts the idle ticks. Keys come in twice: onKeyHook
 * sees them first as wx events, and onKeyDown gets those the frame reports; both lead to confirm()
 * or finish(). Sizes in view units are multiplied by the UI scale once, in the base sizes, against
 * which a resize is measured.
 */
#include "dialogs/toolkit_modal_dialog.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "controls/cz01_knob.h"
#include "controls/cz01_on_off_button.h"
#include "controls/cz01_text_button.h"
#include "controls/cz01_text_editor.h"
#include "toolkit/text_edit.h"
#include "toolkit/text_label.h"
#include "toolkit/view_container.h"
#include "widgets/ui_scale.h"
#include "widgets/ui_styles.h"
#include "widgets/window_geometry.h"

namespace korvane {

using namespace VSTGUI;

namespace {
constexpr long kToolkitDialogStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER;

// The text a view shows: a label's, or the title of a button or an on/off box.
std::string shownText(const CView* view) {
  // A label may hold a null text, which must not reach std::string.
  if (const auto* label = dynamic_cast<const CTextLabel*>(view))
    return label->getText() != nullptr ? label->getText() : "";
  if (const auto* box = dynamic_cast<const CZ01OnOffButton*>(view)) return box->getDesc().title;
  if (const auto* button = dynamic_cast<const CZ01TextButton*>(view))
    return button->getStyle().title;
  return {};
}

void writeShownTexts(std::ofstream& out, const CView* view) {
  // A hidden view ends the descent, so its children are left out even if they are visible
  // themselves.
  if (!view->isVisible()) return;
  if (const std::string text = shownText(view); !text.empty()) out << "text\t" << text << '\n';
  if (const auto* container = dynamic_cast<const CViewContainer*>(view))
    for (const CView* child : container->getChildren()) writeShownTexts(out, child);
}

// The test hook (ZIMBLE_TEST_DIALOG_TEXTS, see toolkit_modal_dialog.h).
void reportShownTexts(const char* path, const wxString& title, const CFrame* frame) {
  std::ofstream out(path, std::ios::trunc);
  out << "dialog\t" << title.utf8_string() << '\n';
  writeShownTexts(out, frame);
  // The closing line lets a reader tell a complete report from one still being written.
  out << "end\n";
}
}  // namespace

// The base sizes use scale_, which is initialised before them because it is declared first;
// members follow declaration order, not the order of this list.
ToolkitModalDialog::ToolkitModalDialog(wxWindow* parent, const std::string& title, double width,
                                       double height)
    : ModalDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, kToolkitDialogStyle),
      scale_(widgetUIScale()),
      baseWidth_(width * scale_),
      baseHeight_(height * scale_) {
  applySkinWindowBackground(this);
  panel_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
  applySkinWindowBackground(panel_);
  SetClientSize(int(baseWidth_), int(baseHeight_));
  panel_->SetSize(int(baseWidth_), int(baseHeight_));

  UIStyles* styles = UIStyles::instance();
  const CColor background =
      styles->getColour(styles->currentStyleName(), kStyleContainerBackground, 1);
  parent_ = std::make_unique<WxParent>(panel_);
  // The rectangle is in view units and the scale goes in separately, whereas the panel above was
  // sized in pixels.
  frame_ =
      new CFrame(CRect(0, 0, width, height), parent_.get(), this, 0, kFrameStyleDirect2D, scale_);
  frame_->setOpenFlag(true);
  frame_->setBackgroundColor(background);
  container_ = new CViewContainer(CRect(0, 0, width, height), frame_);
  container_->setBackgroundColor(background);

  // The keys of an open text field and the focus hand-over come before every table entry.
  Bind(wxEVT_CHAR_HOOK, &ToolkitModalDialog::onKeyHook, this);
  Bind(wxEVT_SET_FOCUS, &ToolkitModalDialog::onFocus, this);
}

ToolkitModalDialog::~ToolkitModalDialog() {
  // Ticks must stop before the frame goes. The timer may already be gone at shutdown, so it is
  // asked for only while it exists.
  if (listening_ && HostGUITimer::exists()) HostGUITimer::instance()->removeListener(this);
  // The frame is released in the body, while parent_ and the wx panel it was built on are still
  // alive.
  if (frame_ != nullptr) frame_->forget();
}

void ToolkitModalDialog::finishConstruction() {
  frame_->addView(container_);
  frame_->setKeyDownListener(this);
  // Registered last, so the first tick finds the content in place.
  HostGUITimer::instance()->addListener(this);
  listening_ = true;
  centreWindow(this);
}

CTextLabel* ToolkitModalDialog::addLabel(const std::string& text, const CRect& rect) {
  UIStyles* styles = UIStyles::instance();
  const std::string_view style = styles->currentStyleName();
  auto* label = new CTextLabel(rect, text.c_str(), nullptr, kNoFrame);
  label->setFont(styles->getFont(style, 0, 1.0));
  label->setFontColor(styles->getColour(style, kStyleLabelFont, 1));
  label->setBackColor(colorTransparent);
  label->setFrameColor(colorTransparent);
  label->setHoriAlign(kLeftText);
  label->setTransparency(true);
  container_->addView(label);
  return label;
}

CZ01Knob* ToolkitModalDialog::addKnob(const CRect& rect, double minimum, double maximum,
                                      double defaultValue, double value, CControlListener* listener,
                                      int32_t tag) {
  CZ01KnobDesc desc;
  UIStyles::instance()->fillKnobStyle(desc, UIStyles::instance()->currentStyleName(), 1, 1.0);
  desc.viewRect = rect;
  desc.minValue = minimum;
  desc.maxValue = maximum;
  desc.defaultValue = defaultValue;
  desc.integerSteps = true;
  // A range of 1 to 64 has 64 values, which gives 0.32 steps per pixel.
  desc.stepsPerPixel = (maximum - minimum + 1.0) / 200.0;
  auto* knob = new CZ01Knob(desc, listener, tag);
  knob->setValue(value);
  container_->addView(knob);
  return knob;
}

CZ01TextButton* ToolkitModalDialog::addTextButton(const CRect& rect, const std::string& title,
                                                  CControlListener* listener, int32_t tag) {
  ButtonStyle style;
  UIStyles::instance()->fillTextButtonStyle(style, UIStyles::instance()->currentStyleName(), 1,
                                            1.0);
  style.viewRect = rect;
  style.title = title;
  auto* button = new CZ01TextButton(style, listener, tag);
  container_->addView(button);
  return button;
}

void ToolkitModalDialog::finish(int code) {
  // EndModal is valid only during a modal run; otherwise the code is stored for GetReturnCode.
  if (IsModal()) {
    EndModal(code);
  } else {
    SetReturnCode(code);
    Hide();
  }
}

void ToolkitModalDialog::onGuiIdle(double) {
  if (frame_ == nullptr) return;
  frame_->idle();
  if (!reported_ && IsShown()) {
    // Set before the variable is read, so the report is tried once per dialog, whether or not a
    // file is named.
    reported_ = true;
    if (const char* path = std::getenv("ZIMBLE_TEST_DIALOG_TEXTS"); path != nullptr && *path)
      reportShownTexts(path, GetTitle(), frame_);
  }
}

int32_t ToolkitModalDialog::onKeyDown(KeyCode& key) {
  if (key.virt == VKEY_RETURN || key.virt == VKEY_ENTER) {
    confirm();
  } else if (key.virt == VKEY_ESCAPE) {
    finish(wxID_CANCEL);
  }
  // The toolkit's "not handled" result, returned for the keys acted on here as well.
  return -1;
}

CTextEdit* ToolkitModalDialog::openField() const {
  CView* focus = frame_ != nullptr ? frame_->getFocusView() : nullptr;
  // The type test guards the static_cast. A field that has the focus but is not being edited
  // counts as closed.
  if (focus == nullptr || !focus->isTypeOf("CTextEdit")) return nullptr;
  auto* field = static_cast<CTextEdit*>(focus);
  return field->isEditing() ? field : nullptr;
}

void ToolkitModalDialog::onKeyHook(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  const bool enter = key == WXK_RETURN || key == WXK_NUMPAD_ENTER;
  if (CTextEdit* field = openField()) {
    // Enter in a one-line field takes the typed text, as the field's own Return does, and
    // confirms the dialog with it; a field that keeps its Return gets the key.
    if (enter && !field->isMultiLine()) {
      field->nativeKeyDown(VKEY_RETURN, false);
      // The dialog confirms only if the field really closed. If it is still open, the key goes on
      // to it through Skip below.
      if (openField() == nullptr) {
        confirm();
        return;
      }
    }
    event.Skip();
    return;
  }
  // Keypad Enter is not held back by a focused editor, but Return is: it falls through to Skip and
  // reaches the editor.
  const bool editorFocused =
      frame_ != nullptr && dynamic_cast<CTextEditor*>(frame_->getFocusView()) != nullptr;
  // Return on a text editor opens it for typing.
  if (key == WXK_NUMPAD_ENTER || (key == WXK_RETURN && !editorFocused)) {
    confirm();
    return;
  }
  if (key == WXK_ESCAPE) {
    finish(wxID_CANCEL);
    return;
  }
  event.Skip();
}

void ToolkitModalDialog::confirmCommand(wxCommandEvent&) { confirm(); }

void ToolkitModalDialog::zoomToFit(wxSizeEvent& event) {
  event.Skip();
  if (frame_ == nullptr) return;
  const wxSize size = GetClientSize();
  // The smaller ratio keeps the whole content visible. With a base of 590 x 530 pixels, a client
  // area of 590 x 265 gives min(0.5, 1) = 0.5 and a panel of 295 x 265.
  const double zoom = std::min(size.y / baseHeight_, size.x / baseWidth_);
  // A client area without width or height gives 0, which is no usable zoom.
  if (zoom <= 0 || zoom == frame_->getZoom()) return;
  panel_->SetSize(int(zoom * baseWidth_), int(zoom * baseHeight_));
  // The frame is sized from its initial rectangle, not its current one, so repeated resizes do not
  // multiply their zooms.
  const CRect initial = [this] {
    CRect r;
    frame_->getInitialSize(r);
    return r;
  }();
  frame_->setSize(zoom * initial.getWidth(), zoom * initial.getHeight());
  frame_->setZoom(zoom);
  frame_->invalid();
}

void ToolkitModalDialog::focusFrame() {
  // The toolkit gets its keys through the frame's native window, so the focus has to sit there and
  // not on the dialog.
  if (wxWindow* window = wxWindowOf(frame_)) window->SetFocus();
}

void ToolkitModalDialog::focusFrameOnActivate(wxActivateEvent& event) {
  event.Skip();
  if (event.GetActive()) focusFrame();
}

void ToolkitModalDialog::onFocus(wxFocusEvent& event) {
  event.Skip();
  focusFrame();
}

}  // namespace korvane
