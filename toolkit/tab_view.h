#pragma once
// A view container showing one of several panes at a time and a strip of
// tab buttons (controls tagged 20000 + index) that switches between them.

#include <cstdint>

#include "toolkit/control.h"
#include "toolkit/view_container.h"

namespace VSTGUI {

// One tab: its pane (the record holds the creator's reference) and button
// (held by the strip).
class CTabChildView : public CBaseObject {
 public:
  CTabChildView(CView* pane, CControl* button) : view(pane), button(button) {}
  ~CTabChildView() override {
    if (view) view->forget();
  }
  CView* view;
  CControl* button;
  CTabChildView* previous = nullptr;
  CTabChildView* next = nullptr;
};

class CTabView : public CViewContainer, public CControlListener {
 public:
  enum TabPosition : int32_t { kPositionLeft = 0, kPositionRight, kPositionTop, kPositionBottom };
  enum Alignment : int32_t { kAlignCenter = 0, kAlignLeft = 1, kAlignRight = 2 };
  static constexpr int64_t kTabTagBase = 20000;

  // tabSize: width of one tab (right - left) and twice its height.
  CTabView(const CRect& size, CFrame* frame, const CRect& tabSize, CBitmap* background = nullptr,
           int32_t tabPosition = kPositionTop);
  ~CTabView() override;

  void setViewSize(const CRect& rect, bool invalidate = true) override;
  bool isTypeOf(const char* name) const override;
  void setZoom(double factor) override;

  virtual bool addTab(CView* pane, CControl* button);
  virtual bool removeTab(CView* pane);
  virtual bool removeAllTabs();
  virtual bool selectTab(int32_t index);
  virtual int32_t getCurrentTab() const { return currentTab; }
  virtual bool getTabViewSize(CRect& rect) const;
  virtual void alignTabs(int32_t alignment = kAlignCenter);

  void valueChanged(CControl* control) override;

  int32_t getNumberOfTabs() const { return numberOfTabs; }
  CViewContainer* getTabStrip() const;
  CView* getCurrentPane() const { return current ? current->view : nullptr; }

 private:
  void setCurrentChild(CTabChildView* child);
  double tabWidth() const { return tabSize.getWidth(); }
  double tabHeight() const { return tabSize.getHeight() / 2; }
  void autosizeHiddenPane(CView* pane, double dw, double dh, double n);

  int32_t numberOfTabs = 0;
  int32_t currentTab = -1;
  int32_t tabPosition;
  CRect tabSize;
  CRect unzoomedTabSize;
  int32_t alignment = 0;
  CTabChildView* first = nullptr;
  CTabChildView* last = nullptr;
  CTabChildView* current = nullptr;
};

}  // namespace VSTGUI
