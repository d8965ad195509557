// The module browser as the palette sets it up (the catalogue's data source, the filter field
// registered as "textFilter", choice by double click, drags of the kinds' identifiers) in a
// window of its own beside the real board window, on the tests' private X server and driven
// with xdotool: typing into the filter, choosing a kind, dragging a kind onto the board and
// undoing the add with Ctrl+Z, and a screenshot of the filtered rows.

#include <cairo.h>
#include <gtest/gtest.h>
#include <wx/accel.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "board/patchbay.h"
#include "board_test_support.h"
#include "patchbay_window_fixture.h"
#include "runtime/strings.h"
#include "support/board_test_instance.h"
#include "tests/containers/browser_test_support.h"
#include "tests/support/expected_peer.h"
#include "tests/support/test_env.h"
#include "tests/support/xdotool_drag.h"
#include "toolkit/bitmap.h"
#include "toolkit/native_window.h"
#include "xvfb_session.h"

namespace korvane::boardtest {
namespace {

using browser_test::RecordingSelectionHandler;
using korvane::testing::pixelNear;
using korvane::testing::pixelOf;
using VSTGUI::BrowserRow;
using VSTGUI::CZ01BrowserContainer;

// The filter text the tests type.
constexpr char kBrowserTypedFilter[] = "osc";
// Where kinds are dropped, in board window pixels: right of and below the board's centre.
constexpr int kBrowserDropX = 600;
constexpr int kBrowserDropY = 450;

class BrowserBesideBoardTest : public PatchbayWindowTest<BoardCommandTest> {
 protected:
  void SetUp() override {
    PatchbayWindowTest::SetUp();
    if (IsSkipped()) return;
    if (!haveTool("xdotool") || !haveTool("import"))
      SKIP_OR_FAIL_WITHOUT_PEER("xdotool or ImageMagick");
    browser_test::buildRealCatalogue(false);
    source = ZimbleFactoryBrowserDataSource::instance();
  }
  void TearDown() override {
    closeBrowser();
    closeFrame();
    if (source != nullptr) browser_test::dropRealCatalogue();
    PatchbayWindowTest::TearDown();
  }
  // The test frame stands in for the main window: its Edit menu's Ctrl+Z undoes the board's
  // last command.
  void beforeShow() override {
    wxAcceleratorEntry undo(wxACCEL_CTRL, 'Z', wxID_UNDO);
    frame->SetAcceleratorTable(wxAcceleratorTable(1, &undo));
    frame->Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { history().Undo(); }, wxID_UNDO);
  }

  // The browser container in a top-level window right of the board, wired as the palette
  // wires it, with folder icons (open red, closed blue), shown and painted once.
  void openBrowser() {
    browserTop = new wxFrame(nullptr, wxID_ANY, "browser", wxPoint(820, 0), wxSize(200, 740));
    browserTop->SetClientSize(200, 740);
    auto* panel = new wxPanel(browserTop, wxID_ANY, wxPoint(0, 0), wxSize(200, 740));
    VSTGUI::WxParent parent(panel);
    browserFrame = new VSTGUI::CFrame(VSTGUI::CRect(0, 0, 200, 740), &parent);
    VSTGUI::ContainerDesc desc;
    desc.parentFrame = browserFrame;
    desc.rect = VSTGUI::CRect(0, 0, 200, 740);
    desc.backgroundColor = VSTGUI::CColor(20, 20, 20, 255);
    desc.name = "palette container";
    container = new CZ01BrowserContainer(desc);
    browserFrame->addView(container);
    filter = new VSTGUI::CTextEdit(VSTGUI::CRect(5, 5, 105, 25), nullptr, 0, "");
    container->addView(filter);
    container->registerControl("textFilter", filter);
    container->addSelectionHandler(&handler);
    VSTGUI::BrowserConfig config = browser_test::paletteConfig();
    config.rect = VSTGUI::CRect(0, 30, 200, 740);
    config.openFolderBitmap = new VSTGUI::CBitmap(
        browser_test::writeFolderIcon("window_browser_open.svg", "#ff0000").c_str());
    config.closedFolderBitmap = new VSTGUI::CBitmap(
        browser_test::writeFolderIcon("window_browser_closed.svg", "#0000ff").c_str());
    container->createBrowser(config);
    container->setDataSource(source, nullptr);
    container->completeSetup();
    browser = container->getBrowser();
    browserTop->Show();
    browserFrame->invalid();
    ASSERT_TRUE(session->pumpUntil([&] { return browserFrame->getPaintCount() > 0; }));
  }
  void closeBrowser() {
    if (browserTop == nullptr) return;
    browserFrame->forget();
    browserTop->Destroy();
    browserTop = nullptr;
    browserFrame = nullptr;
    session->pump(50);
  }

