/*
 * Paints the module's note grid as a piano roll and turns mouse gestures into writes of its cells.
 * A press sets the edit mode and the pressed cell, moveTo carries the gesture on, and a release
 * clears the mode. Edits go through write and then stripRepaint, whose partial flag makes OnPaint
 * take paintStrip instead of paintFull; both draw into the back buffer and then copy to the
 * window. A cell is 0 when empty, 1 to 127 for the velocity at a note's start, -1 where the note
 * is held and -2 at its last step.
 */
#include "editors/step_sequencer_canvas.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/intl.h>
#include <wx/settings.h>

#include <algorithm>
#include <cstdio>

#include "model/parameter.h"
#include "modules/midigen/midi_step_sequencer.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "runtime/static_tables.h"
#include "widgets/contained_gui.h"
#include "widgets/ui_scale.h"

namespace korvane {

namespace {

// Counted in column widths, which equal the row height at the first zoom: 128 rows and one spare
// for the top margin. At scale 1 the buffer is 129 * 16 = 2064 pixels high and the grid ends at 5
// + 128 * 16 = 2053.
constexpr int kInitialUnits = 129;

// The UI scale the canvas is drawn at (never below 1).
double canvasScale() { return std::max(1.0, widgetUIScale()); }

// A design measure at the UI scale, rounded to whole pixels.
int scaled(int units, double scale) { return std::max(1, int(units * scale + 0.5)); }

int32_t intParameter(MIDIStepSequencer* module, int32_t id, int32_t fallback) {
  int32_t value = fallback;
  if (Parameter* p = module->getParameter(id)) p->getValue(value);
  return value;
}

}  // namespace

// The margins and the column width are rounded as in the drawing, so a click lands on the cell
// seen there. At scale 1 with rows of 16, the point (60, 40) gives column 32 / 16 = 2 and row 35 /
// 16 = 2, which is note 125.
SequencerCell sequencerCellAt(int x, int y, int rowHeight, double scale) {
  SequencerCell c;
  c.column = int32_t(double(x - scaled(SequencerCanvas::kLeftMargin, scale)) /
                     scaled(SequencerCanvas::kColumnWidth, scale));
  c.row = rowHeight > 0
              ? int32_t(double(y - scaled(SequencerCanvas::kTopMargin, scale)) / rowHeight)
              : -1;
  return c;
}

wxColour sequencerNoteColour(int32_t note, int32_t velocity) {
  const NoteColor& c = noteColors[size_t(std::clamp(note, 0, 127))];
  const float v2 = 2.0f * float(velocity);
  return wxColour((unsigned char)int(v2 * c.red), (unsigned char)int(v2 * c.green),
                  (unsigned char)int(v2 * c.blue));
}

wxBEGIN_EVENT_TABLE(SequencerCanvas, wxScrolledWindow)
  EVT_PAINT(SequencerCanvas::OnPaint)
  EVT_SIZE(SequencerCanvas::OnSize)
  EVT_MOTION(SequencerCanvas::OnMotion)
  EVT_LEFT_DOWN(SequencerCanvas::OnLeftDown)
  EVT_LEFT_UP(SequencerCanvas::OnLeftUp)
  EVT_RIGHT_DOWN(SequencerCanvas::OnRightDown)
  EVT_RIGHT_UP(SequencerCanvas::OnRightUp)
  EVT_MIDDLE_DOWN(SequencerCanvas::OnMiddleDown)
  EVT_MIDDLE_UP(SequencerCanvas::OnMiddleUp)
  EVT_ERASE_BACKGROUND(SequencerCanvas::OnEraseBackground)
wxEND_EVENT_TABLE()

SequencerCanvas::SequencerCanvas(MIDIStepSequencer* module, wxWindow* parent)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition,
                       wxSize(scaled(400, canvasScale()), scaled(200, canvasScale())),
                       wxSUNKEN_BORDER | wxVSCROLL, "panel"),
      module(module),
      scale(canvasScale()),
      columnW(scaled(kColumnWidth, scale)),
      leftM(scaled(kLeftMargin, scale)),
      topM(scaled(kTopMargin, scale)),
      bufferW(scaled(kBufferWidth, scale)),
      columnReciprocal(1.0f / float(columnW)),
      h(scaled(16, scale)),
      rowReciprocal(1.0f / float(h)),
      buffer(bufferW, columnW * kInitialUnits) {
  const unsigned char greys[6] = {225, 175, 125, 75, 50, 25};
  for (size_t i = 0; i < pens.size(); ++i)
    pens[i] = wxPen(wxColour(greys[i], greys[i], greys[i]), 1, wxPENSTYLE_SOLID);
  valueLabel = std::string(wxGetTranslation("Velocity").utf8_str());
  buildNoteShapes(columnW, h);
  SetScrollbars(columnW, columnW, 0, kInitialUnits, 0, 0);
  SetBackgroundColour(*wxBLACK);
  // wxWidgets then leaves the background alone before a paint; with the empty OnEraseBackground
  // this avoids a flash before the buffer is copied.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  if (ZimbleContext* context = module->getContext()) context->addGuiIdleListener(this);
  showCursor = registryIntOr(settingsRoot, StepSequencer_showCursor,
                             StepSequencer_showCursorDefault) != 0;
  bufferDC.SelectObject(buffer);
  // Lines and note shapes fall on whole pixels: drawn without antialiasing, as the roll's
  // pixel grid wants, and at a fraction of the cost.
  if (wxGraphicsContext* gc = bufferDC.GetGraphicsContext()) gc->SetAntialiasMode(wxANTIALIAS_NONE);
  buildLabels();
}

