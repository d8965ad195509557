// Drag and drop: item lists, drop effects, the droppable frame's routing to
// its handler or the view under the pointer, and text conversions.

#include "toolkit/drag_drop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>

#include "toolkit/font.h"
#include "toolkit/text_conversion.h"
#include "toolkit_test_support.h"

namespace {

using namespace VSTGUI;
using namespace toolkit_test;

// Serves as the frame's fallback: what no view under the pointer accepts ends up here, so the
// tests read it to tell the two routes apart.
struct RecordingHandler : DropListener {
  void filesDropped(const std::set<std::string>& p, int32_t x, int32_t y, int32_t e) override {
    // Counted apart from the paths, because the set is replaced by each call and could not show
    // that one drop was delivered twice.
    ++fileCalls;
    paths = p;
    lastX = x;
    lastY = y;
    effect = e;
  }
  void urlDropped(const std::string& url, int32_t, int32_t, int32_t) override {
    urls.push_back(url);
  }
  void textDropped(const std::string& text, int32_t, int32_t, int32_t) override {
    texts.push_back(text);
  }
  int fileCalls = 0;
  std::set<std::string> paths;
  std::vector<std::string> urls, texts;
  int32_t lastX = 0, lastY = 0, effect = 0;
};

// A view that takes some drops.
class AcceptingView : public CView {
 public:
  AcceptingView(const CRect& r, bool files, bool texts, bool urls)
      : CView(r), files_(files), texts_(texts), urls_(urls) {}
  // These answers are asked for per kind of data, so a view can take files and still leave
  // addresses to the frame's handler.
  bool acceptsFileDrops() override { return files_; }
  bool acceptsTextDrops() override { return texts_; }
  bool acceptsUrlDrops() override { return urls_; }
  void onFilesDropped(const std::set<std::string>& p, int32_t x, int32_t y, int32_t) override {
    files = p;
    where = CPoint(x, y);
  }
  void onTextDropped(const std::string& t, int32_t x, int32_t y, int32_t) override {
    text = t;
    where = CPoint(x, y);
  }
  void onUrlDropped(const std::string& u, int32_t, int32_t, int32_t) override { url = u; }
  std::set<std::string> files;
  std::string text, url;
  CPoint where;

