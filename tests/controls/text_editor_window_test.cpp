// Two text views in a real window on the tests' private X server, driven by xdotool: typed text
// reaches the listener when the field commits, Tab walks from one view to the next in creation
// order, and the owner's setText / appendText show in the field and come back through getText.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "controls/cz01_text_editor.h"
#include "tests/support/expected_peer.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"
#include "xvfb_session.h"

namespace VSTGUI {
namespace {

bool haveXdotool() { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }

struct WindowTexts : CTextEditorListener {
  void textChanged(CTextEditor* editor, const std::string& text) override {
    commits.push_back({editor->getTag(), text});
  }
  std::vector<std::pair<int64_t, std::string>> commits;
};

class TextEditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    session = toolkit_test::XvfbSession::get();
    if (!session) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
    if (!haveXdotool()) SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
    top = new wxFrame(nullptr, wxID_ANY, "zimble text editor window", wxPoint(0, 0),
                      wxSize(360, 200));
    panel = new wxPanel(top, wxID_ANY, wxPoint(0, 0), wxSize(360, 200));
    WxParent parent(panel);
    frame = new CFrame(CRect(0, 0, 360, 200), &parent);
    frame->setBackgroundColor(colorWhite);
    first = add(CRect(10, 10, 340, 40), 1, false);
    second = add(CRect(10, 60, 340, 150), 2, true);
    top->Show();
    top->Raise();
    session->pumpUntil([&] { return frame->getPaintCount() > 0; });
    focusWindow();
  }
  void TearDown() override {
    if (frame) frame->forget();
    if (top) top->Destroy();
    if (session) session->pump(50);
  }
  CTextEditor* add(const CRect& r, int64_t tag, bool multiLineEdit) {
    TextEditorDesc d;
    d.viewRect = r;
    d.textRect = CRect(2, 2, r.getWidth() - 4, r.getHeight() - 4);
    d.fillColor = CColor(230, 230, 230, 255);
    d.fontColor = colorBlack;
    d.editFontColor = colorBlack;
    d.editBackColor = colorWhite;
    d.multiLine = multiLineEdit;
    d.multiLineEdit = multiLineEdit;
    auto* e = new CTextEditor(d, tag);
    e->setTextListener(&texts);
    frame->addView(e);
    return e;
  }
  static int run(const std::string& command) { return std::system(command.c_str()); }
  // The X server's keyboard goes to the test window.
  void focusWindow() {
    std::string id;
    if (FILE* p = popen("xdotool search --name 'zimble text editor window' | head -1", "r")) {
      char buf[64] = {};
      if (fgets(buf, sizeof buf, p)) id = buf;
      pclose(p);
    }
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(run("xdotool windowfocus --sync " + id + " >/dev/null 2>&1"), 0);
    session->pump(100);
  }
  void clickOn(CTextEditor* e) {
    const wxPoint origin = wxWindowOf(frame)->GetScreenPosition();
    const CRect& r = e->getViewSize();
    const int x = origin.x + int(r.left + 30), y = origin.y + int(r.top + r.getHeight() / 2);
    ASSERT_EQ(run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"),
              0);
    ASSERT_TRUE(session->pumpUntil([&] { return e->isEditing(); })) << "no field opened";
  }
  void type(const std::string& text) {
    ASSERT_EQ(run("xdotool type --delay 30 '" + text + "'"), 0);
    session->pump(100);
  }
  void key(const std::string& name) {
    ASSERT_EQ(run("xdotool key --clearmodifiers " + name), 0);
    session->pump(150);
  }

  toolkit_test::XvfbSession* session = nullptr;
  wxFrame* top = nullptr;
  wxPanel* panel = nullptr;
  CFrame* frame = nullptr;
  CTextEditor* first = nullptr;
  CTextEditor* second = nullptr;
  WindowTexts texts;
};

TEST_F(TextEditorWindow, TypedTextReachesTheListenerOnCommitAndTabWalksInCreationOrder) {
  clickOn(first);
  type("hello");
  EXPECT_TRUE(texts.commits.empty());  // nothing before the commit
  key("Tab");
  ASSERT_TRUE(session->pumpUntil([&] { return !texts.commits.empty(); }));
  EXPECT_EQ(texts.commits[0], (std::pair<int64_t, std::string>{1, "hello"}));
  EXPECT_EQ(first->getText(), "hello");
  EXPECT_FALSE(first->isEditing());
  EXPECT_EQ(frame->getFocusView(), second);

  // Return on the focused second view opens it; its multi-line field commits on Return too.
  key("Return");
  ASSERT_TRUE(session->pumpUntil([&] { return second->isEditing(); }));
  type("world");
  key("Return");
  ASSERT_TRUE(session->pumpUntil([&] { return texts.commits.size() == 2; }));
  EXPECT_EQ(texts.commits[1], (std::pair<int64_t, std::string>{2, "world"}));
  EXPECT_EQ(frame->getFocusView(), second);

  // Shift+Tab walks back to the first.
  key("shift+Tab");
  EXPECT_EQ(frame->getFocusView(), first);
  key("Tab");
  EXPECT_EQ(frame->getFocusView(), second);
}

TEST_F(TextEditorWindow, SetAndAppendedTextShowInTheFieldAndComeBackThroughGetText) {
  second->setText("first line");
  second->appendText("\nsecond line");
  EXPECT_EQ(second->getText(), "first line\nsecond line");
  clickOn(second);
  // The field holds the whole text; its caret sits before the last character.
  key("End");
  type("!");
  key("Return");
  ASSERT_TRUE(session->pumpUntil([&] { return !texts.commits.empty(); }));
  EXPECT_EQ(texts.commits[0].second, "first line\nsecond line!");
  EXPECT_EQ(second->getText(), "first line\nsecond line!");
  // A committed text replaced by the owner is what the next field shows.
  second->setText("owner's");
  clickOn(second);
  key("Return");
  ASSERT_TRUE(session->pumpUntil([&] { return texts.commits.size() == 2; }));
  EXPECT_EQ(texts.commits[1].second, "owner's");
}

}  // namespace
}  // namespace VSTGUI
