#include "controls/file_menus.h"

#include <cstring>

namespace VSTGUI {

namespace {

// A root menu handed to a wrapper, which takes its own reference.
COptionMenu1* newRootMenu(CBitmap* background, CBitmap* clickBackground, int32_t popupStyle) {
  return new COptionMenu1(CRect(), nullptr, 0, background, clickBackground, popupStyle);
}

CView* rememberedView(CView* view) {
  if (view != nullptr) view->remember();
  return view;
}

bool namesMenuClass(const char* name, const char* own) {
  return name != nullptr && std::strcmp(name, own) == 0;
}

}  // namespace

PresetMenuSettings makePresetMenuSettings(const std::string& firstText,
                                          const std::string& secondText) {
  PresetMenuSettings settings;
  settings.firstText = firstText;
  settings.secondText = secondText;
  return settings;
}

// ---- File menu ----

CFileMenu::CFileMenu(const CRect& r, CControlListener* l, int64_t t, CView* view,
                     int32_t displayStyle, CBitmap* background, CBitmap* clickBackground,
                     bool keysEnabled)
    : COptionMenu1Wrapper(r, l, t, newRootMenu(background, clickBackground, 0), keysEnabled,
                          nullptr, nullptr, background, 0, displayStyle),
      attachedView(rememberedView(view)) {
  rootMenu->forget();  // the wrapper holds its own reference
}

CFileMenu::~CFileMenu() {
  if (attachedView == nullptr) return;
  if (attachedAlong && attachedView->isAttachedToTree()) attachedView->removed(getParentView());
  attachedView->forget();
}

bool CFileMenu::attached(CView* parent) {
  if (!COptionMenu1Wrapper::attached(parent)) return false;
  if (attachedView != nullptr && !attachedView->isAttachedToTree())
    attachedAlong = attachedView->attached(parent);
  return true;
}

bool CFileMenu::removed(CView* parent) {
  if (attachedAlong && attachedView->isAttachedToTree()) attachedView->removed(parent);
  attachedAlong = false;
  return COptionMenu1Wrapper::removed(parent);
}

bool CFileMenu::isTypeOf(const char* name) const {
  return namesMenuClass(name, "CFileMenu") || COptionMenu1Wrapper::isTypeOf(name);
}

// ---- Preset menu ----

CPresetMenu::CPresetMenu(const CRect& r, CControlListener* l, int64_t t, CView* view,
                         int32_t displayStyle, const std::string& first, const std::string& second,
                         const int32_t* index, CBitmap* background, CBitmap* clickBackground,
                         bool keysEnabled, CBitmap* previousBitmap, CBitmap* nextBitmap,
                         int64_t v, int64_t lim, int32_t opt, int32_t m)
    : COptionMenu1Wrapper(r, l, t,
                          newRootMenu(background, clickBackground, m == 1 ? 0 : kPopupStyleOther),
                          keysEnabled, previousBitmap, nextBitmap, background, 0, displayStyle),
      attachedView(rememberedView(view)),
      firstText(first),
      secondText(second),
      value(v),
      limit(lim),
      option(opt),
      menuIndex(index != nullptr ? *index : 0),
      mode(m) {
  rootMenu->forget();
}

CPresetMenu::~CPresetMenu() {
  if (attachedView != nullptr) attachedView->forget();
}

void CPresetMenu::setVisible(bool state) {
  COptionMenu1Wrapper::setVisible(state);
  if (attachedView != nullptr) attachedView->setVisible(state);
}

const std::string& CPresetMenu::getCurrentTitle() const {
  return isDisplayTextShown() ? getDisplayText() : getEntryTitle();
}

bool CPresetMenu::isTypeOf(const char* name) const {
  return namesMenuClass(name, "CPresetMenu") || COptionMenu1Wrapper::isTypeOf(name);
}

}  // namespace VSTGUI
