#pragma once
// Two hierarchical menus of the control set: the file menu and the preset menu. Each owns its
// root menu (the owner fills it through getRootMenu) and keeps one attached view, a view that goes
// with the menu: the file menu tells it when it is attached to or removed from a parent, the
// preset menu shows and hides it with itself. GUI thread only.

#include <cstdint>
#include <string>

#include "toolkit/option_menu1.h"

namespace VSTGUI {

// What a preset menu lists and how: two texts, a value, a limit and an option.
struct PresetMenuSettings {
  std::string firstText;
  std::string secondText;
  int64_t value = 0;
  int64_t limit = 2048;
  int32_t option = 0;
};

PresetMenuSettings makePresetMenuSettings(const std::string& firstText,
                                          const std::string& secondText);

// A wrapper around a root menu made here; background and clickBackground are the root menu's,
// background also the display's, displayStyle the display's style bits.
class CFileMenu : public COptionMenu1Wrapper {
 public:
  // attachedView is referenced (may be null).
  CFileMenu(const CRect& size, CControlListener* listener, int64_t tag, CView* attachedView,
            int32_t displayStyle, CBitmap* background, CBitmap* clickBackground,
            bool keysEnabled = false);
  ~CFileMenu() override;

  // The attached view, when it is not placed in a container of its own, follows the menu into
  // and out of its parent.
  bool attached(CView* parent) override;
  bool removed(CView* parent) override;
  bool isTypeOf(const char* name) const override;

  CView* getAttachedView() const { return attachedView; }

 private:
  CView* attachedView;
  bool attachedAlong = false;  // the attached view was attached by this menu
};

class CPresetMenu : public COptionMenu1Wrapper {
 public:
  // Popup style of the root menu by mode.
  static constexpr int32_t kPopupStyleOther = 0x4000;

  // attachedView is referenced (may be null); menuIndex is read once (null: 0). mode 1 gives the
  // root menu popup style 0, any other mode kPopupStyleOther.
  CPresetMenu(const CRect& size, CControlListener* listener, int64_t tag, CView* attachedView,
              int32_t displayStyle, const std::string& firstText, const std::string& secondText,
              const int32_t* menuIndex, CBitmap* background, CBitmap* clickBackground,
              bool keysEnabled, CBitmap* previousBitmap, CBitmap* nextBitmap, int64_t value,
              int64_t limit, int32_t option, int32_t mode);
  ~CPresetMenu() override;

  void setVisible(bool state) override;
  bool isTypeOf(const char* name) const override;

  int32_t getMenuIndex() const { return menuIndex; }
  // The display text while it replaces the entry title, else the entry title.
  const std::string& getCurrentTitle() const;

  CView* getAttachedView() const { return attachedView; }
  const std::string& getFirstText() const { return firstText; }
  const std::string& getSecondText() const { return secondText; }
  int64_t getPresetMenuValue() const { return value; }
  int64_t getLimit() const { return limit; }
  int32_t getOption() const { return option; }
  int32_t getMode() const { return mode; }

 private:
  CView* attachedView;
  std::string firstText;
  std::string secondText;
  int64_t value;
  int64_t limit;
  int32_t option;
  int32_t menuIndex;
  int32_t mode;
};

}  // namespace VSTGUI
