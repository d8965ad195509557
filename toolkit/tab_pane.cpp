/*
 * Builds a container page that remembers its frame and answers type queries from a fixed list of
 * names, without asking its base class.
 */
#include "toolkit/tab_pane.h"

#include <cstring>

namespace VSTGUI {

TabPane::TabPane(const CRect& rect, CFrame* f, CBitmap* bg)
    : CViewContainer(rect, f, bg), ownerFrame(f) {
  CView::setBackground(bg);
}

bool TabPane::isTypeOf(const char* name) const {
  if (!name) return false;
  return strcmp(name, "TabPane") == 0 || strcmp(name, "CViewContainer") == 0 ||
         strcmp(name, "CView") == 0;
}

}  // namespace VSTGUI
