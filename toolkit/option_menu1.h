#pragma once
// A hierarchical menu control: entries with tags in nested menus, a popup
// built from the whole tree, and a wrapper that shows the current entry
// (or its path), steps through the tagged entries of every menu in order
// with two kick buttons or the arrow keys, and reports choices to its
// listener.
//
// Popup commands run consecutively over the tree: each menu takes a block
// as large as its entry count before its submenus take theirs, depth
// first. Column breaks are kept in the popup model (PopupMenuItem); window
// systems without menu columns show the items in one column.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/option_wrapper.h"
#include "toolkit/param_display.h"
#include "toolkit/platform_window.h"
#include "toolkit/view_container.h"

namespace VSTGUI {

class COptionMenu1;
class COptionMenu1Wrapper;
class CKickButton;

class CMenuItem1 : public CBaseObject {
 public:
  enum Flags : int32_t {
    kDisabled = 0x1,
    kTitle = 0x2,
    kChecked = 0x4,
    kSeparator = 0x8,
  };

  explicit CMenuItem1(const char* title = nullptr, int32_t tag = -1, int32_t flags = 0);
  ~CMenuItem1() override;

  // Every '&' is doubled so the native menu shows it; a trailing one is
  // dropped.
  virtual void setTitle(const char* title);
  // Referenced; null removes it.
  virtual void setSubmenu(COptionMenu1* menu);
  virtual void setKey(const char* key, int32_t modifiers = 0);
  virtual void setEnabled(bool state);
  virtual void setChecked(bool state);
  virtual void setIsTitle(bool state);
  virtual void setIsSeparator(bool state);
  // Referenced; null removes it.
  virtual void setIcon(CBitmap* bitmap);
  virtual void setTag(int32_t value) { tag = value; }

  const char* getTitle() const { return title ? title->c_str() : nullptr; }
  const char* getKey() const { return key ? key->c_str() : nullptr; }
  COptionMenu1* getSubmenu() const { return submenu; }
  CBitmap* getIcon() const { return icon; }
  int32_t getFlags() const { return flags; }
  int32_t getKeyModifiers() const { return keyModifiers; }
  int32_t getTag() const { return tag; }
  bool isEnabled() const { return !(flags & kDisabled); }
  bool isTitle() const { return (flags & kTitle) != 0; }
  bool isChecked() const { return (flags & kChecked) != 0; }
  bool isSeparator() const { return (flags & kSeparator) != 0; }
  // An entry the wrapper can step to: a tag of 0 or more, no separator,
  // no submenu.
  bool hasTag() const { return tag >= 0 && !isSeparator() && !submenu; }

 private:
  static void setFlag(int32_t& flags, int32_t bit, bool state);

  std::optional<std::string> title;
  std::optional<std::string> key;
  COptionMenu1* submenu = nullptr;
  CBitmap* icon = nullptr;
  int32_t flags = 0;
  int32_t keyModifiers = 0;
  int32_t tag = -1;
};

// Popup style bits of COptionMenu1.
inline constexpr int32_t kMenu1CheckStyle = 0x1;
inline constexpr int32_t kMenu1ShowCurrentChecked = 0x400;
// Menus of this many entries or more get no columns.
inline constexpr int32_t kMenu1ColumnLimit = 160;

// The wrapper whose popup is open; set before a wrapper opens its popup.
extern COptionMenu1Wrapper* currentMenuWrapper;

class COptionMenu1 : public CControl {
 public:
  COptionMenu1(const CRect& size = CRect(), CControlListener* listener = nullptr, int64_t tag = 0,
               CBitmap* background = nullptr, CBitmap* clickBackground = nullptr,
               int32_t style = 0);
  ~COptionMenu1() override;

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  void looseFocus() override;
  // Shows the popup and applies the choice.
  void takeFocus() override;
  bool isTypeOf(const char* name) const override;
  void setValue(double x) override;

