#pragma once
// What the rotary knobs share: the value arcs of the travel, the drag, wheel and key arithmetic
// (a drag maps the mouse distance, up plus right, onto the drag range through a pixel span, Shift
// multiplies the span by a fine factor, a change of the buttons mid-drag re-bases the start so the
// value does not jump) and the conversions of the number field by text kind.

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "controls/control_records.h"
#include "toolkit/base_types.h"
#include "toolkit/view.h"

namespace VSTGUI {

class CControl;
class CNumEdit;
class CZ01Text_TransformExtern;

// The travel covers 320 degrees, counter-clockwise from 12 o'clock as CDrawContext::drawArc takes
// angles: the minimum at 160 (lower left), the centre at 0 (top), the maximum at 200 (lower right).
// One value arc, swept counter-clockwise from start to end.
struct KnobArc {
  float start = 0.0f;
  float end = 0.0f;
  bool empty() const { return start == end; }
};

// The value angle of a fraction of the travel.
float knobValueAngle(double fraction);
// Unipolar: from the value angle of fraction f to 160 (nothing at the minimum).
KnobArc unipolarKnobArc(double fraction);
// Bipolar: from the top towards the value; the 10-degree arc 355..5 at the centre.
KnobArc bipolarKnobArc(double value, double minimum, double maximum);

// Rounds to the nearest integer, halves down.
inline double roundHalfDown(double x) { return std::ceil(x - 0.5); }

inline double toSingle(double x) { return static_cast<double>(static_cast<float>(x)); }

// What a knob's drag depends on.
struct KnobDragRange {
  double minimum = 0.0;  // drag range: the control range, or 0 .. n-1 in list mode
  double maximum = 1.0;
  bool integerSteps = false;
  bool list = false;
  double stepsPerPixel = -1.0;  // integer mode: set when not -1

  double range() const { return maximum - minimum; }
  bool stepsSet() const { return integerSteps && !list && stepsPerPixel != -1.0; }
};

// The drag range of a knob record (CZ01KnobDesc, KnobDesc): the control range, or the item
// indices 0 .. n-1 in list mode.
template <class KnobRecord>
KnobDragRange knobDragRangeOf(const KnobRecord& d) {
  KnobDragRange r;
  r.list = d.useItems;
  r.minimum = r.list ? 0.0 : d.minValue;
  r.maximum = r.list ? std::fmax(static_cast<double>(d.items.size()) - 1.0, 0.0) : d.maxValue;
  r.integerSteps = d.integerSteps;
  r.stepsPerPixel = d.stepsPerPixel;
  return r;
}

// Drag state from mouse-down to mouse-up.
struct KnobDrag {
  CPoint start;
  CPoint last{-1, -1};
  double startValue = 0.0;
  double perPixel = 0.0;
  double span = 0.0;
  double baseSpan = 0.0;  // the span without Shift
  double fine = 10.0;
  int32_t buttons = 0;

  // The span a knob starts with: range + 1 in integer mode without a list, n in list mode.
  void reset(const KnobDragRange& r, int64_t itemCount) {
    fine = 10.0;
    span = r.list ? static_cast<double>(itemCount) : r.integerSteps ? r.range() + 1.0 : 0.0;
    baseSpan = span;
  }

  double perPixelFor(const KnobDragRange& r) const {
    if (!r.integerSteps) return r.range() / span;
    return r.stepsSet() ? (r.range() + 1.0) / span : 1.0;
  }

  // Mouse-down: position is the value (list mode: its index).
  void begin(const KnobDragRange& r, const CPoint& where, int32_t mouseButtons, double position) {
    start = where;
    last = CPoint(-1, -1);
    startValue = position;
    if (!r.integerSteps) {
      span = 200.0;
    } else if (r.stepsSet()) {
      span = (r.range() + 1.0) / r.stepsPerPixel;
      fine = r.stepsPerPixel;
    } else {
      span = baseSpan;
    }
    baseSpan = span;
    perPixel = r.range() / span;
    if (r.integerSteps) {
      perPixel = 1.0;
      startValue = roundHalfDown(startValue);
    }
    buttons = mouseButtons;
    if (mouseButtons & kLButton) {
      if (mouseButtons & kShift) span *= fine;
      last = where;
      perPixel = perPixelFor(r);
    }
  }

  // Distance of a point from the start: up and right count positive.
  double distance(const CPoint& where) const { return (start.y - where.y) + (where.x - start.x); }

