/*
 * Draws a stored text and, during an edit, lays a native edit over it whose text is read back on
 * closing. takeFocus opens the native edit; looseFocus closes it, whether reached from a key, a
 * native focus loss or the destructor. Closing can re-enter through the frame, so nativeEdit,
 * closing and inLooseFocus act as guards, and the order in which they are set matters.
 */
#include "toolkit/text_edit.h"

#include <algorithm>
#include <cstring>

#include "toolkit/draw_context.h"
#include "toolkit/font.h"
#include "toolkit/frame.h"

namespace VSTGUI {

namespace {
constexpr int32_t kVirtReturn = 4;
constexpr int32_t kVirtEscape = 6;
constexpr int32_t kVirtTab = 2;

// A field closed by one of its own keys hands the keyboard back to the frame's window, unless the
// focus moved on to another field that opened a native edit of its own.
void keyboardBackToFrame(CFrame* frame) {
  if (!frame || !frame->getPlatformWindow()) return;
  CView* focus = frame->getFocusView();
  if (focus && focus->isTypeOf("CTextEdit") && static_cast<CTextEdit*>(focus)->isEditing()) return;
  frame->getPlatformWindow()->setKeyboardFocus();
}
}  // namespace

CTextEdit::CTextEdit(const CRect& rect, CControlListener* l, int64_t t, const char* initial,
                     CBitmap* bg, int32_t s, bool multi, int64_t maxLen)
    : CParamDisplay(rect, bg, s), multiLine(multi), maxLength(maxLen) {
  listener = l;
  tag = t;
  const std::string initialText = initial ? initial : "";
  // The capacity is one more than the text may hold: an initial "abc" with maxLength 0 gives 9, so
  // textLimit is 8. It must be set before textLimit is used below.
  if (multiLine) capacity = maxLength > 0 ? size_t(maxLength) : initialText.size() + 6;
  text = initialText.substr(0, textLimit());
  wantsFocus = true;
}

CTextEdit::~CTextEdit() {
  // Without a listener, no controlEndEdit or valueChanged goes out from a field being destroyed;
  // setting closing keeps looseFocus from asking the frame to change the focus.
  listener = nullptr;
  if (nativeEdit) {
    closing = 1;
    looseFocus();
  }
}

bool CTextEdit::isTypeOf(const char* name) const {
  return (name && strcmp(name, "CTextEdit") == 0) || CParamDisplay::isTypeOf(name);
}

void CTextEdit::draw(CDrawContext* context) {
  drawText(context, nativeEdit ? "" : text.c_str(), nullptr);
}

int32_t CTextEdit::onKeyDown(KeyCode&) { return -1; }

CMouseEventResult CTextEdit::onMouseDown(CPoint&, const int32_t& buttons) {
  if (!active || !(buttons & kLButton)) return kMouseEventNotHandled;
  if (frame && frame->getFocusView() == this) return kMouseEventNotHandled;
  if ((style & kDoubleClickStyle) && !(buttons & kDoubleClick)) return kMouseEventNotHandled;
  beginEdit();
  takeFocus();
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CTextEdit::takeFocus() {
  if (nativeEdit || !frame || !frame->getPlatformWindow()) return;
  returnPressed = false;
  escapePressed = false;
  closing = 0;
  changed = false;

  // Only ancestors that answer as containers count. With containers at left 100 and 20, a field at
  // left 5 and a pixel scale of 2, x becomes (5 + 120) * 2 = 250. The sum is kept in offset for
  // placeNativeEdit.
  double ox = 0, oy = 0;
  for (CView* p = parentView; p; p = p->getParentView()) {
    if (p->notify(this, kMsgCheckIfViewContainer) == kMessageNotified) {
      ox += p->getViewSize().left;
      oy += p->getViewSize().top;
    }
  }
  offset = CRect(ox, oy, ox, oy);

  const double s = frame->getPixelScale();
  const double zoomFactor = frame->getZoom();
  TextEditSetup setup;
  setup.x = int32_t((size.left + ox) * s);
  setup.y = int32_t((size.top + oy) * s);
  setup.width = int32_t(size.getWidth() * s) + 1;
  setup.height = int32_t(size.getHeight() * s) + 1;
  setup.text = text;
  setup.multiLine = multiLine;
  setup.readOnly = effectiveReadOnly();
  setup.alignment = horiAlign;
  setup.richEdit = richEdit;
  if (font) {
    setup.fontFace = font->getName() ? font->getName() : "";
    const double fontSize = font->getSize();
    // The height is capped to fit the field: size 20 in a field 16 high, at scale and zoom 1,
    // gives 14. A rich edit gets the plain font size.
    setup.fontHeight =
        richEdit ? fontSize
                 : std::min(fontSize * s * zoomFactor, size.getHeight() * s * zoomFactor - 2);
  }
  setup.fontColor = fontColor;
  setup.backColor = backColor;
  setup.maxLength = int32_t(textLimit());
  // With no selection set, an editable multi-line edit keeps the defaults of TextEditSetup.
  if (selectionStart >= 0 && selectionLength >= 0) {
    setup.selectionStart = selectionStart;
    setup.selectionEnd = selectionStart + selectionLength;
  } else if (!multiLine || effectiveReadOnly()) {
    setup.selectionStart = 0;
    setup.selectionEnd = -1;
  }
  nativeEdit = frame->getPlatformWindow()->createTextEdit(setup, this);
}

bool CTextEdit::nativeKeyDown(int32_t virt, bool shift) {
  // The field may be released while it closes: only the frame is used afterwards.
  CFrame* const owningFrame = frame;
  if (virt == kVirtReturn) {
    if (keepOnEscape) return false;
    returnPressed = true;
    if (frame) {
      // Set before the focus changes, so that a looseFocus coming from the frame does not ask it
      // to change the focus again.
      closing = 1;
      frame->setFocusView(nullptr);
    }
    // Closed when the frame took the focus away; close here otherwise.
    if (nativeEdit) looseFocus();
    keyboardBackToFrame(owningFrame);
    return true;
  }
  if (virt == kVirtEscape) {
    escapePressed = true;
    if (frame) {
      closing = 1;
      frame->setFocusView(nullptr);
    }
    if (nativeEdit) looseFocus();
    keyboardBackToFrame(owningFrame);
    return true;
  }
  if (virt == kVirtTab) {
    returnPressed = true;
    closing = 1;
    if (frame) {
      KeyCode key;
      key.virt = VKEY_TAB;
      key.modifier = shift ? kModifierShift : 0;
      frame->onKeyDown(key);
    }
    if (nativeEdit) looseFocus();
    keyboardBackToFrame(owningFrame);
    return true;
  }
  return false;
}

void CTextEdit::endEdit(bool) {
  editing = false;
  if (listener) listener->controlEndEdit(this);
  if (!inLooseFocus && frame) frame->setFocusView(nullptr);
}

void CTextEdit::looseFocus() {
  // This may come back into looseFocus and close the edit; the nativeEdit test below then ends the
  // outer call.
  if (!closing && frame && frame->getFocusView() == this) frame->setFocusView(nullptr);
  if (!nativeEdit) return;
  inLooseFocus = 1;
  // controlEndEdit goes out here, while text still holds the old value; valueChanged follows once
  // the typed text is stored.
  endEdit(true);
  const std::string old = text;
  // In a multi-line edit with keepOnEscape, Escape commits just as a loss of focus does.
  const bool cancelled = escapePressed && !(multiLine && keepOnEscape);
  if (!cancelled && !effectiveReadOnly()) {
    std::string typed;
    if (nativeEdit->getText(typed)) {
      // Single-line windows give back at most 254 characters, multi-line
      // ones capacity - 2.
      const size_t limit = multiLine ? (capacity >= 2 ? capacity - 2 : 0) : 254;
      if (typed.size() > limit) typed.resize(limit);
      text = typed;
    }
  }
  // Moving the pointer out first makes isEditing false, so a focus loss reported during the
  // teardown stops at the nativeEdit test, and valueChanged finds the edit already closed.
  std::unique_ptr<INativeTextEdit> closingEdit = std::move(nativeEdit);
  closingEdit->detach();
  closingEdit.reset();
  if (!effectiveReadOnly() && text != old) {
    changed = true;
    if (listener) listener->valueChanged(this);
  }
  setDirty(true);
  notifyLooseFocus(this, focusNotifyTarget);
  inLooseFocus = 0;
}

void CTextEdit::placeNativeEdit(const CRect& rect) {
  if (!nativeEdit || !frame) return;
  const double s = frame->getPixelScale();
  nativeEdit->setPixelRect(int32_t((rect.left + offset.left) * s),
                           int32_t((rect.top + offset.top) * s), int32_t(rect.getWidth() * s) + 1,
                           int32_t(rect.getHeight() * s) + 1);
  // The native edit is hidden while the field's top is negative.
  nativeEdit->setShown(rect.top >= 0);
}

void CTextEdit::setViewSize(const CRect& rect, bool invalidate) {
  placeNativeEdit(rect);
  CParamDisplay::setViewSize(rect, invalidate);
}

void CTextEdit::textChanging(const std::string& changedText) {
  if (liveListener) liveListener->liveTextChanged(this, changedText);
}

// An open native edit is not updated from here: if it commits later, the typed text replaces what
// was set.
void CTextEdit::setText(const char* newText) {
  if (!multiLine) {
    if (!newText) {
      if (!text.empty()) {
        text.clear();
        setDirty(true);
      }
      return;
    }
    const std::string cut = std::string(newText).substr(0, 255);
    if (cut == text) return;
    text = cut;
    setDirty(true);
    return;
  }
  const std::string t = newText ? newText : "";
  text = t.substr(0, textLimit());
  if (!t.empty()) setDirty(true);
}

void CTextEdit::copyText(char* destination, size_t destinationSize) const {
  if (!destination || destinationSize == 0) return;
  // One byte is kept for the terminator: ten characters copied into 4 bytes give 3 and the null.
  const size_t n = std::min({text.size(), textLimit(), destinationSize - 1});
  memcpy(destination, text.data(), n);
  destination[n] = 0;
}

}  // namespace VSTGUI
