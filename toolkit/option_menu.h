#pragma once
// A control that shows the title of its current entry and, when clicked,
// opens a native popup menu built from its entries, with submenus,
// separators, check marks and column breaks. The chosen entry becomes the
// current entry of the menu (or submenu) that holds it, and the listener is
// told with that menu as the control.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/param_display.h"
#include "toolkit/platform_window.h"

namespace VSTGUI {

class COptionMenu;

class CMenuItem : public CBaseObject {
 public:
  enum Flags : int32_t {
    kDisabled = 0x1,
    kTitle = 0x2,
    kChecked = 0x4,
    kSeparator = 0x8,
    kNoCheck = 0x10,
  };

  explicit CMenuItem(const char* title = nullptr, int32_t flags = 0);
  ~CMenuItem() override;

  virtual void setTitle(const char* title);
  virtual void setSubmenu(COptionMenu* menu);
  virtual void setKey(const char* key, int32_t modifiers = 0);
  virtual void setEnabled(bool state);
  virtual void setChecked(bool state);
  virtual void setIsTitle(bool state);
  virtual void setIsSeparator(bool state);
  virtual void setIcon(CBitmap* bitmap);

  const char* getTitle() const { return title ? title->c_str() : nullptr; }
  bool isEnabled() const { return !(flags & kDisabled); }
  bool isTitle() const { return (flags & kTitle) != 0; }
  bool isChecked() const { return (flags & kChecked) != 0; }
  bool isSeparator() const { return (flags & kSeparator) != 0; }
  const std::string& getIdentifier() const { return identifier; }
  void setIdentifier(const std::string& id) { identifier = id; }
  const std::string& getDisplayText() const { return displayText; }
  void setDisplayText(const std::string& t) { displayText = t; }
  // The views configuration the entry stands for; empty unless set.
  const std::string& getConfigurationName() const { return configurationName; }
  void setConfigurationName(const std::string& name) { configurationName = name; }
  const char* getKey() const { return key ? key->c_str() : nullptr; }
  int32_t getKeyModifiers() const { return keyModifiers; }
  COptionMenu* getSubmenu() const { return submenu; }
  CBitmap* getIcon() const { return icon; }
  int32_t getFlags() const { return flags; }

 private:
  std::optional<std::string> title;
  std::optional<std::string> key;
  int32_t keyModifiers = 0;
  COptionMenu* submenu = nullptr;
  CBitmap* icon = nullptr;
  int32_t flags = 0;
  std::string identifier;
  std::string displayText;
  std::string configurationName;
};

// Popup style bits (besides those of the parameter display).
inline constexpr int32_t kCheckStyle = 0x1;
inline constexpr int32_t kShowCurrentChecked = 0x400;

class COptionMenu : public CParamDisplay {
 public:
  COptionMenu(const CRect& size, CControlListener* listener = nullptr, int64_t tag = 0,
              CBitmap* background = nullptr, CBitmap* clickBackground = nullptr, int32_t style = 0);
  ~COptionMenu() override;

  void draw(CDrawContext* context) override;
  void drawOverlay(CDrawContext* context, const CRect& updateRect, int32_t pass) override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  void looseFocus() override;
  // Opens the popup.
  void takeFocus() override;
  bool isTypeOf(const char* name) const override;
  void setValue(double x) override;

  virtual void setChosenIndex(double v);
  virtual CMenuItem* addEntry(const char* title, int32_t index = -1, int32_t flags = 0);
  virtual CMenuItem* addSubmenu(COptionMenu* submenu, const char* title);
  virtual CMenuItem* insertEntry(CMenuItem* entry, int32_t index = -1);
  virtual CMenuItem* addSeparator();
  virtual CMenuItem* getCurrent() const;
  virtual int32_t getCurrentIndex(bool countSeparators = false) const;
  virtual CMenuItem* getEntry(int32_t index) const;
  virtual int32_t getNbEntries() const { return int32_t(entries.size()); }
  virtual bool setCurrent(int32_t index, bool countSeparators = true);
  virtual bool removeEntry(int32_t index);
  virtual bool removeAllEntries();
  virtual int32_t getIndexOfTitle(const char* text) const;
  virtual bool checkEntry(int32_t index, bool state);
  virtual bool checkEntryAlone(int32_t index);
  virtual bool isCheckedEntry(int32_t index) const;
  virtual void setItemsPerColumn(int32_t n) { itemsPerColumn = n; }
  virtual int32_t getItemsPerColumn() const { return itemsPerColumn; }
  virtual void setFurtherFlag(bool state) { furtherFlag = state; }

  int32_t getLastResult() const { return lastResult; }
  COptionMenu* getLastItemMenu(int32_t& index) const;
  COptionMenu* getSubmenu(int32_t index) const;
  void setDisplayText(const char* text);
  void clearDisplayText();
  void setFocusNotifyTarget(CView* view) { focusNotifyTarget = view; }
  void setSuppressDraw(bool state) { suppressDraw = state; }
  void setCheckCurrent(bool state) { checkCurrent = state; }
  bool getCheckCurrent() const { return checkCurrent; }
  void uncheckAll();
  void setReportLocalIndex(bool state) { reportLocalIndex = state; }
  void setPopupAtViewOrigin(bool state) { popupAtViewOrigin = state; }
  const CPoint& getClickPoint() const { return clickPoint; }
  void setClickPoint(const CPoint& p) { clickPoint = p; }

  // Builds the popup model of this menu and its submenus; commands start at
  // counter, which ends past the last command used.
  void buildPopupMenu(PopupMenuModel& model, int32_t& counter);
  // The menu (this or a submenu) and entry index a command names.
  COptionMenu* findCommand(int32_t command, int32_t& index);

 private:
  COptionMenu* findCommand(int32_t command, int32_t& counter, int32_t& index);
  bool hasCurrentEntry() const { return currentIndex >= 0; }

  PopupMenuModel* nativeMenu = nullptr;
  std::vector<CMenuItem*> entries;
  int32_t currentIndex = -1;
  CBitmap* clickBackground = nullptr;
  int32_t lastButtons = 8;
  int32_t itemsPerColumn = -1;
  int32_t lastResult = -1;
  COptionMenu* lastItemMenu = nullptr;
  std::string displayText;
  bool displayTextSet = false;
  CPoint clickPoint;
  CView* focusNotifyTarget = nullptr;
  bool suppressDraw = false;
  bool checkCurrent = false;
  bool reportLocalIndex = false;
  bool popupAtViewOrigin = false;
  bool furtherFlag = false;
};

// Where each item of a popup sits when its column breaks are honoured: a
// break starts a new column at its top.
struct PopupMenuCell {
  int32_t column = 0;
  int32_t row = 0;
};
std::vector<PopupMenuCell> popupMenuColumns(const PopupMenuModel& menu);
// The title a window system shows for an item: a submenu entry marked
// checked gets a check glyph before its title, for menus that cannot
// check a submenu entry themselves.
std::string popupMenuTitle(const PopupMenuItem& item);

}  // namespace VSTGUI
