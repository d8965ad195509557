#pragma once
// The in-place number field: a text edit whose text is always its value
// rendered with a printf format after an offset and a scale, and whose typed
// text is parsed back into a value, clamped to [min, max] and reported to
// its listener. Owners open one over themselves for typed entry
// (openNumEditOver), recognise it in notify by "LooseFocus" and the 'own '
// attribute (numEditOwner), read the value and close it (closeNumEdit).

#include <cstdint>
#include <string>

#include "toolkit/text_edit.h"

namespace VSTGUI {

// The view attribute holding the address of the field's owner ('own ').
inline constexpr int32_t kNumEditOwnerAttribute = 0x6F776E20;

class CNumEdit : public CTextEdit {
 public:
  // The shown number is (value + offset) x scale; a typed number n stands
  // for n / scale - offset. scale must not be 0. Without a format the text
  // stays empty.
  CNumEdit(const CRect& size, CControlListener* listener, int64_t tag, const char* format = nullptr,
           float scale = 1.0f, float offset = 0.0f, CBitmap* background = nullptr,
           int32_t style = 0);
  ~CNumEdit() override = default;

  void looseFocus() override;
  void takeFocus() override;
  bool isTypeOf(const char* name) const override;
  // Keeps the field alive while its keys close it (an owner may release it
  // on "LooseFocus").
  bool nativeKeyDown(int32_t virt, bool shift) override;
  // Stores, clamps and renders the control value; editValue is kept.
  void setValue(double x) override;

  // Sets value and editValue, clamps both and renders editValue.
  virtual void setEditValue(double x);
  virtual double getEditValue() const { return editValue; }

  // Set from a shown number (n / scale - offset), telling no listener.
  void setFromDisplay(double number);
  void setEditFromDisplay(double number);

  const std::string& getFormat() const { return format; }
  float getScale() const { return scale; }
  float getOffset() const { return offset; }

 private:
  // Renders shown into the text buffer (at most 255 characters).
  void render(double shown);
  double clampToRange(double x) const;

  std::string format;
  float scale = 1.0f;
  float offset = 0.0f;
  double editValue = 0.0;
  // The text the native edit opened with.
  std::string editStartText;
};

// Opens field over owner: stores owner in the field's 'own ' attribute, adds
// the field to owner's frame at rectInFrame, makes owner the field's
// focus-notify target and gives the field the focus. The frame takes the
// caller's reference. False (and the field released) when owner has no frame.
bool openNumEditOver(CView* owner, CNumEdit* field, const CRect& rectInFrame);
// The view stored in a field's 'own ' attribute, or null.
CView* numEditOwner(const CView* field);
// Whether sender/message is the "LooseFocus" of a number field owned by
// owner; owners call it first in notify.
CNumEdit* ownedNumEditClosing(CView* owner, CBaseObject* sender, const char* message);
// Removes the field from its frame and releases it (safe from inside the
// field's own "LooseFocus").
void closeNumEdit(CNumEdit* field);

}  // namespace VSTGUI
