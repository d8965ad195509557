#pragma once
// A button that opens and closes a panel: a click shows its target view when it is hidden and
// hides it when it is shown, through an expand-view parent or, without one, as an overlay view
// of the target's frame. The attributes "EXPANDX" and "EXPANDY" place the panel's content. As the
// listener of another control it closes the panel on every change of that control. GUI thread
// only.

#include <cstdint>
#include <string>

#include "controls/cz01_role_control.h"
#include "toolkit/base_types.h"
#include "toolkit/control.h"
#include "toolkit/font.h"

namespace VSTGUI {

// The object that shows and hides the views of expand-view buttons.
class CZ01ExpandViewParent {
 public:
  virtual ~CZ01ExpandViewParent() = default;
  virtual void expandView(CView* view) = 0;
  virtual void collapseView(CView* view) = 0;
};

// Construction record of the expand-view button.
struct ExpandViewButtonDesc {
  CRect viewRect;
  float roundRatio = 0.5f;
  CColor offColor = colorBlack;
  CColor onColor = colorRed;
  CColor inactiveColor = colorGrey;
  CColor offColorHover = colorBlack;
  CColor onColorHover = colorRed;
  // The button holds a reference on its target from construction to destruction.
  CView* target = nullptr;
  bool collapseOnRemove = false;
  bool showPressed = true;
  CFontDesc* font = defaultFont;
  CColor fontColor = colorTransparent;
  CColor fontColorHover = colorTransparent;
  std::string title;
  // Borrowed; none: the target is shown as an overlay view of its frame.
  CZ01ExpandViewParent* parent = nullptr;
};

class CZ01ExpandViewButton : public CControl, public CControlListener {
 public:
  CZ01ExpandViewButton(const ExpandViewButtonDesc& desc, CControlListener* listener, int32_t tag);
  ~CZ01ExpandViewButton() override;

  void draw(CDrawContext* context) override;
  void invalid() override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;
  bool removed(CView* parent) override;
  bool isTypeOf(const char* name) const override;
  void setZoom(double factor) override;
  // "EXPANDX" and then "EXPANDY" place the first child of the target.
  void applySettings(const SettingsMap& settings) override;
  // A change of a control this button listens to closes the panel.
  void valueChanged(CControl* control) override;

  // Hands listener to the role container of the panel: the target itself, else the target's
  // first child that is one.
  void setTargetRoleControlListener(CZ01RoleControlListener* listener);

  bool isPressed() const { return pressed; }
  double getExpandX() const { return expandX; }
  double getExpandY() const { return expandY; }
  const ExpandViewButtonDesc& getDesc() const { return desc; }

 private:
  void expandTarget();
  void collapseTarget();
  // Moves the target's first child to (expandX, expandY) times the zoom, keeping its size.
  void placeTargetContent(double zoomFactor);

  ExpandViewButtonDesc desc;
  bool pressed = false;
  CRect zoomedRect;
  double expandX = -1.0;
  double expandY = -1.0;
};

}  // namespace VSTGUI
