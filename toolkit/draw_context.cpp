/*
 * Draws lines, shapes and text through cairo and Pango for the toolkit's views. Callers set
 * colours, font, line style, clip and offset on the context; each drawing call adds the offset,
 * and most of them bracket their work with pushClip and popClip, which also leave cairo's state as
 * it was. Without a render target nothing is painted. Filled round rectangles and circles,
 * ellipses and arcs take a faster way: they are rasterised once per geometry and sub-pixel
 * position, then composited at whole-pixel positions, with direct drawing as the fallback.
 */
#include "toolkit/draw_context.h"

#include <cairo.h>
#include <pango/pangocairo.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

#include "toolkit/font.h"
#include "toolkit/frame.h"
#include "toolkit/render_target.h"

namespace VSTGUI {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

CDrawContext::CDrawContext(CFrame* f, void* sys, void* win, int32_t mode)
    : systemContext(sys), window(win), frame(f), direct2D(mode == 1) {
  // Kept in frame coordinates, with the offset already included.
  clipRect = frame ? frame->getViewSize() : CRect(0, 0, 1000, 1000);
  if (direct2D && frame) renderTarget = frame->getRenderTarget();
  if (window && frame) windowScreenOrigin = frame->getWindowScreenOrigin();
  // Runs last because the setters convert colours to brushes only when direct2D is on.
  init();
}

CDrawContext::CDrawContext(RenderTarget* target, CFrame* f)
    : frame(f), direct2D(target != nullptr), renderTarget(target) {
  clipRect = frame ? frame->getViewSize() : CRect(0, 0, 1000, 1000);
  init();
}

void CDrawContext::init() {
  setFrameColor(colorWhite);
  lineStyle = kLineSolid;
  setLineWidth(1);
  setFillColor(colorBlack);
  setFontColor(colorWhite);
  setFont(defaultFont);
}

CDrawContext::~CDrawContext() {
  if (font) font->forget();
}

// Null means that there is nothing to draw on. Helpers such as setSource and popClip do not test
// for it, so they may run only after a successful pushClip or an own check.
cairo_t* CDrawContext::getCairo() const {
  return (direct2D && renderTarget) ? renderTarget->getCairo() : nullptr;
}

double CDrawContext::getTextZoom() const { return frame ? frame->getZoom() : 1.0; }

void CDrawContext::recolor(SolidBrush& brush, const CColor& color) {
  // Colour bytes 0 to 255 become 0 to 1: 51 becomes 0.2.
  brush.red = color.red * (1.0f / 255.0f);
  brush.green = color.green * (1.0f / 255.0f);
  brush.blue = color.blue * (1.0f / 255.0f);
  brush.alpha = color.alpha * (1.0f / 255.0f);
  brush.created = true;
}

void CDrawContext::setFrameColor(const CColor& color) {
  if (color == frameColor) return;
  frameColor = color;
  if (direct2D) recolor(frameBrush, color);
}

void CDrawContext::setFillColor(const CColor& color) {
  if (color == fillColor) return;
  fillColor = color;
  if (direct2D) recolor(fillBrush, color);
}

void CDrawContext::setFontColor(const CColor& color) {
  if (color == fontColor) return;
  fontColor = color;
  if (direct2D) recolor(fontBrush, color);
}

void CDrawContext::setLineWidth(double width) {
  if (width != lineWidth) lineWidth = width;
}

// A size of 0 or less and a style of -1 mean "as in newFont". If nothing differs, the given
// descriptor is shared with an added reference; otherwise a variant is made, such as a 14 point
// one from a 12 point font. A null font leaves the current one in place.
void CDrawContext::setFont(CFontDesc* newFont, double fontSize, int32_t fontStyle) {
  if (!newFont) return;
  // Take the new font before dropping the old one: they may be the same.
  CFontDesc* old = font;
  if ((fontSize <= 0 || fontSize == newFont->getSize()) &&
      (fontStyle == -1 || fontStyle == newFont->getStyle())) {
    newFont->remember();
    font = newFont;
  } else {
    // The new descriptor's initial reference belongs to this context, so no remember() is needed
    // here.
    font = new CFontDesc(newFont->getName(), fontSize > 0 ? fontSize : newFont->getSize(),
                         fontStyle != -1 ? fontStyle : newFont->getStyle());
  }
  if (old) old->forget();
}

// Takes local coordinates and stores frame ones: with offset (10, 20), the rectangle (0, 0, 50,
// 50) is kept as (10, 20, 60, 70). Changing the offset afterwards does not move the clip.
void CDrawContext::setClipRect(const CRect& rect) {
  CRect shifted = rect;
  shifted.offset(offset.x, offset.y);
  if (shifted != clipRect) clipRect = shifted;
}

CRect CDrawContext::getClipRectLocal() const {
  CRect r = clipRect;
  r.offset(-offset.x, -offset.y);
  return r;
}

void CDrawContext::resetClipRect() {
  clipRect = frame ? frame->getViewSize() : CRect(0, 0, 1000, 1000);
}

// The clip rectangle in device pixels, snapped to whole ones: an unaligned clip would make cairo
// mask every primitive drawn through it.
static void deviceClip(cairo_t* cr, const CRect& clip, double& l, double& t, double& r, double& b) {
  double x0 = clip.left, y0 = clip.top, x1 = clip.right, y1 = clip.bottom;
  // Converting two opposite corners is enough for scaling and shifting, and min and max put them
  // in order again under a mirrored axis.
  cairo_user_to_device(cr, &x0, &y0);
  cairo_user_to_device(cr, &x1, &y1);
  // Edges go to the nearest pixel: 10.4 to 20.6 becomes 10 to 21.
  l = std::round(std::min(x0, x1));
  r = std::round(std::max(x0, x1));
  t = std::round(std::min(y0, y1));
  b = std::round(std::max(y0, y1));
}

void applyClip(cairo_t* cr, const CRect& clip) {
  double l, t, r, b;
  deviceClip(cr, clip, l, t, r, b);
  cairo_matrix_t matrix;
  // The rectangle is in device pixels, so it is added under the identity matrix, and the caller's
  // matrix is put back for the drawing that follows. cairo_clip intersects with the clip in force,
  // so calls can be stacked. The current path must be empty beforehand, or it would become part of
  // the clip.
  cairo_get_matrix(cr, &matrix);
  cairo_identity_matrix(cr);
  cairo_rectangle(cr, l, t, r - l, b - t);
  cairo_clip(cr);
  cairo_set_matrix(cr, &matrix);
}

// Each true answer must be matched by one popClip. On false nothing was saved, and calling popClip
// would be an error.
bool CDrawContext::pushClip() {
  cairo_t* cr = getCairo();
  if (!cr) return false;
  cairo_save(cr);
  cairo_new_path(cr);
  // An empty rectangle means no clipping, not that everything is hidden.
  if (!clipRect.isEmpty()) applyClip(cr, clipRect);
  return true;
}

void CDrawContext::popClip() {
  cairo_t* cr = getCairo();
  // The path is not part of what cairo_restore brings back, so it is cleared by hand.
  cairo_new_path(cr);
  cairo_restore(cr);
}

void CDrawContext::setSource(const SolidBrush& brush) {
  cairo_set_source_rgba(getCairo(), brush.red, brush.green, brush.blue, brush.alpha);
}

void CDrawContext::applyDotted() {
  // Dash entries scale with the stroke width.
  cairo_t* cr = getCairo();
  const double dash = lineWidth * lineWidth;
  const double dashes[2] = {dash, dash};
  cairo_set_dash(cr, dashes, 2, 0);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr, 10);
}

