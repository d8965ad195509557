#pragma once
// Bitmaps made from SVG files: the document is rendered once per scale by
// librsvg into a 32-bit premultiplied ARGB image at 96 x scale dots per
// inch, optionally shifted in lightness. For every render target it is
// drawn on, a device copy is made on first use and kept until that target
// is lost; the bitmap registers with the frame for that.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "toolkit/base_object.h"
#include "toolkit/base_types.h"
#include "toolkit/draw_cache.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_pattern cairo_pattern_t;
typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI {

class CDrawContext;
class CFrame;
class RenderTarget;

// Told before a frame's render target goes away; true removes the listener
// from the frame's list.
class D2DRenderTargetLifeCycleListener {
 public:
  virtual ~D2DRenderTargetLifeCycleListener() = default;
  virtual bool renderTargetLost(RenderTarget* target) = 0;
};

class CBitmap : public CBaseObject, public D2DRenderTargetLifeCycleListener {
 public:
  CBitmap(const char* path, double lightnessDelta = 0);
  ~CBitmap() override;

  void forget() override;
  virtual void draw(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint());
  virtual void drawTransparent(CDrawContext* context, const CRect& rect,
                               const CPoint& offset = CPoint());
  virtual void drawAlphaBlend(CDrawContext* context, const CRect& rect, const CPoint& offset,
                              uint8_t alpha);
  virtual void release();
  // Observers are told the bitmap's tag on every forget; ids run from 1.
  virtual int32_t addObserver(std::function<void(int32_t)> observer);
  virtual void removeObserver(int32_t id);
  virtual int32_t getTag() const { return tag; }
  virtual void setTag(int32_t value) { tag = value; }
  virtual void unload();
  virtual bool isLoadable() const { return true; }
  // Decodes a PNG file (the only raster format taken).
  virtual bool load(const char* fileName);
  virtual bool reload() {
    unload();
    return false;
  }
  // Renders the SVG at path at scale x zoom; size receives the pixel size.
  virtual cairo_surface_t* renderSVG(const char* path, double zoom, CPoint* sizeOut);

  void setScale(double newScale);
  bool renderTargetLost(RenderTarget* target) override;

  bool isLoaded() const { return source != nullptr; }
  cairo_surface_t* getSource() const { return source; }
  const std::string& getPath() const { return path; }
  size_t getDeviceBitmapCount() const { return targetBitmaps.size(); }
  // Turned images kept for rotated draws (see drawAlphaBlend).
  size_t getTurnedImageCount() const { return turned.size(); }
  double getLightnessDelta() const { return lightnessDelta; }

  // Read and written directly by users.
  double width = 0;
  double height = 0;
  double scale = 1;
  double rotation = 0;

 private:
  bool isSvgPath() const;
  void renderFromPath();
  // Paints pattern (device bitmap pixels, already mapped to user space)
  // turned, through an image of the turned bitmap made once per geometry.
  bool paintTurned(cairo_t* cr, RenderTarget* target, cairo_pattern_t* pattern, double sx,
                   double sy, double sw, double sh, uint8_t alpha);

  std::string path;
  cairo_surface_t* source = nullptr;
  std::map<RenderTarget*, cairo_surface_t*> targetBitmaps;
  std::map<CFrame*, RenderTarget*> frameTargets;
  int32_t tag = 0;
  double lightnessDelta = 0;
  std::map<int32_t, std::function<void(int32_t)>> observers;
  int32_t nextObserverId = 1;
  // Key: render target, source rectangle, device transform; a few megabytes
  // hold every position of a knob image.
  SurfaceCache turned{8u << 20};
};

// Shifts the lightness of every pixel of a premultiplied ARGB image.
void adjustSurfaceLightness(cairo_surface_t* surface, double delta);

}  // namespace VSTGUI
