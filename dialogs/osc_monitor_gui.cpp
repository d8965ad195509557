#include <cerrno>
#include <cstdlib>

#include "board/clipboard_text.h"
#include "controls/cz01_on_off_button.h"
#include "controls/cz01_text_button.h"
#include "controls/cz01_text_editor.h"
#include "dialogs/osc_windows.h"
#include "runtime/log.h"
#include "toolkit/font.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"
#include "toolkit/scroll_view.h"
#include "toolkit/text_label.h"
#include "toolkit/view_container.h"
#include "widgets/ui_scale.h"
#include "widgets/ui_styles.h"
#include "widgets/window_geometry.h"

namespace korvane {

using namespace VSTGUI;

namespace {

OSCWindowMessage& oscWindowMessage() {
  static OSCWindowMessage message;
  return message;
}

constexpr double kMonitorWidth = 705;
constexpr double kMonitorHeight = 660;
// Scroll-view style of the sections: a vertical bar, no frame.
constexpr int32_t kSectionScrollStyle = kVerticalScrollbar | kDontDrawFrame;

double oscTextWidth(CFontDesc* font, const std::string& text) {
  if (font == nullptr) return 0;
  double w = 0, h = 0;
  font->getTextExtent(text.c_str(), w, h);
  return w;
}

double oscTextHeight(CFontDesc* font, const std::string& text) {
  if (font == nullptr) return 12;
  double w = 0, h = 0;
  font->getTextExtent(text.c_str(), w, h);
  return h > 0 ? h : font->getSize();
}

}  // namespace

void setOSCWindowMessage(OSCWindowMessage message) { oscWindowMessage() = std::move(message); }

void showOSCWindowError(wxWindow* owner, const std::string& text) {
  if (oscWindowMessage()) {
    oscWindowMessage()(owner, text);
  } else {
    logError(text);
  }
}

bool parseOSCPortText(const std::string& text, long& out) {
  if (text.empty()) return false;
  size_t i = 0;
  if (text[0] == '+' || text[0] == '-') i = 1;
  if (i == text.size()) return false;
  for (size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return false;
  errno = 0;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (errno == ERANGE) return false;
  out = value;
  return true;
}

// ---- OSCMonitorGUI ---------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(OSCMonitorGUI, HideOnCloseFrame)
  EVT_SIZE(OSCMonitorGUI::OnSize)
wxEND_EVENT_TABLE()

OSCMonitorGUI::OSCMonitorGUI(wxWindow* parent, const wxPoint& position, const wxSize& size)
    : HideOnCloseFrame(parent, wxID_ANY, "OSC Monitor", position, size, getToolFrameStyle(),
                       "OSCMonitorGUI") {
  applySkinWindowBackground(this);
  scale = widgetUIScale();
  if (!(scale > 0)) scale = 1.0;
  SetClientSize(int(kMonitorWidth * scale), int(kMonitorHeight * scale));

  const UIStyles* styles = UIStyles::instance();
  const std::string_view style = styles->currentStyleName();
  const CColor& background = styles->getColour(style, kStyleContainerBackground, 1);
  const CColor& captionColour = styles->getColour(style, kStyleLabelFont, 1);
  const CColor& scrollerColour = styles->getColour(style, 7, 0);
  CFontDesc* captionFont = styles->getFont(style, 0, 1.0);
  CFontDesc* lineFont = styles->getFont(style, 8, 1.0);
  lineFontSize = lineFont != nullptr ? lineFont->getSize() : 12;

  const CRect whole(0, 0, kMonitorWidth, kMonitorHeight);
  WxParent parentWindow(this);
  frame = new CFrame(whole, &parentWindow, this, 0, kFrameStyleDirect2D, scale);
  frame->setBackgroundColor(background);
  auto* content = new CViewContainer(whole, frame);
  content->setBackgroundColor(background);
  frame->addView(content);
  zoom.attach(frame, kMonitorWidth * scale, kMonitorHeight * scale);

  const char* captions[3] = {"Incoming messages", "Outgoing messages", "Non-processed messages"};
  const int32_t editorTags[3] = {kIncomingTag, kOutgoingTag, kNonProcessedTag};
  const double captionHeight = oscTextHeight(captionFont, "Ag");
  double y = 10;
  for (int k = 0; k < 3; ++k) {
    Section& section = sections[k];
    auto* caption = new CTextLabel(CRect(10, y, 635, y + captionHeight), captions[k]);
    caption->setFont(captionFont);
    caption->setFontColor(captionColour);
    caption->setBackColor(colorTransparent);
    caption->setFrameColor(colorTransparent);
    caption->setStyle(caption->getStyle() | kNoFrame);
    caption->setHoriAlign(0);
    content->addView(caption);

    const double top = y + captionHeight + 8;
    const double editorHeight = kMaxLines * lineFontSize + 1000;
    section.scroll = new CScrollView(CRect(10, top, 625, top + 160), CRect(0, 0, 617, editorHeight),
                                     frame, kSectionScrollStyle, 8);
    section.scroll->setBackgroundColor(colorTransparent);
    if (CScrollbar* bar = section.scroll->getVerticalScrollbar()) {
      bar->setScrollerColor(scrollerColour);
      bar->setBackgroundColor(colorTransparent);
      bar->setFrameColor(colorTransparent);
    }
    TextEditorDesc desc;
    styles->fillTextEditorStyle(desc, style, 1, 1.0);
    desc.viewRect = CRect(0, 0, 617, editorHeight);
    desc.textRect = CRect(2, 2, 615, editorHeight);
    desc.editRect = desc.textRect;
    desc.font = lineFont;
    desc.multiLine = true;
    desc.writable = false;
    desc.editOnClick = false;
    section.editor = new CTextEditor(desc, editorTags[k]);
    section.scroll->addView(section.editor);
    content->addView(section.scroll);

    ButtonStyle button;
    styles->fillTextButtonStyle(button, style, 1, 1.0);
    const double buttonHeight = oscTextHeight(button.font, "Ag") + 6;
    auto makeButton = [&](const char* title, double at, int32_t tag) {
      ButtonStyle b = button;
      b.title = title;
      b.viewRect = CRect(645, at, 645 + oscTextWidth(b.font, title) + 10, at + buttonHeight);
      auto* made = new CZ01TextButton(b, this, tag);
      content->addView(made);
      return made;
    };
    section.clear = makeButton("Clear", top + 8, kClearIncomingTag + 2 * k);
    section.copy = makeButton("Copy", top + 8 + buttonHeight + 8, kClearIncomingTag + 2 * k + 1);
    y = top + 168 - captionHeight - 8;
  }

  OnOffButtonDesc on;
  styles->fillOnOffButtonStyle(on, style, 1, 1.0);
  const std::string title = "Enable Monitoring";
  const double w = oscTextWidth(on.font, title) + 20;
  const double h = oscTextHeight(on.font, title) + 16;
  on.viewRect = CRect(312.5 - w / 2, y, 312.5 + w / 2, y + h);
  on.shapeRect = CRect(0, 0, w, h);
  on.titleRect = CRect(0, 0, w, h);
  on.title = title;
  enable = new CZ01OnOffButton(on, this, kEnableTag);
  enable->setValue(0.0);
  content->addView(enable);

  restoreWindowGeometry(this);
  if (OSCMonitor::exists()) OSCMonitor::instance()->addWindow(this);
}

OSCMonitorGUI::~OSCMonitorGUI() {
  if (OSCMonitor::exists()) OSCMonitor::instance()->removeWindow(this);
  saveWindowGeometry(this);
  if (frame != nullptr) frame->forget();
  frame = nullptr;
}

const std::string& OSCMonitorGUI::sectionText(int section) const {
  return sections[section].editor->getText();
}

void OSCMonitorGUI::show(Section& section, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  if (section.count > kMaxLines) {
    section.editor->setText("");
    section.count = 0;
  }
  std::string joined;
  for (const std::string& line : lines) {
    joined += line;
    joined += '\n';
  }
  section.editor->appendText(joined);
  section.count += lines.size();
  const double lineHeight = lineFontSize * (frame != nullptr ? frame->getZoom() : 1.0);
  section.scroll->setContainerSize(CRect(0, 0, 617, double(section.count + 1) * lineHeight), true);
  section.scroll->makeRectVisible(CRect(0, double(section.count) * lineHeight, 50,
                                        double(section.count + 1) * lineHeight));
  section.scroll->invalid();
}

void OSCMonitorGUI::showIncoming(const std::vector<std::string>& lines) { show(sections[0], lines); }
void OSCMonitorGUI::showOutgoing(const std::vector<std::string>& lines) { show(sections[1], lines); }
void OSCMonitorGUI::showNonProcessed(const std::vector<std::string>& lines) {
  show(sections[2], lines);
}

void OSCMonitorGUI::setEnableBox(bool on) {
  enable->setValueSilently(on ? 1.0 : 0.0);
  enable->invalid();
}

void OSCMonitorGUI::valueChanged(CControl* control) {
  if (control == nullptr) return;
  const int32_t tag = int32_t(control->getTag());
  if (tag == kEnableTag) {
    if (OSCMonitor::exists()) OSCMonitor::instance()->setEnabled(control->getValue() != 0, this);
    return;
  }
  const int32_t offset = tag - kClearIncomingTag;
  if (offset < 0 || offset >= 6) return;
  Section& section = sections[offset / 2];
  if (offset % 2 == 0) {
    section.count = 0;
    section.editor->setText("");
    section.editor->invalid();
  } else {
    setClipboardText(section.editor->getText());
  }
}

void OSCMonitorGUI::OnSize(wxSizeEvent& event) {
  const wxSize size = GetClientSize();
  zoom.apply(size.GetWidth(), size.GetHeight());
  event.Skip();
}

}  // namespace korvane
