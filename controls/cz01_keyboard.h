#pragma once
// A piano keyboard control: white keys side by side, black keys over them at fixed offsets within
// each octave, a pressed flag per key and the rectangles of keys that changed, queued until the
// next invalidation. GUI thread only.

#include <cstdint>
#include <map>
#include <vector>

#include "toolkit/base_types.h"
#include "toolkit/control.h"

namespace VSTGUI {

// How one state of a key is drawn when its state has no bitmap.
struct KeyboardKeyLook {
  int32_t drawStyle = kDrawFilled;
  CColor frameColor = colorTransparent;
  double lineWidth = 0;
  CColor fillColor = colorTransparent;
};

enum KeyboardKeyState : int32_t {
  kKeyWhite = 0,
  kKeyWhitePressed = 1,
  kKeyBlack = 2,
  kKeyBlackPressed = 3,
};

struct KeyboardDesc {
  // One per key state (KeyboardKeyState); each may be absent.
  CBitmap* keyImages[4] = {nullptr, nullptr, nullptr, nullptr};
  // Kept with the record; the key drawing takes its colours from the looks.
  CColor keyColor = colorGrey;
  CColor pressedColor = colorBlue;
  CColor mouseColor = colorRed;
  int32_t lowNote = 24;
  int32_t highNote = 108;
  // Left edges of the black keys C#, D#, F#, G# and A# from the left edge of their octave's C
  // key; the sixth entry is kept but not read.
  double blackKeyOffsets[6] = {8, 20, 44, 56, 68, 0};
  // Size of one key of each colour and its top edge, relative to the keyboard.
  CRect whiteKeyRect = CRect(0, 0, 12, 60);
  CRect blackKeyRect = CRect(0, 0, 8, 36);
  KeyboardKeyLook looks[4];
};

class CZ01Keyboard : public CControl {
 public:
  static constexpr uint8_t kNoNote = 255;

  CZ01Keyboard(const CRect& size, const KeyboardDesc& desc, CControlListener* listener,
               int64_t tag);
  ~CZ01Keyboard() override;

  void draw(CDrawContext* context) override;
  void drawRect(CDrawContext* context, const CRect& updateRect) override;
  void invalid() override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;
  void setZoom(double factor) override;
  bool isTypeOf(const char* name) const override;

  // The key under where (view coordinates): a black key where one covers the point, else the
  // white key; kNoNote outside every key.
  uint8_t getNoteAt(const CPoint& where) const;
  // The key's rectangle in view coordinates; empty for a note outside the keyboard.
  CRect getKeyRect(int32_t note) const;
  bool hasKey(int32_t note) const;
  bool isBlackKey(int32_t note) const;
  bool isKeyPressed(int32_t note) const;
  // Changes a key's pressed flag; a change queues the key's rectangle for the next invalid().
  void setKeyPressed(int32_t note, bool pressed);
  // Draws one key in its current state.
  void drawKey(CDrawContext* context, int32_t note);

  uint8_t getMouseNote() const { return mouseNote; }
  uint8_t getKeyboardFlag() const { return keyboardFlag; }
  void setKeyboardFlag(uint8_t flag) { keyboardFlag = flag; }
  size_t getQueuedRectCount() const { return queuedRects.size(); }
  const KeyboardDesc& getDesc() const { return desc; }

 private:
  void placeKeys(double zoomFactor);

  KeyboardDesc desc;
  double keyLeft[128] = {};        // unzoomed, relative to the keyboard's left edge
  double zoomedKeyLeft[128] = {};  // the same at the current zoom
  bool blackKey[128] = {};
  bool pressed[128] = {};
  std::map<double, uint8_t> whiteKeyAt;  // zoomed left edge -> note
  std::map<double, uint8_t> blackKeyAt;
  std::vector<CRect> queuedRects;
  uint8_t mouseNote = kNoNote;
  uint8_t keyboardFlag = 1;
};

}  // namespace VSTGUI
