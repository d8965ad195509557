#pragma once
// A parameter display showing a text that, when clicked, places a native
// text edit of the frame's window over itself; the typed text is taken back
// when the edit closes (Return, Tab or the focus moving elsewhere commit,
// Escape cancels). The owner learns of every change through valueChanged
// and of the end of every edit through the "LooseFocus" message.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "toolkit/param_display.h"
#include "toolkit/platform_window.h"

namespace VSTGUI {

class CTextEdit;

class CTextEditLiveChangeListener {
 public:
  virtual ~CTextEditLiveChangeListener() = default;
  virtual void liveTextChanged(CTextEdit* edit, const std::string& text) = 0;
};

class CTextEdit : public CParamDisplay, public INativeTextEditClient {
 public:
  // Single-line texts hold at most 255 characters; a multi-line edit holds
  // maxLength - 1 (or, with maxLength 0, the initial text plus 5).
  CTextEdit(const CRect& size, CControlListener* listener, int64_t tag, const char* text = nullptr,
            CBitmap* background = nullptr, int32_t style = 0, bool multiLine = false,
            int64_t maxLength = 0);
  ~CTextEdit() override;

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  int32_t onKeyDown(KeyCode& key) override;
  void setViewSize(const CRect& rect, bool invalidate = true) override;
  void looseFocus() override;
  void takeFocus() override;
  bool isTypeOf(const char* name) const override;
  void endEdit(bool releaseFocus = true) override;

  virtual void setReadOnly(int32_t state) { readOnly = state; }
  virtual void setKeepOnEscape(bool state) { keepOnEscape = state; }
  virtual bool getKeepOnEscape() const { return keepOnEscape; }
  virtual void setOwnerValue(int32_t v) { ownerValue = v; }
  virtual int32_t getOwnerValue() const { return ownerValue; }
  virtual void setRichEdit(bool state) { richEdit = state; }
  virtual bool getRichEdit() const { return richEdit; }
  virtual void textChanging(const std::string& text);
  virtual void setLiveListener(CTextEditLiveChangeListener* l) { liveListener = l; }
  virtual void setText(const char* text);
  virtual const char* getText() const { return text.c_str(); }
  // Copies the stored text into destination, which holds destinationSize
  // bytes (terminated; cut to fit and to the edit's own limit).
  virtual void copyText(char* destination, size_t destinationSize) const;
  virtual bool wasChanged() const { return changed; }

  void setFocusNotifyTarget(CView* view) { focusNotifyTarget = view; }
  CView* getFocusNotifyTarget() const { return focusNotifyTarget; }
  void setSelection(int32_t start, int32_t length) {
    selectionStart = start;
    selectionLength = length;
  }
  void getSelection(int32_t& start, int32_t& length) const {
    start = selectionStart;
    length = selectionLength;
  }
  bool isEditing() const { return nativeEdit != nullptr; }
  bool isMultiLine() const { return multiLine; }
  size_t getCapacity() const { return capacity; }
  // The accumulated origin of the containers above, set when an edit opens.
  const CRect& getEditOffset() const { return offset; }

  // INativeTextEditClient.
  void nativeTextChanged(const std::string& text) override { textChanging(text); }
  void nativeFocusLost() override { looseFocus(); }
  bool nativeKeyDown(int32_t virt, bool shift) override;

 protected:
  // Characters the text may hold.
  size_t textLimit() const { return multiLine ? capacity - 1 : 255; }
  bool effectiveReadOnly() const { return multiLine && readOnly != 0; }
  void placeNativeEdit(const CRect& rect);

  std::unique_ptr<INativeTextEdit> nativeEdit;
  bool returnPressed = false;
  bool escapePressed = false;
  int32_t closing = 0;
  std::string text;
  size_t capacity = 256;
  int32_t readOnly = 0;
  CRect offset;
  bool changed = false;
  int32_t inLooseFocus = 0;
  CView* focusNotifyTarget = nullptr;
  int32_t selectionStart = -1;
  int32_t selectionLength = -1;
  bool multiLine = false;
  bool keepOnEscape = false;
  bool richEdit = false;
  CTextEditLiveChangeListener* liveListener = nullptr;
  int32_t ownerValue = 0;
  int64_t maxLength = 0;
};

}  // namespace VSTGUI
