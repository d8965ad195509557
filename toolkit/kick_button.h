#pragma once
// A momentary image button: pressing shows the pressed face and sets the
// value to the maximum, releasing returns it to the minimum. The listener
// hears the pressed value and then the return, so an owner that acts on a
// non-zero value acts once per press.
//
// The face comes from the background bitmap: its upper frame (one image
// high) while released, its lower frame while pressed. A second image, when
// set, is drawn whole as the pressed face instead. A hover background (the
// view's hover background with hover highlighting on) replaces the face
// while the pointer is over the released button.

#include <cstdint>

#include "toolkit/control.h"

namespace VSTGUI {

// Controls whose bitmap holds several stacked images of one height.
class IMultiBitmapControl {
 public:
  virtual ~IMultiBitmapControl() = default;
  virtual void setHeightOfOneImage(double height) { heightOfOneImage = height; }
  virtual double getHeightOfOneImage() const { return heightOfOneImage; }
  virtual void setNumSubPixmaps(int32_t count) { subPixmaps = count; }
  virtual int32_t getNumSubPixmaps() const { return subPixmaps; }

 protected:
  double heightOfOneImage = 0;
  int32_t subPixmaps = 2;
};

class CKickButton : public CControl, public IMultiBitmapControl {
 public:
  // The height of one image is the view's height; offset moves the
  // bitmap's origin.
  CKickButton(const CRect& size, CControlListener* listener = nullptr, int64_t tag = 0,
              CBitmap* background = nullptr, const CPoint& offset = CPoint());
  ~CKickButton() override;

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;
  // Space presses and releases the button in one go.
  int32_t onKeyDown(KeyCode& key) override;
  bool isTypeOf(const char* name) const override;

  // True keeps the pressed state while the pointer is dragged outside.
  virtual void setStayPressedOutside(bool state) { stayPressedOutside = state; }
  bool getStayPressedOutside() const { return stayPressedOutside; }
  // The pressed face drawn whole in place of the bitmap's lower frame
  // (referenced; null removes it).
  virtual void setSecondBitmap(CBitmap* bitmap);
  CBitmap* getSecondBitmap() const { return secondBitmap; }
  // Sets the hover background and switches hover highlighting on (off
  // with null).
  virtual void setHoverImage(CBitmap* bitmap);
  const CPoint& getOffset() const { return offset; }

 protected:
  // Value at press; while the button is held the value is max inside the
  // button and this value outside (unless it stays pressed).
  CPoint offset;
  double pressValue = 0;
  bool stayPressedOutside = false;
  CBitmap* secondBitmap = nullptr;
};

}  // namespace VSTGUI
