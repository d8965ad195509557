/*
 * Loads an image into one source surface, then draws it through two layers of derived images: a
 * copy per render target and, for rotated draws, an already turned image per geometry. An SVG path
 * is rendered on construction and again when the scale changes; a PNG comes in through load().
 * Drawing runs from draw() to drawAlphaBlend(), which makes the copy, sets up clip, rotation and
 * pattern, and offers rotated draws to paintTurned(). Both layers hold pixels of the current
 * source, so whatever replaces the source must go through unload() first.
 */
#include "toolkit/bitmap.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "runtime/files.h"
#include "toolkit/color_math.h"
#include "toolkit/draw_context.h"
#include "toolkit/frame.h"
#include "toolkit/render_target.h"

namespace VSTGUI {

namespace {

bool readWholeFile(const char* path, std::vector<char>& data) {
  FILE* file = fopen(path, "rb");
  if (!file) return false;
  bool ok = fseek(file, 0, SEEK_END) == 0;
  long length = ok ? ftell(file) : -1;
  ok = ok && length >= 0 && fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    data.resize(size_t(length) + 1);
    ok = fread(data.data(), 1, size_t(length), file) == size_t(length);
    data[size_t(length)] = 0;
    data.resize(size_t(length));
  }
  fclose(file);
  return ok;
}

// Rounds a fraction to a byte, clamping at both ends: 0.5 gives 128. The negated test also sends
// NaN to 0.
uint8_t toByte(double v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return uint8_t(v * 255 + 0.5);
}

}  // namespace

void adjustSurfaceLightness(cairo_surface_t* surface, double delta) {
  if (!surface || delta == 0) return;
  // Cairo requires a flush before its pixels are touched directly and mark_dirty after they were
  // changed.
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < w; ++x) {
      const uint32_t p = row[x];
      const uint32_t a = p >> 24;
      // Fully transparent pixels hold no colour and would divide by zero below.
      if (a == 0) continue;
      // The stored channels are premultiplied, so they are divided by alpha before the shift and
      // multiplied again after it. With alpha 128 a channel of 64 is 0.5; shifted to 0.75 it is
      // stored as 96.
      double r = double((p >> 16) & 0xff) / a;
      double g = double((p >> 8) & 0xff) / a;
      double b = double(p & 0xff) / a;
      shiftLightness(r, g, b, delta);
      const double af = a / 255.0;
      row[x] = (a << 24) | (uint32_t(toByte(r * af)) << 16) | (uint32_t(toByte(g * af)) << 8) |
               uint32_t(toByte(b * af));
    }
  }
  cairo_surface_mark_dirty(surface);
}

// Only an SVG path is rendered here; with any other path the bitmap stays empty until load().
// Virtual calls made from a constructor don't reach a derived class, so an overridden renderSVG()
// is not used for this first image.
CBitmap::CBitmap(const char* filePath, double delta)
    : path(filePath ? filePath : ""), lightnessDelta(delta) {
  if (isSvgPath())
    renderFromPath();
  else
    unload();
}

CBitmap::~CBitmap() { unload(); }

bool CBitmap::isSvgPath() const {
  if (path.empty()) return false;
  std::string extension;
  korvane::fileExtensionOf(path, extension, true);
  return extension == "svg";
}

// Overwrites source without destroying it, so source must be null on entry. If rendering fails,
// width and height keep the zeros left by unload().
void CBitmap::renderFromPath() {
  CPoint pixelSize;
  source = renderSVG(path.c_str(), 1, &pixelSize);
  if (source) {
    width = pixelSize.x;
    height = pixelSize.y;
  }
}

void CBitmap::forget() {
  // Observers run before the base class gives up the reference, while the members are still there
  // to be read. release() takes the same step without telling them.
  for (auto& entry : observers) entry.second(tag);
  CBaseObject::forget();
}

void CBitmap::release() { CBaseObject::forget(); }

int32_t CBitmap::addObserver(std::function<void(int32_t)> observer) {
  const int32_t id = nextObserverId++;
  observers.emplace(id, std::move(observer));
  return id;
}

void CBitmap::removeObserver(int32_t id) { observers.erase(id); }

