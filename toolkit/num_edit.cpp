#include "toolkit/num_edit.h"

#include <cstring>

#include "runtime/text.h"
#include "toolkit/frame.h"
#include "toolkit/number_format.h"

namespace VSTGUI {

CNumEdit::CNumEdit(const CRect& rect, CControlListener* l, int64_t t, const char* fmt, float sc,
                   float off, CBitmap* bg, int32_t s)
    : CTextEdit(rect, l, t, nullptr, bg, s), format(fmt ? fmt : ""), scale(sc), offset(off) {
  render(value);
}

bool CNumEdit::isTypeOf(const char* name) const {
  if (name && (strcmp(name, "CNumEdit") == 0 || strcmp(name, "CTextEdit") == 0)) return true;
  return CParamDisplay::isTypeOf(name);
}

void CNumEdit::render(double shown) {
  CTextEdit::setText(formatNumber(format, (shown + offset) * scale).c_str());
  setDirty(true);
}

double CNumEdit::clampToRange(double x) const {
  if (x > vmax) return vmax;
  if (!(x >= vmin)) return vmin;
  return x;
}

void CNumEdit::setValue(double x) {
  if (x == value) return;
  CControl::setValue(x);
  bounceValue();
  render(value);
}

void CNumEdit::setEditValue(double x) {
  if (x == editValue) return;
  CControl::setValue(x);
  editValue = x;
  bounceValue();
  editValue = clampToRange(editValue);
  render(editValue);
}

void CNumEdit::setFromDisplay(double number) {
  value = clampToRange(number / scale - offset);
  render(value);
}

void CNumEdit::setEditFromDisplay(double number) {
  value = clampToRange(number / scale - offset);
  editValue = value;
  render(editValue);
}

void CNumEdit::takeFocus() {
  const std::string full = text;
  // The edit shows the number alone: no leading spaces, no unit or percent
  // suffix.
  std::string shortened = full.substr(full.find_first_not_of(' ') == std::string::npos
                                          ? full.size()
                                          : full.find_first_not_of(' '));
  shortened = shortened.substr(0, shortened.find(' '));
  shortened = shortened.substr(0, shortened.find('%'));
  text = shortened;
  CTextEdit::takeFocus();
  editStartText = shortened;
  text = full;
}

bool CNumEdit::nativeKeyDown(int32_t virt, bool shift) {
  remember();
  const bool handled = CTextEdit::nativeKeyDown(virt, shift);
  forget();
  return handled;
}

void CNumEdit::looseFocus() {
  if (!closing && frame && frame->getFocusView() == this) frame->setFocusView(nullptr);
  if (!nativeEdit) return;
  // The owner may release the field while it hears "LooseFocus".
  remember();
  inLooseFocus = 1;

  const std::string kept = text;
  std::string typed = kept;
  if (!escapePressed) {
    std::string native;
    if (nativeEdit->getText(native)) typed = native.substr(0, 255);
  }
  std::unique_ptr<INativeTextEdit> closingEdit = std::move(nativeEdit);
  closingEdit->detach();
  closingEdit.reset();

  // Text left as the edit showed it (or as the field shows it) is no edit:
  // the value keeps its full precision and nobody is told.
  bool changedValue = false;
  if (typed != editStartText && typed != kept) {
    double n = 0;
    if (korvane::KStringToDouble(typed, n)) {
      const double old = value;
      value = clampToRange(n / scale - offset);
      editValue = value;
      render(editValue);
      changedValue = value != old;
    }
  }
  if (changedValue && listener) {
    // One whole gesture per commit, also when the focus came without a click.
    if (!editing) {
      editing = true;
      listener->controlBeginEdit(this);
    }
    listener->valueChanged(this);
  }
  if (editing) endEdit(true);
  setDirty(true);
  notifyLooseFocus(this, focusNotifyTarget);
  inLooseFocus = 0;
  forget();
}

// ---- Owners' helpers ----

bool openNumEditOver(CView* owner, CNumEdit* field, const CRect& rectInFrame) {
  CFrame* frame = owner ? owner->getFrame() : nullptr;
  if (!frame || !field) {
    if (field) field->forget();
    return false;
  }
  field->setAttribute(kNumEditOwnerAttribute, int32_t(sizeof owner), &owner);
  field->setViewSize(rectInFrame, false);
  field->setMouseableArea(rectInFrame);
  frame->addView(field);
  field->setFocusNotifyTarget(owner);
  frame->setFocusView(field);
  field->takeFocus();
  return true;
}

CView* numEditOwner(const CView* field) {
  CView* owner = nullptr;
  int32_t size = 0;
  if (!field || !field->getAttribute(kNumEditOwnerAttribute, int32_t(sizeof owner), &owner, size) ||
      size != int32_t(sizeof owner))
    return nullptr;
  return owner;
}

CNumEdit* ownedNumEditClosing(CView* owner, CBaseObject* sender, const char* message) {
  if (message != kMsgLooseFocus) return nullptr;
  auto* view = dynamic_cast<CView*>(sender);
  if (!view || view->isTypeOf("COptionMenu2") || !view->isTypeOf("CNumEdit")) return nullptr;
  if (numEditOwner(view) != owner) return nullptr;
  return static_cast<CNumEdit*>(view);
}

void closeNumEdit(CNumEdit* field) {
  if (!field) return;
  if (CFrame* frame = field->getFrame(); frame && frame->isChild(field))
    frame->removeView(field, true);
  else
    field->forget();
}

}  // namespace VSTGUI
