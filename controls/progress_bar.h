#pragma once
// A progress bar drawn from a two-part bitmap (left half the empty bar, right half the full one)
// with an optional line of text over it. GUI thread only.

#include <cstdint>
#include <string>

#include "toolkit/control.h"

namespace VSTGUI {

class CProgressBar : public CControl {
 public:
  static constexpr size_t kMaxTextLength = 511;

  // rememberWindow: the first progress step remembers the frame's system window.
  CProgressBar(const CRect& size, CControlListener* listener, int64_t tag, CBitmap* bitmap,
               bool rememberWindow);
  ~CProgressBar() override = default;

  void draw(CDrawContext* context) override;
  bool isTypeOf(const char* name) const override;

  void setMaximum(int64_t count) { maximum = count; }
  // Shows count of the maximum with text (cut to kMaxTextLength bytes; null clears it). The value
  // is count / maximum, 0 while the maximum is not above 0.
  void setProgress(int64_t count, const char* text);
  // The bar returns to empty: current = maximum, value 0, no text.
  void finish();

  int64_t getMaximum() const { return maximum; }
  int64_t getCurrent() const { return current; }
  const std::string& getText() const { return text; }
  void* getRememberedWindow() const { return systemWindow; }

 private:
  CBitmap* bitmap;  // not owned
  int64_t maximum = 0;
  int64_t current = 0;
  std::string text;
  bool rememberWindow;
  void* systemWindow = nullptr;
};

}  // namespace VSTGUI
