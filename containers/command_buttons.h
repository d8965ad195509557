#pragma once
// Small buttons of the toolkit family that owners place like any control:
// a kick button carrying a command, a push or click button with a title and
// pressed-state colours, and a kick button standing for one MIDI note. GUI
// thread only.

#include <cstdint>
#include <string>

#include "toolkit/base_object.h"
#include "toolkit/kick_button.h"
#include "toolkit/param_display.h"

namespace VSTGUI {

// A kick button with a command and two arguments; its release reports the
// pressed value only (the return to 0 is not reported).
class CKickButtonCommand : public CKickButton, public CCommandControl {
 public:
  CKickButtonCommand(const CRect& size, CControlListener* listener, int64_t tag,
                     CBitmap* background, const CPoint& offset, const char* command = nullptr,
                     const char* argument1 = nullptr, const char* argument2 = nullptr);
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  bool isTypeOf(const char* name) const override;
};

// A titled button. Without push mode a left click reports at once; in push
// mode the value is 1 while held inside (0 when it was pressed from 1),
// the release returns it to 0 and reports a non-zero press, and the
// pressed colours replace the display's own while the value is not 0.
class CTextButton : public CParamDisplay, public CCommandControl {
 public:
  CTextButton(const CRect& size, CControlListener* listener, int64_t tag, const char* title,
              CBitmap* background = nullptr, int32_t style = 0, int32_t pushMode = 0);

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;
  bool isTypeOf(const char* name) const override;
  CColor getEffectiveFontColor() const override;
  CColor getEffectiveBackColor() const override;
  CColor getEffectiveFrameColor() const override;

  void setPressedFontColor(const CColor& color);
  void setPressedBackColor(const CColor& color);
  void setPressedFrameColor(const CColor& color);
  const char* getTitle() const { return title.c_str(); }
  int32_t getPushMode() const { return pushMode; }

 private:
  // The colour, or its hover copy while highlighted.
  const CColor& pressedColor(const CColor& plain, const CColor& hover) const;
  void setPressed(CColor& plain, CColor& hover, const CColor& color);

  std::string title;
  double pressValue = 0;
  CColor pressedFont = colorWhite, pressedFontHover = colorWhite;
  CColor pressedBack = colorBlack, pressedBackHover = colorBlack;
  CColor pressedFrame = colorBlack, pressedFrameHover = colorBlack;
  int32_t pushMode = 0;
};

// A kick button for one MIDI note: it stores an output object and the
// note-on and note-off words (note number in the high byte, velocity in
// the low byte) for its owner; pressing sets 1, releasing 0.
class CMIDINoteButton : public CKickButton {
 public:
  CMIDINoteButton(const CRect& size, CControlListener* listener, int64_t tag,
                  CBitmap* background = nullptr, const CPoint& offset = CPoint());
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;

  // Not owned.
  void setOutput(void* object) { output = object; }
  void* getOutput() const { return output; }
  void setNote(uint8_t note, uint8_t velocity);
  uint16_t getNoteOnWord() const { return noteOn; }
  uint16_t getNoteOffWord() const { return noteOff; }

 private:
  void* output = nullptr;
  uint16_t noteOn = 0;
  uint16_t noteOff = 0;
};

}  // namespace VSTGUI