  // Makes the entry at index (truncated) current; while a wrapper's popup
  // is open the choice goes on to that wrapper's selectEntry.
  virtual void setCurrent(double index);
  // The tag is also the insert position (-1 or past the end appends).
  virtual CMenuItem1* addEntry(const char* title, int32_t tag = -1, int32_t flags = 0);
  virtual CMenuItem1* addSubmenu(COptionMenu1* menu, const char* title);
  // Takes over the caller's reference.
  virtual CMenuItem1* insertEntry(CMenuItem1* entry, int32_t position = -1);
  virtual CMenuItem1* addSeparator();
  virtual CMenuItem1* getCurrent() const;
  virtual int32_t getCurrentIndex(bool countSeparators = true) const;
  // Clamped to the last entry; null when empty.
  virtual CMenuItem1* getEntry(int32_t index) const;
  virtual int32_t getNbEntries() const { return int32_t(entries.size()); }
  virtual bool setCurrentIndex(int32_t index);
  virtual bool removeEntry(int32_t index);
  virtual bool removeAllEntries();
  virtual int32_t getIndexOfTitle(const char* title) const;
  // Title and tag of the entry at index (a separator gives "-"); false when
  // index names no entry.
  virtual bool getEntryText(int32_t index, std::string& title, int32_t& tag) const;
  virtual bool checkEntry(int32_t index, bool state);
  virtual bool checkEntryAlone(int32_t index);
  virtual bool isCheckedEntry(int32_t index) const;
  virtual void setNbItemsPerColumn(int32_t count) { itemsPerColumn = count; }
  virtual int32_t getNbItemsPerColumn() const { return itemsPerColumn; }

  // The popup model of this menu and its submenus; commands start at
  // counter, which ends past this tree's last command.
  void buildNativeMenu(PopupMenuModel& model, int32_t& counter) const;
  // The menu and entry index a command of buildNativeMenu names.
  COptionMenu1* findCommand(int32_t command, int32_t& index);

  COptionMenu1* getParentMenu() const { return parentMenu; }
  // The submenus in entry order.
  std::vector<COptionMenu1*> getSubmenus() const;
  const std::string& getName() const { return name; }
  void setName(const std::string& text) { name = text; }
  void setPopupPosition(const CPoint& where) { popupPosition = where; }
  const CPoint& getPopupPosition() const { return popupPosition; }
  int32_t getLastCommand() const { return lastCommand; }
  COptionMenu1* getLastChosenMenu() const { return lastChosenMenu; }
  void setLastButtons(int32_t buttons) { lastButtons = buttons; }
  int32_t getMenuStyle() const { return style; }
  void setMenuStyle(int32_t value) { style = value; }
  void setDisplayText(const char* text);
  void clearDisplayText();
  bool isDisplayTextUsed() const { return displayTextUsed; }
  const std::string& getDisplayText() const { return displayText; }

 private:
  COptionMenu1* findCommand(int32_t command, int32_t& counter, int32_t& index);

  bool popupOpen = false;
  std::vector<CMenuItem1*> entries;
  int32_t currentIndex = -1;
  CBitmap* clickBackground = nullptr;
  int32_t lastButtons = 8;
  int32_t itemsPerColumn = -1;
  int32_t lastCommand = -1;
  int32_t style = 0;
  COptionMenu1* lastChosenMenu = nullptr;
  COptionMenu1* parentMenu = nullptr;
  CPoint popupPosition;
  std::string displayText;
  bool displayTextUsed = false;
  std::string name;
};

// Holds the step buttons beside a wrapper; its parent is the wrapper.
class CViewContainerAttached : public CViewContainer {
 public:
  CViewContainerAttached(const CRect& size, CFrame* frame = nullptr, CBitmap* background = nullptr)
      : CViewContainer(size, frame, background) {}
  ~CViewContainerAttached() override = default;
};

class COptionMenu1Wrapper : public CParamDisplay, public CControlListener, public OptionWrapper {
 public:
  // Step button tags.
  static constexpr int64_t kPreviousTag = 10;
  static constexpr int64_t kNextTag = 11;