SequencerCanvas::~SequencerCanvas() {
  bufferDC.SelectObject(wxNullBitmap);
  labelsDC.SelectObject(wxNullBitmap);
  if (ZimbleContext* context = module->getContext()) context->removeGuiIdleListener(this);
}

// Corner points relative to a note's top left. With w and rowH at 16 the single note is a diamond
// through (0, 7), (8, 14), (16, 7) and (8, 0). The height stops at rowH - 2 so that a note touches
// neither of its row lines.
void SequencerCanvas::buildNoteShapes(int w, int rowH) {
  singleShape = {{0, rowH / 2 - 1}, {w / 2, rowH - 2}, {w, rowH / 2 - 1}, {w / 2, 0}};
  startShape = {{0, rowH / 2 - 1}, {w / 2, rowH - 2}, {w, rowH - 2}, {w, 0}, {w / 2, 0}};
  // The order of the points matters: drawNotes moves points 2 and 3, the right-hand corners, to
  // stretch the body.
  bodyShape = {{0, 0}, {0, rowH - 2}, {w, rowH - 2}, {w, 0}};
  endShape = {{0, 0}, {0, rowH - 2}, {w / 2, rowH - 2}, {w, rowH / 2 - 1}, {w / 2, 0}};
}

int32_t SequencerCanvas::shownSequence() const {
  return std::clamp(intParameter(module, MIDIStepSequencer::kSequence, 1) - 1, 0, 63);
}

int32_t SequencerCanvas::activeSteps() const {
  return std::clamp(intParameter(module, MIDIStepSequencer::kSteps, 32), 1, 32);
}

// Outside the grid a cell reads as empty. The stored byte is taken as signed: 255 comes back as -1
// and 254 as -2.
int32_t SequencerCanvas::cell(int32_t step, int32_t note) const {
  if (step < 0 || step > 31 || note < 0 || note > 127) return 0;
  return int8_t(module->stepValue(shownSequence(), step, note));
}

void SequencerCanvas::write(int32_t seq, int32_t step, int32_t note, int32_t value) {
  if (seq < 0 || seq > 63 || step < 0 || step > 31 || note < 0 || note > 127) return;
  module->setStepValue(seq, step, note, uint8_t(int8_t(value)));
}

// The row height is set first, because the shapes and labels are built from it. Zoom 32 gives the
// tallest rows the buffer has room for; a larger one would lose its lowest notes.
void SequencerCanvas::setZoom(int32_t z) {
  zoom = z;
  h = scaled(std::max(1, z / 2), scale);
  rowReciprocal = 1.0f / float(h);
  buildNoteShapes(columnW, h);
  buildLabels();
  // Scroll range in units of 20 pixels, with some to spare. Zoom 28 gives 14 * 128 / 20 = 89,
  // times 1.08 is 96 units or 1920 pixels, for a grid that ends at 1797. Zoom 14 would get 47 by
  // this formula and has its own 50.
  const int units = z == 14 ? 50 : int(int(std::max(1, z / 2) * 128 / 20) * 1.08);
  SetScrollbars(columnW, scaled(20, scale), 0, units, 0, 0);
  partial = false;
  Refresh(false);
}