  // A move: re-bases on a change of the buttons and answers the new position.
  double move(const KnobDragRange& r, const CPoint& where, int32_t mouseButtons) {
    last = where;
    const double d = distance(where);
    if (mouseButtons != buttons) {
      span = r.integerSteps ? baseSpan : 200.0;
      if (mouseButtons & kShift) span *= fine;
      const double newPerPixel = perPixelFor(r);
      startValue = (perPixel - newPerPixel) * d + startValue;
      perPixel = newPerPixel;
      buttons = mouseButtons;
    }
    return perPixel * d + startValue;
  }
};

// Wheel and key steps: the step and the factor Shift applies.
struct KnobStep {
  double step;
  double fine;
};

inline KnobStep knobStepFor(const KnobDragRange& r, double wheelIncrement, double fineFactor) {
  if (!r.integerSteps) return {wheelIncrement, fineFactor};
  if (r.stepsSet()) {
    const double step = std::fmax(r.stepsPerPixel, 1.0);
    return {step, 1.0 / step};
  }
  return {1.0, 1.0};
}

// Clamps a list position into 0 .. n-1 and truncates it to an item index; -1 without items.
inline int64_t listIndexAt(double position, int64_t count) {
  if (count <= 0) return -1;
  const float clamped = std::fmin(std::fmax(static_cast<float>(position), 0.0f),
                                  static_cast<float>(count - 1));
  return static_cast<int64_t>(clamped);
}

// The number field's side of a knob's value, by text kind: kinds 3 and 5 in dB, 4 and 6 only
// their ends, 9 through the transform, the others through offset and scale.
struct KnobNumberConversion {
  int32_t kind = 0;
  double offset = 0.0;
  double scale = 1.0;
  CZ01Text_TransformExtern* transform = nullptr;

  double valueToNumber(CControl* control, double v) const;
  // Without a transform kind 9 answers `unchanged`.
  double numberToValue(CControl* control, double number, double unchanged) const;
  // Sets the field's range from the drag range (list mode: the control's) and its initial number.
  void prepareField(CNumEdit* field, CControl* control, const KnobDragRange& range) const;
};

// Where a knob's number field goes and how it looks.
struct KnobNumberFieldSetup {
  CRect rectInFrame;
  bool integerSteps = false;  // "%.0f", else "%.2f"
  CFontDesc* font = nullptr;
  CColor fontColor;
  CColor backColor;
};

// The number field a knob opens over itself for typed entry. The knob keeps a reference to the
// field until it opens the next one or goes; the frame holds the other while the field is open.
class KnobNumberField {
 public:
  KnobNumberField() = default;
  KnobNumberField(const KnobNumberField&) = delete;
  KnobNumberField& operator=(const KnobNumberField&) = delete;
  ~KnobNumberField() { release(); }

  // Opens a field over owner showing owner's value and gives it the focus; false without a frame.
  bool open(CControl* owner, const KnobNumberFieldSetup& setup,
            const KnobNumberConversion& conversion, const KnobDragRange& range);
  // The field while it is attached to the frame, else null.
  CNumEdit* openField() const;
  // From owner's notify: when sender's "LooseFocus" closes owner's own field, closes it and
  // answers true; `changed` tells whether the number differs from the one it opened with (Escape,
  // an untouched field and a text that did not parse leave it), `number` is the field's number.
  bool closeFrom(CControl* owner, CBaseObject* sender, const char* message, bool& changed,
                 double& number);
  // Drops the knob's reference (the field loses its focus-notify target).
  void release();

 private:
  CNumEdit* field = nullptr;
  double shown = 0.0;
};

// Tells the listener of one complete edit gesture.
void tellKnobGesture(CControl* control, bool releaseFocus);

// A wheel or key step of `delta` steps (times the fine factor with Shift) from `value`. List
// knobs move to the item at the clamped, truncated index (false without items); for the others
// the new value is the position, left to the caller to bound.
bool stepKnobValue(double& value, double delta, bool fine, const KnobStep& step, bool list,
                   const std::vector<TextItem>& items, const std::map<double, int64_t>& index);

// A number field over `owner`: x inset by `inset` on both sides, `height` high and centred on the
// rectangle `area` (the owner's parent coordinates); the rectangle in frame coordinates.
CRect knobNumberFieldRect(const CView* owner, const CRect& area, double inset, double height);

}  // namespace VSTGUI
