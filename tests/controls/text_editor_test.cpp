// The multi-line text view on the offscreen frame: what it draws for each state, where its edit
// field opens and with which settings, the caret placed from the measured text, commits and live
// changes reaching the listener, read-only views, Tab between views, zoom and the text setters.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/cz01_text_editor.h"
#include "tests/toolkit/toolkit_test_support.h"
#include "toolkit/draw_context.h"
#include "toolkit/num_edit.h"

namespace VSTGUI {
namespace {

using toolkit_test::argb;
using toolkit_test::OffscreenFrame;
using toolkit_test::pixelsNear;

const CColor kEditorFill{0, 0, 160, 255};
const CColor kEditorFillHover{0, 160, 0, 255};
const CColor kEditorFrame{200, 0, 0, 255};
const CColor kEditorFrameHover{200, 200, 0, 255};
const CColor kEditorFont{255, 255, 255, 255};
const CColor kEditorFontHover{255, 128, 0, 255};
const CColor kEditorFontInactive{90, 90, 90, 255};

// Records every text the editors report.
struct EditorTexts : CTextEditorListener {
  void textChanged(CTextEditor* editor, const std::string& text) override {
    texts.push_back(text);
    editors.push_back(editor);
  }
  std::vector<std::string> texts;
  std::vector<CTextEditor*> editors;
};

TextEditorDesc editorDesc() {
  TextEditorDesc d;
  d.viewRect = CRect(10, 10, 190, 40);
  d.textRect = CRect(2, 2, 176, 26);  // x, y, width, height
  d.fillColor = kEditorFill;
  d.fillColorHover = kEditorFillHover;
  d.frameColor = kEditorFrame;
  d.frameColorHover = kEditorFrameHover;
  d.fontColor = kEditorFont;
  d.fontColorHover = kEditorFontHover;
  d.fontColorInactive = kEditorFontInactive;
  d.editFontColor = colorBlack;
  d.editBackColor = colorWhite;
  return d;
}

// A frame holding editors inside a container at (20, 30), so that field rectangles show the
// conversion to frame coordinates.
struct EditorFrame {
  EditorFrame() : f(CRect(0, 0, 400, 200)) {
    f.frame->setBackgroundColor(colorBlack);
    box = new CViewContainer(CRect(20, 30, 380, 190));
    box->setBackgroundColor(colorBlack);
    f.frame->addView(box);
  }
  CTextEditor* add(const TextEditorDesc& d, int64_t tag) {
    auto* e = new CTextEditor(d, tag);
    e->setTextListener(&texts);
    box->addView(e);
    return e;
  }
  // A click at view coordinates (x, y) of the container, routed by the frame.
  void clickAt(double x, double y) {
    CPoint p(x + 20, y + 30);
    f.frame->onMouseDown(p, kLButton);
    CPoint up = p;
    f.frame->onMouseUp(up, kLButton);
  }
  OffscreenTextEdit* native() const { return f.window->openTextEdit(); }

