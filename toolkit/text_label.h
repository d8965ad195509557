#pragma once
// A parameter display showing a fixed UTF-8 text, and the small interface
// through which panels replace the texts of labels.

#include <optional>
#include <string>

#include "toolkit/param_display.h"

namespace VSTGUI {

class CTextDisplay {
 public:
  virtual ~CTextDisplay() = default;
  virtual void setText(const char* text) = 0;
  virtual void refresh() = 0;
};

class CTextLabel : public CParamDisplay, public CTextDisplay {
 public:
  CTextLabel(const CRect& size, const char* text = nullptr, CBitmap* background = nullptr,
             int32_t style = 0);

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  bool isTypeOf(const char* name) const override;
  // Equal texts (both absent, or the same) change nothing.
  void setText(const char* text) override;
  void refresh() override { invalid(); }
  virtual const char* getText() const { return text ? text->c_str() : nullptr; }

 private:
  std::optional<std::string> text;
};

}  // namespace VSTGUI