// Fills and/or strokes the current path by style: the fill first.
void CDrawContext::fillAndStroke(CDrawStyle style) {
  cairo_t* cr = getCairo();
  if (style == kDrawFilled || style == kDrawFilledAndStroked) {
    setSource(fillBrush);
    // cairo_fill consumes the path, so it is preserved when the stroke still needs it.
    if (style == kDrawFilledAndStroked)
      cairo_fill_preserve(cr);
    else
      cairo_fill(cr);
  }
  if (style == kDrawStroked || style == kDrawFilledAndStroked) {
    setSource(frameBrush);
    cairo_set_line_width(cr, lineWidth);
    cairo_stroke(cr);
  }
  // Leaves no path behind for the next drawing call, even for a style that neither fills nor
  // strokes.
  cairo_new_path(cr);
}

void CDrawContext::moveTo(const CPoint& point) {
  // Stored with the offset added, so a later change of offset does not shift the start of the next
  // line.
  penPosition = CPoint(point.x + offset.x, point.y + offset.y);
}

void CDrawContext::lineTo(const CPoint& point) {
  const CPoint to(point.x + offset.x, point.y + offset.y);
  if (pushClip()) {
    cairo_t* cr = getCairo();
    // Dashed lines get butt caps from applyDotted, so lineCap counts for solid lines only.
    if (lineStyle == kLineOnOffDash) {
      applyDotted();
    } else if (lineCap != kLineCapButt) {
      cairo_set_line_cap(cr,
                         lineCap == kLineCapRound ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_SQUARE);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
      cairo_set_miter_limit(cr, 10);
    }
    cairo_move_to(cr, penPosition.x, penPosition.y);
    cairo_line_to(cr, to.x, to.y);
    setSource(frameBrush);
    cairo_set_line_width(cr, lineWidth);
    cairo_stroke(cr);
    popClip();
  }
  // The pen moves even when nothing could be drawn, which keeps a chain of lineTo calls
  // consistent.
  penPosition = to;
}

