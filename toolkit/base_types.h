#pragma once
// Value types of the view toolkit: rectangles, points, colours, draw styles,
// mouse results and button bits, key records and the toolkit's key numbers.

#include <cstdint>

namespace VSTGUI {

struct CPoint {
  double x = 0;
  double y = 0;
  CPoint() = default;
  CPoint(double px, double py) : x(px), y(py) {}
  CPoint& offset(double dx, double dy) {
    x += dx;
    y += dy;
    return *this;
  }
  CPoint operator+(const CPoint& o) const { return CPoint(x + o.x, y + o.y); }
  CPoint operator-(const CPoint& o) const { return CPoint(x - o.x, y - o.y); }
  bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
  bool operator!=(const CPoint& o) const { return !(*this == o); }
};

struct CRect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;

  CRect() = default;
  CRect(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}
  CRect(const CPoint& origin, const CPoint& size)
      : left(origin.x), top(origin.y), right(origin.x + size.x), bottom(origin.y + size.y) {}

  double getWidth() const { return right - left; }
  double getHeight() const { return bottom - top; }
  CPoint getTopLeft() const { return CPoint(left, top); }
  CPoint getTopRight() const { return CPoint(right, top); }
  CPoint getBottomLeft() const { return CPoint(left, bottom); }
  CPoint getBottomRight() const { return CPoint(right, bottom); }
  void setTopLeft(const CPoint& p) {
    left = p.x;
    top = p.y;
  }
  void setTopRight(const CPoint& p) {
    right = p.x;
    top = p.y;
  }
  void setBottomLeft(const CPoint& p) {
    left = p.x;
    bottom = p.y;
  }
  void setBottomRight(const CPoint& p) {
    right = p.x;
    bottom = p.y;
  }
  CPoint getSize() const { return CPoint(right - left, bottom - top); }
  void setSize(const CPoint& p) {
    right = left + p.x;
    bottom = top + p.y;
  }

  CRect& offset(double dx, double dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
    return *this;
  }
  CRect& offset(const CPoint& p) { return offset(p.x, p.y); }
  CRect& inset(double dx, double dy) {
    left += dx;
    right -= dx;
    top += dy;
    bottom -= dy;
    return *this;
  }
  CRect& scale(double f) {
    left *= f;
    top *= f;
    right *= f;
    bottom *= f;
    return *this;
  }

  // Half-open: left <= x < right and top <= y < bottom.
  bool pointInside(const CPoint& p) const {
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
  }
  // Both edges inclusive, as views test their hits.
  bool pointInsideInclusive(const CPoint& p) const {
    return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
  }
  bool isEmpty() const { return left >= right || top >= bottom; }
  // Intersection; an empty result collapses to zero width or height.
  CRect& bound(const CRect& o) {
    if (left < o.left) left = o.left;
    if (top < o.top) top = o.top;
    if (right > o.right) right = o.right;
    if (bottom > o.bottom) bottom = o.bottom;
    if (bottom < top) bottom = top;
    if (right < left) right = left;
    return *this;
  }
  CRect& unite(const CRect& o) {
    if (o.left < left) left = o.left;
    if (o.top < top) top = o.top;
    if (o.right > right) right = o.right;
    if (o.bottom > bottom) bottom = o.bottom;
    return *this;
  }
  bool rectInside(const CRect& o) const {
    return o.left >= left && o.right <= right && o.top >= top && o.bottom <= bottom;
  }
  bool operator==(const CRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const CRect& o) const { return !(*this == o); }
};

