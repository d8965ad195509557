/*
 * Lays out a row of piano keys, finds the key under a point and paints single keys on request. The
 * constructor works out the unzoomed left edges once; placeKeys() scales them and rebuilds the two
 * edge-to-note maps that getNoteAt() searches, so it has to run again when the zoom changes.
 * setKeyPressed() flips a key's flag and queues its rectangle, and invalid() empties that queue.
 * Notes index arrays of 128 entries, so the public methods test hasKey() before they read one.
 */
#include "controls/cz01_keyboard.h"

#include <algorithm>
#include <cstring>

#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"

namespace VSTGUI {

namespace {

// Within an octave from C: the ordinal of each white key, or of each black key, by pitch class.
constexpr int32_t kWhiteOrdinal[12] = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6};
// In both tables -1 marks a key of the other colour; the constructor reads a key's colour from
// this sign.
constexpr int32_t kBlackOrdinal[12] = {-1, 0, -1, 1, -1, -1, 2, -1, 3, -1, 4, -1};

// Counts white keys from note 0, for white notes only: note 64 gives 5 * 7 + 2 = 37.
int32_t absoluteWhiteIndex(int32_t note) { return note / 12 * 7 + kWhiteOrdinal[note % 12]; }

// The key among keys (left edge -> note) whose span [left, left + width) holds x.
uint8_t keyAtEdge(const std::map<double, uint8_t>& keys, double x, double width) {
  // upper_bound finds the first edge beyond x, so the entry before it is the last key starting at
  // or left of x. If there is none, x lies left of every key.
  auto it = keys.upper_bound(x);
  if (it == keys.begin()) return CZ01Keyboard::kNoNote;
  --it;
  return x < it->first + width ? it->second : CZ01Keyboard::kNoNote;
}

}  // namespace

CZ01Keyboard::CZ01Keyboard(const CRect& r, const KeyboardDesc& d, CControlListener* l, int64_t t)
    : CControl(r, l, t, nullptr), desc(d) {
  // Both limits are clamped before any array is indexed, and highNote is held at or above lowNote,
  // so there is at least one key.
  desc.lowNote = std::clamp(desc.lowNote, 0, 127);
  desc.highNote = std::clamp(desc.highNote, desc.lowNote, 127);
  for (CBitmap* image : desc.keyImages)
    if (image != nullptr) image->remember();
  // The left edge of this white key is the zero point for all the others. The search ends by 127,
  // which is a white note.
  int32_t firstWhite = desc.lowNote;
  while (kWhiteOrdinal[firstWhite % 12] < 0) ++firstWhite;  // a black lowest note: the next C, D..
  const double whiteWidth = desc.whiteKeyRect.getWidth();
  for (int32_t note = desc.lowNote; note <= desc.highNote; ++note) {
    const int32_t black = kBlackOrdinal[note % 12];
    blackKey[note] = black >= 0;
    if (black >= 0) {
      // A black key is placed from its octave's C, even if that C is below lowNote. With the
      // default sizes and lowNote 25, firstWhite is 26 and note 25 lands at (14 - 15) * 12 + 8 =
      // -4, left of the zero point.
      const int32_t octaveC = note / 12 * 7;
      keyLeft[note] = (octaveC - absoluteWhiteIndex(firstWhite)) * whiteWidth +
                      desc.blackKeyOffsets[black];
    } else {
      keyLeft[note] = (absoluteWhiteIndex(note) - absoluteWhiteIndex(firstWhite)) * whiteWidth;
    }
  }
  placeKeys(1.0);
}

CZ01Keyboard::~CZ01Keyboard() {
  // Gives back the references taken in the constructor.
  for (CBitmap* image : desc.keyImages)
    if (image != nullptr) image->forget();
}

void CZ01Keyboard::placeKeys(double zoomFactor) {
  // The maps are keyed by zoomed edges, so old entries would be wrong at a new zoom and are
  // dropped first.
  whiteKeyAt.clear();
  blackKeyAt.clear();
  for (int32_t note = desc.lowNote; note <= desc.highNote; ++note) {
    zoomedKeyLeft[note] = keyLeft[note] * zoomFactor;
    (blackKey[note] ? blackKeyAt : whiteKeyAt)[zoomedKeyLeft[note]] = uint8_t(note);
  }
}

