#pragma once
// One page of a tabbed panel: a plain view container the panel fills with
// the controls of that tab and hands to CTabView::addTab.

#include "toolkit/view_container.h"

namespace VSTGUI {

class TabPane : public CViewContainer {
 public:
  TabPane(const CRect& size, CFrame* frame, CBitmap* background = nullptr);
  ~TabPane() override = default;

  // True for "TabPane", "CViewContainer" and "CView".
  bool isTypeOf(const char* name) const override;
  // The frame the pane was built for (the pane itself does not use it).
  CFrame* getOwnerFrame() const { return ownerFrame; }

 private:
  CFrame* ownerFrame = nullptr;
};

}  // namespace VSTGUI
