#pragma once
// A view showing one of its named images (the "default" one at first) as its
// background. The colour-attribute "image" switches between the names; a
// view with a link opens it with the desktop's opener when clicked.

#include <map>
#include <string>

#include "toolkit/cz01_color_change_listener.h"
#include "toolkit/view.h"

namespace VSTGUI {

class CStaticImage : public CView, public CZ01ColorChangeListener {
 public:
  CStaticImage(const CRect& size, CBitmap* bitmap);
  ~CStaticImage() override;

  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  void colorsChanged(const ColorMap& colors) override { (void)colors; }
  // "image" names the image to show; an unknown name shows none.
  void attributesChanged(const AttributeMap& attributes) override;

  // An empty link (the default) leaves the image not clickable.
  void setLink(const std::string& text) { link = text; }
  const std::string& getLink() const { return link; }
  // Enters each pair whose name is new, taking a reference on its image.
  void addImages(const std::map<std::string, CBitmap*>& more);
  const std::map<std::string, CBitmap*>& getImages() const { return images; }

 private:
  std::string link;
  // Holds one reference on each image; the shown one's is the background's.
  std::map<std::string, CBitmap*> images;
};

}  // namespace VSTGUI
