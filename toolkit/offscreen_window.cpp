/*
 * Plays the part of a native window by recording what the frame asks of it. Damage is clipped and
 * queued until paintPending hands it to the frame, and popups and drags go to optional hooks. The
 * caller of createTextEdit owns the edit; the window keeps a plain pointer to the one made last,
 * and the edit's destructor clears it.
 */
#include "toolkit/offscreen_window.h"

#include "toolkit/frame.h"

namespace VSTGUI {

OffscreenWindow::OffscreenWindow(CFrame* f, int32_t w, int32_t h)
    : width(w), height(h), parentRect(0, 0, w, h), frame(f) {}

OffscreenWindow::~OffscreenWindow() {
  if (textEdit) textEdit->owner = nullptr;
}

void OffscreenWindow::invalidatePixels(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  CRect r(left, top, right, bottom);
  // Clipping drops damage that lies outside the window: in a 100 by 50 window, (90, 40, 120, 60)
  // is queued as (90, 40, 100, 50).
  r.bound(CRect(0, 0, width, height));
  if (!r.isEmpty()) pending.push_back(r);
}

void OffscreenWindow::resizePixels(int32_t w, int32_t h) {
  width = w;
  height = h;
}

bool OffscreenWindow::getParentRect(CRect& out) {
  out = parentRect;
  return true;
}

bool OffscreenWindow::getPosition(CPoint& out) {
  out = CPoint(parentRect.left, parentRect.top);
  return true;
}

int32_t OffscreenWindow::popupMenu(const PopupMenuModel& menu, int32_t x, int32_t y, bool right) {
  ++popupCount;
  return popupHandler ? popupHandler(menu, x, y, right) : -1;
}

std::unique_ptr<INativeTextEdit> OffscreenWindow::createTextEdit(const TextEditSetup& setup,
                                                                 INativeTextEditClient* client) {
  auto edit = std::make_unique<OffscreenTextEdit>(this, setup, client);
  textEdit = edit.get();
  return edit;
}

bool OffscreenWindow::setDropTarget(CDropTarget* target) {
  dropTarget = target;
  return true;
}

int32_t OffscreenWindow::doDragDrop(const DragPayload& payload, int32_t allowed) {
  return dragHandler ? dragHandler(payload, allowed) : 0;
}

bool OffscreenWindow::paintPending() {
  if (pending.empty()) return false;
  // The queue is swapped out before painting, so damage raised while the frame paints joins the
  // new queue and waits for the next call.
  std::vector<CRect> rects;
  rects.swap(pending);
  CRect bounds = rects.front();
  for (const CRect& r : rects) bounds.unite(r);
  frame->handlePaint(rects, bounds);
  return true;
}

OffscreenTextEdit::OffscreenTextEdit(OffscreenWindow* w, const TextEditSetup& s,
                                     INativeTextEditClient* c)
    : setup(s), text(s.text), owner(w), client(c) {}

OffscreenTextEdit::~OffscreenTextEdit() {
  // The comparison keeps an edit that was replaced from clearing the pointer to its successor.
  if (owner && owner->textEdit == this) owner->textEdit = nullptr;
}

bool OffscreenTextEdit::getText(std::string& out) {
  if (!readable) return false;
  out = text;
  return true;
}

void OffscreenTextEdit::setPixelRect(int32_t x, int32_t y, int32_t w, int32_t h) {
  setup.x = x;
  setup.y = y;
  setup.width = w;
  setup.height = h;
}

void OffscreenTextEdit::type(const std::string& newText) {
  if (setup.readOnly) return;
  text = newText;
  // The cut comes before the client is told, so both sides see the same text: with a limit of 4,
  // "hello" is reported as "hell". Zero or less means no limit.
  if (setup.maxLength > 0 && text.size() > size_t(setup.maxLength))
    text.resize(size_t(setup.maxLength));
  if (client) client->nativeTextChanged(text);
}

void OffscreenTextEdit::pressKey(int32_t virt, bool shift) {
  // The client may destroy this edit while handling the key.
  INativeTextEditClient* c = client;
  // A consumed key returns at once without reading a member. A client that destroys the edit must
  // therefore answer true, because the next line uses setup and text.
  if (c && c->nativeKeyDown(virt, shift)) return;
  if (virt == 4 /* Return */ && setup.multiLine && !setup.readOnly) type(text + "\n");
}

void OffscreenTextEdit::loseFocus() {
  if (client) client->nativeFocusLost();
}

std::unique_ptr<IPlatformWindow> OffscreenParent::createFrameWindow(CFrame* frame, int32_t w,
                                                                    int32_t h) {
  auto window = std::make_unique<OffscreenWindow>(frame, w, h);
  lastWindow = window.get();
  return window;
}

OffscreenWindow* offscreenWindowOf(CFrame* frame) {
  // The cast yields null when the frame sits in another kind of window.
  return frame ? dynamic_cast<OffscreenWindow*>(frame->getPlatformWindow()) : nullptr;
}

}  // namespace VSTGUI
