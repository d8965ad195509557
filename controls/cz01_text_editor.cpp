#include "controls/cz01_text_editor.h"

#include <cstring>

#include "toolkit/draw_context.h"
#include "toolkit/font.h"
#include "toolkit/frame.h"
#include "toolkit/num_edit.h"

namespace VSTGUI {

namespace {

// Record rectangles are x, y, width, height relative to the view; right and bottom hold the size.
CRect scaledRelativeRect(const CRect& r, double zoom) {
  return CRect(r.left * zoom, r.top * zoom, r.right * zoom, r.bottom * zoom);
}

}  // namespace

CTextEditor::CTextEditor(const TextEditorDesc& d, const int64_t& t)
    : CView(d.viewRect), desc(d), textRect(d.textRect), editRect(d.editRect), tag(t) {
  setHoverEnabled(desc.editOnClick);
  // Editors take the keyboard focus so that Tab walks through them and Return opens them.
  setWantsFocus(true);
}

CTextEditor::~CTextEditor() { releaseEditField(); }

void CTextEditor::releaseEditField() {
  if (!editField) return;
  editField->setFocusNotifyTarget(nullptr);
  editField->forget();
  editField = nullptr;
}

bool CTextEditor::isTypeOf(const char* name) const {
  return (name && strcmp(name, "CTextEditor") == 0) || CView::isTypeOf(name);
}

void CTextEditor::setText(const std::string& newText) {
  text = newText;
  setDirty(true);
}

void CTextEditor::appendText(const std::string& more) {
  text += more;
  setDirty(true);
}

void CTextEditor::draw(CDrawContext* context) {
  context->setFont(desc.font);
  const bool hl = isHighlighted();
  context->setFontColor(!active ? desc.fontColorInactive
                                : (hl ? desc.fontColorHover : desc.fontColor));
  context->setFillColor(hl ? desc.fillColorHover : desc.fillColor);
  context->setFrameColor(hl ? desc.frameColorHover : desc.frameColor);
  context->drawRect(size, desc.drawStyle);

  const CRect area(size.left + textRect.left, size.top + textRect.top,
                   size.left + textRect.left + textRect.right,
                   size.top + textRect.top + textRect.bottom);
  if (!text.empty()) {
    // The width is measured again only when the text, its font or the zoom changed.
    const double zoom = context->getTextZoom();
    const double fontSize = desc.font != nullptr ? desc.font->getSize() : 0.0;
    if (text != measuredText || desc.font != measuredFont || fontSize != measuredFontSize ||
        zoom != measuredZoom) {
      const double width = context->getStringWidth(text.c_str());
      if (width > 0) {
        averageCharWidth = width / double(text.size());
        measuredText = text;
        measuredFont = desc.font;
        measuredFontSize = fontSize;
        measuredZoom = zoom;
      }
    }
    context->drawStringIndented(text.c_str(), area, desc.textAlign, desc.multiLine, desc.noWrap,
                                desc.textAlign == kLeftText ? 1 : 0);
  }
  setDirty(false);
}

CMouseEventResult CTextEditor::onMouseDown(CPoint& where, const int32_t& buttons) {
  if (!desc.editOnClick || !(buttons & kLButton)) return kMouseEventNotHandled;
  openEditField(where.x - size.left);
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

int32_t CTextEditor::onKeyDown(KeyCode& key) {
  if (key.virt != VKEY_RETURN || !active) return -1;
  openEditField(0);
  return 1;
}

void CTextEditor::openEditField(double clickX) {
  CFrame* f = getFrame();
  if (!f) return;
  releaseEditField();

  CPoint origin(size.left, size.top);
  localToFrame(origin);
  const CRect& r = desc.useEditRect ? editRect : textRect;
  const CRect rect(origin.x + r.left, origin.y + r.top, origin.x + r.left + r.right,
                   origin.y + r.top + r.bottom);

  auto* field = new CTextEdit(rect, nullptr, 0, text.c_str(), nullptr, 0, desc.multiLineEdit,
                              int64_t(desc.maxLength));
  if (desc.richEdit) {
    field->setLiveListener(this);
    field->setRichEdit(true);
  }
  field->setKeepOnEscape(desc.keepTextOnCancel);
  field->setOwnerValue(desc.unusedFlag ? 1 : 0);
  field->setReadOnly(desc.writable ? 0 : 1);
  field->setFont(desc.font);
  field->setFontColor(desc.editFontColor);
  field->setBackColor(desc.editBackColor);
  field->setHoriAlign(desc.textAlign);

  CTextEditor* self = this;
  field->setAttribute(kNumEditOwnerAttribute, int32_t(sizeof(self)), &self);
  f->addView(field);
  field->setFocusNotifyTarget(this);

  if (desc.multiLine && desc.writable) {
    field->setSelection(text.empty() ? 0 : int32_t(text.size()) - 1, 0);
  } else if (!desc.multiLine && desc.textAlign == kLeftText) {
    const double x = clickX > 0 ? clickX : 0;
    const int32_t index = int32_t(x / averageCharWidth);
    if (size_t(index) < text.size()) field->setSelection(index, 0);
  }

  field->takeFocus();
  field->remember();
  editField = field;
  f->setFocusView(field);
  invalid();
}

CMessageResult CTextEditor::notify(CBaseObject* sender, const char* message) {
  auto* view = dynamic_cast<CView*>(sender);
  if (message != kMsgLooseFocus || !view || !view->isTypeOf("CTextEdit") ||
      numEditOwner(view) != this)
    return CView::notify(sender, message);
  auto* field = static_cast<CTextEdit*>(view);

  if (desc.writable) {
    text = field->getText();
    if (textListener) textListener->textChanged(this, text);
  }
  CFrame* f = getFrame();
  // Tab has already moved the focus on; otherwise it comes back to the editor.
  const bool focusHere = f && (f->getFocusView() == field || f->getFocusView() == nullptr);
  if (f) {
    if (f->getFocusView() == field) f->setFocusView(nullptr);
    if (field->isAttachedToTree()) f->removeView(field, true);
  }
  setDirty(true);
  if (isDirty()) invalid();
  if (focusHere) f->takeFocusQuietly(this);
  return kMessageNotified;
}

void CTextEditor::liveTextChanged(CTextEdit*, const std::string& typed) {
  if (!desc.richEdit || !textListener) return;
  const std::string copy = typed;
  textListener->textChanged(this, copy);
}

void CTextEditor::takeFocus() {
  highlighted = true;
  invalid();
}

void CTextEditor::looseFocus() {
  highlighted = false;
  invalid();
}

void CTextEditor::setZoom(double factor) {
  CView::setZoom(factor);
  textRect = scaledRelativeRect(desc.textRect, factor);
  editRect = scaledRelativeRect(desc.editRect, factor);
}

}  // namespace VSTGUI
