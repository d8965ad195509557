#pragma once
// The value-as-text control of editor panels: shows its value formatted with a printf format in
// one vertically centred line, over an optional background, in colours taken from its record
// (normal, highlighted, inactive). A left click or Return lays a number field (CNumEdit) over it;
// when the field closes the display takes the typed value, clamped by the field to the record's
// range, and tells its listener in one edit gesture. The display itself never clamps its value.
// GUI thread only.

#include <cstddef>
#include <cstdint>

#include "controls/control_records.h"
#include "toolkit/control.h"

namespace VSTGUI {

class CNumEdit;

inline constexpr std::size_t kTextDisplayTextSize = 256;
using TextDisplayText = char[kTextDisplayTextSize];

// Writes the shown text of value into text (zeroed first; cut at 255 characters). With
// integerDisplay the value is truncated toward zero to a 32-bit integer and the format must hold
// one integer conversion (%d, %i, %u, %x, %X, %o, %c); otherwise one floating-point conversion.
// Any other format, or none, leaves the text empty.
void formatTextDisplayValue(const TextDisplayDesc& desc, double value, TextDisplayText& text);

class CZ01TextDisplay : public CControl {
 public:
  CZ01TextDisplay(const TextDisplayDesc& desc, CControlListener* listener, int32_t tag);
  ~CZ01TextDisplay() override;

  CMessageResult notify(CBaseObject* sender, const char* message) override;
  void draw(CDrawContext* context) override;
  void drawOverlay(CDrawContext* context, const CRect& updateRect, int32_t pass) override;
  void invalid() override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const int32_t& buttons) override;
  bool onWheel(const CPoint& where, const int32_t& axis, const float& distance,
               const int32_t& buttons) override;
  int32_t onKeyDown(KeyCode& key) override;
  void looseFocus() override;
  void takeFocus() override;
  bool isTypeOf(const char* name) const override;
  void setZoom(double factor) override;

  const TextDisplayDesc& getDesc() const { return desc; }
  // The number field of the last edit (kept after it closed until the next edit), or null.
  CNumEdit* getEditField() const { return editField; }

 private:
  void openEditField();
  void releaseEditField();
  // The field's value when it opened: a close that leaves it there is no edit.
  double valueOf(const CNumEdit* field) const;

  TextDisplayDesc desc;
  CNumEdit* editField = nullptr;
  double openedValue = 0.0;
};

}  // namespace VSTGUI
