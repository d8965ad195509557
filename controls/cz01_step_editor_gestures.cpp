// The step editing surface's mouse, wheel and key editing and its typed number entry.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "controls/cz01_step_editor.h"
#include "toolkit/dummy_control.h"
#include "toolkit/frame.h"
#include "toolkit/num_edit.h"
#include "toolkit/text_label.h"

namespace VSTGUI {

namespace {

// The 'stpn' attribute: the step a number entry writes.
constexpr int32_t kStepIndexAttribute = 0x7374706E;

}  // namespace

using Surface = CZ01StepEditor::CZ01StepEditorEditor;

// Turns an x position into a visible column, not a data index; callers add stepOffset to reach the
// data. The result is capped at 0 on the left only, so a point past the right edge yields a column
// at or beyond visibleSteps, which editing callers test for. With a left edge of 10 and a
// stepWidth of 8, x = 27 gives 17 / 8, cut to column 2.
int32_t Surface::stepAt(double x) const {
  if (x < zoomedDraw.left || stepWidth <= 0) return 0;
  return int32_t((x - zoomedDraw.left) / stepWidth);
}

// Expects a data index, with stepOffset already added. An index outside the data shows as 0,
// because readStep falls back to that.
void Surface::showStep(int64_t index) {
  if (valueDisplay == nullptr) return;
  char text[64];
  const int16_t v = readStep(uint64_t(index));
  if (desc.showIndex)
    std::snprintf(text, sizeof text, "%d, %d", int(index), int(v));
  else
    std::snprintf(text, sizeof text, "%d", int(v));
  valueDisplay->setText(text);
  valueDisplay->refresh();
}

void Surface::clearDisplay() {
  if (valueDisplay == nullptr) return;
  valueDisplay->setText("");
  valueDisplay->refresh();
}

CMouseEventResult Surface::onMouseDown(CPoint& where, const int32_t& buttons) {
  if (!editable() || !hasValidLayout()) return kMouseEventNotHandled;
  if (!(buttons & (kLButton | kRButton))) return kMouseEventNotHandled;
  // lastEdited joins the points of one stroke, so it has to be cleared here or editAt would fill
  // the gap from the previous stroke.
  lastEdited = -1;
  const bool left = (buttons & kLButton) != 0;
  // This branch sets the anchor of a shift selection and does not return. Control runs on to
  // onMouseMoved, whose own shift branch takes over before any step is edited.
  if ((buttons & kShift) && left && !desc.frameMarkers) {
    const int32_t s = stepAt(where.x);
    shiftAnchor = shiftCurrent = s;
    frameStart = frameEnd = uint64_t(s);
    if (container != nullptr) container->reportFrame(s, s);
    invalid();
  }
  // Alt-click removes the frame and sends -1 through both of the container's frame controls. The
  // return value declines later move and up events, so the rest of the click edits nothing.
  if ((buttons & kAlt) && left && !desc.frameMarkers) {
    frameStart = frameEnd = kStepNoFrame;
    if (container != nullptr) {
      if (DummyCControl* c = container->getFrameControl(false)) {
        c->setValueInt(-1);
        c->sendValueChanged();
      }
      if (DummyCControl* c = container->getFrameControl(true)) {
        c->setValueInt(-1);
        c->sendValueChanged();
      }
    }
    invalid();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  // A press without the left button is claimed only on a marker, with 2 extra units of reach on
  // each side. The marker rectangles are those stored by the last draw that painted markers.
  if (!left) {
    CRect s = startMarker, e = endMarker;
    s.inset(-2, -2);
    e.inset(-2, -2);
    auto inside = [&](const CRect& r) {
      return where.x >= r.left && where.x < r.right && where.y >= r.top && where.y < r.bottom;
    };
    if (inside(s)) {
      dragMode = 0;
      return kMouseEventHandled;
    }
    if (inside(e)) {
      dragMode = 1;
      return kMouseEventHandled;
    }
    return kMouseEventNotHandled;
  }
  if (!desc.frameMarkers || !frameShown) {
    // A double click opens the typed entry only where a value display exists; otherwise it edits
    // like a plain press.
    if ((buttons & kDoubleClick) && valueDisplay != nullptr) {
      openNumberEntry(where, stepAt(where.x));
      return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    return onMouseMoved(where, buttons);
  }
  auto inside = [&](CRect r, double margin) {
    r.inset(-margin, -margin);
    return where.x >= r.left && where.x < r.right && where.y >= r.top && where.y < r.bottom;
  };
  if (inside(startMarker, 2)) {
    dragMode = 0;
    // The distance from pointer to marker centre is kept for the whole drag, so markerDrag
    // computes the step from the centre rather than from wherever the marker was grabbed.
    dragOffset = startMarker.left + startMarker.getWidth() / 2 - where.x;
  }
  // Tested after the start marker, so the end marker wins where both overlap. The band is
  // considered only while dragMode is still -1, which keeps it from replacing a start marker hit.
  if (inside(endMarker, 2)) {
    dragMode = 1;
    dragOffset = endMarker.left + endMarker.getWidth() / 2 - where.x;
  } else if (dragMode == -1 && inside(dragBand, 0)) {
    dragMode = 2;
    dragOffset = 0;
    dragAnchor = int16_t(stepAt(where.x));
  }
  return onMouseMoved(where, buttons);
}

// Moves the start (mode 0), the end (mode 1) or the whole frame (mode 2) to the step under the
// pointer and reports the change to the container, passing -1 for a side that did not move.
CMouseEventResult Surface::markerDrag(const CPoint& where) {
  int32_t s = stepWidth > 0 ? int32_t((where.x + dragOffset - zoomedDraw.left) / stepWidth) : 0;
  // The offset can carry the position left of the drawing area, which counts as step 0; past the
  // last step the frame stays as it was.
  if (s < 0) s = 0;
  if (uint64_t(s) >= visibleSteps) return kMouseEventHandled;
  if (dragMode == 0) {
    // The start may meet the end but not pass it, so a frame is at least one step long.
    if (frameEnd != kStepNoFrame && uint64_t(s) <= frameEnd) {
      frameStart = uint64_t(s);
      if (container != nullptr) container->reportFrame(s, -1);
    }
  } else if (dragMode == 1) {
    // Dragging the end while no start is set first puts the start at step 0, so that the
    // comparison below has a real step to work with.
    if (frameStart == kStepNoFrame) {
      frameStart = 0;
      if (container != nullptr) container->reportFrame(0, -1);
    }
    if (frameStart <= uint64_t(s)) {
      frameEnd = uint64_t(s);
      if (container != nullptr) container->reportFrame(-1, s);
    }
  } else if (dragMode == 2 && frameStart != kStepNoFrame && frameEnd != kStepNoFrame) {
    const int32_t delta = s - dragAnchor;
    // Both ends must stay within the visible steps or neither moves, which preserves the frame's
    // length. With 8 steps, frame 2 to 5 and anchor 3, a pointer on step 5 gives delta 2 and frame
    // 4 to 7; going on to step 6 would need an end of 8, so nothing moves.
    if (int64_t(frameEnd) + delta < int64_t(visibleSteps) && int64_t(frameStart) + delta >= 0) {
      frameStart = uint64_t(int64_t(frameStart) + delta);
      frameEnd = uint64_t(int64_t(frameEnd) + delta);
      if (container != nullptr) container->reportFrame(int64_t(frameStart), int64_t(frameEnd));
    }
    // The anchor follows the pointer even when the move was refused, so dragging back takes effect
    // at once.
    dragAnchor = int16_t(s);
    dragOffset = 0;
  }
  invalid();
  return kMouseEventHandled;
}

// Also called directly by onMouseDown and onMouseUp, so a click without movement edits through the
// same path as a drag. Without the left button it only shows the hovered step's value.
CMouseEventResult Surface::onMouseMoved(CPoint& where, const int32_t& buttons) {
  if (!editable() || !hasValidLayout()) return kMouseEventNotHandled;
  if (!(buttons & kLButton)) {
    if (buttons & kRButton) return dragMode == 0 || dragMode == 1 ? kMouseEventHandled
                                                                 : kMouseEventNotHandled;
    if (valueDisplay == nullptr) return kMouseEventNotHandled;
    const int32_t s = stepAt(where.x);
    if (uint64_t(s) >= visibleSteps) return kMouseEventHandled;
    showStep(s + stepOffset);
    return kMouseEventNotHandled;
  }
  if ((buttons & kShift) && !desc.frameMarkers) {
    shiftCurrent = stepAt(where.x);
    // Ordering the two ends lets the selection be dragged to either side of the anchor: anchor 6
    // and pointer 2 give frame 2 to 6.
    frameStart = uint64_t(std::min(shiftAnchor, shiftCurrent));
    frameEnd = uint64_t(std::max(shiftAnchor, shiftCurrent));
    if (container != nullptr) container->reportFrame(int64_t(frameStart), int64_t(frameEnd));
    invalid();
    return kMouseEventHandled;
  }
  if (dragMode != -1) return markerDrag(where);
  return editAt(where, buttons);
}

// Finds the bit row under y, or -1. Both edges count as inside, so on a shared edge the upper row
// wins.
int32_t Surface::rowAt(double y) const {
  const double h = rowHeight * getZoomFactor();
  for (int32_t r = 0; r < numRows; ++r) {
    const double top = rowsTop + r * h;
    if (y >= top && y <= top + h) return r;
  }
  return -1;
}

// Writes the step under the pointer in one of three ways: toggling a row's bits, flipping between
// low and high, or setting a value from the pointer's height. Columns outside the visible range or
// the data are swallowed without a change.
CMouseEventResult Surface::editAt(CPoint& where, const int32_t& buttons) {
  const int32_t s = stepAt(where.x);
  if (uint64_t(s) >= visibleSteps) return kMouseEventHandled;
  const int32_t index = s + stepOffset;
  if (data == nullptr || index < 0 || index >= int32_t(data->getNumSteps())) return kMouseEventHandled;
  if (bitMode) {
    if (where.y < rowsTop || where.y > rowsBottom) return kMouseEventHandled;
    const int32_t row = rowAt(where.y);
    // Without the lastEdited test each small movement inside one step would toggle its bit again.
    if (row < 0 || index == lastEdited) return kMouseEventHandled;
    // The mask drops the sign extension of the 16-bit value, so a step holding -32768 is handled
    // as 0x8000.
    int32_t v = readStep(uint64_t(index)) & 0xffff;
    const int32_t b = row < int32_t(bitValues.size()) ? bitValues[size_t(row)] : 0;
    const bool set = (v & b) == b;
    auto has = [](const std::vector<int32_t>& list, int32_t x) {
      return std::find(list.begin(), list.end(), x) != list.end();
    };
    auto maskOf = [&](int32_t r) { return r >= 0 && r < int32_t(bitValues.size()) ? bitValues[size_t(r)] : 0; };
    int32_t out = v;
    // An exclusive row that is set is simply cleared. Setting it replaces the entire value if
    // there is no exclusive group, and otherwise removes only the group's bits.
    if (has(exclusiveRows, row)) {
      if (set) {
        out = v & ~b;
      } else if (exclusiveGroup.empty()) {
        out = b;
      } else {
        for (int32_t g : exclusiveGroup) {
          const int32_t m = maskOf(g);
          if ((v & m) == m) v &= ~m;
        }
        // The step is written twice here: first without the group's bits, then with the new one.
        // With group masks 2 and 4, a value of 6 and a row mask of 8, the writes are 0 and then 8.
        writeStep(index, int16_t(v));
        out = v | b;
      }
    } else if (has(exclusiveGroup, row)) {
      for (int32_t e : exclusiveRows) {
        const int32_t m = maskOf(e);
        if ((v & m) != m) continue;
        // Without exclusiveOverwrite, a set exclusive row blocks the group's rows and the step
        // keeps its value, since nothing has been written yet.
        if (!exclusiveOverwrite) return kMouseEventHandled;
        v &= ~m;
      }
      out = v ^ b;
    } else if (exclusiveRows.empty() || !overwriteReverse) {
      out = v ^ b;
    } else {
      const int32_t again = readStep(uint64_t(index)) & 0xffff;
      // When the step holds exactly the first exclusive row's mask, the pressed row replaces it;
      // other values just toggle. front() is valid because an empty list took the branch above.
      out = again == maskOf(exclusiveRows.front()) ? b : (v ^ b);
    }
    writeStep(index, int16_t(out));
    lastEdited = index;
    invalid();
    return kMouseEventHandled;
  }
  if (stepModes) {
    if (where.y < cellTop || where.y > cellBottom) return kMouseEventHandled;
    if (index == lastEdited) return kMouseEventHandled;
  }
  int32_t value;
  if (buttons & kControl) {
    value = defaultValue;
  } else if (stepModes) {
    value = readStep(uint64_t(index)) == shownLow ? shownHigh : shownLow;
  } else if (where.y > zoomedDraw.bottom) {
    value = shownLow;
  } else {
    // Rounds to the nearest value. With the bottom at 100, a valueScale of 2, shownLow of -10 and
    // y = 75, 25 / 2 + 0.5 is 13, giving 3. The clamp below handles a pointer above the area.
    value = shownLow + int32_t(std::floor((zoomedDraw.bottom - where.y) / valueScale + 0.5));
  }
  value = std::clamp(value, int32_t(shownLow), int32_t(shownHigh));
  writeStep(index, int16_t(value));
  showStep(index);
  // A fast drag can skip steps between two events. The gap gets the new value, and so does the
  // previously edited step: going from 3 to 7 writes 3, 4, 5 and 6 as well.
  if (lastEdited != -1 && (!desc.filledBars || stepWidth != 1.0) &&
      std::abs(lastEdited - index) > 1) {
    const int32_t direction = index > lastEdited ? 1 : -1;
    for (int32_t k = lastEdited; k != index; k += direction) writeStep(k, int16_t(value));
  }
  lastEdited = index;
  invalid();
  return kMouseEventHandled;
}

CMouseEventResult Surface::onMouseUp(CPoint& where, const int32_t& buttons) {
  if (!editable()) return kMouseEventNotHandled;
  if ((buttons & kShift) && (buttons & kLButton) && !desc.frameMarkers) {
    // Applies the release position as one last move of the selection; the copy keeps the caller's
    // point unchanged.
    CPoint p = where;
    onMouseMoved(p, buttons);
    return kMouseEventHandled;
  }
  if (buttons & kLButton) {
    if (desc.frameMarkers && dragMode != -1) {
      markerDrag(where);
      dragMode = -1;
    }
  } else if ((buttons & kRButton) && (dragMode == 0 || dragMode == 1)) {
    dragMode = -1;
    return kMouseEventHandled;
  }
  clearDisplay();
  lastEdited = -1;
  return kMouseEventNotHandled;
}

CMouseEventResult Surface::onMouseExited(CPoint& where, const int32_t& buttons) {
  (void)where, (void)buttons;
  clearDisplay();
  // Leaving the surface also drops the keyboard cursor, so up and down are refused until left or
  // right places it again.
  if (cursor != -1) {
    cursor = -1;
    invalid();
  }
  return kMouseEventHandled;
}

bool Surface::onWheel(const CPoint& where, const int32_t& axis, const float& distance,
                      const int32_t& buttons) {
  (void)buttons;
  if (!editable() || !hasValidLayout() || axis != 1 || !desc.wheelEditing || bitMode) return false;
  const int32_t s = stepAt(where.x);
  if (uint64_t(s) >= visibleSteps) return false;
  if (stepModes && (where.y < cellTop || where.y > cellBottom)) return false;
  if (distance == 0) return false;
  const int64_t index = s + stepOffset;
  if (index < 0 || index >= int64_t(data->getNumSteps())) return false;
  // The size of distance is ignored: each wheel event changes the step by one, and only its sign
  // matters.
  data->incrementStepValue(uint64_t(index), distance > 0 ? 1 : -1);
  showStep(index);
  invalid();
  return false;
}

// Returns 1 for a key it used and -1 for one it leaves to others. The cursor is a visible column,
// with -1 for none, so stepOffset is added before the data is touched.
int32_t Surface::onKeyDown(KeyCode& key) {
  if (!editable() || !hasValidLayout() || !desc.keyboardEditing) return -1;
  const bool shift = (key.modifier & kModifierShift) != 0;
  const bool control = (key.modifier & kModifierControl) != 0;
  switch (key.virt) {
    case VKEY_UP:
    case VKEY_DOWN: {
      if (bitMode || cursor == -1) return -1;
      const int64_t index = cursor + stepOffset;
      if (index < int64_t(data->getNumSteps())) {
        data->incrementStepValue(uint64_t(index), key.virt == VKEY_UP ? 1 : -1);
        showStep(index);
      }
      invalid();
      return 1;
    }
    case VKEY_RIGHT:
    case VKEY_LEFT:
      // Tested ahead of the bit mode check, so rotating works there too, while moving the cursor
      // does not.
      if (shift) {
        rotateSteps(key.virt == VKEY_RIGHT ? 1 : 0);
        invalid();
        return 1;
      }
      if (bitMode) return -1;
      if (key.virt == VKEY_RIGHT) {
        // The cursor wraps at both ends. With 16 steps, right from 15 goes to 0; from no cursor
        // (-1), right gives 0 and left gives 15.
        cursor = cursor + 1 >= int32_t(visibleSteps) ? 0 : cursor + 1;
      } else {
        cursor = cursor - 1 < 0 ? int32_t(visibleSteps) - 1 : cursor - 1;
      }
      if (valueDisplay != nullptr) showStep(cursor + stepOffset);
      invalid();
      return 1;
    default:
      break;
  }
  // The window system gives a letter key's code in either case (upper case on its own).
  const int32_t letter = key.character >= 'A' && key.character <= 'Z' ? key.character - 'A' + 'a'
                                                                      : key.character;
  if (control && letter == 'c') {
    copySteps(-1);
    return 1;
  }
  if (control && letter == 'v') {
    pasteSteps();
    return 1;
  }
  return -1;
}

void Surface::openNumberEntry(const CPoint& where, int32_t step) {
  // A field still open is detached before its reference is dropped, so its closing no longer
  // reaches notify and its value is not written.
  if (numberEdit != nullptr) {
    numberEdit->setFocusNotifyTarget(nullptr);
    numberEdit->forget();
    numberEdit = nullptr;
  }
  CFrame* frame = getFrame();
  if (frame == nullptr) return;
  const int64_t index = int64_t(step) + stepOffset;
  if (data == nullptr || index >= int64_t(data->getNumSteps())) return;
  auto* label = dynamic_cast<CTextLabel*>(valueDisplay);
  const double zoom = frame->getZoomFactor() > 0 ? frame->getZoomFactor() : 1.0;
  const double fontSize = label != nullptr && label->getFont() != nullptr ? label->getFont()->getSize() : 10;
  CPoint at = where;
  localToFrame(at);
  // The field is 40 wide and centred on the click. A font size of 12 at zoom 1.5 gives a half
  // height of 10, so it is 20 tall.
  const double halfHeight = zoom * fontSize * 0.5 + 1;
  const CRect rect(at.x - 20, at.y - halfHeight, at.x + 20, at.y + halfHeight);
  auto* field = new CNumEdit(rect, nullptr, 0, "%.0f", 1.0f, 0.0f, nullptr, 0);
  // The limits come from the description, not from the shown range that setValueRange may have
  // narrowed.
  field->setMin(desc.minValue);
  field->setMax(desc.maxValue);
  if (label != nullptr) {
    field->setFont(label->getFont());
    field->setFontColor(label->getFontColor());
    field->setBackColor(label->getBackColor());
    field->setFrameColor(label->getFrameColor());
  }
  field->setValue(readStep(uint64_t(index)));
  // The data index travels with the field, so notify writes the step that was clicked even if
  // stepOffset changes while the user types.
  field->setAttribute(kStepIndexAttribute, int32_t(sizeof index), &index);
  field->remember();  // the surface's own reference; the frame takes the other
  if (!openNumEditOver(this, field, rect)) {
    field->forget();
    return;
  }
  numberEdit = field;
  invalid();
}

// Takes the typed number once the surface's own entry field closes; other messages go to the base
// class.
CMessageResult Surface::notify(CBaseObject* sender, const char* message) {
  CNumEdit* closing = ownedNumEditClosing(this, sender, message);
  if (closing == nullptr) return CView::notify(sender, message);
  // Stays -1 if the field carries no index, in which case nothing is written.
  int64_t index = -1;
  int32_t size = 0;
  closing->getAttribute(kStepIndexAttribute, int32_t(sizeof index), &index, size);
  // Index and value are both read before closeNumEdit, after which the field must not be relied
  // on.
  const double value = closing->getValue();
  CFrame* frame = getFrame();
  if (frame != nullptr && frame->getFocusView() == closing) frame->setFocusView(nullptr);
  closeNumEdit(closing);
  // Fractions are cut toward zero, so 3.7 becomes 3 and -3.7 becomes -3.
  if (index >= 0) writeStep(index, int16_t(std::trunc(value)));
  setDirty(true);
  invalid();
  // Handing the focus back comes last, so that the arrow and copy keys work on the surface again
  // after typing.
  if (frame != nullptr) frame->setFocusView(this);
  return kMessageNotified;
}

}  // namespace VSTGUI