  OffscreenFrame f;
  CViewContainer* box;
  EditorTexts texts;
};

TEST(TextEditor, DrawsItsRectangleAndTextInTheColoursOfItsState) {
  struct Case {
    const char* name;
    int32_t drawStyle;
    bool highlighted;
    bool active;
    CColor inside;  // background well inside the rectangle
    CColor edge;    // the outline
    CColor text;
  };
  const Case cases[] = {
      {"filled", kDrawFilled, false, true, kEditorFill, kEditorFill, kEditorFont},
      {"stroked", kDrawStroked, false, true, colorBlack, kEditorFrame, kEditorFont},
      {"both", kDrawFilledAndStroked, false, true, kEditorFill, kEditorFrame, kEditorFont},
      {"both highlighted", kDrawFilledAndStroked, true, true, kEditorFillHover, kEditorFrameHover,
       kEditorFontHover},
      {"inactive", kDrawFilled, false, false, kEditorFill, kEditorFill, kEditorFontInactive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFrame t;
    TextEditorDesc d = editorDesc();
    d.drawStyle = c.drawStyle;
    CTextEditor* e = t.add(d, 1);
    e->setText("MMMM");
    if (c.highlighted) e->takeFocus();
    e->setActive(c.active);
    t.f.paintAll();
    // The view lies at (30, 40) - (210, 70) in the frame.
    EXPECT_EQ(t.f.pixel(200, 65), argb(c.inside));
    // The one-unit outline is centred on the edge: half of it covers the top row.
    const uint32_t top = t.f.pixel(120, 40);
    EXPECT_NEAR(toolkit_test::redOf(top), (c.edge.red + c.inside.red) / 2, 3);
    EXPECT_NEAR(toolkit_test::greenOf(top), (c.edge.green + c.inside.green) / 2, 3);
    EXPECT_NEAR(toolkit_test::blueOf(top), (c.edge.blue + c.inside.blue) / 2, 3);
    EXPECT_GT(pixelsNear(t.f, CRect(32, 42, 120, 68), c.text), 10);
    EXPECT_FALSE(e->isDirty());
  }
}

TEST(TextEditor, TextFollowsTheAlignmentInsideTheTextRectangle) {
  struct Case {
    int32_t align;
    int inkFrom, inkTo;  // frame columns where the ink must lie
  };
  // The text rectangle spans frame columns 32 to 208.
  for (const Case& c :
       {Case{kLeftText, 32, 100}, Case{kCenterText, 80, 160}, Case{kRightText, 140, 209}}) {
    SCOPED_TRACE(c.align);
    EditorFrame t;
    TextEditorDesc d = editorDesc();
    d.textAlign = c.align;
    CTextEditor* e = t.add(d, 1);
    e->setText("WWW");
    t.f.paintAll();
    const int all = pixelsNear(t.f, CRect(30, 40, 210, 70), kEditorFont);
    EXPECT_GT(all, 10);
    EXPECT_EQ(pixelsNear(t.f, CRect(c.inkFrom, 40, c.inkTo, 70), kEditorFont), all);
  }
}

TEST(TextEditor, EmptyTextDrawsOnlyTheRectangleAndKeepsTheCharacterWidth) {
  EditorFrame t;
  CTextEditor* e = t.add(editorDesc(), 1);
  t.f.paintAll();
  EXPECT_EQ(pixelsNear(t.f, CRect(32, 42, 208, 68), kEditorFont), 0);
  EXPECT_EQ(e->getAverageCharWidth(), 1.0);
  // A text sets the width from its measurement in the record's font.
  e->setText("abcdefghij");
  t.f.paintAll();
  double w = 0, h = 0;
  textEditorDefaultFont()->getTextExtent("abcdefghij", w, h);
  EXPECT_NEAR(e->getAverageCharWidth(), w / 10, 0.5);
  e->setText("");
  t.f.paintAll();
  EXPECT_NEAR(e->getAverageCharWidth(), w / 10, 0.5);
}

TEST(TextEditor, ClickOpensAFieldOverTheTextRectangleWithTheRecordsSettings) {
  EditorFrame t;
  TextEditorDesc d = editorDesc();
  d.textAlign = kRightText;
  d.multiLineEdit = true;
  d.maxLength = 40;
  d.keepTextOnCancel = true;
  d.unusedFlag = true;
  CTextEditor* e = t.add(d, 1);
  e->setText("words");
  t.clickAt(50, 20);
  ASSERT_NE(t.native(), nullptr);
  CTextEdit* field = e->getEditField();
  ASSERT_NE(field, nullptr);
  // View origin (10, 10) in a container at (20, 30), plus the text rectangle.
  EXPECT_EQ(field->getViewSize(), CRect(32, 42, 208, 68));
  EXPECT_EQ(t.native()->setup.x, 32);
  EXPECT_EQ(t.native()->setup.y, 42);
  EXPECT_EQ(t.native()->setup.text, "words");
  EXPECT_TRUE(t.native()->setup.multiLine);
  EXPECT_EQ(t.native()->setup.maxLength, 39);
  EXPECT_EQ(t.native()->setup.alignment, kRightText);
  EXPECT_EQ(t.native()->setup.fontColor, colorBlack);
  EXPECT_EQ(t.native()->setup.backColor, colorWhite);
  EXPECT_FALSE(t.native()->setup.readOnly);
  EXPECT_FALSE(t.native()->setup.richEdit);
  EXPECT_EQ(field->getFont(), d.font);
  EXPECT_TRUE(field->getKeepOnEscape());
  EXPECT_EQ(field->getOwnerValue(), 1);
  EXPECT_EQ(numEditOwner(field), e);
  EXPECT_EQ(t.f.frame->getFocusView(), field);
  EXPECT_TRUE(e->isEditing());

  // The edit rectangle replaces the text rectangle when the record asks for it.
  EditorFrame u;
  d.useEditRect = true;
  d.editRect = CRect(0, 20, 100, 10);
  CTextEditor* g = u.add(d, 2);
  u.clickAt(50, 20);
  ASSERT_NE(g->getEditField(), nullptr);
  EXPECT_EQ(g->getEditField()->getViewSize(), CRect(30, 60, 130, 70));
}

TEST(TextEditor, CaretStartsWhereTheTextWasClicked) {
  EditorFrame t;
  CTextEditor* e = t.add(editorDesc(), 1);
  e->setText("abcdefghij");
  t.f.paintAll();
  const double w = e->getAverageCharWidth();
  struct Case {
    const char* name;
    double clickX;  // container coordinates; the view starts at 10
    int32_t start;  // -1: the field's default (everything selected)
  };
  const Case cases[] = {
      {"inside the fifth character", 10 + 4.6 * w, 4},
      {"left of the view counts as its edge", 5, 0},
      {"past the end keeps the default", 10 + 10.5 * w, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Straight to the view: the frame would not route a click left of it.
    CPoint p(c.clickX, 20);
    e->onMouseDown(p, kLButton);
    ASSERT_NE(t.native(), nullptr);
    EXPECT_EQ(t.native()->setup.selectionStart, c.start);
    EXPECT_EQ(t.native()->setup.selectionEnd, c.name[0] == 'p' ? -1 : c.start);
    t.native()->pressKey(VKEY_ESCAPE);
  }
  // Return opens with the caret at the start.
  t.f.frame->setFocusView(e);
  KeyCode ret;
  ret.virt = VKEY_RETURN;
  EXPECT_EQ(t.f.frame->onKeyDown(ret), 1);
  ASSERT_NE(t.native(), nullptr);
  EXPECT_EQ(t.native()->setup.selectionStart, 0);
  EXPECT_EQ(t.native()->setup.selectionEnd, 0);
  t.native()->pressKey(VKEY_ESCAPE);
  KeyCode other;
  other.virt = VKEY_DOWN;
  EXPECT_EQ(e->onKeyDown(other), -1);
  // A multi-line editable view puts the caret before the last character.
  TextEditorDesc d = editorDesc();
  d.multiLine = true;
  d.viewRect = CRect(10, 80, 190, 150);
  CTextEditor* m = t.add(d, 2);
  m->setText("one\ntwo");
  t.clickAt(50, 100);
  ASSERT_NE(t.native(), nullptr);
  EXPECT_EQ(t.native()->setup.selectionStart, 6);
  EXPECT_EQ(t.native()->setup.selectionEnd, 6);
}

TEST(TextEditor, CommitTellsTheListenerAndGivesTheFocusBack) {
  EditorFrame t;
  CTextEditor* e = t.add(editorDesc(), 5);
  e->setText("before");
  t.clickAt(50, 20);
  ASSERT_NE(t.native(), nullptr);
  t.native()->type("after");
  t.native()->pressKey(VKEY_RETURN);
  EXPECT_EQ(t.native(), nullptr);
  EXPECT_EQ(e->getText(), "after");
  ASSERT_EQ(t.texts.texts, (std::vector<std::string>{"after"}));
  EXPECT_EQ(t.texts.editors[0], e);
  EXPECT_EQ(t.texts.editors[0]->getTag(), 5);
  // The field left the frame; the editor holds it until the next edit.
  EXPECT_FALSE(t.f.frame->isChild(e->getEditField()));
  EXPECT_EQ(e->getEditField()->getNbReference(), 1);
  EXPECT_EQ(t.f.frame->getFocusView(), e);
  EXPECT_TRUE(e->isHighlighted());
  EXPECT_TRUE(t.f.window->hasKeyboardFocus);  // keys reach the frame again

  // An unchanged text is reported too; Escape keeps the old text and still commits it.
  t.clickAt(50, 20);
  t.native()->pressKey(VKEY_RETURN);
  t.clickAt(50, 20);
  t.native()->type("dropped");
  t.native()->pressKey(VKEY_ESCAPE);
  EXPECT_EQ(t.texts.texts, (std::vector<std::string>{"after", "after", "after"}));
  EXPECT_EQ(e->getText(), "after");
  // Clicking elsewhere commits as well.
  t.clickAt(50, 20);
  t.native()->type("by click");
  t.clickAt(300, 150);
  EXPECT_EQ(t.native(), nullptr);
  EXPECT_EQ(t.texts.texts.back(), "by click");
}

TEST(TextEditor, ReadOnlyViewOpensASelectableFieldAndReportsNothing) {
  EditorFrame t;
  TextEditorDesc d = editorDesc();
  d.writable = false;
  d.multiLine = true;
  d.multiLineEdit = true;
  CTextEditor* e = t.add(d, 1);
  e->setText("fixed");
  t.clickAt(50, 20);
  ASSERT_NE(t.native(), nullptr);
  EXPECT_TRUE(t.native()->setup.readOnly);
  EXPECT_EQ(t.native()->setup.selectionStart, 0);  // everything selected for copying
  EXPECT_EQ(t.native()->setup.selectionEnd, -1);
  t.native()->text = "changed anyway";
  t.native()->pressKey(VKEY_RETURN);
  EXPECT_EQ(t.native(), nullptr);
  EXPECT_EQ(e->getText(), "fixed");
  EXPECT_TRUE(t.texts.texts.empty());
}

TEST(TextEditor, WithoutEditOnClickAClickIsNotHandled) {
  EditorFrame t;
  TextEditorDesc d = editorDesc();
  d.editOnClick = false;
  CTextEditor* e = t.add(d, 1);
  EXPECT_FALSE(e->getHoverEnabled());
  CPoint p(50, 20);
  EXPECT_EQ(e->onMouseDown(p, kLButton), kMouseEventNotHandled);
  EXPECT_EQ(t.native(), nullptr);
  // A right click on an editing view opens nothing either.
  TextEditorDesc c = editorDesc();
  CTextEditor* g = t.add(c, 2);
  EXPECT_TRUE(g->getHoverEnabled());
  EXPECT_EQ(g->onMouseDown(p, kRButton), kMouseEventNotHandled);
  EXPECT_EQ(g->onMouseDown(p, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  EXPECT_NE(t.native(), nullptr);
}

TEST(TextEditor, RichEditReportsEveryChangeWhileTyping) {
  EditorFrame t;
  TextEditorDesc d = editorDesc();
  d.richEdit = true;
  CTextEditor* e = t.add(d, 1);
  t.clickAt(50, 20);
  ASSERT_NE(t.native(), nullptr);
  EXPECT_TRUE(t.native()->setup.richEdit);
  t.native()->type("a");
  t.native()->type("ab");
  t.native()->pressKey(VKEY_RETURN);
  EXPECT_EQ(t.texts.texts, (std::vector<std::string>{"a", "ab", "ab"}));
  // Without rich edit nothing is reported before the commit.
  TextEditorDesc plain = editorDesc();
  plain.viewRect = CRect(10, 80, 190, 110);
  t.add(plain, 2);
  t.clickAt(50, 90);
  ASSERT_NE(t.native(), nullptr);
  t.native()->type("x");
  EXPECT_EQ(t.texts.texts.size(), 3u);
  EXPECT_EQ(t.texts.editors[0], e);
}

TEST(TextEditor, TabMovesTheFocusBetweenEditorsInCreationOrder) {
  EditorFrame t;
  CTextEditor* first = t.add(editorDesc(), 1);
  TextEditorDesc d = editorDesc();
  d.viewRect = CRect(10, 80, 190, 110);
  CTextEditor* second = t.add(d, 2);
  t.clickAt(50, 20);
  ASSERT_NE(t.native(), nullptr);
  t.native()->type("one");
  t.native()->pressKey(VKEY_TAB);
  EXPECT_EQ(t.native(), nullptr);
  EXPECT_EQ(t.texts.texts, (std::vector<std::string>{"one"}));
  EXPECT_EQ(t.f.frame->getFocusView(), second);
  EXPECT_TRUE(second->isHighlighted());
  EXPECT_FALSE(first->isHighlighted());
  // Return opens the focused one; Shift+Tab from its field goes back to the first.
  KeyCode ret;
  ret.virt = VKEY_RETURN;
  t.f.frame->onKeyDown(ret);
  ASSERT_NE(t.native(), nullptr);
  t.native()->type("two");
  t.native()->pressKey(VKEY_TAB, true);
  EXPECT_EQ(t.texts.texts, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(t.texts.editors.back(), second);
  EXPECT_EQ(t.f.frame->getFocusView(), first);
  // Tab on the focused view itself walks on too.
  KeyCode tab;
  tab.virt = VKEY_TAB;
  EXPECT_EQ(t.f.frame->onKeyDown(tab), 1);
  EXPECT_EQ(t.f.frame->getFocusView(), second);
}

TEST(TextEditor, ZoomScalesTheTextAndEditRectangles) {
  EditorFrame t;
  TextEditorDesc d = editorDesc();
  d.editRect = CRect(1, 2, 30, 10);
  CTextEditor* e = t.add(d, 1);
  EXPECT_EQ(e->getTextRect(), d.textRect);
  e->setZoom(2.0);
  EXPECT_EQ(e->getTextRect(), CRect(4, 4, 352, 52));
  EXPECT_EQ(e->getEditRect(), CRect(2, 4, 60, 20));
  EXPECT_EQ(e->getViewSize(), CRect(20, 20, 380, 80));
  e->setZoom(1.0);
  EXPECT_EQ(e->getTextRect(), d.textRect);
}

TEST(TextEditor, SetAppendAndGetTextRoundTripAndMarkTheViewDirty) {
  EditorFrame t;
  CTextEditor* e = t.add(editorDesc(), 9);
  t.f.paintAll();
  EXPECT_FALSE(e->isDirty());
  e->setText("line 1");
  EXPECT_TRUE(e->isDirty());
  e->appendText("\nline 2");
  EXPECT_EQ(e->getText(), "line 1\nline 2");
  t.f.paintAll();
  EXPECT_FALSE(e->isDirty());
  e->appendText("");
  EXPECT_TRUE(e->isDirty());
  // The field opens on the current text.
  t.clickAt(50, 20);
  ASSERT_NE(t.native(), nullptr);
  EXPECT_EQ(t.native()->setup.text, "line 1\nline 2");
  t.native()->pressKey(VKEY_ESCAPE);
  e->setText("");
  EXPECT_EQ(e->getText(), "");
  // Owners find the view by its tag.
  EXPECT_EQ(t.f.frame->findViewByTag(9, true), e);
}

TEST(TextEditor, AnswersItsTypeNamesAndOnlyItsOwnFieldsLooseFocus) {
  EditorFrame t;
  CTextEditor* e = t.add(editorDesc(), 1);
  for (const char* name : {"CTextEditor", "CView"}) EXPECT_TRUE(e->isTypeOf(name)) << name;
  for (const char* name : {"CControl", "CTextEdit", "CViewContainer"})
    EXPECT_FALSE(e->isTypeOf(name)) << name;
  // A text edit that was not opened by this view is not taken.
  auto* stranger = new CTextEdit(CRect(0, 0, 10, 10), nullptr, 0, "x");
  EXPECT_EQ(e->notify(stranger, kMsgLooseFocus), kMessageUnknown);
  stranger->forget();
  EXPECT_TRUE(t.texts.texts.empty());
}

TEST(TextEditor, OpeningAgainReleasesTheFirstField) {
  EditorFrame t;
  CTextEditor* e = t.add(editorDesc(), 1);
  t.clickAt(50, 20);
  t.native()->pressKey(VKEY_RETURN);
  CTextEdit* first = e->getEditField();
  first->remember();  // watch it
  ASSERT_EQ(first->getNbReference(), 2);
  t.clickAt(50, 20);
  EXPECT_NE(e->getEditField(), first);
  EXPECT_EQ(first->getNbReference(), 1);
  first->forget();
}

}  // namespace
}  // namespace VSTGUI
