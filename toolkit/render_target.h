#pragma once
// The surface a frame draws on: a 32-bit premultiplied ARGB cairo image of
// the window's pixel size, with a resolution of 96 x scale dots per inch, so
// that drawing happens in device-independent units. Windows copy it to the
// screen after each paint; headless frames keep it for inspection.

#include <cstdint>
#include <string>

#include "toolkit/draw_cache.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI {

class RenderTarget {
 public:
  // endDraw answers this when the surface has been lost and must be rebuilt.
  static constexpr uint32_t kRecreateTarget = 0x8899000C;

  // deviceScale: the screen's pixels a window pixel covers; the surface holds that many a
  // pixel (drawn sharp under GDK's own scale factor), in the window's pixels to its users.
  RenderTarget(int widthPixels, int heightPixels, double scale, double deviceScale = 1.0);
  ~RenderTarget();
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  bool isValid() const { return surface_ != nullptr; }
  int getPixelWidth() const { return width_; }
  int getPixelHeight() const { return height_; }
  // Window pixels per device-independent unit (dots per inch / 96).
  double getScale() const { return scale_; }
  void setScale(double scale) { scale_ = scale; }
  // Largest bitmap edge the target takes.
  int getMaximumBitmapSize() const { return 32767; }

  // Drawing bracket; between the two getCairo is valid.
  void beginDraw();
  uint32_t endDraw();
  bool isDrawing() const { return cr_ != nullptr; }
  cairo_t* getCairo() const { return cr_; }
  // Resets the transform to device-independent units (scale only).
  void setIdentityTransform();

  // A new surface of the new size; the old content is gone.
  bool resize(int widthPixels, int heightPixels);
  // Makes the next endDraw report the loss of the surface (device reset).
  void markLost() { lost_ = true; }

  cairo_surface_t* getSurface() const { return surface_; }
  // Pixel at window pixel (x, y) as 0xAARRGGBB (premultiplied); 0 outside.
  uint32_t pixelAt(int x, int y) const;
  bool writePng(const std::string& path) const;
  // Coverage masks of shapes drawn on this target (see CDrawContext).
  SurfaceCache& shapeMasks() { return shapeMasks_; }

 private:
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  double scale_ = 1.0;
  double deviceScale_ = 1.0;
  bool lost_ = false;
  SurfaceCache shapeMasks_{4u << 20};
};

}  // namespace VSTGUI