// count is the number of separate lines, not of points: 3 reads points[0] to points[5].
void CDrawContext::drawLines(const CPoint* points, int32_t count) {
  if (!points || count < 1 || !pushClip()) return;
  cairo_t* cr = getCairo();
  if (lineStyle == kLineOnOffDash) applyDotted();
  for (int32_t i = 0; i < count; ++i) {
    cairo_move_to(cr, points[2 * i].x + offset.x, points[2 * i].y + offset.y);
    cairo_line_to(cr, points[2 * i + 1].x + offset.x, points[2 * i + 1].y + offset.y);
  }
  setSource(frameBrush);
  cairo_set_line_width(cr, lineWidth);
  // One stroke covers all lines, so a translucent colour does not get denser where they cross.
  cairo_stroke(cr);
  popClip();
}

void CDrawContext::drawPolyline(const std::vector<CPoint>& points) {
  if (points.empty() || !pushClip()) return;
  cairo_t* cr = getCairo();
  if (lineStyle == kLineOnOffDash) applyDotted();
  for (size_t i = 1; i < points.size(); ++i) {
    // Every segment starts afresh, so neighbours meet with their caps and no join is drawn between
    // them. A single point draws nothing.
    cairo_move_to(cr, points[i - 1].x + offset.x, points[i - 1].y + offset.y);
    cairo_line_to(cr, points[i].x + offset.x, points[i].y + offset.y);
  }
  setSource(frameBrush);
  cairo_set_line_width(cr, lineWidth);
  cairo_stroke(cr);
  popClip();
}

void CDrawContext::drawPolygon(const CPoint* points, int32_t count, CDrawStyle style, bool closed) {
  if (!points || count < 1 || !pushClip()) return;
  cairo_t* cr = getCairo();
  cairo_move_to(cr, points[0].x + offset.x, points[0].y + offset.y);
  for (int32_t i = 1; i < count; ++i)
    cairo_line_to(cr, points[i].x + offset.x, points[i].y + offset.y);
  // Matters to the outline alone, since cairo closes open paths by itself when filling.
  if (closed) cairo_close_path(cr);
  fillAndStroke(style);
  popClip();
}

void CDrawContext::drawRect(const CRect& rect, CDrawStyle style) {
  if (!pushClip()) return;
  cairo_t* cr = getCairo();
  cairo_rectangle(cr, rect.left + offset.x, rect.top + offset.y, rect.getWidth(), rect.getHeight());
  fillAndStroke(style);
  popClip();
}

