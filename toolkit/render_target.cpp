/*
 * Draws through one cairo context that lives from beginDraw to endDraw, on an image surface that
 * resize creates and replaces. The constructor calls resize too, so a failed allocation leaves
 * surface_ null there as well, and the drawing and reading methods then return early. A resize in
 * the middle of a drawing ends it.
 */
#include "toolkit/render_target.h"

#include <cairo.h>

#include <cmath>

namespace VSTGUI {

RenderTarget::RenderTarget(int widthPixels, int heightPixels, double scale, double deviceScale)
    : scale_(scale), deviceScale_(deviceScale > 1.0 ? deviceScale : 1.0) {
  resize(widthPixels, heightPixels);
}

RenderTarget::~RenderTarget() {
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
}

bool RenderTarget::resize(int widthPixels, int heightPixels) {
  if (cr_) {
    cairo_destroy(cr_);
    cr_ = nullptr;
  }
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = nullptr;
  width_ = widthPixels > 0 ? widthPixels : 1;
  height_ = heightPixels > 0 ? heightPixels : 1;
  cairo_surface_t* s =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::ceil(width_ * deviceScale_)),
                                 int(std::ceil(height_ * deviceScale_)));
  // cairo reports a failed creation through an error surface, not through null, so the status is
  // tested.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return false;
  }
  // With the device scale set, drawing stays in window pixels: 100 of them at 1.5 fill 150 in the
  // surface.
  cairo_surface_set_device_scale(s, deviceScale_, deviceScale_);
  surface_ = s;
  return true;
}

void RenderTarget::beginDraw() {
  if (!surface_ || cr_) return;
  cr_ = cairo_create(surface_);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  // Curves flattened to half a pixel: invisible, and much cheaper.
  cairo_set_tolerance(cr_, 0.5);
  setIdentityTransform();
}

void RenderTarget::setIdentityTransform() {
  if (!cr_) return;
  cairo_identity_matrix(cr_);
  cairo_scale(cr_, scale_, scale_);
}

uint32_t RenderTarget::endDraw() {
  if (!cr_) return 0;
  cairo_destroy(cr_);
  cr_ = nullptr;
  cairo_surface_flush(surface_);
  if (lost_) {
    lost_ = false;
    return kRecreateTarget;
  }
  return 0;
}

uint32_t RenderTarget::pixelAt(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  // Window pixel 10 at device scale 2 reads column 20, the first of the two it covers; stride
  // counts bytes.
  const int dx = int(x * deviceScale_), dy = int(y * deviceScale_);
  return *reinterpret_cast<const uint32_t*>(data + dy * stride + dx * 4);
}

bool RenderTarget::writePng(const std::string& path) const {
  if (!surface_) return false;
  return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace VSTGUI
