#pragma once
// The piano roll of the step sequencer's panel: one sequence of the module's grid, 32 steps left
// to right over the 128 notes, note 127 at the top. The left button draws a note (velocity 127)
// and drags it longer up to the next note of its row, the right button drags a note's velocity
// (one unit per pixel, up when the pointer goes up), the middle button (or Ctrl + left) erases
// notes. Every edit goes straight into the module's grid and repaints only a strip of five rows
// around it; everything is drawn into a back buffer copied to the window. While the module plays
// a green cursor follows its place in the bar (polled every 100 ms of GUI idle time).
//
// The sequence shown is module parameter "Sequence" - 1 and the active steps "Steps", read each
// time they are needed and kept inside the grid (sequence 0..63, steps 1..32): the module's cell
// accessors check no index.
//
// GUI thread only; the grid's cells are single relaxed words the processing thread reads.

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/pen.h>
#include <wx/scrolwin.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/gui_timer.h"

namespace korvane {

class EditorFrameServices;
class MIDIStepSequencer;

enum SequencerEditMode : int32_t {
  kSequencerEditNone = 0,
  kSequencerEditDraw = 1,
  kSequencerEditVelocity = 2,
  kSequencerEditErase = 3,
};

// The cell under a canvas point of the grid whose rows are rowHeight pixels high: column and row
// truncated toward zero from the grid's top-left corner (28, 5), so the pixels just left of and
// above the grid still count as column 0 and row 0. At a UI scale the corner and the column
// width (16) are that many times larger.
struct SequencerCell {
  int32_t column = 0, row = 0;
  bool inRange() const { return column >= 0 && column <= 31 && row >= 0 && row <= 127; }
  int32_t note() const { return 127 - row; }
};
SequencerCell sequencerCellAt(int x, int y, int rowHeight, double scale = 1.0);

// The fill colour of a note start of velocity v (1..127) on note n: 2 v times the note's colour
// components, truncated.
wxColour sequencerNoteColour(int32_t note, int32_t velocity);

class SequencerCanvas : public wxScrolledWindow, public GuiIdleListener {
 public:
  static constexpr int kColumnWidth = 16;
  static constexpr int kLeftMargin = 28;
  static constexpr int kTopMargin = 5;
  static constexpr int kBufferWidth = 1700;

  SequencerCanvas(MIDIStepSequencer* module, wxWindow* parent);
  ~SequencerCanvas() override;

  void setStatusFrame(EditorFrameServices* frame) { statusFrame = frame; }
  // Even zooms 14..32; the row height is zoom / 2. The view scrolls back to the top.
  void setZoom(int32_t z);
  int32_t getZoom() const { return zoom; }
  int rowHeight() const { return h; }
  // The pixel measures at the canvas's UI scale: a step's width, the grid's left and top margins.
  int columnWidth() const { return columnW; }
  int leftMargin() const { return leftM; }
  int topMargin() const { return topM; }
  bool showsCursor() const { return showCursor; }
  double shownPosition() const { return position; }
  int32_t editMode() const { return mode; }

  // GUI idle slot: polls the play position every 100 ms.
  void onGuiIdle(double elapsedMs) override;

  // The sequence shown (0..63) and its active steps (1..32), from the module's parameters.
  int32_t shownSequence() const;
  int32_t activeSteps() const;
  // The cell value of the shown sequence as a signed byte.
  int32_t cell(int32_t step, int32_t note) const;
  // The x of the cursor line at a play position (quarter notes into the bar).
  int cursorX(double position) const { return int(columnW * 32 * position * 0.25 + leftM); }

  // The mouse gestures at a canvas point (window point plus scroll offset); windowY is the
  // pointer's window y, where the repainted strip starts. The event handlers call them.
  void pressLeft(wxPoint at, int windowY, bool ctrl);
  void pressRight(wxPoint at, int windowY);
  void pressMiddle(wxPoint at, int windowY);
  void release() { mode = kSequencerEditNone; }
  void moveTo(wxPoint at, int windowY);

  // The drawing: the rows in view into the back buffer (and the cursor), or only the rows
  // around a canvas rectangle; both end with the copy of that part to dc (prepared for the
  // scroll).
  void paintFull(wxDC& dc);
  void paintStrip(wxDC& dc, const wxRect& canvasBox);
  // The window rectangle the last edit asked to repaint.
  const wxRect& lastStrip() const { return strip; }
  const wxBitmap& backBuffer() const { return buffer; }

  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnEraseBackground(wxEraseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnRightUp(wxMouseEvent& event);
  void OnMiddleDown(wxMouseEvent& event);
  void OnMiddleUp(wxMouseEvent& event);

 private:
  void buildNoteShapes(int w, int rowH);
  // The note names left of the grid, drawn once per row height into their own bitmap.
  void buildLabels();
  void copyLabels(wxDC& dc, int y0, int y1);
  void drawRows(wxDC& dc, int32_t first, int32_t last);
  void drawRowLine(wxDC& dc, int32_t i, int32_t steps);
  // The 33 step lines from y0 to y1 (canvas y, inside the grid).
  void drawVerticals(wxDC& dc, int32_t steps, int y0, int y1);
  void drawNotes(wxDC& dc, int32_t firstRow, int32_t lastRow);
  void setStripTop(int windowY) { stripTop = int(windowY - 0.75 * h); }
  int gridRight() const { return leftM + columnW * 32; }
  void stripRepaint();
  void deleteNote(int32_t seq, int32_t step, int32_t note);
  // The step of the note that owns a held or end cell (never below 0).
  int32_t noteStart(int32_t seq, int32_t step, int32_t note) const;
  void write(int32_t seq, int32_t step, int32_t note, int32_t value);
  void showStatus(const std::string& text);
  void velocityStatus(int32_t value);
  wxPoint canvasPoint(const wxMouseEvent& event) const;

  MIDIStepSequencer* module;
  EditorFrameServices* statusFrame = nullptr;
  // The UI scale and the measures it gives (kColumnWidth, kLeftMargin, kTopMargin and
  // kBufferWidth times the scale).
  double scale;
  int columnW, leftM, topM, bufferW;
  int32_t zoom = 32;
  float columnReciprocal = 0.0625f;
  int h = 16;
  float rowReciprocal = 1.0f / 16;
  std::vector<wxPoint> singleShape, startShape, bodyShape, endShape;
  int32_t mode = kSequencerEditNone;
  int32_t pressedStep = 0, pressedRow = 0;
  bool dragValid = false;
  int32_t dragLimit = 0;
  wxPoint last{0, 0};
  int32_t hoverColumn = -1, hoverRow = -1;
  int stripTop = 0;
  bool partial = false;
  wxRect strip;
  wxBitmap buffer;
  // The buffer stays selected here for the canvas's life: no paint pays for selecting it.
  wxMemoryDC bufferDC;
  wxBitmap labels;
  wxMemoryDC labelsDC;
  double position = 0.0;
  double idleMs = 0.0;
  bool showCursor = true;
  std::string valueLabel;
  // Active greys 225, 175, 125; inactive 75, 50, 25.
  std::array<wxPen, 6> pens;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace korvane
