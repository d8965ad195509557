#pragma once
// A control that shows one slot of a pool of numbered, renameable slots:
// a click opens a popup of every slot, the arrow keys step through them,
// a pen button renames the current one and a second button offers the
// slots in a menu of its own, reported through a throw-away control. GUI
// thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "controls/popup_on_release_control.h"
#include "toolkit/control.h"
#include "toolkit/font.h"

namespace VSTGUI {

class COptionMenu2;
class CTextEdit;

// One line of a pool's description.
struct OptionMenuPoolItem {
  int32_t kind = 0;  // 0 range of ids, 1 single entry
  int32_t first = 0;
  int32_t last = 0;
  std::string label;  // single entry
  std::string name;   // shown after a range entry's number
  // "%c" the number as one character, "%02d" two digits, else decimal.
  std::string numberFormat;
  int32_t numberBase = 0;
  bool prefixed = false;
  bool hasUserName = false;
};

// One selectable slot.
struct OptionMenuPoolEntry {
  int32_t id = 0;
  std::string label;
  int32_t numberBase = 0;
  std::string numberFormat;
  bool prefixed = false;
  std::string name;
  std::string defaultName;
  std::string secondLabel;
  std::string secondName;
  bool hasUserName = false;
};

struct OptionMenuPoolDesc {
  CRect rect;
  CColor bodyFill = colorTransparent;
  CColor bodyFillHighlighted = colorTransparent;
  CColor bodyFrame = colorTransparent;
  CColor bodyFrameHighlighted = colorTransparent;
  double lineWidth = 1;
  CRect textRect;
  CFontDesc* textFont = kFontSystem;
  CColor textColor = colorTransparent;
  CColor textHoverColor = colorTransparent;
  CRect secondValueRect;
  CFontDesc* secondValueFont = kFontSystem;
  CColor secondValueColor = colorTransparent;
  CColor secondValueHoverColor = colorTransparent;
  std::vector<OptionMenuPoolItem> items;
  int32_t minId = 0;
  int32_t maxId = 1;
  int32_t defaultId = 0;
  CFontDesc* renameFont = kFontSystem;
  CRect leftButtonRect;
  int32_t leftButtonKind = 0;  // 0 none, 1 pen symbol, 2 titled
  float leftButtonCornerFactor = 0;
  CColor leftButtonFill = colorTransparent;
  CColor leftButtonLine = colorTransparent;
  std::string leftButtonTitle;
  CFontDesc* leftButtonTitleFont = kFontSystem;
  CColor leftButtonTitleColor = colorTransparent;
  bool useSecondLabel = false;
  CRect rightButtonRect;
  int32_t rightButtonKind = 0;  // 0 none, 2 titled
  float rightButtonCornerFactor = 0;
  CColor rightButtonFill = colorTransparent;
  std::string rightButtonTitle;
  CFontDesc* rightButtonTitleFont = kFontSystem;
  CColor rightButtonTitleColor = colorTransparent;
  int32_t rightMenuTag = 0;
  // Carried by the record, not read by the control.
  CColor unusedColor1 = colorTransparent;
  CColor unusedColor2 = colorTransparent;
  double unusedNumber = 0;
  CRect unusedRect;
};

// The number text of a pool slot: "%c" one character, "%02d" two digits,
// anything else a plain decimal number. The format is compared, never
// passed to printf.
std::string poolNumberText(const std::string& format, int32_t number);
// The entries a pool description makes, in item order.
std::vector<OptionMenuPoolEntry> makePoolEntries(const std::vector<OptionMenuPoolItem>& items);

// The control through which a pick from the second menu is reported.
class TempCControl : public CControl {
 public:
  TempCControl() : CControl(CRect()) {}
  void draw(CDrawContext* context) override { (void)context; }
  bool isTypeOf(const char* name) const override;
};

class CZ01OptionMenuPool : public PopupOnReleaseControl {
 public:
  CZ01OptionMenuPool(const OptionMenuPoolDesc& desc, CControlListener* listener, int64_t tag);
  ~CZ01OptionMenuPool() override;

  CMessageResult notify(CBaseObject* sender, const char* message) override;
  void draw(CDrawContext* context) override;
  void invalid() override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  bool onWheel(const CPoint& where, const int32_t& axis, const float& distance,
               const int32_t& buttons) override;
  int32_t onKeyDown(KeyCode& key) override;
  bool isTypeOf(const char* name) const override;
  void setZoom(double factor) override;

  const std::vector<OptionMenuPoolEntry>& getEntries() const { return entries; }
  // The entry whose id is the value (as an integer), or null.
  const OptionMenuPoolEntry* currentEntry() const;
  const OptionMenuPoolEntry* entryById(int32_t id) const;
  COptionMenu2* getBodyPopup() const { return bodyPopup; }
  COptionMenu2* getRightPopup() const { return rightPopup; }
  CTextEdit* getRenameEntry() const { return renameEntry; }
  const CRect& getLiveTextRect() const { return textRect; }

 private:
  OptionMenuPoolEntry* mutableEntryById(int32_t id);
  void openRename();
  void openPopup(const CPoint& where, bool right);
  // Removes a popup or the rename entry from its parent, keeping the
  // control's own reference (it is released when the next one opens or the
  // control goes).
  static void detachKept(CView* view);
  void selectByKey(int32_t direction);
  void drawTextIn(CDrawContext* context, const CRect& r, const OptionMenuPoolEntry* entry,
                  CFontDesc* font, const CColor& color, const CColor& hover);
  void drawButton(CDrawContext* context, const CRect& r, float corner, const CColor& fill,
                  const std::string& title, CFontDesc* font, const CColor& color);
  CRect absolute(const CRect& r) const;

  OptionMenuPoolDesc desc;
  std::vector<OptionMenuPoolEntry> entries;
  CRect textRect, secondValueRect, leftButtonRect, rightButtonRect;
  double lineWidth = 1;
  COptionMenu2* bodyPopup = nullptr;
  COptionMenu2* rightPopup = nullptr;
  CTextEdit* renameEntry = nullptr;
};

}  // namespace VSTGUI
