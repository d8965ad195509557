#pragma once
// What every board object's drawing receives from the Scene for one frame: the view, the zoom
// and scroll, the cairo context drawn into, the shared body gradient and the text formats.
//
// A board point (x, y) is drawn at screen x = (x + W/2 + scrollX) * zoom and
// screen y = (H/2 - y + scrollY) * zoom, W and H being the view size divided by the zoom.

#include <cstdint>

#include "board/skin.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_pattern cairo_pattern_t;

namespace korvane {

class TextFormats;

struct RenderContext {
  int32_t viewWidth = 0;   // device pixels
  int32_t viewHeight = 0;  // device pixels
  double zoom = 1.0;
  double pixelScale = 1.0;
  double scrollX = 0.0;  // the Scene's position
  double scrollY = 0.0;
  double width = 0.0;   // W = viewWidth / zoom
  double height = 0.0;  // H = viewHeight / zoom
  cairo_t* target = nullptr;
  // The body gradient: top colour at pattern y 0, bottom colour at pattern y 1 (see
  // setGradientSpan). Owned by the Scene.
  cairo_pattern_t* bodyGradient = nullptr;
  // The fonts of the board texts; owned by the Scene.
  TextFormats* textFormats = nullptr;

  double toScreenX(double x) const { return (x + width / 2 + scrollX) * zoom; }
  double toScreenY(double y) const { return (height / 2 - y + scrollY) * zoom; }
  // Fills the derived fields W and H from the view size and zoom.
  void updateDerived() {
    width = viewWidth / zoom;
    height = viewHeight / zoom;
  }
};

// A vertical two-stop linear gradient (top at pattern y 0, bottom at 1), interpolated in sRGB,
// clamped (cairo's pad extend). The caller owns it (cairo_pattern_destroy).
cairo_pattern_t* createVerticalGradient(const Colour& top, const Colour& bottom);
// Places a gradient made by createVerticalGradient so that it runs from (x0, y0) to (x1, y1)
// in device space.
void setGradientSpan(cairo_pattern_t* gradient, double x0, double y0, double x1, double y1);

// cairo_set_source_rgba with a skin colour.
void setSourceColour(cairo_t* cr, const Colour& colour);

// Dash pattern of a cable pen: fills dashes (up to 4, in units of the pen width) for a skin
// pattern word; 0 for a solid pen.
int dashesForPattern(int32_t pattern, double dashes[4]);
// Sets the pen of a board stroke: width, flat caps, miter join, miter limit 10, and the dashes
// of the pattern word times the pen width (solid for 0xFFFF or any unknown word).
void setBoardPen(cairo_t* cr, double width, int32_t pattern = kStippleSolid);

}  // namespace korvane
