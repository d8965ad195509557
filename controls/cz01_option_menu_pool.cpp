/*
 * Expands the record's items into a flat list of entries and shows the one whose id matches the
 * control's value. Releasing the left button opens a rename field or one of two popups, and these
 * report back to notify when they lose the focus. A choice in the body popup becomes the new
 * value, whereas one in the right popup goes to the listener in a temporary control and leaves the
 * value alone. Popup rows are positions in entries, so the list must keep its order and length
 * while a popup is open. Closed popups and rename fields are kept until a replacement opens or the
 * control is destroyed.
 */
#include "controls/cz01_option_menu_pool.h"

#include <cstdio>
#include <cstring>

#include "toolkit/draw_context.h"
#include "toolkit/frame.h"
#include "toolkit/num_edit.h"
#include "toolkit/option_menu2.h"
#include "toolkit/text_edit.h"

namespace VSTGUI {

namespace {

constexpr int32_t kPoolPopupStyle = 512;
// The largest 32-bit integer, used as an id that selectByKey will not move to.
constexpr int32_t kPoolNoNeighbour = 2147483647;

// All four edges count as inside, so a rectangle from 0 to 10 is hit at x = 10. An empty rectangle
// is never hit, which makes a button without an area unreachable by the mouse.
bool poolRectHits(const CRect& r, const CPoint& p) {
  return !r.isEmpty() && p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

void rememberPoolFont(CFontDesc* font) {
  if (font) font->remember();
}

void forgetPoolFont(CFontDesc* font) {
  if (font) font->forget();
}

}  // namespace

// Detaches and releases a kept popup or rename entry.
template <class View>
static void releasePoolKept(View*& view) {
  // Takes the member by reference and clears it before the view is removed, so a focus message
  // sent during the removal no longer matches it in notify. The container is told not to drop a
  // reference; the forget at the end gives up the one held here.
  if (!view) return;
  CView* v = view;
  view = nullptr;
  if (CView* parent = v->getParentView())
    if (auto* container = dynamic_cast<CViewContainer*>(parent)) container->removeView(v, false);
  v->forget();
}

// The format is compared with known strings and never handed to snprintf, so an unknown one falls
// back to plain decimal. For example, 65 with "%c" gives "A", and 5 with "%02d" gives "05".
std::string poolNumberText(const std::string& format, int32_t number) {
  if (format == "%c") return std::string(1, char(number));
  if (format == "%02d") {
    // The longest 32-bit number has 11 characters with its sign, so 16 bytes leave room for the
    // terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%02d", number);
    return text;
  }
  return std::to_string(number);
}

std::vector<OptionMenuPoolEntry> makePoolEntries(const std::vector<OptionMenuPoolItem>& items) {
  std::vector<OptionMenuPoolEntry> out;
  for (const OptionMenuPoolItem& item : items) {
    // An item of this kind gives a single entry that shows its label without a number; item.last
    // and item.name are not read.
    if (item.kind == 1) {
      OptionMenuPoolEntry e;
      e.id = item.first;
      e.label = e.name = item.label;
      e.numberFormat = "%d";
      e.numberBase = 0;
      e.prefixed = item.prefixed;
      e.hasUserName = item.hasUserName;
      e.secondLabel = e.secondName = e.label;
      out.push_back(e);
      continue;
    }
    // The counter is 64 bits wide so that a range ending at the largest 32-bit id still ends; a
    // 32-bit counter would overflow on the last step. A range whose last id lies below its first
    // gives no entries.
    for (int64_t id = item.first; id <= item.last; ++id) {
      OptionMenuPoolEntry e;
      e.id = int32_t(id);
      e.numberBase = item.numberBase;
      e.numberFormat = item.numberFormat;
      e.prefixed = item.prefixed;
      e.hasUserName = item.hasUserName;
      // For ids 0 to 2 with base 1, format "%02d" and the name "User", the labels are "01 User",
      // "02 User" and "03 User".
      e.label = poolNumberText(item.numberFormat, e.id + item.numberBase) + " " + item.name;
      // defaultName stays as it is when the entry is renamed, which lets openRename tell a given
      // name from the original one.
      e.name = e.defaultName = item.name;
      e.secondLabel = e.secondName = e.label;
      out.push_back(e);
    }
  }
  return out;
}

bool TempCControl::isTypeOf(const char* name) const {
  return (name && strcmp(name, "TempCControl") == 0) || CControl::isTypeOf(name);
}

CZ01OptionMenuPool::CZ01OptionMenuPool(const OptionMenuPoolDesc& d, CControlListener* l,
                                       int64_t t)
    : PopupOnReleaseControl(d.rect, l, t), desc(d), entries(makePoolEntries(d.items)) {
  // The destructor forgets the same five fonts, so the two lists must stay equal. A font used in
  // several places is counted once for each.
  for (CFontDesc* font : {desc.textFont, desc.secondValueFont, desc.renameFont,
                          desc.leftButtonTitleFont, desc.rightButtonTitleFont})
    rememberPoolFont(font);
  setMin(desc.minId);
  setMax(desc.maxId);
  setDefaultValue(desc.defaultId);
  value = desc.defaultId;
  setWantsFocus(true);
  setZoom(1.0);
}

CZ01OptionMenuPool::~CZ01OptionMenuPool() {
  // The focus target of all three views is cleared before the first is released, since a view
  // losing the focus while it is removed would otherwise call notify on a control that is being
  // destroyed.
  for (CView* view : {static_cast<CView*>(bodyPopup), static_cast<CView*>(rightPopup),
                      static_cast<CView*>(renameEntry)}) {
    if (!view) continue;
    if (auto* menu = dynamic_cast<COptionMenu*>(view)) menu->setFocusNotifyTarget(nullptr);
    if (auto* edit = dynamic_cast<CTextEdit*>(view)) edit->setFocusNotifyTarget(nullptr);
  }
  releasePoolKept(bodyPopup);
  releasePoolKept(rightPopup);
  releasePoolKept(renameEntry);
  for (CFontDesc* font : {desc.textFont, desc.secondValueFont, desc.renameFont,
                          desc.leftButtonTitleFont, desc.rightButtonTitleFont})
    forgetPoolFont(font);
}

bool CZ01OptionMenuPool::isTypeOf(const char* name) const {
  return (name && strcmp(name, "CZ01OptionMenuPool") == 0) || CControl::isTypeOf(name);
}

void CZ01OptionMenuPool::setZoom(double factor) {
  CControl::setZoom(factor);
  // Takes the rectangle by value, so the record keeps its unscaled sizes and repeated zoom changes
  // do not add up.
  auto zoomed = [factor](CRect r) { return r.scale(factor); };
  textRect = zoomed(desc.textRect);
  secondValueRect = zoomed(desc.secondValueRect);
  leftButtonRect = zoomed(desc.leftButtonRect);
  rightButtonRect = zoomed(desc.rightButtonRect);
  lineWidth = desc.lineWidth * factor;
}

// Returns the first match, or null when the id is not in the list; callers have to expect null.
// The pointer refers into entries and is valid only as long as that list is not resized.
const OptionMenuPoolEntry* CZ01OptionMenuPool::entryById(int32_t id) const {
  for (const OptionMenuPoolEntry& e : entries)
    if (e.id == id) return &e;
  return nullptr;
}

OptionMenuPoolEntry* CZ01OptionMenuPool::mutableEntryById(int32_t id) {
  return const_cast<OptionMenuPoolEntry*>(entryById(id));
}

const OptionMenuPoolEntry* CZ01OptionMenuPool::currentEntry() const {
  // The cast drops the fraction, so a value of 3.7 shows the entry with id 3.
  return entryById(int32_t(value));
}

CRect CZ01OptionMenuPool::absolute(const CRect& r) const {
  CRect out = r;
  return out.offset(size.left, size.top);
}

void CZ01OptionMenuPool::invalid() { CControl::invalid(); }

void CZ01OptionMenuPool::drawTextIn(CDrawContext* context, const CRect& r,
                                    const OptionMenuPoolEntry* entry, CFontDesc* font,
                                    const CColor& color, const CColor& hover) {
  // A value without a matching entry leaves the text area blank.
  if (!entry) return;
  context->setFont(font);
  context->setFontColor(highlighted ? hover : color);
  const std::string& text = desc.useSecondLabel ? entry->secondLabel : entry->label;
  context->drawString(text.c_str(), absolute(r), kCenterText);
}

void CZ01OptionMenuPool::drawButton(CDrawContext* context, const CRect& r, float corner,
                                    const CColor& fill, const std::string& title,
                                    CFontDesc* font, const CColor& color) {
  const CRect box = absolute(r);
  context->setFillColor(fill);
  if (corner != 0)
    context->drawRoundRect(box, kDrawFilled, corner);
  else
    context->drawRect(box, kDrawFilled);
  context->setFont(font);
  context->setFontColor(color);
  context->drawString(title.c_str(), box, kCenterText);
}

void CZ01OptionMenuPool::draw(CDrawContext* context) {
  CRect body = size;
  // The body stops where the first button begins, and the left button is asked first because it
  // borders on the body. With the view at 10 and the button at 80 inside it, the body ends at 90.
  if (desc.leftButtonKind != 0)
    body.right = size.left + leftButtonRect.left;
  else if (desc.rightButtonKind != 0)
    body.right = size.left + rightButtonRect.left;
  context->setLineWidth(lineWidth);
  context->setFillColor(highlighted ? desc.bodyFillHighlighted : desc.bodyFill);
  context->setFrameColor(highlighted ? desc.bodyFrameHighlighted : desc.bodyFrame);
  context->drawRect(body, kDrawFilledAndStroked);
  drawTextIn(context, textRect, currentEntry(), desc.textFont, desc.textColor,
             desc.textHoverColor);
  if (secondaryShown)
    drawTextIn(context, secondValueRect, entryById(int32_t(secondaryValue)),
               desc.secondValueFont, desc.secondValueColor, desc.secondValueHoverColor);
  if (desc.leftButtonKind == 1) {
    const CRect box = absolute(leftButtonRect);
    context->setFillColor(desc.leftButtonFill);
    context->drawRect(box, kDrawFilled);
    context->setFrameColor(desc.leftButtonLine);
    context->setLineWidth(2);
    // The cap style belongs to the context, which later drawing shares, so it is put back after
    // the stroke.
    const int32_t oldCap = context->getLineCap();
    context->setLineCap(1);
    context->moveTo(CPoint(box.left + 3, box.bottom - 3));
    context->lineTo(CPoint(box.right - 8, box.top + 3));
    context->setLineCap(oldCap);
  } else if (desc.leftButtonKind == 2) {
    drawButton(context, leftButtonRect, desc.leftButtonCornerFactor, desc.leftButtonFill,
               desc.leftButtonTitle, desc.leftButtonTitleFont, desc.leftButtonTitleColor);
  }
  if (desc.rightButtonKind == 2)
    drawButton(context, rightButtonRect, desc.rightButtonCornerFactor, desc.rightButtonFill,
               desc.rightButtonTitle, desc.rightButtonTitleFont, desc.rightButtonTitleColor);
  setDirty(false);
}

bool CZ01OptionMenuPool::onWheel(const CPoint&, const int32_t& axis, const float&,
                                 const int32_t&) {
  // Claims the wheel on this axis while the control is active, though the value does not change.
  return active && axis == 1;
}

CMouseEventResult CZ01OptionMenuPool::onMouseUp(CPoint& where, const int32_t& buttons) {
  if (!(buttons & kLButton)) return kMouseEventHandled;
  // The button rectangles are relative to the view, so the point has to be made relative too.
  const CPoint local(where.x - size.left, where.y - size.top);
  // The left button is tested first and wins where the two overlap. A click anywhere else opens a
  // popup, and the right button's rectangle decides which one.
  if (poolRectHits(leftButtonRect, local))
    openRename();
  else
    openPopup(where, poolRectHits(rightButtonRect, local));
  return kMouseEventHandled;
}

// Unlike releasePoolKept, this keeps both the pointer and the reference. notify calls it for the
// view that sent the message, whose code is still running and which must not be deleted yet.
void CZ01OptionMenuPool::detachKept(CView* view) {
  if (!view) return;
  if (CView* parent = view->getParentView())
    if (auto* container = dynamic_cast<CViewContainer*>(parent))
      container->removeView(view, false);
}


void CZ01OptionMenuPool::openRename() {
  const OptionMenuPoolEntry* entry = currentEntry();
  if (!entry || !frame) return;
  std::string name = desc.useSecondLabel ? entry->secondName : entry->name;
  // An entry that still has its default name and no user name counts as unnamed, and the next line
  // then refuses to rename it.
  if (name == entry->defaultName && !entry->hasUserName) name.clear();
  if (name.empty()) return;
  releasePoolKept(renameEntry);
  // The field reaches from the left edge of the text to the right edge of the left button, and so
  // covers that button while it is open.
  CRect r(textRect.left, textRect.top, leftButtonRect.right, textRect.bottom);
  r.offset(size.left, size.top);
  CPoint origin(0, 0);
  // The field is added to the frame and not to this view's parent, so the offset that localToFrame
  // gives for the origin is added to the view's own position.
  localToFrame(origin);
  r.offset(origin.x, origin.y);
  renameEntry = new CTextEdit(r, nullptr, 0, name.c_str());
  renameEntry->setBackColor(desc.bodyFill);
  renameEntry->setFont(desc.renameFont);
  renameEntry->setFontColor(desc.textColor);
  // The attribute holds the pointer's own bytes, not the object's. A named copy is needed because
  // the address of this cannot be taken.
  CZ01OptionMenuPool* self = this;
  renameEntry->setAttribute(kNumEditOwnerAttribute, int32_t(sizeof self), &self);
  renameEntry->setFocusNotifyTarget(this);
  frame->addView(renameEntry);
  renameEntry->takeFocus();
  frame->setFocusView(renameEntry);
}

void CZ01OptionMenuPool::openPopup(const CPoint& where, bool right) {
  auto* parent = dynamic_cast<CViewContainer*>(parentView);
  if (!parent || !frame) return;
  // A reference to the member, so that the release and the assignment below act on the popup that
  // was chosen.
  COptionMenu2*& slot = right ? rightPopup : bodyPopup;
  releasePoolKept(slot);
  const CRect r(where.x, where.y, where.x + 100, where.y + 20);
  slot = new COptionMenu2(r, nullptr, right ? desc.rightMenuTag : 0, nullptr, nullptr,
                          kPoolPopupStyle);
  slot->setSuppressDraw(true);
  slot->setPopupAtViewOrigin(true);
  slot->setFocusNotifyTarget(this);
  for (size_t i = 0; i < entries.size(); ++i) {
    slot->addEntry(entries[i].label.c_str());
    // Row i stands for entries[i]; notify relies on this when it turns the row back into an id.
    slot->addMapping(int32_t(i), uint32_t(entries[i].id));
  }
  COptionMenu2* popup = slot;
  parent->addView(popup);
  frame->setFocusView(popup);
  popup->takeFocus();
}

CMessageResult CZ01OptionMenuPool::notify(CBaseObject* sender, const char* message) {
  if (message != kMsgLooseFocus || !sender) return CControl::notify(sender, message);
  if (sender == bodyPopup || sender == rightPopup) {
    COptionMenu2* popup = static_cast<COptionMenu2*>(sender);
    // A negative last result means that the popup closed without a choice; it is then just
    // detached.
    const int32_t index = popup->getLastResult() >= 0 ? popup->getCurrentIndex(true) : -1;
    if (index >= 0 && size_t(index) < entries.size()) {
      const int32_t id = entries[size_t(index)].id;
      if (popup == bodyPopup) {
        beginEdit();
        value = id;
        if (listener) listener->valueChanged(this);
        endEdit(true);
        invalid();
      } else if (listener) {
        // Lets the listener tell this choice from a change of the pool's own value: it receives
        // the right menu's tag and the chosen id. The control lives on the stack, so the listener
        // must not keep the pointer after the call.
        TempCControl temp;
        temp.setTag(popup->getTag());
        temp.setValueSilently(id);
        listener->valueChanged(&temp);
      }
    }
    detachKept(popup);
    if (frame) frame->setFocusView(nullptr);
    return kMessageNotified;
  }
  if (sender == renameEntry) {
    const std::string text = renameEntry->getText();
    // An empty text leaves the old name in place.
    if (!text.empty())
      if (OptionMenuPoolEntry* entry = mutableEntryById(int32_t(value))) {
        // useSecondLabel picks the pair that is shown, and just that pair is renamed; the other
        // keeps its text.
        std::string& name = desc.useSecondLabel ? entry->secondName : entry->name;
        std::string& label = desc.useSecondLabel ? entry->secondLabel : entry->label;
        name = text;
        // The number in front is built again from the id. "%c" keeps its letter and other formats
        // give a plain decimal, so id 4 with base 1 and the text "Lead" becomes "5 Lead". Without
        // a prefix the label is the text alone.
        label = entry->prefixed
                    ? poolNumberText(entry->numberFormat == "%c" ? "%c" : "%d",
                                     entry->id + entry->numberBase) +
                          " " + text
                    : text;
      }
    detachKept(renameEntry);
    invalid();
    return kMessageNotified;
  }
  return CControl::notify(sender, message);
}

void CZ01OptionMenuPool::selectByKey(int32_t direction) {
  // The size of the list stands for "not found". A value that matches no entry therefore has no
  // neighbours, and the keys leave it alone.
  size_t at = entries.size();
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].id == int32_t(value)) at = i;
  if (at == entries.size()) return;
  // Stops at both ends and does not wrap. Steps go by position and not by id: with ids 3, 7 and 9,
  // moving forward from 7 gives 9.
  if (direction < 0 ? at == 0 : at + 1 >= entries.size()) return;
  const OptionMenuPoolEntry& next = entries[direction < 0 ? at - 1 : at + 1];
  if (next.id == kPoolNoNeighbour) return;
  beginEdit();
  value = next.id;
  if (listener) listener->valueChanged(this);
  endEdit(true);
  invalid();
}

int32_t CZ01OptionMenuPool::onKeyDown(KeyCode& key) {
  // While the rename field is open, the arrow keys are left to it. A closed field is still held in
  // renameEntry, so the pointer alone does not tell whether it is open.
  if (!active || (renameEntry && renameEntry->isAttachedToTree())) return -1;
  switch (key.virt) {
    case VKEY_LEFT:
    case VKEY_UP:
      selectByKey(-1);
      // The key counts as used even when selectByKey finds no neighbour to move to.
      return 1;
    case VKEY_RIGHT:
    case VKEY_DOWN:
      selectByKey(1);
      return 1;
    default:
      return -1;
  }
}

}  // namespace VSTGUI