namespace {

double roundRectRadius(const CRect& r, float factor) {
  // The factor applies to the shorter side and the radius is capped at half of it: for 40 x 20, a
  // factor of 0.25 gives 5, while 0.8 gives 16, cut to 10.
  const double radius = double(float(std::min(r.getWidth(), r.getHeight()))) * factor;
  return std::min(radius, std::min(r.getWidth(), r.getHeight()) / 2);
}

// The path of a round rectangle (already offset) in user coordinates.
void roundRectPath(cairo_t* cr, const CRect& r, double radius) {
  if (radius <= 0) {
    cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
    return;
  }
  // Without a new sub-path cairo would draw a line from the current point to the first arc. The
  // straight sides come from cairo linking the end of one arc to the start of the next.
  cairo_new_sub_path(cr);
  cairo_arc(cr, r.right - radius, r.top + radius, radius, -kPi / 2, 0);
  cairo_arc(cr, r.right - radius, r.bottom - radius, radius, 0, kPi / 2);
  cairo_arc(cr, r.left + radius, r.bottom - radius, radius, kPi / 2, kPi);
  cairo_arc(cr, r.left + radius, r.top + radius, radius, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// What makes two filled round rectangles the same pixels up to a whole-pixel shift.
struct ShapeKey {
  // The phases are the fractional device position of the top-left corner, from 0 up to 1. Whatever
  // changes the pixels must appear here and in the comparison below; otherwise a lookup would
  // return an image of another shape.
  double width, height, radius, scaleX, scaleY, phaseX, phaseY, tolerance;
  // The colour belongs to the key because these images hold coloured pixels, unlike the conic
  // masks, which hold coverage alone.
  float red, green, blue, alpha;
  int antialias;
  bool operator<(const ShapeKey& o) const {
    return std::tie(width, height, radius, scaleX, scaleY, phaseX, phaseY, tolerance, red, green,
                    blue, alpha, antialias) < std::tie(o.width, o.height, o.radius, o.scaleX,
                                                       o.scaleY, o.phaseX, o.phaseY, o.tolerance,
                                                       o.red, o.green, o.blue, o.alpha,
                                                       o.antialias);
  }
};

// A shape rasterised.
struct SurfaceRelease {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

struct PixmanRelease {
  void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using PixmanImage = std::unique_ptr<pixman_image_t, PixmanRelease>;

// The image owns its surface (and the pixman view of its pixels): emptying the cache, and the
// cache's end at exit, release them.
struct ShapeImage {
  std::unique_ptr<cairo_surface_t, SurfaceRelease> surface;
  // Points into the surface's memory without owning it. Being declared after the surface, it is
  // destroyed first.
  PixmanImage pixels;
  int width = 0;
  int height = 0;
};

// The pixels of a cairo image surface as pixman sees them, for the last target asked for (the
// same memory, size and layout give the same view); null for what is not plain 32-bit pixels.
pixman_image_t* pixmanTarget(cairo_surface_t* surface) {
  static PixmanImage view;
  static unsigned char* data = nullptr;
  static int width = 0, height = 0, stride = 0;
  static cairo_format_t format = CAIRO_FORMAT_INVALID;
  if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
  const cairo_format_t f = cairo_image_surface_get_format(surface);
  // Both formats use 32 bits per pixel, which the pixman view relies on.
  if (f != CAIRO_FORMAT_ARGB32 && f != CAIRO_FORMAT_RGB24) return nullptr;
  unsigned char* d = cairo_image_surface_get_data(surface);
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  const int s = cairo_image_surface_get_stride(surface);
  if (d == nullptr) return nullptr;
  // Any difference in memory or layout makes a new view, and that frees the one returned before,
  // so callers should use the result at once and not keep it.
  if (!view || d != data || w != width || h != height || s != stride || f != format) {
    view.reset(pixman_image_create_bits(f == CAIRO_FORMAT_ARGB32 ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8,
                                        w, h, reinterpret_cast<uint32_t*>(d), s));
    data = d;
    width = w;
    height = h;
    stride = s;
    format = f;
  }
  return view.get();
}

// Whether cairo would draw a whole-pixel box (device pixels) of an image source on the
// context's own target exactly as pixman's OVER of the same pixels: the operator OVER, no group
// pushed, no device offset or scale, and no clip of cairo's own within the box. `m` is the
// context's matrix, a scale and a shift.
bool plainOverTarget(cairo_t* cr, const cairo_matrix_t& m, double left, double top, double right,
                     double bottom) {
  if (cairo_get_operator(cr) != CAIRO_OPERATOR_OVER) return false;
  cairo_surface_t* target = cairo_get_target(cr);
  // Inside a pushed group cairo draws to a temporary surface, and writing to the target would
  // bypass it.
  if (cairo_get_group_target(cr) != target) return false;
  double ox = 0, oy = 0, sx = 1, sy = 1;
  cairo_surface_get_device_offset(target, &ox, &oy);
  cairo_surface_get_device_scale(target, &sx, &sy);
  if (ox != 0 || oy != 0 || sx != 1 || sy != 1) return false;
  // The clip's extents, in user space, to device pixels; a clip that leaves the box whole does
  // not cut it (the toolkit's clips are single rectangles).
  double cl, ct, cr2, cb;
  cairo_clip_extents(cr, &cl, &ct, &cr2, &cb);
  // Multiplying each edge by its scale keeps left below right only for positive scales, which the
  // caller has checked.
  return m.xx * cl + m.x0 <= left && m.yy * ct + m.y0 <= top && right <= m.xx * cr2 + m.x0 &&
         bottom <= m.yy * cb + m.y0;
}

// The shapes rasterised so far, GUI thread only; emptied when it grows past a few hundred.
std::map<ShapeKey, ShapeImage>& shapeImages() {
  static std::map<ShapeKey, ShapeImage> images;
  return images;
}
constexpr size_t kMaxShapeImages = 256;

}  // namespace

void CDrawContext::drawRoundRect(const CRect& rect, CDrawStyle style, float factor) {
  if (!pushClip()) return;
  cairo_t* cr = getCairo();
  CRect r = rect;
  r.offset(offset.x, offset.y);
  roundRectPath(cr, r, roundRectRadius(r, factor));
  fillAndStroke(style);
  popClip();
}

// Looks up an image of the filled shape, rasterising it on a miss, and composites the part inside
// the clip. It cuts the box itself instead of calling pushClip, which spares a save and a clip for
// each call.
void CDrawContext::fillRoundRectFromCache(const CRect& rect, float factor) {
  cairo_t* cr = getCairo();
  if (cr == nullptr) return;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  CRect r = rect;
  r.offset(offset.x, offset.y);
  const double x0 = m.xx * r.left + m.x0, y0 = m.yy * r.top + m.y0;
  // Only a scale and a shift keep the shape the same at every place (and bounded in size).
  if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0 || r.getWidth() <= 0 ||
      r.getHeight() <= 0 || r.getWidth() * m.xx > 256 || r.getHeight() * m.yy > 256 ||
      !std::isfinite(x0) || !std::isfinite(y0)) {
    // Rotated, mirrored, empty, non-finite or large shapes (over 256 device pixels on a side) are
    // drawn directly. pushClip is called in there, so none may be open here on its account.
    drawRoundRect(rect, kDrawFilled, factor);
    return;
  }
  // Splits the position into a whole pixel and a fraction: a left edge of 10.3 at scale 2 lies at
  // 20.6, so ix is 20 and the phase 0.6. Shapes with equal phases share one image.
  const double ix = std::floor(x0), iy = std::floor(y0);
  const double radius = roundRectRadius(r, factor);
  const ShapeKey key{r.getWidth(), r.getHeight(), radius,       m.xx,
                     m.yy,         x0 - ix,       y0 - iy,      cairo_get_tolerance(cr),
                     fillBrush.red, fillBrush.green, fillBrush.blue, fillBrush.alpha,
                     int(cairo_get_antialias(cr))};
  auto& images = shapeImages();
  auto found = images.find(key);
  if (found == images.end()) {
    // Emptied as a whole rather than entry by entry. No reference into the map is held at this
    // point; one taken earlier would dangle.
    if (images.size() >= kMaxShapeImages) images.clear();
    // Room for the fraction and one spare pixel: phase 0.6 and width 30 give ceil(30.6) + 1 = 32.
    const int w = int(std::ceil(key.phaseX + r.getWidth() * m.xx)) + 1;
    const int h = int(std::ceil(key.phaseY + r.getHeight() * m.yy)) + 1;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* shape = cairo_create(image);
    // The same path at the same scale and sub-pixel place as on the target.
    cairo_matrix_t local = m;
    // Removing the whole-pixel part puts the path at its fraction within the image: in the example
    // above, 20.6 - 20 = 0.6.
    local.x0 = m.x0 - ix;
    local.y0 = m.y0 - iy;
    cairo_set_matrix(shape, &local);
    cairo_set_tolerance(shape, key.tolerance);
    cairo_set_antialias(shape, cairo_antialias_t(key.antialias));
    cairo_set_fill_rule(shape, cairo_get_fill_rule(cr));
    roundRectPath(shape, r, radius);
    cairo_set_source_rgba(shape, fillBrush.red, fillBrush.green, fillBrush.blue,
                          fillBrush.alpha);
    cairo_fill(shape);
    cairo_destroy(shape);
    // Pending drawing must reach memory before pixman reads the pixels.
    cairo_surface_flush(image);
    PixmanImage pixels(pixman_image_create_bits(
        PIXMAN_a8r8g8b8, w, h, reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image)),
        cairo_image_surface_get_stride(image)));
    found = images.emplace(key, ShapeImage{{image, SurfaceRelease{}}, std::move(pixels), w, h})
                .first;
  }
  const ShapeImage& shapeImage = found->second;
  // The image's pixels within the clip, as whole device pixels: the clip needs no mask.
  double left = ix, top = iy;
  double right = ix + shapeImage.width;
  double bottom = iy + shapeImage.height;
  // Cuts the box with the same rounding that applyClip uses, so cached and directly drawn shapes
  // end at the same pixels.
  if (!clipRect.isEmpty()) {
    double cl, ct, cr2, cb;
    deviceClip(cr, clipRect, cl, ct, cr2, cb);
    left = std::max(left, cl);
    top = std::max(top, ct);
    right = std::min(right, cr2);
    bottom = std::min(bottom, cb);
  }
  if (right <= left || bottom <= top) return;
  // On a plain image target the box is composited straight from the image's pixels: the same
  // OVER of the same pixels that cairo's fill of the box would do, without its pattern, path and
  // clip set-up for each of thousands of cells.
  cairo_surface_t* target = cairo_get_target(cr);
  pixman_image_t* targetPixels = nullptr;
  // The target's view is asked for last, once the cheaper conditions hold. If any of them fails,
  // cairo composites the image below with the same box.
  if (shapeImage.pixels && plainOverTarget(cr, m, left, top, right, bottom) &&
      (targetPixels = pixmanTarget(target)) != nullptr) {
    // No precision is lost: ix and iy are floored, and the clip edges are rounded to whole pixels.
    const int x = int(left), y = int(top), w = int(right - left), h = int(bottom - top);
    // Cairo must be flushed before its pixels are changed from outside and told of the changed
    // area afterwards, or it could work with stale contents.
    cairo_surface_flush(target);
    // The source offset skips what the clip cut off: with ix at 20 and a clip starting at 25,
    // copying begins at column 5 of the image.
    pixman_image_composite32(PIXMAN_OP_OVER, shapeImage.pixels.get(), nullptr, targetPixels,
                             x - int(ix), y - int(iy), 0, 0, x, y, w, h);
    cairo_surface_mark_dirty_rectangle(target, x, y, w, h);
    return;
  }
  cairo_save(cr);
  // The image and box are in device pixels, so the user matrix must not scale them a second time.
  cairo_identity_matrix(cr);
  cairo_new_path(cr);
  cairo_set_source_surface(cr, shapeImage.surface.get(), ix, iy);
  cairo_rectangle(cr, left, top, right - left, bottom - top);
  cairo_fill(cr);
  cairo_restore(cr);
}

namespace {

// A circle or ellipse (arc) around (cx, cy); angles in cairo's radians.
struct Conic {
  double cx, cy, rx, ry, a0, a1;
  bool negative;  // drawn with falling angles
  // Joins the end to the start; set for full turns, so that the outline has a join there instead
  // of two caps.
  bool close;
};

void conicPath(cairo_t* cr, const Conic& c) {
  cairo_new_sub_path(cr);
  // Circles are built directly: a scaled unit circle strokes slower.
  if (c.rx == c.ry) {
    if (c.negative)
      cairo_arc_negative(cr, c.cx, c.cy, c.rx, c.a0, c.a1);
    else
      cairo_arc(cr, c.cx, c.cy, c.rx, c.a0, c.a1);
  } else {
    // The scaling is undone before anything is stroked, so it shapes the path but does not distort
    // the line width.
    cairo_save(cr);
    cairo_translate(cr, c.cx, c.cy);
    cairo_scale(cr, c.rx, c.ry);
    if (c.negative)
      cairo_arc_negative(cr, 0, 0, 1, c.a0, c.a1);
    else
      cairo_arc(cr, 0, 0, 1, c.a0, c.a1);
    cairo_restore(cr);
  }
  if (c.close) cairo_close_path(cr);
}

}  // namespace

// Expects an open pushClip; both branches leave the path empty. The shape is passed as void*
// because Conic is local to this source.
void CDrawContext::drawConic(const void* shape, CDrawStyle style) {
  const Conic& c = *static_cast<const Conic*>(shape);
  if (drawConicFromMasks(shape, style)) return;
  conicPath(getCairo(), c);
  fillAndStroke(style);
}

// Scan converting curved outlines is the slow part of drawing knobs and
// rings; the coverage of a shape depends only on its geometry relative to
// the pixel grid, so it is rendered once into a mask per geometry and the
// brush is then painted through it at a whole pixel offset.
bool CDrawContext::drawConicFromMasks(const void* shape, CDrawStyle style) {
  const Conic& c = *static_cast<const Conic*>(shape);
  cairo_t* cr = getCairo();
  if (!drawCachesEnabled() || !renderTarget || !cr) return false;
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  // Masks are used for unrotated, undashed shapes; the dash pattern is not part of the key.
  if (ctm.xy != 0 || ctm.yx != 0 || cairo_get_dash_count(cr) != 0) return false;
  const bool fill = style == kDrawFilled || style == kDrawFilledAndStroked;
  const bool stroke = style == kDrawStroked || style == kDrawFilledAndStroked;
  // A stroke spreads half its width outwards, so the whole width plus 1 leaves a margin: for width
  // 4 the reach is 5.
  const double reach = (stroke ? lineWidth : 0) + 1;
  const double dcx = ctm.xx * c.cx + ctm.x0, dcy = ctm.yy * c.cy + ctm.y0;
  const double ex = std::fabs(ctm.xx) * (c.rx + reach), ey = std::fabs(ctm.yy) * (c.ry + reach);
  // Limits the mask's memory: reaches of 100 x 100 pass, while 300 x 300 is drawn directly.
  // Written as a negation so that a NaN product is refused too.
  if (!std::isfinite(dcx) || !std::isfinite(dcy) || !(ex * ey <= 256.0 * 256.0)) return false;
  const double anchorX = std::floor(dcx), anchorY = std::floor(dcy);
  // Starts as all zeros. Parts 0 and 6 are filled in for each pass, so a fill does not depend on
  // the line width and shapes differing in nothing else share its mask. The colour is absent
  // because it is applied when painting.
  SurfaceCache::Key key{};
  key[1] = quantiseForKey(c.rx, 1024);
  key[2] = quantiseForKey(c.ry, 1024);
  key[3] = quantiseForKey(c.a0, 1 << 20);
  key[4] = quantiseForKey(c.a1, 1 << 20);
  key[5] = (c.negative ? 1 : 0) | (c.close ? 2 : 0);
  key[7] = cairo_get_line_cap(cr);
  key[8] = cairo_get_line_join(cr);
  key[9] = quantiseForKey(cairo_get_miter_limit(cr), 256);
  key[10] = cairo_get_fill_rule(cr);
  key[11] = quantiseForKey(cairo_get_tolerance(cr), 1024);
  key[12] = cairo_get_antialias(cr);
  key[13] = quantiseForKey(ctm.xx, 16384);
  key[14] = quantiseForKey(ctm.yy, 16384);
  // Packs both fractions into one number. Each is 0 to 256, so the factor 1000 keeps them apart:
  // 0.5 and 0.25 give 128 * 1000 + 64 = 128064.
  key[15] = quantiseForKey(dcx - anchorX, 256) * 1000 + quantiseForKey(dcy - anchorY, 256);
  SurfaceCache& masks = renderTarget->shapeMasks();
  // The fill comes first and the outline over it, as in fillAndStroke.
  for (int pass = 0; pass < 2; ++pass) {
    const bool filling = pass == 0;
    if (filling ? !fill : !stroke) continue;
    key[0] = filling ? 1 : 2;
    key[6] = filling ? 0 : quantiseForKey(lineWidth, 1024);
    const SurfaceCache::Entry* mask = masks.find(key);
    if (!mask) {
      const double left = std::floor(dcx - ex) - 1, top = std::floor(dcy - ey) - 1;
      const double right = std::ceil(dcx + ex) + 1, bottom = std::ceil(dcy + ey) + 1;
      cairo_surface_t* image =
          cairo_image_surface_create(CAIRO_FORMAT_A8, int(right - left), int(bottom - top));
      if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        // Nothing has been painted yet, so the caller can still draw the whole shape directly.
        if (pass == 0) return false;
        conicPath(cr, c);  // the fill went through its mask already
        fillAndStroke(kDrawStroked);
        return true;
      }
      cairo_t* m = cairo_create(image);
      cairo_matrix_t local = ctm;
      // Moves the shape so that the mask's top-left pixel is at 0, keeping its fraction of a
      // pixel.
      local.x0 -= left;
      local.y0 -= top;
      cairo_set_matrix(m, &local);
      // These settings affect coverage and are part of the key, so a mask must be rendered with
      // the target's values.
      cairo_set_tolerance(m, cairo_get_tolerance(cr));
      cairo_set_antialias(m, cairo_get_antialias(cr));
      cairo_set_fill_rule(m, cairo_get_fill_rule(cr));
      cairo_set_line_cap(m, cairo_get_line_cap(cr));
      cairo_set_line_join(m, cairo_get_line_join(cr));
      cairo_set_miter_limit(m, cairo_get_miter_limit(cr));
      cairo_set_line_width(m, lineWidth);
      conicPath(m, c);
      if (filling)
        cairo_fill(m);
      else
        cairo_stroke(m);
      cairo_destroy(m);
      cairo_surface_flush(image);
      // The cache takes over the image. The origin is relative to the centre's pixel: with the
      // centre at 100.3 and the left edge at 78 it is -22, so the same circle at 150.3 is painted
      // from 128.
      mask = masks.insert(key, image, int32_t(left - anchorX), int32_t(top - anchorY));
    }
    setSource(filling ? fillBrush : frameBrush);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    // Paints the brush through the mask's coverage, still within the clip that the caller opened.
    cairo_mask_surface(cr, mask->surface, anchorX + mask->originX, anchorY + mask->originY);
    cairo_restore(cr);
  }
  cairo_new_path(cr);
  return true;
}