  // Runs xdotool with the arguments.
  bool xdo(const std::string& args) { return std::system(("xdotool " + args).c_str()) == 0; }
  static std::string at(const wxPoint& p) {
    return std::to_string(p.x) + " " + std::to_string(p.y);
  }
  // Screen points of the browser's frame and of the board window.
  wxPoint browserScreenPoint(double x, double y) {
    const wxPoint o = VSTGUI::wxWindowOf(browserFrame)->GetScreenPosition();
    return wxPoint(o.x + int(x), o.y + int(y));
  }
  wxPoint rowOnScreen(int32_t row, double x = 60) {
    const VSTGUI::CPoint p = browser_test::browserRowPoint(*container, row, x);
    return browserScreenPoint(p.x, p.y);
  }
  wxPoint boardScreenPoint(int x, int y) {
    const wxPoint o = board->GetScreenPosition();
    return wxPoint(o.x + x, o.y + y);
  }

  // Clicks the filter field, types the text and Return through the X server, and waits until
  // the field has committed it.
  void typeIntoTheFilterField(const std::string& text) {
    ASSERT_TRUE(xdo("mousemove " + at(browserScreenPoint(40, 15)) + " click 1"));
    ASSERT_TRUE(session->pumpUntil([&] { return filter->isEditing(); }))
        << "the filter field opened no edit";
    ASSERT_TRUE(xdo("type --delay 30 '" + text + "'"));
    ASSERT_TRUE(xdo("key --clearmodifiers Return"));
    ASSERT_TRUE(session->pumpUntil([&] { return !filter->isEditing(); }, 5000))
        << "the edit did not commit";
  }

  // The board window and the browser beside it, filtered by the typed text.
  void openFilteredBesideTheBoard() {
    open();
    ASSERT_NO_FATAL_FAILURE(openBrowser());
    typeIntoTheFilterField(kBrowserTypedFilter);
  }

  // What the filter must list, read from the data source's whole tree: the kinds whose menu
  // path holds the text (any case) and every category above one of them.
  struct FilteredTree {
    std::set<std::string> kinds;
    std::set<uint64_t> categories;
  };
  FilteredTree expectedUnderFilter(const std::string& lowered) {
    std::set<std::string> matching;
    for (const ZimbleInfo& info : browser_test::catalogueKinds()) {
      std::string path;
      korvane::stringToLower(browser_test::filterPathOf(info), path);
      if (path.find(lowered) != std::string::npos) matching.insert(info.typeId);
    }
    FilteredTree out;
    std::vector<uint64_t> above;
    std::function<void(uint64_t)> walk = [&](uint64_t id) {
      std::vector<BrowserItem> children;
      source->getChildren(id, children, nullptr);
      for (const BrowserItem& child : children) {
        if (source->hasChildren(child.id)) {
          above.push_back(child.id);
          walk(child.id);
          above.pop_back();
          continue;
        }
        std::string type;
        if (!source->getItemData(child.id, type) || matching.count(type) == 0) continue;
        out.kinds.insert(type);
        out.categories.insert(above.begin(), above.end());
      }
    };
    walk(0);
    return out;
  }
  // The first row of a kind.
  int32_t firstKindRow() const {
    const auto& rows = browser->getRows();
    for (size_t i = 0; i < rows.size(); ++i)
      if (!rows[i].isFolder()) return int32_t(i);
    return -1;
  }
  std::string kindOfRow(int32_t row) {
    std::string type;
    source->getItemData(browser->getRows()[size_t(row)].id, type);
    return type;
  }

