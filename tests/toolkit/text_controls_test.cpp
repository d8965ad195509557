// Parameter displays, labels and in-place text editing (the native edit
// played by the offscreen window's edit).

#include <gtest/gtest.h>

#include <cstring>

#include "toolkit/draw_context.h"
#include "toolkit/font.h"
#include "toolkit/param_display.h"
#include "toolkit/text_edit.h"
#include "toolkit/text_label.h"
#include "toolkit_test_support.h"

namespace {

using namespace VSTGUI;
using namespace toolkit_test;

// A container that records the "LooseFocus" messages it is offered.
class FocusWatcher : public CViewContainer {
 public:
  using CViewContainer::CViewContainer;
  // The focus message is counted and ends here; every other message goes on to the container.
  CMessageResult notify(CBaseObject* sender, const char* message) override {
    if (message == kMsgLooseFocus) {
      ++looseFocusMessages;
      return kMessageNotified;
    }
    return CViewContainer::notify(sender, message);
  }
  int looseFocusMessages = 0;
};

// With the reserved value at its default the hover colour equals the font colour. With 0.1 it
// becomes lighter than the 100 that was set, while the plain font colour keeps exactly that value.
TEST(ToolkitParamDisplay, HoverColoursAreShadedByTheReservedValue) {
  CParamDisplay display(CRect(0, 0, 50, 20));
  EXPECT_TRUE(display.getHoverEnabled());
  EXPECT_EQ(display.getFont(), kFontNormal);
  display.setFontColor(CColor(128, 128, 128, 255));
  EXPECT_EQ(display.getHoverFontColor(), CColor(128, 128, 128, 255));
  display.setReservedValue(0.1);
  display.setFontColor(CColor(100, 100, 100, 255));
  EXPECT_GT(display.getHoverFontColor().red, 100);
  EXPECT_EQ(display.getFontColor(), CColor(100, 100, 100, 255));

  // The effective colour follows the state.
  display.setInactiveFontColor(colorRed);
  EXPECT_EQ(display.getEffectiveFontColor(), CColor(100, 100, 100, 255));
  display.setHighlighted(true);
  EXPECT_EQ(display.getEffectiveFontColor(), display.getHoverFontColor());
  // The display is still highlighted here, so the inactive colour takes precedence over the hover
  // colour.
  display.setActive(false);
  EXPECT_EQ(display.getEffectiveFontColor(), colorRed);
}

TEST(ToolkitParamDisplay, ColourSchemesSetBackgroundAndFont) {
  CParamDisplay display(CRect(0, 0, 50, 20));
  display.setDirty(false);
  display.colorsChanged({{"backgroundColor", colorBlue}, {"fontColor", colorRed}});
  EXPECT_EQ(display.getBackColor(), colorBlue);
  EXPECT_EQ(display.getHoverBackColor(), colorBlue);
  EXPECT_EQ(display.getFontColor(), colorRed);
  EXPECT_TRUE(display.isDirty());
  display.setDirty(false);
  // The background is already blue and no font colour is named, so nothing changes and no repaint
  // is asked for.
  display.colorsChanged({{"backgroundColor", colorBlue}});
  EXPECT_FALSE(display.isDirty());
}

TEST(ToolkitParamDisplay, NoDrawStyleStartsCleanAndDrawsNothing) {
  OffscreenFrame f(CRect(0, 0, 60, 30));
  // White behind the display makes anything it drew at the centre visible. paintAll() invalidates
  // the whole frame, so a clean display is not simply skipped.
  f.frame->setBackgroundColor(colorWhite);
  auto* display = new CParamDisplay(CRect(0, 0, 60, 30), nullptr, kNoDrawStyle);
  EXPECT_FALSE(display->isDirty());
  f.frame->addView(display);
  f.paintAll();
  EXPECT_EQ(f.pixel(30, 15), 0xFFFFFFFFu);
}

TEST(ToolkitParamDisplay, DrawsBoxFrameAndValueText) {
  OffscreenFrame f(CRect(0, 0, 80, 30));
  auto* display = new CParamDisplay(CRect(0, 0, 80, 30));
  display->setBackColor(colorBlue);
  display->setFrameColor(colorRed);
  display->setFontColor(colorWhite);
  display->setValueSilently(0.5);  // drawn as "0.50"
  f.frame->addView(display);
  f.paintAll();
  EXPECT_EQ(f.pixel(2, 15), argb(colorBlue));
  // A line centred on the edge covers about half of this pixel, which gives a red near 128 rather
  // than 255, hence the low limit.
  EXPECT_GT(redOf(f.pixel(0, 15)), 100);  // the frame line, centred on the edge
  // Counts text pixels without depending on glyph shapes. Red and green must both be high: the
  // blue box has neither and the red frame lacks green, so only the white text passes.
  int light = 0;
  for (int x = 20; x < 60; ++x)
    for (int y = 5; y < 25; ++y)
      if (redOf(f.pixel(x, y)) > 200 && greenOf(f.pixel(x, y)) > 200) ++light;
  EXPECT_GT(light, 10);
  EXPECT_FALSE(display->isDirty());
}

TEST(ToolkitTextLabel, SameTextLeavesItCleanAndClicksTellTheListener) {
  OffscreenFrame f;
  RecordingListener listener;
  auto* label = new CTextLabel(CRect(0, 0, 50, 20), "Gain");
  f.frame->addView(label);
  // Painting clears the dirty flag, so that what follows shows the effect of setText() alone.
  f.paintAll();
  EXPECT_FALSE(label->isDirty());
  label->setText("Gain");
  EXPECT_FALSE(label->isDirty());
  label->setText("Level");
  EXPECT_TRUE(label->isDirty());
  EXPECT_STREQ(label->getText(), "Level");
  // A null text is kept as null and not turned into an empty string, so callers of getText() have
  // to expect it.
  label->setText(nullptr);
  EXPECT_EQ(label->getText(), nullptr);

  CPoint p(5, 5);
  EXPECT_EQ(label->onMouseDown(p, kLButton), kMouseEventNotHandled);  // no listener
  label->setListener(&listener);
  EXPECT_EQ(label->onMouseDown(p, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  EXPECT_EQ(listener.changes, 1);
  // A click is reported as a value change without an edit gesture around it, so there is no begin
  // call.
  EXPECT_EQ(listener.begins, 0);
  label->setActive(false);
  EXPECT_EQ(label->onMouseDown(p, kLButton), kMouseEventNotHandled);
}

// A frame with a watcher container holding one text edit.
struct EditFixture {
  // The watcher sits at 10,20 in the frame and the edit at 5,5 inside it, so the edit covers 15,25
  // to 115,45 in the frame. The second edit gives Tab somewhere to go, and has no listener so that
  // it cannot add to the counts.
  EditFixture(bool multiLine = false, int32_t style = 0, int64_t maxLength = 0)
      : f(CRect(0, 0, 300, 100)) {
    watcher = new FocusWatcher(CRect(10, 20, 290, 90));
    edit = new CTextEdit(CRect(5, 5, 105, 25), &listener, 7, "old", nullptr, style, multiLine,
                         maxLength);
    watcher->addView(edit);
    next = new CTextEdit(CRect(120, 5, 200, 25), nullptr, 8, "next");
    watcher->addView(next);
    f.frame->addView(watcher);
  }
  // Opens the edit with a click, as the frame routes it.
  void open(int32_t buttons = kLButton) {
    // Frame coordinates, inside the first edit.
    CPoint p(30, 35);
    f.frame->onMouseDown(p, buttons);
  }
  // Null while no edit is open. Tests ask again after each step, because committing, cancelling or
  // moving the focus closes the window or puts another in its place.
  OffscreenTextEdit* native() const { return f.window->openTextEdit(); }

  OffscreenFrame f;
  RecordingListener listener;
  FocusWatcher* watcher;
  CTextEdit* edit;
  CTextEdit* next;
};

TEST(ToolkitTextEdit, ReturnCommitsTheTypedText) {
  EditFixture t;
  t.open();
  ASSERT_NE(t.native(), nullptr);
  EXPECT_TRUE(t.edit->isEditing());
  // The window sits over the view, in window pixels of the frame.
  EXPECT_EQ(t.native()->setup.x, 15);
  EXPECT_EQ(t.native()->setup.y, 25);
  EXPECT_EQ(t.native()->setup.width, 101);
  EXPECT_EQ(t.native()->setup.text, "old");
  EXPECT_EQ(t.native()->setup.selectionStart, 0);  // single-line: all selected
  EXPECT_EQ(t.f.frame->getFocusView(), t.edit);
  t.native()->type("new text");
  // Return does everything at once: it takes over the text, closes the native window, tells the
  // listener once, passes one focus message to the parent and gives up the frame's focus.
  t.native()->pressKey(VKEY_RETURN);
  EXPECT_FALSE(t.edit->isEditing());
  EXPECT_EQ(t.native(), nullptr);
  EXPECT_STREQ(t.edit->getText(), "new text");
  EXPECT_TRUE(t.edit->wasChanged());
  EXPECT_EQ(t.listener.changes, 1);
  EXPECT_EQ(t.listener.ends, 1);
  EXPECT_EQ(t.watcher->looseFocusMessages, 1);
  EXPECT_EQ(t.f.frame->getFocusView(), nullptr);
}

TEST(ToolkitTextEdit, EscapeKeepsTheOldTextAndTheNextEditCommitsAgain) {
  EditFixture t;
  t.open();
  t.native()->type("discarded");
  t.native()->pressKey(VKEY_ESCAPE);
  EXPECT_STREQ(t.edit->getText(), "old");
  EXPECT_EQ(t.listener.changes, 0);
  // Cancelling still sends the focus message, so a parent learns that editing ended whether or not
  // the text was kept.
  EXPECT_EQ(t.watcher->looseFocusMessages, 1);
  // A second round shows that the cancel does not carry over: this edit must commit normally.
  t.open();
  ASSERT_NE(t.native(), nullptr);
  t.native()->type("kept");
  t.native()->pressKey(VKEY_RETURN);
  EXPECT_STREQ(t.edit->getText(), "kept");
  EXPECT_EQ(t.listener.changes, 1);
}

TEST(ToolkitTextEdit, CommittingUnchangedTextSendsOnlyLooseFocus) {
  EditFixture t;
  t.open();
  t.native()->pressKey(VKEY_RETURN);
  // The listener hears only of real changes; the focus message goes out in either case.
  EXPECT_EQ(t.listener.changes, 0);
  EXPECT_FALSE(t.edit->wasChanged());
  EXPECT_EQ(t.watcher->looseFocusMessages, 1);
}

TEST(ToolkitTextEdit, TabCommitsAndMovesTheFocusOn) {
  EditFixture t;
  t.open();
  t.native()->type("tabbed");
  // The first edit commits before the focus moves, and the next one opens by taking the focus,
  // without a click.
  t.native()->pressKey(VKEY_TAB);
  EXPECT_STREQ(t.edit->getText(), "tabbed");
  EXPECT_EQ(t.listener.changes, 1);
  EXPECT_EQ(t.f.frame->getFocusView(), t.next);
  ASSERT_NE(t.native(), nullptr);  // the next edit opened
  EXPECT_EQ(t.native()->setup.text, "next");
  // Shift+Tab goes back.
  t.native()->pressKey(VKEY_TAB, true);
  EXPECT_EQ(t.f.frame->getFocusView(), t.edit);
}

TEST(ToolkitTextEdit, ClickingElsewhereCommits) {
  EditFixture t;
  t.open();
  t.native()->type("by click");
  // Below the watcher, which ends at y 90, but still inside the frame of 100, so the click hits
  // neither edit.
  CPoint away(250, 95);
  t.f.frame->onMouseDown(away, kLButton);
  EXPECT_EQ(t.native(), nullptr);
  EXPECT_STREQ(t.edit->getText(), "by click");
  // Losing the keyboard focus commits as well.
  t.open();
  t.native()->type("by focus");
  t.native()->loseFocus();
  EXPECT_EQ(t.native(), nullptr);
  EXPECT_STREQ(t.edit->getText(), "by focus");
  EXPECT_EQ(t.f.frame->getFocusView(), nullptr);
}

TEST(ToolkitTextEdit, DoubleClickStyleOpensOnlyOnADoubleClick) {
  EditFixture t(false, kDoubleClickStyle);
  t.open(kLButton);
  EXPECT_EQ(t.native(), nullptr);
  // The same point opens the edit once the double-click flag is set, so the flag alone makes the
  // difference.
  t.open(kLButton | kDoubleClick);
  EXPECT_NE(t.native(), nullptr);
}

TEST(ToolkitTextEdit, MultiLineKeepOnEscapeTakesReturnAsALineBreak) {
  EditFixture t(true, 0, 64);
  t.edit->setKeepOnEscape(true);
  t.open();
  ASSERT_NE(t.native(), nullptr);
  EXPECT_TRUE(t.native()->setup.multiLine);
  EXPECT_EQ(t.native()->setup.selectionStart, -1);  // editable multi-line: nothing selected
  t.native()->type("line one");
  t.native()->pressKey(VKEY_RETURN);
  ASSERT_NE(t.native(), nullptr);
  EXPECT_EQ(t.native()->text, "line one\n");
  t.native()->type("line one\nline two");
  // With keep-on-escape set, Escape commits the text instead of dropping it. Return cannot do so
  // here, since it adds a line.
  t.native()->pressKey(VKEY_ESCAPE);
  EXPECT_STREQ(t.edit->getText(), "line one\nline two");
  EXPECT_EQ(t.listener.changes, 1);
}

TEST(ToolkitTextEdit, ReadOnlyMultiLineNeverChanges) {
  EditFixture t(true, 0, 64);
  t.edit->setReadOnly(1);
  t.open();
  ASSERT_NE(t.native(), nullptr);
  EXPECT_TRUE(t.native()->setup.readOnly);
  // Setting the field directly puts a different text in the window without going through type().
  t.native()->text = "forced";  // even if the window held other text
  t.native()->pressKey(VKEY_RETURN);
  EXPECT_STREQ(t.edit->getText(), "old");
  EXPECT_EQ(t.listener.changes, 0);
}

TEST(ToolkitTextEdit, TextsAreCutAtTheirLimits) {
  const std::string longText(400, 'x');
  CTextEdit single(CRect(0, 0, 10, 10), nullptr, 0, longText.c_str());
  // The single-line text holds at most 255 characters, so 400 are cut to that.
  EXPECT_EQ(strlen(single.getText()), 255u);
  CTextEdit multi(CRect(0, 0, 10, 10), nullptr, 0, "abc", nullptr, 0, true, 0);
  // "abc" has 3 characters, and 3 + 6 gives a capacity of 9. One place goes to the terminator,
  // which leaves 8 characters for the long text below.
  EXPECT_EQ(multi.getCapacity(), 9u);  // the initial text plus 6
  multi.setText(longText.c_str());
  EXPECT_EQ(strlen(multi.getText()), 8u);

  // The typed text is cut to what the window gives back.
  EditFixture t;
  t.open();
  t.native()->readable = true;
  t.native()->text = longText;
  t.native()->pressKey(VKEY_RETURN);
  // Text read back from the window ends up at 254 characters, one fewer than setText() accepts.
  EXPECT_EQ(strlen(t.edit->getText()), 254u);
}

TEST(ToolkitTextEdit, CopyTextRespectsTheDestinationSize) {
  CTextEdit edit(CRect(0, 0, 10, 10), nullptr, 0, "0123456789");
  char small[5];
  // The filler makes sure that a terminator found later was written by copyText(). Five bytes take
  // four characters and the terminator.
  memset(small, '#', sizeof(small));
  edit.copyText(small, sizeof(small));
  EXPECT_STREQ(small, "0123");
  char big[300];
  edit.copyText(big, sizeof(big));
  EXPECT_STREQ(big, "0123456789");
  edit.copyText(nullptr, 10);  // nothing happens
}

TEST(ToolkitTextEdit, SetTextMarksDirtyOnlyOnChange) {
  CTextEdit edit(CRect(0, 0, 10, 10), nullptr, 0, "same");
  edit.setDirty(false);
  edit.setText("same");
  EXPECT_FALSE(edit.isDirty());
  // A null text becomes an empty string here, whereas the plain label gives null back.
  edit.setText(nullptr);
  EXPECT_TRUE(edit.isDirty());
  EXPECT_STREQ(edit.getText(), "");
  CTextEdit multi(CRect(0, 0, 10, 10), nullptr, 0, "x", nullptr, 0, true, 32);
  multi.setDirty(false);
  multi.setText("");
  // The multi-line edit stays clean on an empty text, although it began with "x"; the single-line
  // edit above turned dirty when it was emptied.
  EXPECT_FALSE(multi.isDirty());
}

TEST(ToolkitTextEdit, LiveListenerHearsEveryChange) {
  // Each call carries the whole text and not just the added part, and it comes while typing,
  // before any commit. An empty text is reported as well.
  struct Live : CTextEditLiveChangeListener {
    void liveTextChanged(CTextEdit*, const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
  } live;
  EditFixture t;
  t.edit->setLiveListener(&live);
  t.open();
  t.native()->type("a");
  t.native()->type("ab");
  t.native()->type("");
  EXPECT_EQ(live.texts, (std::vector<std::string>{"a", "ab", ""}));
}

TEST(ToolkitTextEdit, ScrolledOutEditsHideTheirWindow) {
  EditFixture t;
  t.open();
  // In the watcher the edit now spans -30 to -10, wholly above its top edge. Its window is hidden
  // but stays open, and still follows the position: 20 - 30 gives -10. Moving the view back shows
  // the same edit again.
  t.edit->setViewSize(CRect(5, -30, 105, -10));
  EXPECT_FALSE(t.native()->shown);
  EXPECT_EQ(t.native()->setup.y, -10);
  t.edit->setViewSize(CRect(5, 10, 105, 30));
  EXPECT_TRUE(t.native()->shown);
}

TEST(ToolkitTextEdit, DestroyingAnOpenEditTellsNobody) {
  EditFixture t;
  t.open();
  // Removing the view with its reference destroys it while it is being edited. The native window
  // closes with it, and the listener gets no change.
  t.watcher->removeView(t.edit, true);
  EXPECT_EQ(t.native(), nullptr);
  EXPECT_EQ(t.listener.changes, 0);
}

}  // namespace