void CDrawContext::drawEllipse(const CRect& rect, CDrawStyle style) {
  if (!pushClip()) return;
  CRect r = rect;
  r.offset(offset.x, offset.y);
  const double rx = r.getWidth() / 2, ry = r.getHeight() / 2;
  // A flat rectangle has no ellipse, and scaling by a zero radius would put the cairo context into
  // an error state.
  if (rx > 0 && ry > 0) {
    const Conic c{r.left + rx, r.top + ry, rx, ry, 0, 2 * kPi, false, true};
    drawConic(&c, style);
  }
  popClip();
}

void CDrawContext::drawArc(const CRect& rect, float startAngle, float endAngle, CDrawStyle style) {
  // A full turn is drawn as a closed ellipse, which has no visible start.
  if (endAngle - startAngle == 360.f) {
    drawEllipse(rect, style);
    return;
  }
  if (!pushClip()) return;
  float sweep = endAngle - startAngle;
  // An arc across 0 degrees: from 350 to 10 is -340, which becomes a sweep of 20.
  if (sweep < 0) sweep += 360;
  const float left = float(rect.left + offset.x), top = float(rect.top + offset.y);
  const float rx = float((rect.right + offset.x) - (rect.left + offset.x)) / 2;
  const float ry = float((rect.bottom + offset.y) - (rect.top + offset.y)) / 2;
  if (rx > 0 && ry > 0) {
    // 0 degrees is the top; counter-clockwise on screen is a falling cairo
    // angle (cairo measures from the right, clockwise on screen).
    const double a0 = -(double(startAngle) + 90) * kPi / 180;
    const double a1 = a0 - double(sweep) * kPi / 180;
    const Conic c{left + rx, top + ry, rx, ry, a0, a1, true, std::fabs(sweep) >= 360};
    drawConic(&c, style);
  }
  popClip();
}