  ZimbleFactoryBrowserDataSource* source = nullptr;
  wxFrame* browserTop = nullptr;
  VSTGUI::CFrame* browserFrame = nullptr;
  CZ01BrowserContainer* container = nullptr;
  VSTGUI::CTextEdit* filter = nullptr;
  CZ01BrowserContainer::CZ01Browser* browser = nullptr;
  RecordingSelectionHandler handler;
};

TEST_F(BrowserBesideBoardTest, TypedFilterReachesTheFieldNotTheBoardAndListsMatchingKinds) {
  ASSERT_NO_FATAL_FAILURE(openFilteredBesideTheBoard());
  EXPECT_STREQ(filter->getText(), kBrowserTypedFilter);
  ASSERT_TRUE(browser->hasNameFilter());
  // The keys changed nothing on the board.
  EXPECT_EQ(entries(), 0u);
  EXPECT_TRUE(root->getChildren().empty());
  EXPECT_EQ(board->getScene()->countSelectedBodies(), 0);

  const FilteredTree expected = expectedUnderFilter(kBrowserTypedFilter);
  ASSERT_FALSE(expected.kinds.empty());
  // The root row, every category above a match (open), and the matching kinds.
  EXPECT_EQ(browser->getRows().size(), 1 + expected.categories.size() + expected.kinds.size());
  std::set<std::string> listed;
  for (size_t i = 1; i < browser->getRows().size(); ++i) {
    const BrowserRow& row = browser->getRows()[i];
    if (row.isFolder()) {
      EXPECT_EQ(row.kind, BrowserRow::kOpenFolder) << row.label;
      EXPECT_EQ(expected.categories.count(row.id), 1u) << row.label;
    } else {
      listed.insert(kindOfRow(int32_t(i)));
    }
  }
  EXPECT_EQ(listed, expected.kinds);
}

TEST_F(BrowserBesideBoardTest, DoubleClickOnAKindHandsItsIdentifierToTheSelectionHandler) {
  ASSERT_NO_FATAL_FAILURE(openFilteredBesideTheBoard());
  const int32_t row = firstKindRow();
  ASSERT_GT(row, 0);
  const std::string kind = kindOfRow(row);
  ASSERT_FALSE(kind.empty());
  ASSERT_TRUE(xdo("mousemove " + at(rowOnScreen(row)) + " click --repeat 2 --delay 60 1"));
  ASSERT_TRUE(session->pumpUntil([&] { return !handler.chosen.empty(); }, 5000))
      << "no choice reached the handler";
  ASSERT_EQ(handler.chosen.size(), 1u);
  std::string chosen;
  ASSERT_TRUE(handler.lastSource->getItemData(handler.chosen.back(), chosen));
  EXPECT_EQ(chosen, kind);
  EXPECT_EQ(handler.lastOwnerName, "palette");
  EXPECT_EQ(handler.lastOwner, container);
  EXPECT_EQ(entries(), 0u);
}

TEST_F(BrowserBesideBoardTest, KindDraggedOntoTheBoardIsAddedAtTheDropPointAndCtrlZRemovesIt) {
  ASSERT_NO_FATAL_FAILURE(openFilteredBesideTheBoard());
  const int32_t row = firstKindRow();
  ASSERT_GT(row, 0);
  const std::string kind = kindOfRow(row);
  const wxPoint from = rowOnScreen(row);
  const wxPoint to = boardScreenPoint(kBrowserDropX, kBrowserDropY);

  const testenv::XdotoolDrag drag = testenv::dragWithXdotool(
      from, to, [&] { return browser->getPressedRow() == row; },
      [&] { return browser->isDragging(); }, [&] { return entries() == 1; },
      [&](const std::function<bool()>& done, int ms) { return session->pumpUntil(done, ms); });
  ASSERT_TRUE(drag.pressed) << "the press did not reach the row";
  ASSERT_TRUE(drag.done) << "no module added; drag started: " << browser->isDragging()
                         << ", the target answered at the drop point: " << drag.answered
                         << ", steps walked: " << drag.steps;

  // The kind, through the board's add command, where it was dropped (the board's centre is
  // board (0, 0) and y grows upwards).
  EXPECT_EQ(history().GetCurrentCommand()->GetName(), "Add zimble");
  ASSERT_EQ(root->getChildren().size(), 1u);
  Zimble* added_module = root->getChildren().begin()->second;
  EXPECT_EQ(added_module->getTypeId(), kind);
  const WindowRect place = added_module->getViewRect(0);
  EXPECT_NEAR(place.x, kBrowserDropX - 400.0f, 3.0f);
  EXPECT_NEAR(place.y, 300.0f - kBrowserDropY, 3.0f);

  // Ctrl+Z with the pointer on the board removes it again.
  ASSERT_TRUE(xdo("key --clearmodifiers ctrl+z"));
  ASSERT_TRUE(session->pumpUntil([&] { return root->getChildren().empty(); }, 5000))
      << "Ctrl+Z did not remove the module";
  EXPECT_TRUE(history().CanRedo());
}

TEST_F(BrowserBesideBoardTest, ScreenshotShowsOneBandPerFilteredRowWithFolderIconsAtTheIndent) {
  ASSERT_NO_FATAL_FAILURE(openFilteredBesideTheBoard());
  // Away from the list: no hover, nothing pressed.
  ASSERT_TRUE(xdo("mousemove " + at(boardScreenPoint(700, 100))));
  browserFrame->invalid();
  const int32_t painted = browserFrame->getPaintCount();
  ASSERT_TRUE(session->pumpUntil([&] { return browserFrame->getPaintCount() > painted; }));
  session->pump(100);

  const auto& rows = browser->getRows();
  const double pitch = browser->getPitch();
  const VSTGUI::CRect& list = browser->getViewSize();
  ASSERT_LE(rows.size() * pitch, list.getHeight()) << "the filtered rows do not fit the list";

  testenv::TempDir shots;
  const std::string png = shots / "root.png";
  ASSERT_EQ(std::system(("import -window root png:" + png + " 2>/dev/null").c_str()), 0);
  cairo_surface_t* shot = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(shot), CAIRO_STATUS_SUCCESS);
  const wxPoint origin = browserScreenPoint(list.left, list.top);
  const uint32_t background = 0xFF141414u;  // the list's background, (20, 20, 20)
  auto inked = [&](int x, int y) {
    return !pixelNear(pixelOf(shot, origin.x + x, origin.y + y) | 0xFF000000u, background, 24);
  };
  // Rows of pixels of the list (left of its scroll bar) that show anything.
  const int width = int(list.getWidth()) - 10;
  std::vector<bool> drawnLine(size_t(list.getHeight()), false);
  for (int y = 0; y < int(drawnLine.size()); ++y)
    for (int x = 0; x < width && !drawnLine[size_t(y)]; ++x) drawnLine[size_t(y)] = inked(x, y);
  int first = -1, last = -1;
  for (int y = 0; y < int(drawnLine.size()); ++y) {
    if (!drawnLine[size_t(y)]) continue;
    if (first < 0) first = y;
    last = y;
  }