void SequencerCanvas::onGuiIdle(double elapsedMs) {
  idleMs += elapsedMs;
  if (idleMs < 100.0) return;
  const double now = module->barPosition();
  if (now != position) {
    position = now;
    // The cursor crosses all rows, so a strip still waiting is widened to a full paint, the one
    // that draws the cursor.
    partial = false;
    Refresh(false);
  }
  idleMs = 0.0;
}

// ---- drawing --------------------------------------------------------------------------------

void SequencerCanvas::buildLabels() {
  // The old bitmap has to leave the DC before it is replaced.
  labelsDC.SelectObject(wxNullBitmap);
  labels = wxBitmap(leftM, buffer.GetHeight());
  labelsDC.SelectObject(labels);
  labelsDC.SetBrush(*wxBLACK_BRUSH);
  labelsDC.SetPen(*wxBLACK_PEN);
  labelsDC.DrawRectangle(0, 0, leftM, labels.GetHeight());
  // The small font at the UI scale, made smaller until the widest name ("F#10") fits left of
  // the grid.
  wxFont font = scale > 1.0 ? wxSMALL_FONT->Scaled(float(scale)) : *wxSMALL_FONT;
  labelsDC.SetFont(font);
  const auto widest = [&] {
    int most = 0;
    for (const auto& name : noteNames) most = std::max(most, labelsDC.GetTextExtent(name.data()).x);
    return most;
  };
  while (widest() > leftM - scaled(3, scale) && font.GetFractionalPointSize() > 4.0) {
    font.SetFractionalPointSize(font.GetFractionalPointSize() - 0.5);
    labelsDC.SetFont(font);
  }
  labelsDC.SetTextForeground(*wxLIGHT_GREY);
  // Row i is note 127 - i. The text starts half a row down and can reach into the next row, so
  // drawRows copies the labels one row past its last.
  for (int32_t i = 0; i < 128; ++i)
    labelsDC.DrawText(noteNames[size_t(127 - i)].data(), scaled(2, scale), i * h + h / 2);
}

void SequencerCanvas::copyLabels(wxDC& dc, int y0, int y1) {
  y0 = std::max(0, y0);
  y1 = std::min(labels.GetHeight(), y1);
  if (y1 > y0) dc.Blit(0, y0, leftM, y1 - y0, &labelsDC, 0, y0);
}

void SequencerCanvas::drawRowLine(wxDC& dc, int32_t i, int32_t steps) {
  const int y = topM + i * h;
  dc.SetPen(pens[0]);
  dc.DrawLine(leftM, y, leftM + columnW * steps, y);
  dc.SetPen(pens[3]);
  dc.DrawLine(leftM + columnW * steps, y, gridRight(), y);
}

void SequencerCanvas::drawVerticals(wxDC& dc, int32_t steps, int y0, int y1) {
  for (int32_t k = 0; k <= 32; ++k) {
    const size_t shade = k == 16 ? 0 : (k == 8 || k == 24) ? 1 : 2;
    dc.SetPen(pens[shade + (k <= steps ? 0 : 3)]);
    const int x = leftM + columnW * k;
    dc.DrawLine(x, y0, x, y1);
  }
}

void SequencerCanvas::drawRows(wxDC& dc, int32_t first, int32_t last) {
  const int32_t steps = activeSteps();
  for (int32_t i = first; i <= std::min(128, last + 1); ++i) drawRowLine(dc, i, steps);
  copyLabels(dc, first * h, (last + 1) * h + h);
  drawVerticals(dc, steps, topM + first * h, topM + (last + 1) * h);
  drawNotes(dc, first, last);
}