// Overlap for redraw purposes: touching edges count.
inline bool rectsOverlap(const CRect& a, const CRect& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

struct CColor {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 0;
  constexpr CColor() = default;
  constexpr CColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
      : red(r), green(g), blue(b), alpha(a) {}
  constexpr bool operator==(const CColor& o) const {
    return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
  }
  constexpr bool operator!=(const CColor& o) const { return !(*this == o); }
};

inline constexpr CColor colorTransparent{255, 255, 255, 0};
inline constexpr CColor colorBlack{0, 0, 0, 255};
inline constexpr CColor colorWhite{255, 255, 255, 255};
inline constexpr CColor colorGrey{127, 127, 127, 255};
inline constexpr CColor colorRed{255, 0, 0, 255};
inline constexpr CColor colorBlue{0, 0, 255, 255};

// 0 stroked outline, 1 filled, 2 filled and stroked.
using CDrawStyle = int32_t;
inline constexpr CDrawStyle kDrawStroked = 0;
inline constexpr CDrawStyle kDrawFilled = 1;
inline constexpr CDrawStyle kDrawFilledAndStroked = 2;

// 0 not implemented, 1 handled (the view gets the following moves and the
// release), 2 not handled, 3 handled without follow-up.
using CMouseEventResult = int32_t;
inline constexpr CMouseEventResult kMouseEventNotImplemented = 0;
inline constexpr CMouseEventResult kMouseEventHandled = 1;
inline constexpr CMouseEventResult kMouseEventNotHandled = 2;
inline constexpr CMouseEventResult kMouseDownEventHandledButDontNeedMovedOrUpEvents = 3;

// Mouse button state bits.
enum CButton : int32_t {
  kLButton = 0x2,
  kMButton = 0x4,
  kRButton = 0x8,
  kShift = 0x10,
  kControl = 0x20,
  kAlt = 0x40,
  kButton4 = 0x100,
  kButton5 = 0x200,
  kDoubleClick = 0x400,
};

// A button state whose low byte is above 15 is a click with Shift, Control
// or Alt held.
inline bool isModifierClick(int32_t buttons) { return (buttons & 0xff) > 15; }

struct KeyCode {
  int32_t character = 0;  // platform key code when virt is 0
  int32_t virt = 0;       // toolkit key number, 0 = none
  int32_t modifier = 0;   // kModifier... bits
};

// Toolkit key numbers (the virt field of KeyCode).
enum VirtualKey : int32_t {
  VKEY_BACK = 1,
  VKEY_TAB = 2,
  VKEY_CLEAR = 3,
  VKEY_RETURN = 4,
  VKEY_PAUSE = 5,
  VKEY_ESCAPE = 6,
  VKEY_SPACE = 7,
  VKEY_NEXT = 8,
  VKEY_END = 9,
  VKEY_HOME = 10,
  VKEY_LEFT = 11,
  VKEY_UP = 12,
  VKEY_RIGHT = 13,
  VKEY_DOWN = 14,
  VKEY_PAGEUP = 15,
  VKEY_PAGEDOWN = 16,
  VKEY_SELECT = 17,
  VKEY_PRINT = 18,
  VKEY_ENTER = 19,
  VKEY_SNAPSHOT = 20,
  VKEY_INSERT = 21,
  VKEY_DELETE = 22,
  VKEY_HELP = 23,
  VKEY_NUMPAD0 = 24,
  VKEY_NUMPAD9 = 33,
  VKEY_MULTIPLY = 34,
  VKEY_ADD = 35,
  VKEY_SEPARATOR = 36,
  VKEY_SUBTRACT = 37,
  VKEY_DECIMAL = 38,
  VKEY_DIVIDE = 39,
  VKEY_F1 = 40,
  VKEY_F12 = 51,
  VKEY_NUMLOCK = 52,
  VKEY_SCROLL = 53,
  VKEY_SHIFT = 54,
  VKEY_CONTROL = 55,
  VKEY_ALT = 56,
  VKEY_57 = 57,
};
// Modifier bits of KeyCode.
inline constexpr int32_t kModifierShift = 1;
inline constexpr int32_t kModifierAlternate = 2;
inline constexpr int32_t kModifierCommand = 4;  // Meta
inline constexpr int32_t kModifierControl = 8;

// Inverts a 2-D affine matrix in the 3 x 2 layout (m11, m12, m21, m22, dx,
// dy); a determinant within +-1e-6 gives the identity.
void invertTransform(float out[6], const float matrix[6]);

}  // namespace VSTGUI