bool CZ01Keyboard::hasKey(int32_t note) const {
  return note >= desc.lowNote && note <= desc.highNote;
}

bool CZ01Keyboard::isBlackKey(int32_t note) const { return hasKey(note) && blackKey[note]; }

bool CZ01Keyboard::isKeyPressed(int32_t note) const { return hasKey(note) && pressed[note]; }

CRect CZ01Keyboard::getKeyRect(int32_t note) const {
  if (!hasKey(note)) return CRect();
  const double z = getZoomFactor();
  const CRect& shape = blackKey[note] ? desc.blackKeyRect : desc.whiteKeyRect;
  const double left = size.left + zoomedKeyLeft[note];
  const double top = size.top + shape.top * z;
  return CRect(left, top, left + shape.getWidth() * z, top + shape.getHeight() * z);
}

uint8_t CZ01Keyboard::getNoteAt(const CPoint& where) const {
  const double z = getZoomFactor();
  const double x = where.x - size.left, y = where.y - size.top;
  auto within = [&](const CRect& shape) {
    return y >= shape.top * z && y < (shape.top + shape.getHeight()) * z;
  };
  // Black keys lie over the white ones and are tried first; a point between two black keys falls
  // through to the white search.
  if (within(desc.blackKeyRect)) {
    const uint8_t note = keyAtEdge(blackKeyAt, x, desc.blackKeyRect.getWidth() * z);
    if (note != kNoNote) return note;
  }
  if (within(desc.whiteKeyRect)) return keyAtEdge(whiteKeyAt, x, desc.whiteKeyRect.getWidth() * z);
  return kNoNote;
}

void CZ01Keyboard::setKeyPressed(int32_t note, bool state) {
  // Setting the state a key already has queues nothing.
  if (!hasKey(note) || pressed[note] == state) return;
  pressed[note] = state;
  queuedRects.push_back(getKeyRect(note));
  setDirty(true);
}

void CZ01Keyboard::draw(CDrawContext*) { setDirty(false); }

void CZ01Keyboard::drawRect(CDrawContext*, const CRect&) {}

void CZ01Keyboard::invalid() {
  // Only the queued keys are invalidated, not the whole view; with an empty queue just the dirty
  // flag is cleared.
  for (const CRect& rect : queuedRects) invalidRect(rect);
  queuedRects.clear();
  setDirty(false);
}

void CZ01Keyboard::drawKey(CDrawContext* context, int32_t note) {
  if (context == nullptr || !hasKey(note)) return;
  // Follows the order of KeyboardKeyState: a pressed black key gives 2 + 1 = 3. The same index
  // picks the bitmap or, without one, the look.
  const int32_t state = (blackKey[note] ? kKeyBlack : kKeyWhite) + (pressed[note] ? 1 : 0);
  const CRect rect = getKeyRect(note);
  if (CBitmap* image = desc.keyImages[state]) {
    image->draw(context, rect);
    return;
  }
  const KeyboardKeyLook& look = desc.looks[state];
  context->setFrameColor(look.frameColor);
  context->setLineWidth(look.lineWidth * getZoomFactor());
  context->setFillColor(look.fillColor);
  context->drawRect(rect, look.drawStyle);
}

CMouseEventResult CZ01Keyboard::onMouseDown(CPoint&, const int32_t& buttons) {
  if (buttons & kLButton) {
    mouseNote = kNoNote;
    return kMouseEventHandled;
  }
  return (buttons & kRButton) ? kMouseEventHandled : kMouseEventNotHandled;
}

CMouseEventResult CZ01Keyboard::onMouseUp(CPoint&, const int32_t&) { return kMouseEventHandled; }

CMouseEventResult CZ01Keyboard::onMouseMoved(CPoint&, const int32_t& buttons) {
  return (buttons & kLButton) ? kMouseEventHandled : kMouseEventNotHandled;
}

void CZ01Keyboard::setZoom(double factor) {
  // getKeyRect() combines the zoomed edges with getZoomFactor(), so the base zoom and the key
  // places must change together.
  CControl::setZoom(factor);
  placeKeys(factor);
}

bool CZ01Keyboard::isTypeOf(const char* name) const {
  return name != nullptr && (std::strcmp(name, "CZ01Keyboard") == 0 || CControl::isTypeOf(name));
}

}  // namespace VSTGUI