  // layout 0: both step buttons stacked at the right end; 1: side by side
  // at the right end; 2: previous at the left end (moved in by gap), next
  // at the right end, the text narrowed between them. The step buttons are
  // made only for the bitmaps given. rootMenu is referenced. style is the
  // display's style.
  COptionMenu1Wrapper(const CRect& size, CControlListener* listener, int64_t tag,
                      COptionMenu1* rootMenu, bool keysEnabled = false,
                      CBitmap* previousBitmap = nullptr, CBitmap* nextBitmap = nullptr,
                      CBitmap* background = nullptr, int32_t layout = 0, int32_t style = 0,
                      double gap = 0, double stepAreaMargin = 0, int32_t wideHit = 0);
  ~COptionMenu1Wrapper() override;

  void draw(CDrawContext* context) override;
  void drawOverlay(CDrawContext* context, const CRect& updateRect, int32_t pass) override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;
  int32_t onKeyDown(KeyCode& key) override;
  bool isTypeOf(const char* name) const override;
  void setZoom(double factor) override;
  bool attached(CView* parent) override;
  bool removed(CView* parent) override;
  void setFrame(CFrame* newFrame) override;

  // The step buttons.
  void valueChanged(CControl* control) override;
  // The current entry's tag.
  int32_t getPresetValue() override;

  // Makes entry index of menu (a menu of this tree) current, rebuilds the
  // path, sets the value to index and tells the listener.
  virtual void selectEntry(int32_t index, COptionMenu1* menu);
  // Steps to the next (previous) tagged entry of the tree; false when none
  // is left.
  virtual bool nextEntry();
  virtual bool previousEntry();
  // Follows "sub/sub/title"; false when no entry matches.
  virtual bool selectEntryByPathText(const char* text);
  virtual void setDisplayText(const char* text);
  virtual void clearDisplayText();

  COptionMenu1* getRootMenu() const { return rootMenu; }
  const std::vector<int32_t>& getPath() const { return path; }
  const std::string& getPathText() const { return pathText; }
  int32_t getCurrentIndex() const { return currentIndex; }
  int32_t getCurrentTag() const { return currentTag; }
  COptionMenu1* getCurrentMenu() const { return currentMenu; }
  const std::string& getEntryTitle() const { return entryTitle; }
  const std::string& getDisplayText() const { return displayText; }
  bool isDisplayTextShown() const { return displayTextShown; }
  // The text draw shows: the display text when set, else the entry title.
  const std::string& getShownText() const;
  CViewContainerAttached* getFirstContainer() const { return firstContainer; }
  CViewContainerAttached* getSecondContainer() const { return secondContainer; }
  CKickButton* getPreviousButton() const { return previousButton; }
  CKickButton* getNextButton() const { return nextButton; }
  bool getKeysEnabled() const { return keysEnabled; }
  double getStepAreaMargin() const { return stepAreaMargin; }

 protected:
  // The entry to step to from the current one; menu null when none.
  bool findStep(bool forward, COptionMenu1*& menu, int32_t& index) const;
  // Offers a left click to the step containers; true when a button took it.
  bool offerToSteps(CPoint& where, const int32_t& buttons);
  void attachContainers();

  COptionMenu1* rootMenu = nullptr;
  std::vector<int32_t> path;
  std::string pathText;
  CViewContainerAttached* firstContainer = nullptr;
  CViewContainerAttached* secondContainer = nullptr;
  int32_t currentIndex = -1;
  int32_t currentTag = -1;
  int32_t lastButtons = 8;
  std::string entryTitle;
  std::string displayText;
  bool displayTextShown = false;
  bool keysEnabled = false;
  double stepAreaMargin = 0;
  double unzoomedStepAreaMargin = 0;
  int32_t wideHit = 0;
  COptionMenu1* currentMenu = nullptr;
  CKickButton* previousButton = nullptr;
  CKickButton* nextButton = nullptr;
  // The container that took the last press, gets its moves and release.
  CViewContainerAttached* pressedContainer = nullptr;
};

}  // namespace VSTGUI