// The new scale is stored first because renderSVG() reads it. A bitmap without an SVG path keeps
// its pixels and only changes its drawn size: 100 pixels at scale 2 cover 50 units.
void CBitmap::setScale(double newScale) {
  if (newScale == scale) return;
  scale = newScale;
  if (isSvgPath()) {
    unload();
    renderFromPath();
  }
}

// The caller owns the returned surface. sizeOut is written before the surface is created, so it
// may be filled even when the result is null, and stays untouched if the file can't be read or
// parsed.
cairo_surface_t* CBitmap::renderSVG(const char* svgPath, double zoom, CPoint* sizeOut) {
  std::vector<char> data;
  if (!svgPath || !readWholeFile(svgPath, data)) return nullptr;
  GError* error = nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(data.data()), data.size(), &error);
  if (error) g_error_free(error);
  if (!handle) return nullptr;
  rsvg_handle_set_dpi(handle, 96);
  double unitsW = 0, unitsH = 0;
  // Fails when the document's width and height can't be turned into pixels by themselves; the
  // viewBox then supplies the size. With neither, the size stays 0 and nothing is rendered.
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &unitsW, &unitsH)) {
    gboolean hasWidth, hasHeight, hasViewBox;
    RsvgLength w, h;
    RsvgRectangle viewBox;
    rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &w, &hasHeight, &h, &hasViewBox,
                                         &viewBox);
    if (hasViewBox) {
      unitsW = viewBox.width;
      unitsH = viewBox.height;
    }
  }
  // Rounded up so that a partly covered last pixel is kept: 25 units at scale 1.25 are 31.25,
  // hence 32 pixels. The drawing itself is scaled by the exact factor, not stretched to the
  // rounded size.
  const int pixelW = int(std::ceil(unitsW * scale * zoom));
  const int pixelH = int(std::ceil(unitsH * scale * zoom));
  if (sizeOut) *sizeOut = CPoint(pixelW, pixelH);
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelW, pixelH);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    g_object_unref(handle);
    return nullptr;
  }
  cairo_t* cr = cairo_create(image);
  if (cairo_status(cr) == CAIRO_STATUS_SUCCESS && unitsW > 0 && unitsH > 0) {
    cairo_scale(cr, scale * zoom, scale * zoom);
    RsvgRectangle viewport{0, 0, unitsW, unitsH};
    // A failed render is not fatal: the error is dropped and the image returned with whatever was
    // drawn.
    if (!rsvg_handle_render_document(handle, cr, &viewport, &error) && error) {
      g_error_free(error);
      error = nullptr;
    }
  }
  cairo_destroy(cr);
  cairo_surface_flush(image);
  adjustSurfaceLightness(image, lightnessDelta);
  g_object_unref(handle);
  return image;
}

bool CBitmap::load(const char* fileName) {
  // Unloading first means that a failed load leaves the bitmap empty, not showing the previous
  // image.
  unload();
  if (!fileName) return false;
  cairo_surface_t* image = cairo_image_surface_create_from_png(fileName);
  // Cairo reports failure through an error surface, not a null pointer, and that surface is
  // released like any other.
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return false;
  }
  source = image;
  width = cairo_image_surface_get_width(image);
  height = cairo_image_surface_get_height(image);
  return true;
}

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset) {
  if (context && context->drawsEnabled()) drawAlphaBlend(context, rect, offset, 255);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset) {
  draw(context, rect, offset);
}

