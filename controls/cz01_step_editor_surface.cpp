// The step editing surface: construction, layout, drawing, the attribute map and the plain
// setters. Its gestures and whole-row operations have files of their own.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controls/cz01_step_editor.h"
#include "toolkit/draw_context.h"
#include "toolkit/font.h"
#include "toolkit/num_edit.h"
#include "toolkit/text_label.h"

namespace VSTGUI {

namespace {

// The transparent colour doubles as "not set": the constructor and draw use this test to choose a
// fallback colour or skip a part.
bool isTransparent(const CColor& c) { return c == colorTransparent; }

// The lightness shift of the derived colours; a shift of 0 keeps the colour exactly.
CColor shifted(const CColor& c, double delta) { return delta == 0 ? c : adjustColorLightness(c, delta); }

// Reads only the number at the front: "12px" gives 12, and text without a leading number gives 0
// instead of an error.
int32_t leadingInt(const std::string& text) {
  return int32_t(std::strtol(text.c_str(), nullptr, 10));
}

// Splits at '|', keeping empty inner parts and dropping an empty trailing part.
std::vector<std::string> splitBars(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  // For "a||b|" this yields "a", "" and "b". Empty inner parts matter because the position in the
  // list is the row number; empty text yields no parts.
  while (start <= text.size()) {
    const size_t bar = text.find('|', start);
    if (bar == std::string::npos) {
      if (start < text.size()) parts.push_back(text.substr(start));
      break;
    }
    parts.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
  return parts;
}

// An empty part becomes 0 and still takes its place, so "1||4" gives 1, 0, 4 and the later rows
// keep their own masks.
std::vector<int32_t> intList(const std::string& text) {
  std::vector<int32_t> out;
  for (const std::string& part : splitBars(text)) out.push_back(leadingInt(part));
  return out;
}

}  // namespace

// Copies into members those parts of the description that can change later, while desc keeps
// fonts, rectangles and most colours. All of it must be in place before relayout, which computes
// the geometry from it.
CZ01StepEditor::CZ01StepEditorEditor::CZ01StepEditorEditor(const StepEditorDesc& d,
                                                           CZ01StepEditor* owner)
    : CView(d.viewRect), desc(d), container(owner) {
  // A click on the surface gives it the keys (arrows, copy and paste).
  setWantsFocus(desc.keyboardEditing);
  visibleSteps = desc.numSteps;
  // The base range starts equal to the shown one; setValueRange later changes only the shown pair.
  shownLow = baseLow = desc.minValue;
  shownHigh = baseHigh = desc.maxValue;
  defaultValue = desc.defaultValue;
  frameShown = desc.frameMarkers;
  stepModes = desc.stepModes;
  bitMode = desc.bitMode;
  numRows = desc.numRows;
  rowHeight = desc.rowHeight;
  rowNames = desc.rowNames;
  bitValues = desc.bitValues;
  exclusiveRows = desc.exclusiveRows;
  exclusiveOverwrite = desc.exclusiveOverwrite;
  overwriteReverse = desc.overwriteReverse;
  const double delta = desc.lightnessDelta;
  // Steps that start a group use their own colour if one is set, else the ordinary step colour,
  // and either is then shifted in lightness.
  groupStartFill = shifted(
      isTransparent(desc.groupStartFillColor) ? desc.stepFillColor : desc.groupStartFillColor,
      delta);
  groupStartCursor = shifted(desc.cursorColor, delta);
  groupStartSelectedFill = shifted(desc.selectedFillColor, delta);
  stepGroupOff = shifted(desc.stepOffColor, delta);
  stepGroupOn = shifted(
      isTransparent(desc.stepOnGroupStartColor) ? desc.stepOnColor : desc.stepOnGroupStartColor,
      delta);
  stepGroupOffSelected = shifted(desc.stepOffSelectedColor, delta);
  stepGroupOnSelected = shifted(desc.stepOnSelectedColor, delta);
  if (desc.selectAllSteps && visibleSteps > 0) {
    frameStart = 0;
    frameEnd = visibleSteps - 1;
  }
  // relayout reads these two rectangles, so they are given the unscaled sizes first; setZoom
  // replaces them later.
  zoomedDraw = desc.drawRect;
  zoomedView = desc.viewRect;
  relayout();
  if (bitMode && container != nullptr) container->setShapesButtonVisible(false);
}

// The frame may hold its own reference to an open entry field, so the field can outlive this
// surface. Clearing the notify target first keeps it from calling into a destroyed object.
CZ01StepEditor::CZ01StepEditorEditor::~CZ01StepEditorEditor() {
  if (numberEdit != nullptr) {
    numberEdit->setFocusNotifyTarget(nullptr);
    numberEdit->forget();
    numberEdit = nullptr;
  }
}

bool CZ01StepEditor::CZ01StepEditorEditor::isTypeOf(const char* name) const {
  return std::strcmp(name, "CZ01StepEditorEditor") == 0 || CView::isTypeOf(name);
}

// Drawing and gestures check this first because they divide by stepWidth and valueScale, which
// come out as 0 without steps or with an empty value range.
bool CZ01StepEditor::CZ01StepEditorEditor::hasValidLayout() const {
  return visibleSteps > 0 && shownHigh != shownLow;
}

// Derives the geometry used by both drawing and hit testing. It must run after a change to the
// step count, value range, mode, row layout or zoom, or clicks and pixels would disagree.
void CZ01StepEditor::CZ01StepEditorEditor::relayout() {
  const CRect& r = zoomedDraw;
  if (visibleSteps == 0) {
    stepWidth = 0;
    return;
  }
  stepWidth = r.getWidth() / double(visibleSteps);
  // The first cell's right edge is cut to a whole unit: a width of 100 with 16 steps gives 6.25
  // per step, and an edge 6 from the left.
  const double firstRight = r.left + std::trunc(r.getWidth() / double(visibleSteps));
  if (stepModes) {
    zeroY = r.bottom;
    zeroShown = false;
    valueScale = 1;
    cellLeft = r.left;
    cellRight = firstRight;
    const double middle = r.top + r.getHeight() / 2;
    cellTop = middle - 8;
    cellBottom = middle + 8;
  } else if (bitMode) {
    // The rows form one block centred vertically. Four rows of height 10 at zoom 2 take 80, so in
    // an area 100 high the block starts 10 below the top.
    const double height = rowHeight * getZoomFactor() * numRows;
    rowsTop = r.top + (r.getHeight() - height) / 2;
    rowsBottom = rowsTop + height;
    cellLeft = r.left;
    cellRight = firstRight;
  } else {
    // An empty range would divide by zero below. The early return also leaves markerBand as it
    // was.
    if (shownHigh == shownLow) {
      valueScale = 0;
      zeroShown = false;
      return;
    }
    valueScale = r.getHeight() / double(shownHigh - shownLow);
    if (shownLow != 0 && shownHigh != 0) {
      // shownLow is negative when the range crosses zero, so adding it moves up from the bottom.
      // For -10 to 30 in a height of 80 the scale is 2 and the zero line lies 20 above the bottom.
      zeroY = std::trunc(shownLow * valueScale + r.bottom);
      zeroShown = true;
    } else {
      // Here one limit is 0, so zero coincides with the top or bottom edge and no separate
      // baseline is drawn.
      zeroY = shownLow != 0 ? r.top : r.bottom;
      zeroShown = false;
    }
  }
  // The marker band above or below the drawing area.
  markerBand = CRect(r.left, 0, r.right, 0);
  // The band takes the space the view has above the drawing area; if there is none, it uses the
  // space below.
  if (zoomedView.top < r.top) {
    markerBand.top = zoomedView.top;
    markerBand.bottom = r.top;
  } else {
    markerBand.top = r.bottom;
    markerBand.bottom = zoomedView.bottom;
  }
}

void CZ01StepEditor::CZ01StepEditorEditor::setZoom(double factor) {
  CView::setZoom(factor);
  // Scaling starts from the description's rectangles each time, so repeated zoom changes do not
  // multiply or gather rounding errors.
  zoomedDraw = CRect(desc.drawRect).scale(factor);
  zoomedView = CRect(desc.viewRect).scale(factor);
  relayout();
}

// A count of zero or less leaves no visible steps, which makes hasValidLayout false. The old count
// is saved first because adjustFrameAfterResize must know whether the row grew.
void CZ01StepEditor::CZ01StepEditorEditor::setNumVisibleSteps(int32_t count, bool adjustFrame) {
  const auto old = int32_t(visibleSteps);
  visibleSteps = count > 0 ? uint64_t(count) : 0;
  lastEdited = -1;
  relayout();
  if (adjustFrame) adjustFrameAfterResize(old);
  invalid();
}

void CZ01StepEditor::CZ01StepEditorEditor::setStepOffset(int32_t offset) {
  if (offset == stepOffset) return;
  stepOffset = offset;
  // Scrolling ends the current stroke; otherwise the next edit could fill every step between the
  // old and new positions.
  lastEdited = -1;
  invalid();
}

// Takes -1 as "no frame". A start placed after the end pulls the end along: frame 2 to 5 with a
// start of 7 becomes 7 to 7. Unlike a marker drag, this does not report back to the container.
void CZ01StepEditor::CZ01StepEditorEditor::setFrameStart(int64_t index) {
  frameStart = index == -1 ? kStepNoFrame : uint64_t(index);
  if (frameEnd < frameStart) frameEnd = frameStart;
  if (isActive()) invalid();
}

void CZ01StepEditor::CZ01StepEditorEditor::setFrameEnd(int64_t index) {
  frameEnd = index == -1 ? kStepNoFrame : uint64_t(index);
  // The mirror case: frame 2 to 5 with an end of 1 becomes 1 to 1.
  if (frameStart > frameEnd) frameStart = frameEnd;
  if (isActive()) invalid();
}

// Changes only what is shown and how pointer heights map to values; the stored steps and the base
// range stay as they are.
void CZ01StepEditor::CZ01StepEditorEditor::setValueRange(int16_t low, int16_t high) {
  shownLow = low;
  shownHigh = high;
  relayout();
  invalid();
}

// Hides the frame in the loop modes listed in the description and shows it in others. With an
// empty list the mode has no effect on the frame.
void CZ01StepEditor::CZ01StepEditorEditor::setLoopMode(int32_t value) {
  if (desc.noSelectionLoopModes.empty()) return;
  const bool shown = std::find(desc.noSelectionLoopModes.begin(), desc.noSelectionLoopModes.end(),
                               value) == desc.noSelectionLoopModes.end();
  if (shown == frameShown) return;
  frameShown = shown;
  if (shown) {
    // The frame is brought back inside the visible steps when it reappears: a start out of range
    // goes to 0, an end out of range to the last step.
    if (frameStart != kStepNoFrame && frameStart >= visibleSteps) frameStart = 0;
    if (frameEnd != kStepNoFrame && frameEnd >= visibleSteps && visibleSteps > 0)
      frameEnd = visibleSteps - 1;
  }
  // A marker drag in progress ends here, since the marker it holds may have just vanished or
  // moved.
  dragMode = -1;
  invalid();
}

// Refits the frame after a new step count and tells the container. Going from 16 to 8 steps, frame
// 4 to 15 becomes 4 to 7, while frame 10 to 12 has lost its start as well and becomes 0 to 7.
void CZ01StepEditor::CZ01StepEditorEditor::adjustFrameAfterResize(int32_t oldCount) {
  const uint64_t last = visibleSteps > 0 ? visibleSteps - 1 : 0;
  if (frameStart != kStepNoFrame && frameStart >= visibleSteps) {
    frameStart = 0;
    if (frameEnd != kStepNoFrame && frameEnd >= visibleSteps) frameEnd = last;
    if (container != nullptr) container->reportFrame(int64_t(frameStart), int64_t(frameEnd));
  } else if (frameEnd != kStepNoFrame && frameEnd >= visibleSteps) {
    frameEnd = last;
    if (container != nullptr) container->reportFrame(-1, int64_t(frameEnd));
  }
  // When the count grows, the frame ends up covering all visible steps: from 8 to 16 it becomes 0
  // to 15, whatever it was before.
  if (oldCount != 0 && uint64_t(oldCount) < visibleSteps) {
    if (frameStart == 0 && frameEnd == uint64_t(oldCount - 1)) {
      frameEnd = last;
    } else {
      frameStart = 0;
      frameEnd = last;
    }
    if (container != nullptr) container->reportFrame(int64_t(frameStart), int64_t(frameEnd));
  }
  lastEdited = -1;
  invalid();
}

// Expects a visible column, because the frame is kept in columns and does not move with
// stepOffset.
bool CZ01StepEditor::CZ01StepEditorEditor::frameShownAndSet(int32_t i) const {
  return frameShown && frameStart != kStepNoFrame && frameStart <= uint64_t(i) &&
         uint64_t(i) <= frameEnd;
}

// Reading without data or past its end gives 0, so callers need no check of their own but cannot
// tell this from a stored 0.
int16_t CZ01StepEditor::CZ01StepEditorEditor::readStep(uint64_t index) const {
  int16_t v = 0;
  if (data != nullptr && index < data->getNumSteps()) data->getStepValue(index, v);
  return v;
}

void CZ01StepEditor::CZ01StepEditorEditor::writeStep(int64_t index, int16_t value) {
  // Writes outside the data are dropped silently. The negative test has to come before the cast,
  // which would turn -1 into a huge index.
  if (data == nullptr || index < 0 || uint64_t(index) >= data->getNumSteps()) return;
  data->setStepValue(uint64_t(index), value);
}

double CZ01StepEditor::CZ01StepEditorEditor::rowTop(int32_t r) const {
  const double h = rowHeight * getZoomFactor();
  // Rows after the first are drawn one unit higher: with a height of 10 at zoom 1 the tops are at
  // 0, 9 and 19 from rowsTop. Hit testing in rowAt does not apply this shift.
  return r == 0 ? rowsTop : rowsTop + r * h - 1;
}

CColor CZ01StepEditor::CZ01StepEditorEditor::barColour(int32_t i, bool groupStart,
                                                       bool inFrame) const {
  // The cursor colour wins over the frame colour, so the cursor stays visible inside a selection.
  // The step mode cells in draw use the opposite order.
  const bool atCursor = i == cursor;
  if (inFrame) {
    if (atCursor) return groupStart ? groupStartCursor : desc.cursorColor;
    return groupStart ? groupStartSelectedFill : desc.selectedFillColor;
  }
  if (atCursor) return groupStart ? groupStartCursor : desc.cursorColor;
  return groupStart ? groupStartFill : desc.stepFillColor;
}

// Paints back to front: background, zero line, steps, row names, then frame markers. It also
// stores the marker rectangles that onMouseDown tests, so a marker can be grabbed only where it
// was last painted.
void CZ01StepEditor::CZ01StepEditorEditor::draw(CDrawContext* context) {
  const CRect& r = zoomedDraw;
  const double z = getZoomFactor();
  const bool background = !isTransparent(desc.backgroundColor);
  const bool outline = !isTransparent(desc.frameColor);
  if (background || outline) {
    context->setFillColor(desc.backgroundColor);
    context->setFrameColor(desc.frameColor);
    context->setLineWidth(z);
    context->drawRect(r, background && outline ? kDrawFilledAndStroked
                         : background          ? kDrawFilled
                                               : kDrawStroked);
  }
  // Cleared before the early return, so a surface without data or layout does not remain dirty.
  setDirty(false);
  if (data == nullptr || !hasValidLayout()) return;
  if (!isTransparent(desc.baselineColor) && zeroShown && zeroY != -1) {
    context->setFrameColor(desc.baselineColor);
    context->setLineWidth(z);
    context->setLineStyle(desc.baselineLineStyle);
    context->moveTo(CPoint(r.left, zeroY));
    context->lineTo(CPoint(r.right, zeroY));
  }
  context->setLineWidth(visibleSteps == 128 ? z / 2 : z);
  context->setLineStyle(kLineSolid);
  // Bars drawn as lines have no fill, so with a transparent frame colour the stroke falls back to
  // the step colour.
  const CColor stroke = !isTransparent(desc.stepFrameColor) ? desc.stepFrameColor
                        : !desc.filledBars                 ? desc.stepFillColor
                                                           : desc.stepFrameColor;
  const CDrawStyle barStyle = isTransparent(desc.stepFillColor)    ? kDrawStroked
                              : isTransparent(desc.stepFrameColor) ? kDrawFilled
                                                                   : kDrawFilledAndStroked;
  const int32_t group = desc.groupSize;
  for (uint64_t s = 0; s < visibleSteps; ++s) {
    const auto i = int32_t(s);
    const uint64_t index = s + uint64_t(stepOffset);
    // With an offset, the data may end before the visible columns do; the remaining columns stay
    // empty.
    if (index >= data->getNumSteps()) break;
    int16_t v = readStep(index);
    // A group size of 0 turns grouping off and must be tested before the modulo. Groups follow the
    // data index, so with size 4 and an offset of 2 they start at columns 2 and 6.
    const bool groupStart = group != 0 && (int64_t(index) % group) == 0;
    const bool inFrame = frameShownAndSet(i);
    // The extra unit leaves a narrow gap between neighbouring steps.
    const double left = r.left + i * stepWidth + 1;
    if (stepModes) {
      CColor c;
      if (inFrame)
        c = v != 0 ? (groupStart ? stepGroupOnSelected : desc.stepOnSelectedColor)
                   : (groupStart ? stepGroupOffSelected : desc.stepOffSelectedColor);
      else if (i == cursor)
        c = groupStart ? groupStartCursor : desc.cursorColor;
      else
        c = v != 0 ? (groupStart ? stepGroupOn : desc.stepOnColor)
                   : (groupStart ? stepGroupOff : desc.stepOffColor);
      const CRect cell(left, cellTop, r.left + (i + 1) * stepWidth, cellBottom);
      if (desc.filledBars) {
        context->setFillColor(c);
        context->drawRect(cell, kDrawFilled);
      } else {
        context->setFrameColor(c);
        context->moveTo(cell.getTopLeft());
        context->lineTo(cell.getTopRight());
      }
      continue;
    }
    if (bitMode) {
      const double h = rowHeight * z;
      for (int32_t row = 0; row < numRows; ++row) {
        const int32_t mask = row < int32_t(bitValues.size()) ? bitValues[size_t(row)] : 0;
        // A row counts as set only if all bits of its mask are set. A row without a mask has 0 and
        // therefore always appears set.
        const bool set = (v & mask) == mask;
        const bool exclusive =
            std::find(exclusiveRows.begin(), exclusiveRows.end(), row) != exclusiveRows.end();
        // The four styles are ordered plain clear, plain set, exclusive clear, exclusive set, so
        // an exclusive row that is set uses entry 3.
        const StepEditorDesc::BitCellStyle& style = desc.bitCells[(exclusive ? 2 : 0) + (set ? 1 : 0)];
        CColor fill = inFrame ? style.selectedFillColor : style.fillColor;
        if (groupStart) fill = shifted(fill, desc.lightnessDelta);
        const double top = rowTop(row);
        const CRect cell(left, top, r.left + (i + 1) * stepWidth, top + h);
        context->setFillColor(fill);
        context->setFrameColor(style.outlineColor);
        context->drawRect(cell, style.drawOutline ? kDrawFilledAndStroked : kDrawFilled);
      }
      continue;
    }
    // The value is limited for drawing only, so steps outside the shown range are painted at its
    // edge and keep their stored value.
    if (v > shownHigh) v = shownHigh;
    if (v < shownLow) v = shownLow;
    const CColor c = barColour(i, groupStart, inFrame);
    // The bar rises from the bottom: for a range of 0 to 100 in a height of 200 the scale is 2,
    // and a value of 25 is 50 tall.
    CRect bar(left, r.bottom - (v - shownLow) * valueScale,
              r.left + (i + 1) * stepWidth + (desc.filledBars ? 0 : 1), r.bottom);
    bool edgeAtBottom = false;
    // When the range crosses zero, bars grow from the zero line, upward for positive and downward
    // for negative values. The flag records that a negative bar has its value at the lower edge,
    // which is where line style draws.
    if (shownLow < 0 && shownHigh >= 1) {
      const double y = r.bottom - (v - shownLow) * valueScale;
      if (v < 0) {
        bar.top = zeroY;
        bar.bottom = y;
        edgeAtBottom = true;
      } else {
        bar.top = y;
        bar.bottom = zeroY;
      }
    } else if (shownLow < 0 && shownHigh == 0) {
      bar.top = r.top;
      bar.bottom = r.bottom - (v - shownLow) * valueScale;
    }
    if (desc.filledBars) {
      context->setFillColor(c);
      context->setFrameColor(stroke);
      context->drawRect(bar, barStyle);
    } else {
      context->setFrameColor(c);
      const double y = edgeAtBottom ? bar.bottom : bar.top;
      context->moveTo(CPoint(bar.left, y));
      context->lineTo(CPoint(bar.right, y));
    }
  }
  // Names come after all the cells, since each one spans the full width and would otherwise be
  // painted over.
  if (bitMode && desc.rowNameFont != nullptr) {
    context->setFont(desc.rowNameFont);
    context->setFontColor(desc.rowNameColor);
    for (int32_t row = 0; row < numRows && row < int32_t(rowNames.size()); ++row) {
      if (rowNames[size_t(row)].empty()) continue;
      const double top = rowTop(row);
      context->drawString(rowNames[size_t(row)].c_str(),
                          CRect(r.left, top, r.right, top + rowHeight * z), kLeftText);
    }
  }
  if (desc.frameMarkers && frameShown && frameStart != kStepNoFrame && frameEnd != kStepNoFrame) {
    context->setLineWidth(desc.markerLineWidth * z);
    const double xs = r.left + double(frameStart) * stepWidth + 1;
    // The end line stands on the right edge of its step, hence frameEnd + 1. With left 0,
    // stepWidth 10 and frame 2 to 5, outside bit mode, the lines are at 21 and 60, the markers
    // span 19 to 23 and 58 to 62, and the drag band 24 to 57.
    const double xe = r.left + double(frameEnd + 1) * stepWidth + (bitMode ? 1 : 0);
    context->setFrameColor(desc.startMarkerColor);
    context->moveTo(CPoint(xs, r.top));
    context->lineTo(CPoint(xs, r.bottom));
    context->setFrameColor(desc.endMarkerColor);
    context->moveTo(CPoint(xe, r.top));
    context->lineTo(CPoint(xe, r.bottom));
    startMarker = CRect(xs - 2, markerBand.top, xs + 2, markerBand.bottom);
    endMarker = CRect(xe - 2, markerBand.top, xe + 2, markerBand.bottom);
    dragBand = CRect(startMarker.right + 1, markerBand.top, endMarker.left - 1, markerBand.bottom);
  }
}

// Applies only the keys that are present; the rest keep their current values. The text helper uses
// at(), which throws for a missing key, so each use must follow a has() test.
void CZ01StepEditor::CZ01StepEditorEditor::applySettings(const SettingsMap& settings) {
  auto has = [&](const char* key) { return settings.find(key) != settings.end(); };
  auto text = [&](const char* key) { return settings.at(key); };
  // The limits are taken only as a pair, so a new minimum is not combined with an old maximum.
  // Unlike setValueRange, this also replaces the base range.
  if (has("VMIN") && has("VMAX")) {
    shownLow = baseLow = int16_t(leadingInt(text("VMIN")));
    shownHigh = baseHigh = int16_t(leadingInt(text("VMAX")));
    relayout();
    invalid();
  }
  if (has("VDEFAULT")) defaultValue = int16_t(leadingInt(text("VDEFAULT")));
  if (has("BGCOLOR")) {
    const std::string& t = text("BGCOLOR");
    if (!t.empty() && t[0] == '#') {
      unsigned int rgba = 0;
      if (std::sscanf(t.c_str() + 1, "%x", &rgba) == 1) {
        // The hex number is read as red, green, blue, alpha from the highest byte down:
        // "#FF800080" gives 255, 128, 0 and 128. Text without '#' or without hex digits leaves the
        // colour alone.
        desc.backgroundColor = CColor(uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8),
                                      uint8_t(rgba));
        invalid();
      }
    }
  }
  if (has("STEPMODES")) {
    const bool on = text("STEPMODES") == "1";
    if (on != stepModes) {
      stepModes = on;
      relayout();
      invalid();
    }
  }
  if (has("BITMODENAMEPERROW")) rowNames = splitBars(text("BITMODENAMEPERROW"));
  if (has("BITMODEBITVALUEPERROW")) bitValues = intList(text("BITMODEBITVALUEPERROW"));
  if (has("BITMODENUMROWS")) {
    numRows = leadingInt(text("BITMODENUMROWS"));
    relayout();
  }
  if (has("BITMODEEXCLUSIVEROWS")) exclusiveRows = intList(text("BITMODEEXCLUSIVEROWS"));
  if (has("BITMODEROWHEIGHT")) {
    std::string t = text("BITMODEROWHEIGHT");
    // Accepts a decimal comma, so "7,5" reads as 7.5 rather than stopping at 7.
    std::replace(t.begin(), t.end(), ',', '.');
    rowHeight = std::strtod(t.c_str(), nullptr);
    relayout();
  }
  if (has("BITMODEEXCLUSIVEOVERWRITE"))
    exclusiveOverwrite = text("BITMODEEXCLUSIVEOVERWRITE") == "1";
  if (has("BITMODEEXCLUSIVEOVERWRITEREVERSE"))
    overwriteReverse = text("BITMODEEXCLUSIVEOVERWRITEREVERSE") == "1";
  if (has("BITMODEEXCLUSIVEGROUP")) exclusiveGroup = intList(text("BITMODEEXCLUSIVEGROUP"));
  // Handled last, so the relayout here already sees new row counts and heights from the same map.
  // It runs and repaints even if the mode is unchanged, while the container's buttons are touched
  // only on a real switch.
  if (has("BITMODE")) {
    const bool on = text("BITMODE") == "1";
    if (on != bitMode) {
      bitMode = on;
      if (container != nullptr) {
        container->setShapesButtonVisible(!on);
        container->setFoldButtonVisible(!on);
      }
      // Bit mode hides the fold button, so folding is switched off with it. Leaving bit mode does
      // not turn it back on.
      if (on) foldOn = false;
    }
    relayout();
    invalid();
  }
}

}  // namespace VSTGUI
