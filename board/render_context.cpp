/*
 * Wraps the cairo calls for gradients, colours and pens. A gradient is built once over a unit
 * height and then fitted to each span by replacing its matrix, so one pattern serves many heights.
 */
#include "board/render_context.h"

#include <cairo.h>

namespace korvane {

cairo_pattern_t* createVerticalGradient(const Colour& top, const Colour& bottom) {
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0.0, 0.0, 0.0, 1.0);
  cairo_pattern_add_color_stop_rgba(gradient, 0.0, top.r, top.g, top.b, top.a);
  cairo_pattern_add_color_stop_rgba(gradient, 1.0, bottom.r, bottom.g, bottom.b, bottom.a);
  cairo_pattern_set_extend(gradient, CAIRO_EXTEND_PAD);
  return gradient;
}

void setGradientSpan(cairo_pattern_t* gradient, double x0, double y0, double x1, double y1) {
  (void)x1;
  double span = y1 - y0;
  // A zero span would divide by zero below.
  if (span == 0.0) span = 1.0;
  // Pattern space y = (device y - y0) / span; x follows the device unchanged.
  cairo_matrix_t matrix;
  // Cairo's pattern matrix maps drawing coordinates to pattern ones. For y0 = 100 and y1 = 150, y
  // = 125 gives 125 / 50 - 2 = 0.5, the middle.
  cairo_matrix_init(&matrix, 1.0, 0.0, 0.0, 1.0 / span, -x0, -y0 / span);
  cairo_pattern_set_matrix(gradient, &matrix);
}

void setSourceColour(cairo_t* cr, const Colour& colour) {
  cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
}

int dashesForPattern(int32_t pattern, double dashes[4]) {
  switch (pattern) {
    case kStippleDashed:
      dashes[0] = 5, dashes[1] = 5;
      return 2;
    case kStippleDotted:
      dashes[0] = 1, dashes[1] = 5;
      return 2;
    case kStippleDashDotDash:
      dashes[0] = 5, dashes[1] = 5, dashes[2] = 1, dashes[3] = 5;
      return 4;
    default:
      return 0;
  }
}

void setBoardPen(cairo_t* cr, double width, int32_t pattern) {
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr, 10.0);
  double dashes[4];
  int count = dashesForPattern(pattern, dashes);
  // Dotted at width 2 becomes 2 on, 10 off.
  for (int i = 0; i < count; ++i) dashes[i] *= width;
  // A count of 0 turns dashing off, which also clears dashes left by an earlier pen.
  cairo_set_dash(cr, dashes, count, 0.0);
}

}  // namespace korvane
