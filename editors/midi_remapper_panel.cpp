/*
 * Lists a remapper's parameters as labelled rows with an option menu each, followed by on/off
 * buttons for the extra switches. Row number, parameter index and control id less firstId are the
 * same number, and for the rows it also indexes menus; the module therefore has to keep the row
 * parameters first and the extras straight after them. A user's choice arrives in valueChanged and
 * goes to the parameter. resetAll writes the module and the menus together, while
 * parametersChanged only brings the menus up to date.
 */
#include "editors/midi_remapper_panel.h"

#include <wx/display.h>

#include <algorithm>

#include "controls/cz01_on_off_button.h"
#include "model/parameter.h"
#include "modules/midi/midi_remappers.h"
#include "runtime/text.h"
#include "toolkit/font.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"
#include "toolkit/option_menu2.h"
#include "toolkit/scroll_view.h"
#include "toolkit/text_label.h"
#include "toolkit/view_container.h"
#include "widgets/k_buttons.h"
#include "widgets/ui_scale.h"
#include "widgets/ui_styles.h"
#include "widgets/window_geometry.h"

namespace korvane {

using namespace VSTGUI;

wxBEGIN_EVENT_TABLE(MIDIRemapperGUI, wxPanel)
  EVT_SIZE(MIDIRemapperGUI::OnSize)
wxEND_EVENT_TABLE()

MIDIRemapperGUI::MIDIRemapperGUI(wxWindow* parent, MIDIRemapperBase* remapper, int32_t r,
                                 int32_t extras)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
              wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      module(remapper),
      rows(r) {
  EditorFrameServices* services = editorFrameServicesOf(parent);
  if (services != nullptr) {
    resetId = services->allocateControlIds();
    firstId = services->allocateControlIds(rows + extras);
  }
  lastId = firstId + rows + extras - 1;
  if (services != nullptr && services->getToolBar() != nullptr) {
    KToolBar* toolbar = services->getToolBar();
    auto* reset = new KButton(toolbar, resetId, "Reset all", false);
    toolbar->addButton(reset);
    reset->Bind(wxEVT_MENU, &MIDIRemapperGUI::OnResetAll, this, resetId);
  }

  const UIStyles* styles = UIStyles::instance();
  const std::string_view style = styles->currentStyleName();
  const CColor background = styles->getColour(style, kStyleContainerBackground, 1);
  const CColor text = styles->getColour(style, kStyleLabelFont, 1);
  const CColor textHL = styles->getColour(style, kStyleLabelFontHL, 1);
  const CColor valueOff = styles->getColour(style, kStyleValueOff, 0);
  const CColor valueOffHL = styles->getColour(style, kStyleValueOffHL, 0);
  CFontDesc* font = styles->getFont(style, 0, 1.0);
  const CRect& rowRect = styles->getRect(style, 0);
  const double W = rowRect.getWidth(), H = rowRect.getHeight();
  const double Hb = styles->getRect(style, 1).getHeight();
  const double ratio = styles->getProperty(style, kStylePropertyOnOffRoundedRectRatio);

  const double s = widgetUIScale() > 0 ? widgetUIScale() : 1.0;
  const double width = W + 70;
  const double fullHeight = (rows + extras) * (H + 8);
  const double screenHeight = wxDisplay(0u).GetGeometry().GetHeight();
  // Dividing by the scale turns screen pixels into units, of which 150 are left free. A screen
  // 1080 pixels high at scale 1.5 has 720 units, so at most 570 units, or 855 pixels, are shown.
  const double visibleHeight = std::min(fullHeight, screenHeight / s - 150);
  const int pixelsWide = int(width * s), pixelsHigh = int(visibleHeight * s);
  SetSize(pixelsWide, pixelsHigh);
  SetMinSize(wxSize(pixelsWide, pixelsHigh));

  OnOffButtonDesc record;
  styles->fillOnOffButtonStyle(record, style, 1, 1.0);
  // Only top and bottom of these two rectangles last: the loop over the extras replaces left and
  // right once it has measured the title.
  record.shapeRect = CRect(0, (H - Hb) / 2, 12, Hb + (H - Hb) / 2);
  record.titleRect = record.shapeRect;

  auto* container = new CViewContainer(CRect(0, 0, width, fullHeight));
  WxParent parentWindow(this);
  frame = new CFrame(CRect(0, 0, width, visibleHeight), &parentWindow, nullptr, 0, 5, s);
  frame->setBackgroundColor(background);
  zoom.attach(frame, pixelsWide, pixelsHigh);
  // A list taller than the visible part goes into a scroll view whose inner area has the full
  // height; one that fits is added to the frame directly. The container has its full size in both
  // cases, so the rows below are placed the same way.
  if (fullHeight > visibleHeight) {
    auto* scroll = new CScrollView(CRect(0, 0, width, visibleHeight), CRect(0, 0, width, fullHeight),
                                   frame, kVerticalScrollbar | kDontDrawFrame, 8);
    scroll->setTransparency(true);
    scroll->setScrollerColor(valueOff);
    scroll->setScrollbarBackgroundColor(colorTransparent);
    scroll->setScrollbarFrameColor(colorTransparent);
    frame->addView(scroll);
    scroll->addView(container);
    scrolled = true;
  } else {
    frame->addView(container);
  }
  container->setBackgroundColor(background);

  for (int32_t i = 0; i < rows; ++i) {
    // Rows start 8 units down and repeat every H + 8. With H at 20, row 0 spans 8 to 28 and row 1
    // spans 36 to 56, so the last row ends exactly at rows * (H + 8).
    const double y = 8 + i * (H + 8);
    Parameter* p = module->getParameter(i);
    auto* label = new CTextLabel(CRect(5, y, 55, y + H), p != nullptr ? p->getDisplayName().c_str() : "");
    label->setFont(font);
    label->setFontColor(text);
    label->setBackColor(colorTransparent);
    label->setFrameColor(colorTransparent);
    label->setStyle(kNoFrame);
    label->setHoriAlign(0);
    label->setTransparency(true);
    container->addView(label);
    auto* m = new COptionMenu2(CRect(65, y, 65 + W, y + H), this, firstId + i, nullptr, nullptr,
                               0x10601);
    m->setCheckCurrent(true);
    m->setRoundRectRatio(float(ratio));
    m->setWantsFocus(true);
    // Entries are added in the order of the parameter's choices, because the parameter's value is
    // passed to setCurrent unchanged as the entry to show. Sorting or leaving out a choice here
    // would make the menu show the wrong one.
    if (p != nullptr)
      for (const std::string& choice : p->getChoices()) m->addEntry(choice.c_str());
    m->setFont(font);
    m->setFontColor(text);
    m->setHoverFontColor(textHL);
    m->setBackColor(valueOff);
    m->setHoverBackColor(valueOffHL);
    m->setFrameColor(colorTransparent);
    m->setHoriAlign(1);
    int32_t v = 0;
    if (p != nullptr) p->getValue(v);
    m->setCurrent(v);
    container->addView(m);
    menus.push_back(m);
  }
  double y = 8 + rows * (H + 8);
  for (int32_t j = rows; j < rows + extras; ++j) {
    Parameter* p = module->getParameter(j);
    OnOffButtonDesc d = record;
    double start = 0;
    // The default text supplies only the button's initialValue. The state it shows at first is set
    // further down from the parameter's present value, so the two can differ.
    if (p != nullptr) KStringToDouble(p->getDefaultText(), start);
    d.initialValue = float(start);
    d.title = p != nullptr ? p->getDisplayName() : std::string();
    d.viewRect = CRect(55, y, 55 + W, y + Hb);
    y += Hb + 8;
    double tw = 0, th = 0;
    if (d.font != nullptr) d.font->getTextExtent(d.title.c_str(), tw, th);
    // Centres a shape 10 units wider than the title between 10 and W. With W at 100 and a title 30
    // wide, a is (100 - 10 - 40) * 0.5 + 10 = 35, so the shape spans 35 to 75 and the title 40 to
    // 70, with 5 units on each side.
    const double a = (W - 10 - (tw + 10)) * 0.5 + 10;
    d.shapeRect.left = a;
    d.shapeRect.right = a + tw + 10;
    d.titleRect.left = a + 5;
    d.titleRect.right = a + 5 + tw;
    auto* b = new CZ01OnOffButton(d, this, firstId + j);
    bool on = false;
    if (p != nullptr) p->getValue(on);
    b->setValue(on ? 1.0 : 0.0);
    b->setWantsFocus(true);
    container->addView(b);
  }
}

MIDIRemapperGUI::~MIDIRemapperGUI() {
  // The vector holds plain pointers to views that sit inside the frame, so they are dropped here
  // without being deleted.
  menus.clear();
  if (frame != nullptr) frame->forget();
  frame = nullptr;
}

void MIDIRemapperGUI::OnSize(wxSizeEvent& event) {
  const wxSize client = GetClientSize();
  zoom.apply(client.GetWidth(), client.GetHeight());
  event.Skip();
}

void MIDIRemapperGUI::resetAll() {
  for (int32_t i = 0; i < rows; ++i) {
    Parameter* p = module->getParameter(i);
    int32_t v = 0;
    // The null test stops a missing parameter before the comma expression reads v and compares it.
    // Rows that already map to their own index are passed over: if only rows 5 and 9 were changed,
    // two updates are fired. The extras lie past rows and keep their state.
    if (p == nullptr || (p->getValue(v), v == i)) continue;
    module->setParameterInt(p, i);
    menus[size_t(i)]->setCurrent(i);
    menus[size_t(i)]->invalid();
    module->fireParameterUpdate(p, true);
  }
}

void MIDIRemapperGUI::OnResetAll(wxCommandEvent& event) {
  if (event.GetId() == resetId) resetAll();
}

void MIDIRemapperGUI::valueChanged(CControl* control) {
  const int64_t tag = control->getTag();
  if (tag < firstId || tag > lastId) return;
  Parameter* p = module->getParameter(int32_t(tag - firstId));
  if (p == nullptr) return;
  // Menus and on/off buttons share this path, so the control's value is handed on as it is and the
  // parameter takes it according to its own type.
  p->setValue(control->getValue());
  notifyParameterEdited(module, p);
}

void MIDIRemapperGUI::parametersChanged(const std::set<int32_t>& ids) {
  for (int32_t id : ids) {
    // menus has one entry per row and none for the extras, so this bound is what keeps the
    // indexing below within the vector.
    if (id < 0 || id >= rows) continue;
    int32_t v = 0;
    if (Parameter* p = module->getParameter(id)) p->getValue(v);
    menus[size_t(id)]->setCurrent(v);
    menus[size_t(id)]->invalid();
  }
}

void MIDIRemapperGUI::idle(double elapsedMs) {
  (void)elapsedMs;
  if (frame != nullptr) frame->idle();
}

Parameter* MIDIRemapperGUI::getParameter(int controlId) {
  // lastId covers the extras too, so their buttons also find a parameter here. An id from another
  // panel gives null.
  if (controlId < firstId || controlId > lastId) return nullptr;
  return module->getParameter(controlId - firstId);
}

// ---- installation ----

namespace {

ContainedGUI* makeRemapperPanel(MIDIRemapperBase* module, void* parentWindow, int32_t rows,
                                int32_t extras) {
  return new MIDIRemapperGUI(static_cast<wxWindow*>(parentWindow), module, rows, extras);
}

}  // namespace

void installMIDIRemapperPanels() { setMIDIRemapperEditorFactory(&makeRemapperPanel); }

void clearMIDIRemapperPanels() { setMIDIRemapperEditorFactory(nullptr); }

}  // namespace korvane
