/*
 * Keeps rendered surfaces under integer keys within a byte budget and drops the least recently
 * used first. Lookups and inserts stamp entries from one running clock, which eviction compares,
 * and every removal must lower the byte count and destroy the surface together.
 */
#include "toolkit/draw_cache.h"

#include <cairo.h>

#include <cmath>

namespace VSTGUI {

namespace {
bool cachesEnabled = true;
}

void setDrawCachesEnabled(bool enabled) { cachesEnabled = enabled; }
bool drawCachesEnabled() { return cachesEnabled; }

// Values that round to the same step share a key: 0.3 at 1024 steps is 307.2, so 307.
int64_t quantiseForKey(double v, double steps) { return int64_t(std::llround(v * steps)); }

const SurfaceCache::Entry* SurfaceCache::find(const Key& key) {
  auto found = entries.find(key);
  if (found == entries.end()) return nullptr;
  found->second.lastUse = ++clock;
  // Points into the map, so it is good until the entry is evicted, replaced, erased or cleared.
  return &found->second.entry;
}

const SurfaceCache::Entry* SurfaceCache::insert(const Key& key, cairo_surface_t* surface,
                                                int32_t originX, int32_t originY) {
  auto found = entries.find(key);
  if (found != entries.end()) {
    used -= found->second.bytes;
    cairo_surface_destroy(found->second.entry.surface);
    entries.erase(found);
  }
  Slot slot;
  slot.entry = Entry{surface, originX, originY};
  // Counts real memory, row padding included, and so requires an image surface.
  slot.bytes = size_t(cairo_image_surface_get_stride(surface)) *
               size_t(cairo_image_surface_get_height(surface));
  slot.lastUse = ++clock;
  used += slot.bytes;
  auto placed = entries.emplace(key, slot).first;
  evict();
  // The newest entry is never the least recently used one, so it survives
  // unless it alone exceeds the budget; then it stays until the next insert.
  return &placed->second.entry;
}

void SurfaceCache::evict() {
  // Stopping at one entry keeps the pointer that insert() is about to return usable.
  while (used > budget && entries.size() > 1) {
    auto oldest = entries.begin();
    for (auto it = entries.begin(); it != entries.end(); ++it)
      if (it->second.lastUse < oldest->second.lastUse) oldest = it;
    used -= oldest->second.bytes;
    cairo_surface_destroy(oldest->second.entry.surface);
    entries.erase(oldest);
  }
}

void SurfaceCache::eraseFirst(int64_t first) {
  for (auto it = entries.begin(); it != entries.end();) {
    if (it->first[0] == first) {
      used -= it->second.bytes;
      cairo_surface_destroy(it->second.entry.surface);
      it = entries.erase(it);
    } else {
      ++it;
    }
  }
}

void SurfaceCache::clear() {
  for (auto& e : entries) cairo_surface_destroy(e.second.entry.surface);
  entries.clear();
  used = 0;
}

}  // namespace VSTGUI
