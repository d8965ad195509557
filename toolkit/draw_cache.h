#pragma once
// Small caches of rendered cairo surfaces that make repeated drawing cheap:
// turned bitmaps and the coverage masks of arcs and ellipses, rendered once
// for their geometry relative to the pixel grid and then composited at an
// integer pixel offset. A cached draw equals the direct one within rounding
// (its geometry is quantised far below a pixel). GUI thread only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI {

// Caching is on by default; off, every draw renders directly (tests compare
// the two).
void setDrawCachesEnabled(bool enabled);
bool drawCachesEnabled();

// Rounds v to the nearest multiple of 1 / steps, as an integer key part.
int64_t quantiseForKey(double v, double steps);

// Surfaces by key, least recently used dropped beyond a byte budget. The
// cache owns its surfaces.
class SurfaceCache {
 public:
  using Key = std::array<int64_t, 16>;
  struct Entry {
    cairo_surface_t* surface = nullptr;
    // Where the surface's top-left lies relative to the integer pixel the
    // key's geometry was anchored at.
    int32_t originX = 0, originY = 0;
  };

  explicit SurfaceCache(size_t budgetBytes) : budget(budgetBytes) {}
  ~SurfaceCache() { clear(); }
  SurfaceCache(const SurfaceCache&) = delete;
  SurfaceCache& operator=(const SurfaceCache&) = delete;

  // The entry for key, or null.
  const Entry* find(const Key& key);
  // Stores a surface (taking it over) and answers its entry.
  const Entry* insert(const Key& key, cairo_surface_t* surface, int32_t originX, int32_t originY);
  // Drops every entry whose first key part equals first.
  void eraseFirst(int64_t first);
  void clear();
  size_t size() const { return entries.size(); }
  size_t bytes() const { return used; }

 private:
  struct Slot {
    Entry entry;
    size_t bytes = 0;
    uint64_t lastUse = 0;
  };
  void evict();

  std::map<Key, Slot> entries;
  size_t budget;
  size_t used = 0;
  uint64_t clock = 0;
};

}  // namespace VSTGUI
