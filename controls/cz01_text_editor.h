#pragma once
// The text view of editors, monitors and dialogs: a framed, coloured rectangle showing a text on
// one line or several, edited in place through a native text field (a toolkit CTextEdit) that a
// click or Return lays over it. A finished edit is reported to the view's CTextEditorListener
// with the new text (in rich edit mode also every change while typing). Not a control: it holds
// no numeric value. GUI thread only.

#include <cstdint>
#include <string>

#include "controls/control_records.h"
#include "toolkit/text_edit.h"
#include "toolkit/view.h"
#include "toolkit/view_container.h"

namespace VSTGUI {

class CTextEditor;

class CTextEditorListener {
 public:
  virtual ~CTextEditorListener() = default;
  // A committed edit (also of an unchanged text) and, in rich edit mode, every change while
  // typing.
  virtual void textChanged(CTextEditor* editor, const std::string& text) = 0;
};

class CTextEditor : public CView, public CTextEditLiveChangeListener, public CTextEditorIdentity {
 public:
  CTextEditor(const TextEditorDesc& desc, const int64_t& tag);
  ~CTextEditor() override;

  CMessageResult notify(CBaseObject* sender, const char* message) override;
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  int32_t onKeyDown(KeyCode& key) override;
  void looseFocus() override;
  void takeFocus() override;
  bool isTypeOf(const char* name) const override;
  void setZoom(double factor) override;
  // Changes typed into a rich edit field.
  void liveTextChanged(CTextEdit* edit, const std::string& text) override;
  int64_t getTextEditorId() const override { return tag; }

  void setText(const std::string& newText);
  void appendText(const std::string& more);
  const std::string& getText() const { return text; }
  void setTextListener(CTextEditorListener* l) { textListener = l; }
  CTextEditorListener* getTextListener() const { return textListener; }
  int64_t getTag() const { return tag; }

  const TextEditorDesc& getDesc() const { return desc; }
  // The edit field opened last (still held after it closed), or null.
  CTextEdit* getEditField() const { return editField; }
  bool isEditing() const { return editField && editField->isEditing(); }
  double getAverageCharWidth() const { return averageCharWidth; }
  const CRect& getTextRect() const { return textRect; }
  const CRect& getEditRect() const { return editRect; }

 private:
  // Lays an edit field over the text; clickX is the click's x in the view's coordinates
  // (Return counts as a click at the left edge).
  void openEditField(double clickX);
  void releaseEditField();

  TextEditorDesc desc;
  CRect textRect;
  CRect editRect;
  std::string text;
  double averageCharWidth = 1.0;
  // What the average width was last measured for: the text, its font (and the font's size) and
  // the text zoom.
  std::string measuredText;
  const void* measuredFont = nullptr;
  double measuredFontSize = 0.0;
  double measuredZoom = -1.0;
  CTextEditorListener* textListener = nullptr;
  int64_t tag = 0;
  CTextEdit* editField = nullptr;
};

}  // namespace VSTGUI