 private:
  bool files_, texts_, urls_;
};

// A droppable frame on an offscreen window.
struct DropFixture {
  // The order matters: creating the frame makes the parent open a window, and the drop target is
  // then picked up from that window. Window and target are borrowed pointers, valid while the
  // frame lives.
  DropFixture() {
    frame = new CFrameDroppable(CRect(0, 0, 200, 100), &parent, nullptr, &handler);
    window = parent.lastWindow;
    target = window->dropTarget;
  }
  // The destructor body runs before the members are destroyed, so the frame is released while the
  // parent and the handler it points to still exist.
  ~DropFixture() { frame->forget(); }
  // A whole drag at frame point p: enter and drop.
  int32_t dropAt(const DragDataObject& data, const CPoint& p, int32_t allowed = kDropMove) {
    // The effect returned is the one answered on entering; the drop's own answer is not looked at.
    // The default of kDropMove suits the target's initial flags, under which a source that allows
    // just copying gets kDropNone.
    const int32_t effect = target->dragEnter(&data, 0, p, allowed);
    target->drop(&data, 0, p, allowed);
    return effect;
  }
  OffscreenParent parent;
  RecordingHandler handler;
  CFrameDroppable* frame;
  OffscreenWindow* window;
  CDropTarget* target;
};

DragDataObject textData(const std::wstring& text) {
  DragDataObject data;
  // The flag announces the format. An object with no flag set is turned away on entering, as the
  // effects test shows.
  data.hasUnicodeText = true;
  data.text = text;
  return data;
}

DragDataObject fileData(const std::vector<std::wstring>& files) {
  DragDataObject data;
  data.hasFiles = true;
  data.files = files;
  return data;
}

TEST(ToolkitDrop, WebAddressesNeedSixCharactersStartingWithHttp) {
  DropFixture t;
  ASSERT_NE(t.target, nullptr);
  t.dropAt(textData(L"https://example.org/group"), CPoint(10, 10));
  t.dropAt(textData(L"http"), CPoint(10, 10));
  t.dropAt(textData(L"plain words"), CPoint(10, 10));
  // Each text goes to one list or the other. "http" has the right start but four characters, so it
  // arrives as text, and the real address does not show up as text as well.
  EXPECT_EQ(t.handler.urls, (std::vector<std::string>{"https://example.org/group"}));
  EXPECT_EQ(t.handler.texts, (std::vector<std::string>{"http", "plain words"}));
}

TEST(ToolkitDrop, FilesArriveOnceSortedWithTheFramePoint) {
  DropFixture t;
  // The repeated path collapses in the set, which also sorts /a before /b. The fractional point is
  // cut to whole numbers: 30.7 becomes 30 and 40.2 becomes 40.
  t.dropAt(fileData({L"/b/two.wav", L"/a/one.wav", L"/b/two.wav"}), CPoint(30.7, 40.2));
  EXPECT_EQ(t.handler.fileCalls, 1);
  EXPECT_EQ(t.handler.paths, (std::set<std::string>{"/a/one.wav", "/b/two.wav"}));
  EXPECT_EQ(t.handler.lastX, 30);
  EXPECT_EQ(t.handler.lastY, 40);
  EXPECT_EQ(t.handler.effect, 1);  // a move
  // The current drag is global state, so a drop has to clear it or the next drag would start with
  // old data.
  EXPECT_EQ(currentDrag(), nullptr);
}

TEST(ToolkitDrop, AcceptingViewsTakeTheirKindsExceptPictures) {
  DropFixture t;
  // The view is nested on purpose, so that routing has to search through a container and translate
  // the point.
  auto* box = new CViewContainer(CRect(100, 0, 200, 100));
  auto* view = new AcceptingView(CRect(10, 10, 90, 90), true, true, false);
  box->addView(view);
  t.frame->addView(box);

  t.dropAt(fileData({L"/x/take.mid"}), CPoint(150, 50));
  EXPECT_EQ(view->files, (std::set<std::string>{"/x/take.mid"}));
  // The container's origin (100, 0) is subtracted from (150, 50), giving (50, 50). The view's own
  // corner at (10, 10) is not subtracted, so the point is in the same system as the view's
  // rectangle.
  EXPECT_EQ(view->where, CPoint(50, 50));  // the view's own coordinates
  EXPECT_EQ(t.handler.fileCalls, 0);

  // Only pictures: the handler gets them, not the view.
  t.dropAt(fileData({L"/x/a.png", L"/x/b.PNG"}), CPoint(150, 50));
  // The count goes from 0 to 1 although this view accepts files: a list made up of pictures passes
  // it by. The ending is compared without regard to case, as b.PNG shows.
  EXPECT_EQ(t.handler.fileCalls, 1);
  EXPECT_EQ(t.handler.paths.size(), 2u);

  t.dropAt(textData(L"some text"), CPoint(150, 50));
  EXPECT_EQ(view->text, "some text");
  EXPECT_TRUE(t.handler.texts.empty());
  // The view takes no addresses: the handler does.
  t.dropAt(textData(L"http://host/x"), CPoint(150, 50));
  EXPECT_EQ(view->url, "");
  EXPECT_EQ(t.handler.urls.size(), 1u);
}

TEST(ToolkitDrop, EffectsFollowTheFlagsAndTheSource) {
  DropFixture t;
  const DragDataObject data = textData(L"x");
  // Default flags: a move when the source allows it, nothing otherwise.
  EXPECT_EQ(t.target->dragEnter(&data, 0, CPoint(5, 5), kDropCopy | kDropMove), kDropMove);
  // Leaving ends the drag, so the next dragEnter starts afresh instead of continuing this one.
  t.target->dragLeave();
  EXPECT_EQ(t.target->dragEnter(&data, 0, CPoint(5, 5), kDropCopy), kDropNone);
  t.target->dragLeave();

  // A local drag copies with Control held and moves without.
  t.target->dragFromElsewhere = false;
  t.target->copyAllowed = true;
  EXPECT_EQ(t.target->dragEnter(&data, CDropTarget::kKeyControl, CPoint(5, 5), 7), kDropCopy);
  // The keys are read again on every move: with Control released the same drag turns from a copy
  // into a move.
  EXPECT_EQ(t.target->dragOver(0, CPoint(6, 6), 7), kDropMove);
  t.target->drop(&data, 0, CPoint(6, 6), 7);
  // A drop resets the flags.
  EXPECT_TRUE(t.target->dragFromElsewhere);
  // Without this reset the settings of a local drag would carry over to the next drag, which may
  // come from another program.
  EXPECT_FALSE(t.target->copyAllowed);
  EXPECT_TRUE(t.target->forceMove);

  // Data without text or files is refused at the door.
  DragDataObject empty;
  EXPECT_EQ(t.target->dragEnter(&empty, 0, CPoint(5, 5), 7), kDropNone);
  EXPECT_EQ(currentDrag(), nullptr);
  // A refused object leaves no current drag behind, so a later move has nothing to answer for and
  // gets kDropNone too.
  EXPECT_EQ(t.target->dragOver(0, CPoint(5, 5), 7), kDropNone);
}

TEST(ToolkitDrop, DragsAreRoutedToTheViewUnderThePointer) {
  DropFixture t;
  // Counts the calls it gets. The views touch at x = 100, so a single move can cross from one
  // straight into the other.
  class Watching : public CView {
   public:
    using CView::CView;
    void onDragEnter(CDragContainer*, const CPoint&) override { ++enters; }
    void onDragLeave(CDragContainer*, const CPoint&) override { ++leaves; }
    void onDragMove(CDragContainer*, const CPoint&) override { ++moves; }
    int enters = 0, leaves = 0, moves = 0;
  };
  auto* left = new Watching(CRect(0, 0, 100, 100));
  auto* right = new Watching(CRect(100, 0, 200, 100));
  t.frame->addView(left);
  t.frame->addView(right);
  const DragDataObject data = textData(L"x");
  t.target->dragEnter(&data, 0, CPoint(10, 10), kDropMove);
  // Still over the same view, so this is a move and not a second enter.
  t.target->dragOver(0, CPoint(20, 10), kDropMove);
  EXPECT_EQ(left->enters, 1);
  EXPECT_EQ(left->moves, 1);
  // Crossing the border sends a leave to the old view and an enter to the new one, which keeps
  // enters and leaves paired.
  t.target->dragOver(0, CPoint(150, 10), kDropMove);
  EXPECT_EQ(left->leaves, 1);
  EXPECT_EQ(right->enters, 1);
  // When the pointer leaves the window, the view it was last over still has to hear of it, or it
  // would keep its drop highlight.
  t.target->dragLeave();
  EXPECT_EQ(right->leaves, 1);
  EXPECT_EQ(currentDrag(), nullptr);
}

TEST(ToolkitDrop, ItemsThatDoNotConvertAreSkippedWithAnError) {
  DropFixture t;
  // A lone surrogate is no character.
  const std::wstring bad(1, wchar_t(0xD800));
  std::ostringstream log;
  // The error is printed to standard output, so its buffer is swapped for a string while the drop
  // runs. It is put back before the checks, as the string stream dies at the end of the test.
  std::streambuf* saved = std::cout.rdbuf(log.rdbuf());
  t.dropAt(fileData({L"/ok/first.wav", L"/bad/" + bad + L".wav", L"/ok/last.wav"}), CPoint(1, 1));
  std::cout.rdbuf(saved);
  // The bad path stood in the middle: one failed item doesn't end the list, and the file after it
  // still arrives.
  EXPECT_EQ(t.handler.paths, (std::set<std::string>{"/ok/first.wav", "/ok/last.wav"}));
  EXPECT_NE(log.str().find("E:0x"), std::string::npos);
  EXPECT_NE(log.str().find("item skipped"), std::string::npos);
  // A text drop is a single item, so one bad character loses all of it; the leading x is not
  // delivered alone.
  t.dropAt(textData(L"x" + bad), CPoint(1, 1));
  EXPECT_TRUE(t.handler.texts.empty());
  EXPECT_TRUE(t.handler.urls.empty());
}

TEST(ToolkitDrop, ContainersCountAndListTheirItems) {
  const DragDataObject files = fileData({L"/a", L"/b"});
  // A container can be read directly from a data object, with no frame or drag in progress.
  WinDragContainer container(&files);
  EXPECT_EQ(container.getCount(), 2);
  EXPECT_EQ(container.getType(0), CDragContainer::kFile);
  int32_t size = 0, type = 0;
  EXPECT_STREQ(container.first(size, type), "/a");
  // The size is in bytes and leaves out the terminating null: "/a" is 2.
  EXPECT_EQ(size, 2);
  EXPECT_STREQ(container.next(size, type), "/b");
  EXPECT_EQ(container.next(size, type), nullptr);
  // The end of the list is told by a null pointer together with this type, which differs from the
  // kError given when there is no data at all.
  EXPECT_EQ(type, CDragContainer::kNoMoreItems);

  DragDataObject plain;
  plain.hasPlainText = true;
  plain.text = L"T\u00e9xt";
  WinDragContainer text(&plain);
  // getType names the format the source offered, while first reports kUnicodeText, since the text
  // it hands out is already converted: the é comes back as two UTF-8 bytes.
  EXPECT_EQ(text.getType(0), CDragContainer::kPlainText);
  EXPECT_STREQ(text.first(size, type), "T\xc3\xa9xt");
  EXPECT_EQ(type, CDragContainer::kUnicodeText);
  EXPECT_EQ(text.next(size, type), nullptr);

  WinDragContainer none(nullptr);
  EXPECT_EQ(none.first(size, type), nullptr);
  EXPECT_EQ(type, CDragContainer::kError);
  EXPECT_EQ(none.getType(0), CDragContainer::kError);
}

TEST(ToolkitDrop, FramesStartDragsThroughTheirWindow) {
  DropFixture t;
  DragPayload seen;
  int32_t seenAllowed = 0;
  // Stands in for the system's drag loop: it records what would be dragged, and the effect it
  // returns becomes the result of startTextDrag.
  t.window->dragHandler = [&](const DragPayload& payload, int32_t allowed) {
    seen = payload;
    seenAllowed = allowed;
    return kDropCopy;
  };
  EXPECT_EQ(t.frame->startTextDrag("drag me", "label", nullptr, colorBlack, true, false),
            kDropCopy);
  EXPECT_EQ(seen.text, "drag me");
  EXPECT_FALSE(seen.fileMode);
  EXPECT_EQ(seenAllowed, kDropCopy | kDropMove | kDropLink);
  EXPECT_FALSE(t.target->dragFromElsewhere);
  EXPECT_TRUE(t.target->copyAllowed);
  EXPECT_FALSE(t.target->forceMove);

  t.frame->startFileDrag({"/f/one", "/f/two"}, colorBlack, false);
  EXPECT_TRUE(seen.fileMode);
  EXPECT_EQ(seen.files, (std::vector<std::string>{"/f/one", "/f/two"}));
  // Unlike a text drag, a file drag is treated as coming from elsewhere, even when it starts here.
  EXPECT_TRUE(t.target->dragFromElsewhere);
  // A text that is not UTF-8 is not dragged at all.
  seen = DragPayload();
  EXPECT_EQ(t.frame->startTextDrag("\xff\xfe", "x", nullptr, colorBlack, false, true), kDropNone);
  EXPECT_EQ(seen.text, "");
}

TEST(ToolkitDrop, DragsShowTheirLabelInTheirColour) {
  DropFixture t;
  DragPayload seen;
  t.window->dragHandler = [&](const DragPayload& payload, int32_t) {
    seen = payload;
    return kDropMove;
  };
  const CColor red(255, 0, 0, 255);
  t.frame->startTextDrag("payload", "Drag label", kFontNormal, red, false, true);
  // Fatal, because the checks below read the pixels, and back() on an empty vector is undefined.
  ASSERT_FALSE(seen.image.empty());
  double w = 0, h = 0;
  kFontNormal->getTextExtent("Drag label", w, h);
  // The image is as large as the measured label, each side rounded up so that no part of a glyph
  // is cut off.
  EXPECT_EQ(seen.image.width, int(std::ceil(w)));
  EXPECT_EQ(seen.image.height, int(std::ceil(h)));
  ASSERT_EQ(seen.image.pixels.size(), size_t(seen.image.width) * seen.image.height);
  int reddish = 0;
  for (uint32_t p : seen.image.pixels) {
    EXPECT_EQ(alphaOf(p), 255);
    EXPECT_EQ(greenOf(p), blueOf(p));  // red text over black, blended: no other hue
    // Mixed edge pixels are left out; more than 20 nearly pure red ones show that glyphs were
    // really drawn.
    if (redOf(p) > 200 && greenOf(p) < 60) ++reddish;
  }
  EXPECT_GT(reddish, 20);
  EXPECT_EQ(seen.image.pixels.back(), 0xFF000000u);  // black where there is no text

  // The frame's zoom enlarges the text and so the image.
  const int unzoomed = seen.image.width;
  t.frame->setZoom(2);
  t.frame->startTextDrag("payload", "Drag label", kFontNormal, red, false, true);
  // Both widths are rounded up and glyph widths need not double exactly, hence the tolerance of 3.
  EXPECT_NEAR(seen.image.width, 2 * unzoomed, 3);
  t.frame->setZoom(1);

  // Without a label the text is still dragged, without image.
  t.frame->startTextDrag("payload", "", nullptr, red, false, true);
  EXPECT_EQ(seen.text, "payload");
  EXPECT_TRUE(seen.image.empty());

  t.frame->startFileDrag({"/media/one.wav", "/media/two.mid"}, red, true);
  EXPECT_FALSE(seen.image.empty());
}

TEST(ToolkitDrop, FileDragImagesNameTheFiles) {
  // A name is what follows the last slash, or the whole string without one. Four files still get a
  // line each; with six the first three are named and the last line counts the rest, 6 - 3 = 3.
  const struct {
    std::vector<std::string> files;
    const char* label;
  } cases[] = {
      {{}, ""},
      {{"/a/one.wav"}, "one.wav"},
      {{"/a/one.wav", "two.mid"}, "one.wav\ntwo.mid"},
      {{"/1", "/2", "/3", "/4"}, "1\n2\n3\n4"},
      {{"/1", "/2", "/3", "/4", "/5", "/6"}, "1\n2\n3\nand 3 more"},
  };
  for (const auto& c : cases) EXPECT_EQ(fileDragLabel(c.files), c.label);
}

TEST(ToolkitDrop, DataObjectsOfferTheirFormats) {
  CDragDataObject text(std::wstring(L"abc"));
  EXPECT_TRUE(text.queryGetData(CDragDataObject::kFormatUnicodeText));
  // One text object answers for both text formats, and enumFormat names the Unicode one.
  EXPECT_TRUE(text.queryGetData(CDragDataObject::kFormatText));
  EXPECT_FALSE(text.queryGetData(CDragDataObject::kFormatFileList));
  EXPECT_EQ(text.enumFormat(), CDragDataObject::kFormatUnicodeText);
  CDragDataObject files(std::vector<std::wstring>{L"/a"});
  EXPECT_TRUE(files.queryGetData(CDragDataObject::kFormatFileList));
  EXPECT_FALSE(files.queryGetData(CDragDataObject::kFormatText));
}

TEST(ToolkitTextConversion, ValidTextsRoundTripAndBrokenOnesFail) {
  // One character for each UTF-8 length, from one byte to four.
  const std::string utf8 = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5";  // a, é, €, 🎵
  std::wstring wide;
  ASSERT_TRUE(utf8ToWide(utf8, wide));
  EXPECT_EQ(wide, std::wstring(L"a\u00e9\u20ac\U0001F3B5"));
  std::string back;
  ASSERT_TRUE(wideToUtf8(wide, back));
  EXPECT_EQ(back, utf8);

  // Conversions stop at the first null.
  ASSERT_TRUE(utf8ToWide(std::string("ab\0cd", 5), wide));
  EXPECT_EQ(wide, L"ab");

  // In order: a byte that can't occur in UTF-8, a two-byte and a three-byte sequence cut short, an
  // overlong form of the slash, and an encoded surrogate.
  const char* broken[] = {"\xff", "\xc3", "\xe2\x82", "\xc0\xaf", "\xed\xa0\x80"};
  for (const char* b : broken) {
    // Filled beforehand to show that a failed conversion empties its output instead of leaving the
    // old text there.
    wide = L"stale";
    EXPECT_FALSE(utf8ToWide(b, wide)) << b;
    EXPECT_TRUE(wide.empty());
    EXPECT_FALSE(isValidUtf8(b));
  }
  back = "stale";
  // One past 0x10FFFF, the last Unicode code point.
  EXPECT_FALSE(wideToUtf8(std::wstring(1, wchar_t(0x110000)), back));
  EXPECT_TRUE(back.empty());
  // An empty text is a success, so callers must go by the returned bool and not by whether the
  // output is empty.
  EXPECT_TRUE(wideToUtf8(L"", back));
  EXPECT_EQ(back, "");
}

}  // namespace