// Draws each note as a whole from its start cell: start shape, one body stretched over the held
// steps, end shape. A start at 4 with -1 in 5 to 7 and -2 in 8 gives n = 3, a body three columns
// wide at 5 and the end at 8, and the walk goes on from 9.
void SequencerCanvas::drawNotes(wxDC& dc, int32_t firstRow, int32_t lastRow) {
  const int32_t seq = shownSequence();
  wxColour inked;
  for (int32_t r = firstRow; r <= lastRow; ++r) {
    const int32_t note = 127 - r;
    const int y = topM + 1 + r * h;
    for (int32_t t = 0; t < 32; ++t) {
      const int32_t v = int8_t(module->stepValue(seq, t, note));
      if (v < 1) continue;
      const wxColour colour = sequencerNoteColour(note, v);
      if (colour != inked) {
        // A new brush and pen cost more than a note's shapes: kept while the colour stays.
        dc.SetBrush(wxBrush(colour));
        dc.SetPen(wxPen(colour, 1, wxPENSTYLE_SOLID));
        inked = colour;
      }
      const int x = leftM + columnW * t;
      if (t < 31 && int8_t(module->stepValue(seq, t + 1, note)) < 0) {
        dc.DrawPolygon(int(startShape.size()), startShape.data(), x, y, wxODDEVEN_RULE);
        int32_t n = 0;
        while (t + 1 + n <= 31 && int8_t(module->stepValue(seq, t + 1 + n, note)) == -1) ++n;
        if (n > 0) {
          bodyShape[2].x = bodyShape[3].x = columnW * n;
          dc.DrawPolygon(int(bodyShape.size()), bodyShape.data(), x + columnW, y, wxODDEVEN_RULE);
        }
        if (t + 1 + n <= 31)
          dc.DrawPolygon(int(endShape.size()), endShape.data(), x + columnW * (1 + n), y,
                         wxODDEVEN_RULE);
        t += 1 + n;
      } else {
        dc.DrawPolygon(int(singleShape.size()), singleShape.data(), x, y, wxODDEVEN_RULE);
      }
    }
  }
}

void SequencerCanvas::paintFull(wxDC& dc) {
  const int w = std::min(bufferW, std::max(scaled(700, scale), GetClientSize().x));
  const int H = std::min(GetVirtualSize().y, buffer.GetHeight());
  // Only the rows in view are drawn and copied: scrolling brings the others into the update
  // region, which paints them then.
  const int top = std::clamp(CalcUnscrolledPosition(wxPoint(0, 0)).y, 0, H);
  const int height = std::clamp(GetClientSize().y, 0, H - top);
  // One row more on each side covers rows cut by the edge of the view. With h = 16 and a view of
  // 200 pixels scrolled to 320, rows 315 / 16 - 1 = 18 to 515 / 16 + 1 = 33 are drawn.
  const int32_t first = std::clamp((top - topM) / h - 1, 0, 127);
  const int32_t last = std::clamp((top + height - topM) / h + 1, 0, 127);
  wxMemoryDC& mem = bufferDC;
  mem.SetBrush(*wxBLACK_BRUSH);
  mem.SetPen(*wxBLACK_PEN);
  mem.DrawRectangle(0, top, w, height);
  drawRows(mem, first, last);
  if (showCursor) {
    mem.SetPen(*wxGREEN_PEN);
    const int x = cursorX(position);
    mem.DrawLine(x, 0, x, H);
  }
  dc.Blit(0, top, w, height, &mem, 0, top);
}

void SequencerCanvas::paintStrip(wxDC& dc, const wxRect& canvasBox) {
  // Edits made before the window painted merge into one box: every row it covers is redrawn,
  // with two rows more on either side.
  const int firstRow = int(double(canvasBox.y - topM) / h);
  const int lastRow = int(double(canvasBox.GetBottom() - topM) / h);
  const int top = std::max(0, (firstRow - 1) * h + topM);
  const wxRect fill(canvasBox.x, top, canvasBox.width, canvasBox.y + canvasBox.height + h - top);
  wxMemoryDC& mem = bufferDC;
  mem.SetBrush(*wxBLACK_BRUSH);
  mem.SetPen(*wxBLACK_PEN);
  mem.DrawRectangle(fill);
  drawRows(mem, std::max(0, firstRow - 2), std::min(127, lastRow + 2));
  dc.Blit(fill.x, fill.y, fill.width, fill.height, &mem, fill.x, fill.y);
}