void CDrawContext::drawBezier(const CPoint& start, const CPoint& c1, const CPoint& c2,
                              const CPoint& end) {
  if (!pushClip()) return;
  cairo_t* cr = getCairo();
  cairo_move_to(cr, start.x + offset.x, start.y + offset.y);
  cairo_curve_to(cr, c1.x + offset.x, c1.y + offset.y, c2.x + offset.x, c2.y + offset.y,
                 end.x + offset.x, end.y + offset.y);
  fillAndStroke(kDrawStroked);
  popClip();
}

void CDrawContext::drawQuadBezier(const CPoint& start, const CPoint& control, const CPoint& end) {
  // The quadratic curve raised to the equivalent cubic one.
  const CPoint c1(start.x + 2.0 / 3.0 * (control.x - start.x),
                  start.y + 2.0 / 3.0 * (control.y - start.y));
  const CPoint c2(end.x + 2.0 / 3.0 * (control.x - end.x), end.y + 2.0 / 3.0 * (control.y - end.y));
  // The points are passed without the offset, because drawBezier adds it.
  drawBezier(start, c1, c2, end);
}

void CDrawContext::fillRectWithBrush(const CRect& clip, const CPoint& topLeft,
                                     const CPoint& bottomRight, cairo_pattern_t* brush) {
  if (!brush || !pushClip()) return;
  cairo_t* cr = getCairo();
  CRect second = clip;
  second.offset(offset.x, offset.y);
  // Narrows the clip set by pushClip to the overlap of both; popClip removes the two together.
  applyClip(cr, second);
  cairo_rectangle(cr, topLeft.x + offset.x, topLeft.y + offset.y, bottomRight.x - topLeft.x,
                  bottomRight.y - topLeft.y);
  // The offset was added to the rectangle but is not added to the brush, whose coordinates cairo
  // takes in the current user space.
  cairo_set_source(cr, brush);
  cairo_fill(cr);
  popClip();
}