  // The drawn band starts in the first row's band and ends in the last one's: the row count
  // times the pitch.
  const double gap = browser->getRowGap(), height = browser->getRowHeight();
  ASSERT_GE(first, 0) << "nothing drawn in the list";
  EXPECT_GE(first, gap - 1);
  EXPECT_LE(first, gap + height);
  EXPECT_GE(last, rows.size() * pitch - height);
  EXPECT_LE(last, rows.size() * pitch + 1);
  // Every row's band shows something.
  for (size_t i = 0; i < rows.size(); ++i) {
    const int top = int(gap + i * pitch);
    bool any = false;
    for (int y = top; y < top + int(height) && !any; ++y) any = drawnLine[size_t(y)];
    EXPECT_TRUE(any) << "row " << i << " " << rows[i].label;
  }
  // The icon column at each row's indent: an open folder's red icon, nothing for a kind.
  const double indent = browser->getIndent();
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].label);
    const int left = int(rows[i].depth * indent), top = int(gap + i * pitch);
    int red = 0, other = 0;
    for (int y = top + 1; y < top + 7; ++y)
      for (int x = left + 1; x < left + 7; ++x) {
        const uint32_t p = pixelOf(shot, origin.x + x, origin.y + y);
        if (pixelNear(p | 0xFF000000u, 0xFFFF0000u, 40))
          ++red;
        else if (inked(x, y))
          ++other;
      }
    if (rows[i].isFolder()) {
      EXPECT_EQ(rows[i].kind, BrowserRow::kOpenFolder);
      EXPECT_EQ(red, 36);
    } else {
      EXPECT_EQ(red + other, 0);
    }
  }
  cairo_surface_destroy(shot);
}

}  // namespace
}  // namespace korvane::boardtest