// The update box comes in window coordinates and is moved by the scroll offset, since the drawing
// uses canvas coordinates. partial is dropped after one strip, so a later exposure of the window
// gets a full paint.
void SequencerCanvas::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  DoPrepareDC(dc);
  if (partial) {
    const wxRect box = GetUpdateRegion().GetBox();
    wxRect canvasBox = box;
    CalcUnscrolledPosition(box.x, box.y, &canvasBox.x, &canvasBox.y);
    paintStrip(dc, canvasBox);
    partial = false;
  } else {
    paintFull(dc);
  }
}

void SequencerCanvas::OnSize(wxSizeEvent& event) { event.Skip(); }

void SequencerCanvas::OnEraseBackground(wxEraseEvent&) {}

// ---- editing --------------------------------------------------------------------------------

void SequencerCanvas::stripRepaint() {
  // stripTop is a window y, 0.75 of a row above the pointer, and must be set before this call.
  // With the pointer at 100, h = 16 and topM = 5 the strip starts at 88 and is 37 pixels high.
  partial = true;
  strip = wxRect(0, stripTop, gridRight(), topM + 2 * h);
  RefreshRect(strip, false);
}

void SequencerCanvas::showStatus(const std::string& text) {
  if (statusFrame != nullptr) statusFrame->setStatusText(text);
}

void SequencerCanvas::velocityStatus(int32_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%s: %d", valueLabel.c_str(), int(value));
  showStatus(text);
}

// Goes left while cells are negative. A start or an empty cell gives back its own step, so callers
// need not know which kind was hit.
int32_t SequencerCanvas::noteStart(int32_t seq, int32_t step, int32_t note) const {
  while (step > 0 && int8_t(module->stepValue(seq, step, note)) < 0) --step;
  return step;
}

// step must be the note's start. Clearing stops at the first cell that is not negative, so the
// next note of the row survives.
void SequencerCanvas::deleteNote(int32_t seq, int32_t step, int32_t note) {
  write(seq, step, note, 0);
  for (int32_t t = step + 1; t <= 31 && int8_t(module->stepValue(seq, t, note)) < 0; ++t)
    write(seq, t, note, 0);
  stripRepaint();
}

wxPoint SequencerCanvas::canvasPoint(const wxMouseEvent& event) const {
  return CalcUnscrolledPosition(event.GetPosition());
}

// Writes a one-step note at once and fixes how far a drag may lengthen it: dragLimit is the first
// occupied step to the right, or 32. A press on 4 with a note at 10 allows an end up to 9.
void SequencerCanvas::pressLeft(wxPoint at, int windowY, bool ctrl) {
  if (ctrl) {
    pressMiddle(at, windowY);
    return;
  }
  mode = kSequencerEditDraw;
  setStripTop(windowY);
  const SequencerCell c = sequencerCellAt(at.x, at.y, h, scale);
  dragValid = c.inRange();
  if (dragValid) {
    const int32_t seq = shownSequence();
    const int32_t note = c.note();
    if (cell(c.column, note) == 0) {
      write(seq, c.column, note, 127);
      pressedStep = c.column;
      pressedRow = c.row;
      if (c.column == 31 || cell(c.column + 1, note) != 0) {
        dragLimit = c.column;
      } else {
        dragLimit = 32;
        for (int32_t t = c.column + 1; t < 32; ++t)
          if (cell(t, note) != 0) {
            dragLimit = t;
            break;
          }
      }
      stripRepaint();
    } else {
      dragValid = false;
    }
  }
  last = at;
}

void SequencerCanvas::pressRight(wxPoint at, int windowY) {
  mode = kSequencerEditVelocity;
  setStripTop(windowY);
  const SequencerCell c = sequencerCellAt(at.x, at.y, h, scale);
  dragValid = false;
  if (c.inRange()) {
    const int32_t v = cell(c.column, c.note());
    if (v != 0) {
      dragValid = true;
      // A held or last step leads back to the note's start, the cell that keeps the velocity.
      pressedStep = v < 0 ? noteStart(shownSequence(), c.column, c.note()) : c.column;
      pressedRow = c.row;
    }
  }
  last = at;
}

