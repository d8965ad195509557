#pragma once
// A container that turns horizontally scrolling views into pages: a
// previous and a next kick button step through the pages (mode 0 stops at
// the ends, mode 1 has only a next button that wraps), an optional display
// between them shows the page name as a label, a popup of all page names
// or an editable field, and an optional dot opens a naming field on a
// double-click. GUI thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/control.h"
#include "toolkit/view_container.h"

namespace VSTGUI {

class CBitmap;
class CFontDesc;
class CKickButton;
class COptionMenu2;
class CScrollView;
class CTextEdit;
class CTextLabel;

struct PageControllerDesc {
  CFrame* frame = nullptr;
  CRect rect;
  CColor backgroundColor = colorTransparent;
  CColor inactiveBackgroundColor = colorTransparent;
  CColor unusedColor = colorTransparent;
  uint8_t unusedByte = 0;
  // 0 previous and next, stopping at the ends; 1 next only, wrapping;
  // anything else no buttons.
  int32_t mode = 0;
  CBitmap* previousImage = nullptr;
  CBitmap* previousSecondImage = nullptr;
  CBitmap* previousHoverImage = nullptr;
  CBitmap* nextImage = nullptr;
  CBitmap* nextSecondImage = nullptr;
  CBitmap* nextHoverImage = nullptr;
  std::string title;
  std::vector<std::string> knownNames;
  std::vector<std::string> pageNames;
  bool showDisplay = false;
  // 1 label, 2 menu, 3 text field.
  int32_t displayKind = 1;
  uint8_t menuChecksCurrent = 0;
  CColor displayTextColor = colorWhite;
  CFontDesc* displayFont = nullptr;
  bool showNamingDot = false;
  CColor dotColor = colorWhite;
  double menuHoverLightness = 0;
};

// Told when a page controller goes away.
class PageControllerDestroyObserver {
 public:
  virtual ~PageControllerDestroyObserver() = default;
  virtual void pageControllerDestroyed(class CZ01ScrollViewPageController* controller) = 0;
};

class CZ01ScrollViewPageController : public CViewContainer, public CControlListener {
 public:
  static constexpr int64_t kPreviousTag = 10;
  static constexpr int64_t kNextTag = 11;

  CZ01ScrollViewPageController(const PageControllerDesc& desc,
                               CControlListener* outsideListener = nullptr);
  ~CZ01ScrollViewPageController() override;

  CMessageResult notify(CBaseObject* sender, const char* message) override;
  void drawRect(CDrawContext* context, const CRect& updateRect) override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  bool isTypeOf(const char* name) const override;
  void setZoom(double factor) override;
  // Paging: a button pages on its non-zero value only.
  void valueChanged(CControl* control) override;

  // Pages view from now on (not owned); resets to page 0.
  void addScrollView(CScrollView* view);
  void setPage(uint64_t index);
  uint64_t currentPage() const { return page; }
  uint64_t getLastPage() const { return lastPage; }
  void setPageNames(const std::vector<std::string>& names);
  std::vector<std::string> getPageNames() const { return pageNames; }
  bool hasPageName(const std::string& name) const;
  void setDestroyObserver(PageControllerDestroyObserver* observer) { destroyObserver = observer; }
  const std::string& getTitle() const { return desc.title; }
  const std::string& getSecondName() const { return secondName; }
  void setSecondName(const std::string& name) { secondName = name; }
  bool canName() const;

  CKickButton* getPreviousButton() const { return previousButton; }
  CKickButton* getNextButton() const { return nextButton; }
  CTextLabel* getDisplayLabel() const { return displayLabel; }
  COptionMenu2* getDisplayMenu() const { return displayMenu; }
  CTextEdit* getDisplayField() const { return displayField; }
  CTextEdit* getNamingField() const { return namingField; }
  const CRect& getDotRect() const { return dotRect; }

 private:
  void scrollTo(CScrollView* view, uint64_t p) const;
  void scrollAll();
  void showPage();
  void enableButtons();
  void closeNamingField();
  void namePage(const std::string& name);
  double previousWidth() const;
  double nextWidth() const;

  PageControllerDesc desc;
  CControlListener* outsideListener = nullptr;
  std::vector<CScrollView*> views;
  uint64_t page = 0;
  uint64_t lastPage = 0;
  CKickButton* previousButton = nullptr;
  CKickButton* nextButton = nullptr;
  CTextLabel* displayLabel = nullptr;
  COptionMenu2* displayMenu = nullptr;
  CTextEdit* displayField = nullptr;
  CTextEdit* namingField = nullptr;
  std::vector<std::string> pageNames;
  CRect unzoomedDotRect;
  CRect dotRect;
  PageControllerDestroyObserver* destroyObserver = nullptr;
  std::string secondName;
};

}  // namespace VSTGUI