// Lays the text out and finds its start. Wrapped text is aligned by Pango within the rectangle's
// width; for unwrapped text x is computed here from the measured width.
void CDrawContext::drawText(const char* text, const CRect& rect, CHoriTxtAlign hAlign,
                            bool multiLine, bool wrap, uint32_t indent) {
  if (!text || !font || !getCairo()) return;
  PangoFontDescription* format = font->getTextFormat(getTextZoom());
  if (!format) return;
  CRect r = rect;
  r.offset(offset.x, offset.y);
  if (!pushClip()) return;
  cairo_t* cr = getCairo();
  const PangoAlignment align = hAlign == kLeftText    ? PANGO_ALIGN_LEFT
                               : hAlign == kRightText ? PANGO_ALIGN_RIGHT
                                                      : PANGO_ALIGN_CENTER;
  PangoLayout* layout = prepareTextLayout(format, text, r.getWidth(), wrap, align);
  double textWidth = 0, textHeight = 0;
  measureTextLayout(layout, textWidth, textHeight);
  double x = r.left;
  if (wrap) {
    if (hAlign == kLeftText) x += indent;
  } else if (hAlign == kLeftText) {
    x += indent;
  } else if (hAlign == kRightText) {
    // The indent plays no part in right-aligned or centred text.
    x = r.right - textWidth;
  } else {
    x = r.left + (r.getWidth() - textWidth) / 2;
  }
  double y = r.top;
  // A single line is centred vertically: a text 14 high in a rectangle 30 high starts 8 down.
  // Multi-line text starts at the top.
  if (!multiLine) y = r.top + (r.getHeight() - textHeight) / 2;
  if (!wrap) {
    // Unwrapped layouts align their lines to the widest; remove that
    // layout-internal offset so that x is where the text starts.
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    // Pango reports extents in units of 1/1024, so a logical x of 2048 moves the text back by 2.
    x -= double(logical.x) / PANGO_SCALE;
  }
  setSource(fontBrush);
  cairo_move_to(cr, x + 0.5, y + 0.5);
  pango_cairo_show_layout(cr, layout);
  popClip();
}