void CBitmap::drawAlphaBlend(CDrawContext* context, const CRect& rect, const CPoint& offset,
                             uint8_t alpha) {
  if (!context || !context->getCairo() || !source) return;
  RenderTarget* target = context->getRenderTarget();
  cairo_surface_t* device = nullptr;
  auto found = targetBitmaps.find(target);
  if (found != targetBitmaps.end()) {
    device = found->second;
  } else {
    const int w = cairo_image_surface_get_width(source);
    const int h = cairo_image_surface_get_height(source);
    device = cairo_surface_create_similar_image(target->getSurface(), CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(device) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(device);
      return;
    }
    cairo_t* copy = cairo_create(device);
    // SOURCE replaces the pixels, alpha included, so the copy equals the source whatever it held
    // before.
    cairo_set_operator(copy, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(copy, source, 0, 0);
    cairo_paint(copy);
    cairo_destroy(copy);
    if (CFrame* frame = context->getFrame()) {
      frame->addRenderTargetListener(this);
      // Remembered so that unload() can take this listener off the frame again.
      frameTargets[frame] = target;
    }
    targetBitmaps[target] = device;
  }

  cairo_t* cr = context->getCairo();
  const CRect& clip = context->getClipRect();
  cairo_save(cr);
  // Applied before the rotation below, so the clip stays upright while the image turns.
  if (!clip.isEmpty()) applyClip(cr, clip);
  CRect dest = rect;
  dest.offset(context->offset.x, context->offset.y);
  const double deviceW = cairo_image_surface_get_width(device) / scale;
  const double deviceH = cairo_image_surface_get_height(device) / scale;
  const bool turnedDraw = rotation != 0;
  if (turnedDraw) {
    // The pivot is the centre of the whole bitmap placed at the top left of dest, not the centre
    // of dest.
    const double cx = dest.left + deviceW / 2, cy = dest.top + deviceH / 2;
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, rotation * 3.14159265358979323846 / 180);
    cairo_translate(cr, -cx, -cy);
    // A rotation, in degrees, serves one draw only; callers set it again before each rotated draw.
    // A draw that returned early above leaves it pending.
    rotation = 0;
  }
  // The source rectangle (offset, destination size) of the device bitmap in
  // its pixels, painted onto the destination: no clip of its own, so cairo
  // composites it in one pass, rotated or not.
  const int pw = cairo_image_surface_get_width(device), ph = cairo_image_surface_get_height(device);
  // A positive offset skips into the bitmap; a negative one starts at pixel 0 and moves the image
  // right or down through the matrix below. At scale 2, offset 10 starts at pixel 20, while offset
  // -5 starts at 0, drawn 5 units further on.
  const double sx = std::max(0.0, offset.x * scale), sy = std::max(0.0, offset.y * scale);
  const double sw = std::min(dest.getWidth() * scale, pw - sx);
  const double sh = std::min(dest.getHeight() * scale, ph - sy);
  if (sw > 0 && sh > 0) {
    cairo_surface_t* part = cairo_surface_create_for_rectangle(device, sx, sy, sw, sh);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(part);
    cairo_matrix_t m;
    // A pattern matrix maps user space to image pixels, the reverse of a drawing transform. At
    // scale 2 with dest.left 10 and no offset, user x 15 reads pixel 10.
    cairo_matrix_init_scale(&m, scale, scale);
    cairo_matrix_translate(&m, -(dest.left + std::max(0.0, -offset.x)),
                           -(dest.top + std::max(0.0, -offset.y)));
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    // When paintTurned() declines, the same pattern is painted directly, so it must return false
    // only while pattern and context are unchanged.
    if (!(turnedDraw && paintTurned(cr, target, pattern, sx, sy, sw, sh, alpha))) {
      cairo_set_source(cr, pattern);
      if (alpha == 255)
        cairo_paint(cr);
      else
        cairo_paint_with_alpha(cr, alpha / 255.0);
    }
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(part);
  }
  cairo_restore(cr);
}

