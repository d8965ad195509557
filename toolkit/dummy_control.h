#pragma once
// An invisible control through which code reports a value to a control
// listener as if a control had been moved.

#include <cstdint>

#include "toolkit/control.h"

namespace VSTGUI {

// Told of a dummy control's secondary value and whether it is shown.
class DummyCControlObserver {
 public:
  virtual ~DummyCControlObserver() = default;
  virtual void secondaryValueChanged(CControl* control, double value) = 0;
  virtual void secondaryValueShownChanged(CControl* control, bool shown) = 0;
};

class DummyCControl : public CControl {
 public:
  DummyCControl(CControlListener* listener, int64_t tag);
  ~DummyCControl() override = default;

  CMessageResult notify(CBaseObject* sender, const char* message) override;
  void draw(CDrawContext* context) override { (void)context; }
  bool isTypeOf(const char* name) const override;
  void setSecondaryValueShown(bool state) override;
  void setSecondaryValue(double x) override;

  // Stores v as the value, telling nobody.
  int32_t setValueInt(int32_t v);
  // Plays one whole edit gesture to the listener (none without a listener).
  void sendValueChanged();
  // Not owned; null (the default) for none.
  void setSecondaryObserver(DummyCControlObserver* observer) { secondaryObserver = observer; }

 private:
  DummyCControlObserver* secondaryObserver = nullptr;
};

}  // namespace VSTGUI