void SequencerCanvas::pressMiddle(wxPoint at, int windowY) {
  mode = kSequencerEditErase;
  setStripTop(windowY);
  const SequencerCell c = sequencerCellAt(at.x, at.y, h, scale);
  if (c.inRange()) {
    const int32_t seq = shownSequence();
    const int32_t v = cell(c.column, c.note());
    if (v > 0) deleteNote(seq, c.column, c.note());
    if (v < 0) deleteNote(seq, noteStart(seq, c.column, c.note()), c.note());
  }
  last = at;
}

void SequencerCanvas::moveTo(wxPoint at, int windowY) {
  const int dy = last.y - at.y;
  last = at;
  const int32_t seq = shownSequence();
  switch (mode) {
    case kSequencerEditNone: {
      SequencerCell c;
      c.column = int32_t(float(at.x - leftM) * columnReciprocal);
      c.row = int32_t(float(at.y - topM) * rowReciprocal);
      if (c.column == hoverColumn && c.row == hoverRow) return;
      hoverColumn = c.column;
      hoverRow = c.row;
      if (!c.inRange()) return;
      const int32_t v = cell(noteStart(seq, c.column, c.note()), c.note());
      if (v == 0) showStatus("");
      if (v > 0) velocityStatus(v);
      return;
    }
    case kSequencerEditDraw: {
      if (!dragValid) return;
      const int32_t note = 127 - pressedRow;
      const int32_t c = sequencerCellAt(at.x, at.y, h, scale).column;
      // A pointer on or left of the pressed step is ignored, so the note keeps the length it last
      // had.
      if (!(pressedStep < c && c < dragLimit)) return;
      bool changed = false;
      auto set = [&](int32_t t, int32_t value) {
        if (cell(t, note) == value) return;
        write(seq, t, note, value);
        changed = true;
      };
      // Rewriting the whole span lets the note shrink as well as grow. Pressed at 4 with the
      // pointer at 7 and the limit at 10, steps 5 and 6 get -1, 7 gets -2, 8 and 9 get 0. The span
      // was empty at the press, so no other note is lost.
      for (int32_t t = pressedStep + 1; t < c; ++t) set(t, -1);
      set(c, -2);
      for (int32_t t = c + 1; t < dragLimit; ++t) set(t, 0);
      showStatus("");
      if (changed) stripRepaint();
      return;
    }
    case kSequencerEditVelocity: {
      if (!dragValid) return;
      const int32_t note = 127 - pressedRow;
      const int32_t v = cell(pressedStep, note);
      // A merged run of pointer motions can jump past either end: the value stops there.
      const int32_t next = std::clamp(v + dy, 0, 127);
      if (next != v) {
        write(seq, pressedStep, note, next);
        velocityStatus(next);
      }
      if (dy != 0) stripRepaint();
      return;
    }
    case kSequencerEditErase: {
      // An erasing pointer can cross rows, so the strip follows it; the other two drags stay on
      // the pressed row and keep the strip of the press.
      setStripTop(windowY);
      const SequencerCell c = sequencerCellAt(at.x, at.y, h, scale);
      if (!c.inRange()) return;
      const int32_t v = cell(c.column, c.note());
      if (v > 0) deleteNote(seq, c.column, c.note());
      if (v < 0) deleteNote(seq, noteStart(seq, c.column, c.note()), c.note());
      showStatus("");
      return;
    }
    default: return;
  }
}

void SequencerCanvas::OnMotion(wxMouseEvent& event) {
  moveTo(canvasPoint(event), event.GetPosition().y);
}

void SequencerCanvas::OnLeftDown(wxMouseEvent& event) {
  pressLeft(canvasPoint(event), event.GetPosition().y, event.ControlDown());
  event.Skip();  // the window takes the focus as usual
}

// Only the mode ends here; the next left or right press sets the drag's fields afresh.
void SequencerCanvas::OnLeftUp(wxMouseEvent&) { release(); }
void SequencerCanvas::OnRightDown(wxMouseEvent& event) {
  pressRight(canvasPoint(event), event.GetPosition().y);
}
void SequencerCanvas::OnRightUp(wxMouseEvent&) { release(); }
void SequencerCanvas::OnMiddleDown(wxMouseEvent& event) {
  pressMiddle(canvasPoint(event), event.GetPosition().y);
}
void SequencerCanvas::OnMiddleUp(wxMouseEvent&) { release(); }

}  // namespace korvane