bool CBitmap::paintTurned(cairo_t* cr, RenderTarget* target, cairo_pattern_t* pattern, double sx,
                          double sy, double sw, double sh, uint8_t alpha) {
  // Resampling a turned image is the slow part of drawing it (cairo has no
  // fast path for it); its result depends only on the transform relative to
  // the pixel grid, so it is made once per transform and then copied at a
  // whole pixel offset.
  if (!drawCachesEnabled()) return false;
  cairo_matrix_t ctm, toSource;
  cairo_get_matrix(cr, &ctm);
  cairo_pattern_get_matrix(pattern, &toSource);
  cairo_matrix_t fromSource = toSource;
  if (cairo_matrix_invert(&fromSource) != CAIRO_STATUS_SUCCESS) return false;
  cairo_matrix_t toDevice;
  // Cairo applies the first factor first: pixel of the part to user space, then user space to
  // device.
  cairo_matrix_multiply(&toDevice, &fromSource, &ctm);
  if (!std::isfinite(toDevice.x0) || !std::isfinite(toDevice.y0)) return false;
  // Only the fraction of the position enters the key. A translation of 37.25 splits into anchor 37
  // and 0.25, so a move by whole pixels finds the same image. Alpha is left out too, as it is
  // applied when copying.
  const double anchorX = std::floor(toDevice.x0), anchorY = std::floor(toDevice.y0);
  SurfaceCache::Key key{};
  key[0] = int64_t(reinterpret_cast<intptr_t>(target));
  key[1] = quantiseForKey(sx, 256);
  key[2] = quantiseForKey(sy, 256);
  key[3] = quantiseForKey(sw, 256);
  key[4] = quantiseForKey(sh, 256);
  // 1/16384 of the linear part moves a pixel 64 away by 1/256 pixel.
  key[5] = quantiseForKey(toDevice.xx, 16384);
  key[6] = quantiseForKey(toDevice.yx, 16384);
  key[7] = quantiseForKey(toDevice.xy, 16384);
  key[8] = quantiseForKey(toDevice.yy, 16384);
  key[9] = quantiseForKey(toDevice.x0 - anchorX, 256);
  key[10] = quantiseForKey(toDevice.y0 - anchorY, 256);
  const SurfaceCache::Entry* entry = turned.find(key);
  if (!entry) {
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    for (int corner = 0; corner < 4; ++corner) {
      double x = (corner & 1) ? sw : 0, y = (corner & 2) ? sh : 0;
      cairo_matrix_transform_point(&toDevice, &x, &y);
      minX = std::min(minX, x);
      minY = std::min(minY, y);
      maxX = std::max(maxX, x);
      maxY = std::max(maxY, y);
    }
    // One pixel around: linear filtering reaches half a pixel beyond.
    const double left = std::floor(minX) - 1, top = std::floor(minY) - 1;
    const double w = std::ceil(maxX) + 1 - left, h = std::ceil(maxY) + 1 - top;
    // Written as a negation so that NaN is refused as well; the limit also keeps the conversions
    // to int in range.
    if (!(w > 0 && h > 0 && w * h <= 4096.0 * 4096.0)) return false;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h));
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(image);
      return false;
    }
    // Shifts the box's top left corner to pixel 0,0 of the new image, then inverts, since the
    // pattern needs the way back from image to source.
    cairo_matrix_t local = toDevice;
    local.x0 -= left;
    local.y0 -= top;
    cairo_matrix_invert(&local);
    cairo_pattern_set_matrix(pattern, &local);
    cairo_t* render = cairo_create(image);
    cairo_set_source(render, pattern);
    cairo_paint(render);
    cairo_destroy(render);
    cairo_pattern_set_matrix(pattern, &toSource);
    cairo_surface_flush(image);
    // The origin is stored relative to the anchor, to be added to the anchor of later draws. With
    // anchor 37 and left 30 it is -7; at anchor 50 the image is then placed at 43.
    entry = turned.insert(key, image, int32_t(left - anchorX), int32_t(top - anchorY));
  }
  cairo_save(cr);
  // With the identity matrix the image lands on whole device pixels and isn't resampled. The clip
  // set by the caller still holds, since cairo keeps it in device space.
  cairo_identity_matrix(cr);
  cairo_set_source_surface(cr, entry->surface, anchorX + entry->originX, anchorY + entry->originY);
  if (alpha == 255)
    cairo_paint(cr);
  else
    cairo_paint_with_alpha(cr, alpha / 255.0);
  cairo_restore(cr);
  return true;
}

// Everything tied to the target's address is dropped, as a later target may get the same address.
// Removing the frame entry also keeps unload() from calling that frame for this target.
bool CBitmap::renderTargetLost(RenderTarget* target) {
  turned.eraseFirst(int64_t(reinterpret_cast<intptr_t>(target)));
  for (auto it = frameTargets.begin(); it != frameTargets.end();) {
    if (it->second == target)
      it = frameTargets.erase(it);
    else
      ++it;
  }
  auto found = targetBitmaps.find(target);
  if (found != targetBitmaps.end()) {
    cairo_surface_destroy(found->second);
    targetBitmaps.erase(found);
  }
  return true;
}

void CBitmap::unload() {
  turned.clear();
  // Copies and frame entries are made only while a source exists, so without one both maps are
  // already empty. The loops need the entries, hence the maps are cleared last.
  if (source) {
    for (auto& entry : frameTargets) entry.first->removeRenderTargetListener(this);
    for (auto& entry : targetBitmaps) cairo_surface_destroy(entry.second);
    cairo_surface_destroy(source);
    source = nullptr;
    targetBitmaps.clear();
    frameTargets.clear();
  }
  width = 0;
  height = 0;
}

}  // namespace VSTGUI