void CDrawContext::drawString(const char* text, const CRect& rect, CHoriTxtAlign hAlign,
                              bool multiLine, uint32_t indent) {
  // multiLine also switches wrapping on; drawStringIndented can keep several lines without
  // wrapping.
  drawText(text, rect, hAlign, multiLine, multiLine, indent);
}

void CDrawContext::drawStringIndented(const char* text, const CRect& rect, CHoriTxtAlign hAlign,
                                      bool multiLine, bool noWrap, uint32_t indent) {
  drawText(text, rect, hAlign, multiLine, multiLine && !noWrap, indent);
}

double CDrawContext::measure(const char* text) {
  PangoFontDescription* format = font->getTextFormat(getTextZoom());
  if (!format) return 0;
  double width = 0, height = 0;
  // Uses the same zoomed format as drawText, so the widths agree with what is drawn. The layout
  // wraps at 2000, so longer text is measured in its wrapped form. The font must not be null here;
  // both callers check it.
  measureTextLayout(prepareTextLayout(format, text, 2000, true), width, height);
  return width;
}

double CDrawContext::getStringWidth(const char* text) {
  // -1 tells "cannot be measured" apart from the width 0 of an empty text.
  if (!font || !text || !direct2D) return -1;
  return measure(text);
}

double CDrawContext::getStringWidthOrZero(const char* text) {
  if (!font || !text) return -1;
  // Tested after the font and text, so a missing one gives -1 even without direct2D.
  if (!direct2D) return 0;
  return measure(text);
}

}  // namespace VSTGUI
