/*
 * Keeps a table of named bitmaps and shows one of them by pointing the view's background at it.
 * The table and the background share their references, so code that changes either must keep the
 * count the destructor relies on. While a link is set, mouse events are answered here instead of
 * by CView.
 */
#include "toolkit/static_image.h"

#include "runtime/files.h"
#include "toolkit/bitmap.h"

namespace VSTGUI {

CStaticImage::CStaticImage(const CRect& rect, CBitmap* bitmap) : CView(rect) {
  setBackground(bitmap);
  images["default"] = bitmap;
}

CStaticImage::~CStaticImage() {
  // The background's reference belongs to one entry of the table; CView
  // releases it.
  bool shownSkipped = false;
  // One bitmap may stand under two names with a reference for each: the first entry matching the
  // background is skipped, the second is released here.
  for (auto& [name, bitmap] : images) {
    if (!bitmap) continue;
    if (bitmap == background && !shownSkipped) {
      shownSkipped = true;
      continue;
    }
    bitmap->forget();
  }
}

void CStaticImage::addImages(const std::map<std::string, CBitmap*>& more) {
  for (const auto& [name, bitmap] : more) {
    if (images.count(name)) continue;
    if (bitmap) bitmap->remember();
    images[name] = bitmap;
  }
}

void CStaticImage::attributesChanged(const AttributeMap& attributes) {
  const auto image = attributes.find("image");
  if (image == attributes.end()) return;
  const auto found = images.find(image->second);
  // Moves the pointer only: the reference stays with the table.
  background = found == images.end() ? nullptr : found->second;
  setDirty(true);
}

CMouseEventResult CStaticImage::onMouseDown(CPoint& where, const int32_t& buttons) {
  if (!link.empty()) return kMouseEventHandled;
  return CView::onMouseDown(where, buttons);
}

CMouseEventResult CStaticImage::onMouseUp(CPoint& where, const int32_t& buttons) {
  if (link.empty()) return CView::onMouseUp(where, buttons);
  korvane::openWithShell(link);
  return kMouseEventHandled;
}

}  // namespace VSTGUI
