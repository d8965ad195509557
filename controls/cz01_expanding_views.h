#pragma once
// Views that show one of several child views (or take one of several sizes) by the value of a
// selector control, and two scrolling containers that stack such views: in one list or in
// columns, and in rows of three. GUI thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "toolkit/control.h"
#include "toolkit/view_container.h"

namespace VSTGUI {

class CScrollView;
class CZ01ExpandingView;

// The control-listener and value-listener parts of one object: both interfaces name their call
// valueChanged, so each part hands it to an operation of its own.
class CZ01ControlListenerPart : public CControlListener {
 public:
  void valueChanged(CControl* control) final { controlChanged(control); }

 protected:
  virtual void controlChanged(CControl* control) = 0;
};

class CZ01ValueListenerPart : public CControlValueListener {
 public:
  void valueChanged(CControl* control) final { controlValueChanged(control); }

 protected:
  virtual void controlValueChanged(CControl* control) = 0;
};

class CZ01ExpandingViewSizeChangeListener {
 public:
  virtual ~CZ01ExpandingViewSizeChangeListener() = default;
  // view took a new size.
  virtual void sizeChanged(CZ01ExpandingView* view) = 0;
};

class CZ01ExpandingView : public CViewContainer,
                          public CZ01ControlListenerPart,
                          public CZ01ValueListenerPart {
 public:
  // forward hears the control notifications the view gets (may be null).
  CZ01ExpandingView(const CRect& rect, CFrame* frame, CControlListener* forward);
  ~CZ01ExpandingView() override;

  // The view becomes the control's listener and value listener; its value picks the state.
  void setSelector(CControl* control);
  CControl* getSelector() const { return selector; }
  // A state's view (handed over: the expanding view releases it) or size; a state keeps the
  // entry it got first.
  void addStateView(int32_t state, CView* view);
  void addStateSize(int32_t state, const CRect& rect);
  void setSizeListener(CZ01ExpandingViewSizeChangeListener* listener) { sizeListener = listener; }
  CZ01ExpandingViewSizeChangeListener* getSizeListener() const { return sizeListener; }
  int32_t getState() const { return state; }
  // Stores the state and sets the selector's value to it.
  void setState(int32_t newState);
  CView* getShownView() const { return shown; }

  void setZoom(double factor) override;
  bool isTypeOf(const char* name) const override;

  // CControlListener calls other than valueChanged are passed on to the forwarding listener.
  void controlBeginEdit(CControl* control) override;
  void controlEndEdit(CControl* control) override;

 protected:
  void controlChanged(CControl* control) override;
  void controlValueChanged(CControl* control) override;

 private:
  // Shows the view or takes the size of the selector's state and tells the size listener.
  void update();

  std::map<int32_t, CView*> stateViews;
  std::map<int32_t, CRect> stateSizes;
  CControl* selector = nullptr;
  CView* shown = nullptr;
  CZ01ExpandingViewSizeChangeListener* sizeListener = nullptr;
  CRect initialRect;
  int32_t state = 0;
  CControlListener* forward = nullptr;
};

// Construction record of the containers of expanding views.
struct ExpandingViewsContainerDesc {
  CRect viewRect;
  CFrame* frame = nullptr;
  CColor backgroundColor = colorTransparent;
  CRect scrollViewRect;
  double scrollbarWidth = 8.0;
  CColor scrollerColor = colorTransparent;
  CColor scrollbarBackgroundColor = colorTransparent;
  CColor scrollbarFrameColor = colorTransparent;
  int32_t columns = 0;  // 0: one vertical list
  double horizontalSpacing = 0.0;
  double verticalSpacing = 0.0;
  std::string name;
};

// Stacks expanding views in a scroll view and lays them out again whenever one changes size.
class CZ01ExpandingViewsContainer : public CViewContainer,
                                    public CZ01ExpandingViewSizeChangeListener {
 public:
  explicit CZ01ExpandingViewsContainer(const ExpandingViewsContainerDesc& desc);

  void addExpandingView(CZ01ExpandingView* view);
  void removeExpandingView(CZ01ExpandingView* view);
  void getStates(std::vector<int32_t>& states) const;
  void setStates(const std::vector<int32_t>& states);
  void sizeChanged(CZ01ExpandingView* view) override;
  bool isTypeOf(const char* name) const override;

  CScrollView* getScrollView() const { return scrollView; }
  const std::vector<CZ01ExpandingView*>& getExpandingViews() const { return views; }

 private:
  void layoutColumns();
  void layoutList();

  ExpandingViewsContainerDesc desc;
  CScrollView* scrollView = nullptr;
  std::vector<CZ01ExpandingView*> views;
};

// Lists views in a scroll view, three to a row.
class CZ01ExpandingViewsContainer01 : public CViewContainer {
 public:
  explicit CZ01ExpandingViewsContainer01(const ExpandingViewsContainerDesc& desc);

  // The view's place in the list (appended and added to the scroll view when new).
  int32_t addListedView(CView* view);
  void removeListedView(CView* view);
  void layoutRows();
  bool isTypeOf(const char* name) const override;

  CScrollView* getScrollView() const { return scrollView; }
  const std::vector<CView*>& getListedViews() const { return views; }

 private:
  ExpandingViewsContainerDesc desc;
  CScrollView* scrollView = nullptr;
  std::vector<CView*> views;
};

}  // namespace VSTGUI
