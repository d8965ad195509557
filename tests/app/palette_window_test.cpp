// The module palette as the program installs it, on a real main window and board under the
// private X server, driven with xdotool: where it opens and what it shows, the filter field
// keeping every key, adding a kind by double click and by drag (both undoable), the wheel kept
// from the board, sliding out and back, Close persisting across main windows, and the fit to a
// short board when it is re-opened.

#include <cairo.h>
#include <gtest/gtest.h>
#include <wx/cmdproc.h>
#include <wx/menu.h>
#include <wx/textentry.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/command_manager.h"
#include "app/program_window_parts.h"
#include "board/board_services.h"
#include "board/body.h"
#include "board/patchbay.h"
#include "board/scene.h"
#include "containers/cz01_browser_container.h"
#include "controls/cz01_text_button.h"
#include "dialogs/zimbles_palette.h"
#include "main_window_fixture.h"
#include "model/zimble.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/containers/support/palette_catalogue.h"
#include "toolkit/bitmap.h"
#include "toolkit/native_window.h"
#include "tests/support/test_env.h"
#include "tests/support/xdotool_drag.h"
#include "toolkit/text_edit.h"
#include "tests/support/source_path.h"

namespace apptest {
namespace {

using korvane::Patchbay;
using korvane::ZimblesPalette;
using VSTGUI::BrowserRow;
using VSTGUI::CZ01BrowserContainer;

std::string paletteSourceShareFolder() {
  std::string here = testenv::sourceFile(__FILE__);
  return here.substr(0, here.rfind("/tests/app/")) + "/share";
}

std::string paletteXY(const wxPoint& p) { return std::to_string(p.x) + " " + std::to_string(p.y); }

class PaletteWindowTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    if (IsSkipped()) return;
    if (shell("command -v xdotool >/dev/null 2>&1") != 0) SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
    korvane::writeRegistryString(korvane::settingsRoot, korvane::Application_baseDir_x64,
                                 paletteSourceShareFolder());
    // Each test starts as a first run: shown, no stored geometry.
    korvane::writeRegistryInt(korvane::settingsRoot, korvane::Palette_shown, 1);
    for (const char* item : {".x", ".y", ".w", ".h"})
      korvane::writeRegistryInt(korvane::settingsRoot, std::string("ZimblesPalette") + item, -1);
    browser_test::buildListedCatalogue({}, {});
    korvane::installProgramWindowParts();
  }
  void TearDown() override {
    MainWindowFixture::TearDown();
    if (x) browser_test::dropListedCatalogue();
  }

  // The main window with its palette (shown or not as the settings say).
  void openWithPalette() {
    open();
    palette = dynamic_cast<ZimblesPalette*>(window->getPalette());
    ASSERT_NE(palette, nullptr) << "the main window made no palette";
    board = window->getBoardWindow();
    ASSERT_NE(board, nullptr);
    if (palette->IsShown()) {
      ASSERT_TRUE(x->pumpUntil([&] { return palette->getFrame()->getPaintCount() > 0; }));
    }
  }
  CZ01BrowserContainer::CZ01Browser* browser() const {
    return palette->getBrowserContainer()->getBrowser();
  }
  bool xdo(const std::string& args) { return shell("xdotool " + args) == 0; }
  // A point of the palette's frame (view units at scale 1) on the screen.
  wxPoint paletteScreenPoint(double px, double py) const {
    const wxPoint o = VSTGUI::wxWindowOf(palette->getFrame())->GetScreenPosition();
    return wxPoint(o.x + int(px), o.y + int(py));
  }
  wxPoint rowOnScreen(int32_t row) const {
    const CZ01BrowserContainer& c = *palette->getBrowserContainer();
    const auto* b = c.getBrowser();
    const double top = c.getViewSize().top + b->getViewSize().top + b->getRowGap() +
                       row * b->getPitch() - b->getScrollOffset().y;
    return paletteScreenPoint(c.getViewSize().left + b->getViewSize().left + 60,
                              top + b->getRowHeight() / 2);
  }
  wxPoint boardScreenPoint(int bx, int by) const {
    const wxPoint o = board->GetScreenPosition();
    return wxPoint(o.x + bx, o.y + by);
  }
  int32_t firstKindRow() const {
    const auto& rows = browser()->getRows();
    for (size_t i = 0; i < rows.size(); ++i)
      if (!rows[i].isFolder()) return int32_t(i);
    return -1;
  }
  std::string kindOfRow(int32_t row) const {
    std::string type;
    palette->getBrowserContainer()->getDataSource()->getItemData(
        browser()->getRows()[size_t(row)].id, type);
    return type;
  }
  // Opens the catalogue's first category so that kinds are listed.
  int32_t openFirstCategoryAndFindAKind() {
    for (size_t i = 1; i < browser()->getRows().size() && firstKindRow() < 0; ++i) {
      if (browser()->getRows()[i].kind == BrowserRow::kClosedFolder) browser()->expandRow(int32_t(i));
    }
    palette->getFrame()->invalid();
    x->pump(100);
    return firstKindRow();
  }
  wxCommandProcessor* history() const { return korvane::undoHistoryOf(instance.get()); }
  size_t moduleCount() const { return group->getChildren().size(); }
  // Clicks the filter field and waits until its edit is open.
  void clickIntoTheFilterField() {
    ASSERT_TRUE(xdo("mousemove " + paletteXY(paletteScreenPoint(40, 15)) + " click 1"));
    ASSERT_TRUE(x->pumpUntil([&] {
      return palette->getFilterField()->isEditing() &&
             dynamic_cast<wxTextEntry*>(wxWindow::FindFocus()) != nullptr;
    })) << "the filter field opened no focused edit";
  }

  ZimblesPalette* palette = nullptr;
  Patchbay* board = nullptr;
};

TEST_F(PaletteWindowTest, OpensShownAtTheBoardsTopLeftWithFilterCloseAndTheCatalogueRows) {
  ASSERT_NO_FATAL_FAILURE(openWithPalette());
  EXPECT_TRUE(palette->IsShown());
  EXPECT_EQ(palette->GetParent(), board);
  EXPECT_EQ(palette->GetName(), "ZimblesPalette");
  EXPECT_EQ(palette->GetPosition(), wxPoint(0, 40));
  EXPECT_EQ(palette->GetSize(), wxSize(202, 480));
  EXPECT_TRUE(window->isCommandEnabled(korvane::kCmdPalette));

  EXPECT_STREQ(palette->getFilterField()->getText(), "filter");
  EXPECT_FALSE(browser()->hasNameFilter()) << "the initial text must not filter";
  auto* close = dynamic_cast<VSTGUI::CZ01TextButton*>(palette->getCloseButton());
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->getStyle().title, "Close");
  EXPECT_EQ(close->getTag(), ZimblesPalette::kCloseButtonTag);

  // The root row and the catalogue's categories, with our folder icons loaded from share/.
  const auto& rows = browser()->getRows();
  ASSERT_GT(rows.size(), 2u);
  EXPECT_EQ(rows[0].label, "Zimbles");
  const VSTGUI::BrowserConfig& config = browser()->getConfig();
  ASSERT_NE(config.openFolderBitmap, nullptr);
  ASSERT_NE(config.closedFolderBitmap, nullptr);
  EXPECT_TRUE(config.openFolderBitmap->isLoaded()) << config.openFolderBitmap->getPath();
  EXPECT_TRUE(config.closedFolderBitmap->isLoaded()) << config.closedFolderBitmap->getPath();
  EXPECT_TRUE(palette->getFrame()->getKeepWheelMessages());
}

TEST_F(PaletteWindowTest, ScreenshotShowsThePaletteAtTheBoardsTopLeftWithFilterCloseAndRows) {
  if (shell("command -v import >/dev/null 2>&1") != 0) SKIP_OR_FAIL_WITHOUT_PEER("ImageMagick");
  ASSERT_NO_FATAL_FAILURE(openWithPalette());
  // The pointer away from the palette: no hovered row.
  ASSERT_TRUE(xdo("mousemove " + paletteXY(boardScreenPoint(600, 400))));
  palette->getFrame()->invalid();
  const int32_t painted = palette->getFrame()->getPaintCount();
  ASSERT_TRUE(x->pumpUntil([&] { return palette->getFrame()->getPaintCount() > painted; }));
  x->pump(150);

  testenv::TempDir shots;
  const std::string png = shots / "palette.png";
  ASSERT_EQ(shell("import -window root png:" + png + " 2>/dev/null"), 0);
  cairo_surface_t* shot = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(shot), CAIRO_STATUS_SUCCESS);
  cairo_surface_flush(shot);
  const VSTGUI::CColor bg = palette->getFrame()->getBackgroundColor();
  auto rgbAt = [&](const wxPoint& p) {
    const unsigned char* data = cairo_image_surface_get_data(shot);
    const uint32_t pixel = *reinterpret_cast<const uint32_t*>(
        data + p.y * cairo_image_surface_get_stride(shot) + p.x * 4);
    return std::array<int, 3>{int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF),
                              int(pixel & 0xFF)};
  };
  auto isBackground = [&](const wxPoint& p) {
    const std::array<int, 3> c = rgbAt(p);
    return std::abs(c[0] - bg.red) <= 3 && std::abs(c[1] - bg.green) <= 3 &&
           std::abs(c[2] - bg.blue) <= 3;
  };
  // Pixels of the palette rectangle (view units) that show something on the background.
  auto inkIn = [&](int left, int top, int right, int bottom) {
    int n = 0;
    for (int py = top; py < bottom; ++py)
      for (int px = left; px < right; ++px) n += isBackground(paletteScreenPoint(px, py)) ? 0 : 1;
    return n;
  };

  // The palette's corners sit on the board from (0, 40), as far down as the board shows it.
  EXPECT_EQ(paletteScreenPoint(0, 0), boardScreenPoint(0, 40));
  const int right = palette->GetSize().GetWidth() - 1;
  const int bottom = std::min(palette->GetSize().GetHeight(), board->GetSize().GetHeight() - 40) - 1;
  for (const wxPoint& corner : {wxPoint(0, 0), wxPoint(right, 0), wxPoint(0, bottom),
                                wxPoint(right, bottom)}) {
    EXPECT_TRUE(isBackground(paletteScreenPoint(corner.x, corner.y)))
        << corner.x << ", " << corner.y;
  }
  // The filter text and the Close button's face and title.
  EXPECT_GT(inkIn(5, 5, 105, 25), 20) << "no filter text";
  EXPECT_GT(inkIn(155, 5, 185, 20), 40) << "no Close button";
  EXPECT_EQ(inkIn(110, 5, 150, 25), 0) << "something between the filter and Close";
  // One drawn band per listed row, nothing below the last one.
  const auto* b = browser();
  const double listTop = 30 + b->getRowGap();
  const size_t rows = b->getRows().size();
  ASSERT_GT(rows, 2u);
  for (size_t i = 0; i < rows; ++i) {
    const int top = int(listTop + i * b->getPitch());
    EXPECT_GT(inkIn(0, top, 180, top + int(b->getRowHeight())), 5)
        << "row " << i << " " << b->getRows()[i].label;
  }
  const int below = int(listTop + rows * b->getPitch()) + 2;
  EXPECT_EQ(inkIn(0, below, 180, std::min(below + 40, 460)), 0);
  cairo_surface_destroy(shot);
}

TEST_F(PaletteWindowTest, FilterFieldKeepsEveryKeyAndLeavesTheBoardAsItWas) {
  ASSERT_NO_FATAL_FAILURE(openWithPalette());
  const int32_t row = openFirstCategoryAndFindAKind();
  ASSERT_GT(row, 0);
  // Two modules, the second one selected: Delete would remove it, the arrows would move it or
  // the selection, Ctrl+A would select both.
  board->addZimble(kindOfRow(row), 0, 0);
  board->addZimble(kindOfRow(row), 0, 0);
  ASSERT_EQ(moduleCount(), 2u);
  x->pump(200);
  korvane::Scene* scene = board->getScene();
  scene->unselectAll();
  korvane::Zimble* chosen = std::next(group->getChildren().begin())->second;
  std::vector<korvane::Body*> chosenBodies;
  scene->bodiesOf(chosen, chosenBodies);
  ASSERT_FALSE(chosenBodies.empty());
  chosenBodies.front()->setSelected(true);
  ASSERT_EQ(scene->countSelectedBodies(), 1);
  const korvane::WindowRect chosenPlace = chosen->getViewRect(0);
  const int entries = int(history()->GetCommands().size());

  ASSERT_NO_FATAL_FAILURE(clickIntoTheFilterField());
  // Ctrl+A selects the field's text, typing replaces it. Up and Down (which GTK would take to
  // move the focus out of the field), BackSpace, Delete and the other arrows edit the field:
  // had any of them left it, the edit would have ended with "oscq" and the rest gone to the
  // board.
  ASSERT_TRUE(xdo("key --clearmodifiers ctrl+a"));
  ASSERT_TRUE(xdo("type --delay 30 'oscq'"));
  ASSERT_TRUE(xdo("key --clearmodifiers --delay 40 Up Down KP_Up KP_Down Page_Up Page_Down"));
  x->pump(200);
  EXPECT_TRUE(palette->getFilterField()->isEditing()) << "an arrow key ended the edit";
  EXPECT_NE(dynamic_cast<wxTextEntry*>(wxWindow::FindFocus()), nullptr)
      << "an arrow key moved the focus out of the field";
  ASSERT_TRUE(xdo("key --clearmodifiers --delay 40 BackSpace Left Right Delete Up Home ctrl+a "
                  "Down End Return"));
  ASSERT_TRUE(x->pumpUntil([&] { return !palette->getFilterField()->isEditing(); }, 5000))
      << "the edit did not commit";

  EXPECT_STREQ(palette->getFilterField()->getText(), "osc");
  EXPECT_TRUE(browser()->hasNameFilter());
  EXPECT_EQ(moduleCount(), 2u);
  EXPECT_EQ(scene->countSelectedBodies(), 1) << "a key typed into the field reached the board";
  EXPECT_TRUE(chosenBodies.front()->isSelected());
  EXPECT_FLOAT_EQ(chosen->getViewRect(0).x, chosenPlace.x);
  EXPECT_FLOAT_EQ(chosen->getViewRect(0).y, chosenPlace.y);
  EXPECT_EQ(int(history()->GetCommands().size()), entries);
}

TEST_F(PaletteWindowTest, DoubleClickAddsTheKindAtTheInsertionPointAndCtrlZRemovesIt) {
  ASSERT_NO_FATAL_FAILURE(openWithPalette());
  const int32_t row = openFirstCategoryAndFindAKind();
  ASSERT_GT(row, 0);
  const std::string kind = kindOfRow(row);
  const korvane::WindowRect insertion = board->getMouseBoardPosition();

  // A double click on a category opens or closes it and adds nothing.
  const size_t rowsBefore = browser()->getRows().size();
  ASSERT_TRUE(xdo("mousemove " + paletteXY(rowOnScreen(1)) + " click --repeat 2 --delay 60 1"));
  x->pump(300);
  EXPECT_NE(browser()->getRows().size(), rowsBefore);
  EXPECT_EQ(moduleCount(), 0u);
  x->pump(800);  // past the double-click time: the next two clicks are a new double click
  ASSERT_TRUE(xdo("click --repeat 2 --delay 60 1"));
  ASSERT_TRUE(x->pumpUntil([&] { return browser()->getRows().size() == rowsBefore; }));

  ASSERT_TRUE(xdo("mousemove " + paletteXY(rowOnScreen(row)) + " click --repeat 2 --delay 60 1"));
  ASSERT_TRUE(x->pumpUntil([&] { return moduleCount() == 1; }, 5000)) << "no module added";
  korvane::Zimble* added = group->getChildren().begin()->second;
  EXPECT_EQ(added->getTypeId(), kind);
  EXPECT_EQ(history()->GetCurrentCommand()->GetName(), "Add zimble");
  // The Edit menu names the step Ctrl+Z undoes.
  EXPECT_EQ(std::string(window->GetMenuBar()->GetLabel(wxID_UNDO).utf8_str()),
            "&Undo Add zimble\tCtrl+Z");
  const korvane::WindowRect place = added->getViewRect(0);
  EXPECT_FLOAT_EQ(place.x, insertion.x);
  EXPECT_FLOAT_EQ(place.y, insertion.y);

  ASSERT_TRUE(xdo("key --clearmodifiers ctrl+z"));
  ASSERT_TRUE(x->pumpUntil([&] { return moduleCount() == 0; }, 5000))
      << "Ctrl+Z did not remove the module";
}

TEST_F(PaletteWindowTest, KindDraggedOntoTheBoardIsAddedAtTheDropPoint) {
  ASSERT_NO_FATAL_FAILURE(openWithPalette());
  const int32_t row = openFirstCategoryAndFindAKind();
  ASSERT_GT(row, 0);
  const std::string kind = kindOfRow(row);
  const wxPoint from = rowOnScreen(row);
  const wxPoint to = boardScreenPoint(420, 300);

  const testenv::XdotoolDrag drag = testenv::dragWithXdotool(
      from, to, [&] { return browser()->getPressedRow() == row; },
      [&] { return browser()->isDragging(); }, [&] { return moduleCount() == 1; },
      [&](const std::function<bool()>& done, int ms) { return x->pumpUntil(done, ms); });
  ASSERT_TRUE(drag.pressed) << "the press did not reach the row";
  ASSERT_TRUE(drag.done) << "no module added; the target answered at the drop point: "
                         << drag.answered << ", steps walked: " << drag.steps;

  korvane::Zimble* added = group->getChildren().begin()->second;
  EXPECT_EQ(added->getTypeId(), kind);
  EXPECT_EQ(history()->GetCurrentCommand()->GetName(), "Add zimble");
  const korvane::WindowRect dropped = board->getPastePosition();
  EXPECT_NEAR(added->getViewRect(0).x, dropped.x, 3.0f);
  EXPECT_NEAR(added->getViewRect(0).y, dropped.y, 3.0f);
}

TEST_F(PaletteWindowTest, WheelOverThePaletteLeavesTheBoardsZoom) {
  ASSERT_NO_FATAL_FAILURE(openWithPalette());
  board->setMouseWheelAsZoom(true);
  const double zoom = board->getScene()->getZoom();
  // The board zooms on every third wheel step it receives: six steps would zoom it twice.
  ASSERT_TRUE(xdo("mousemove " + paletteXY(rowOnScreen(1)) + " click --repeat 6 --delay 40 4"));
  x->pump(300);
  EXPECT_DOUBLE_EQ(board->getScene()->getZoom(), zoom);
  // The same wheel over the board itself does zoom: the check above can fail.
  ASSERT_TRUE(xdo("mousemove " + paletteXY(boardScreenPoint(400, 300)) +
                  " click --repeat 6 --delay 40 4"));
  ASSERT_TRUE(x->pumpUntil([&] { return board->getScene()->getZoom() != zoom; }))
      << "the wheel over the board did not zoom either";
}

TEST_F(PaletteWindowTest, ClickInTheFreeStripSlidesOutAndBackIn) {
  ASSERT_NO_FATAL_FAILURE(openWithPalette());
  const int width = palette->GetSize().GetWidth();
  // Right of the browser, below the Close button: no view takes the press.
  ASSERT_TRUE(xdo("mousemove " + paletteXY(paletteScreenPoint(198, 200)) + " click 1"));
  ASSERT_TRUE(x->pumpUntil([&] { return palette->GetPosition().x < 0; }));
  EXPECT_EQ(palette->GetPosition(), wxPoint(8 - width, 40));
  // The visible 8 pixels are the same strip.
  ASSERT_TRUE(xdo("mousemove " + paletteXY(boardScreenPoint(4, 240)) + " click 1"));
  ASSERT_TRUE(x->pumpUntil([&] { return palette->GetPosition().x == 0; }));
  EXPECT_EQ(palette->GetPosition(), wxPoint(0, 40));
}

// A filtered tree leaves free space below its last row inside the browser: a press there keeps
// the palette where it is; only the strip beside the browser slides it.
TEST_F(PaletteWindowTest, AClickBelowAFilteredTreeLeavesThePaletteInPlace) {
  ASSERT_NO_FATAL_FAILURE(openWithPalette());
  ASSERT_NO_FATAL_FAILURE(clickIntoTheFilterField());
  ASSERT_TRUE(xdo("type --delay 30 'oscq'"));
  ASSERT_TRUE(xdo("key --clearmodifiers BackSpace Return"));
  ASSERT_TRUE(x->pumpUntil([&] { return !palette->getFilterField()->isEditing(); }, 5000));
  ASSERT_TRUE(browser()->hasNameFilter());
  const CZ01BrowserContainer& c = *palette->getBrowserContainer();
  const auto* b = c.getBrowser();
  const double below = c.getViewSize().top + b->getViewSize().top + b->getRowGap() +
                       double(b->getRows().size()) * b->getPitch() + 40;
  ASSERT_LT(below, c.getViewSize().bottom - 20) << "the filtered tree fills the browser";
  // Presses the frame's window saw, so that each click is known to have arrived.
  int presses = 0;
  VSTGUI::wxWindowOf(palette->getFrame())->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent& e) {
    ++presses;
    e.Skip();
  });
  const int width = palette->GetSize().GetWidth();
  const struct {
    const char* where;
    double x, y;
    int slidX;
  } clicks[] = {
      {"below the last row", 100, below, 0},
      {"in the strip at the right", 198, below, 8 - width},
  };
  for (const auto& click : clicks) {
    SCOPED_TRACE(click.where);
    const int before = presses;
    ASSERT_TRUE(xdo("mousemove " + paletteXY(paletteScreenPoint(click.x, click.y)) + " click 1"));
    ASSERT_TRUE(x->pumpUntil([&] { return presses > before; }, 5000)) << "the press never came";
    x->pump(50);
    EXPECT_EQ(palette->GetPosition(), wxPoint(click.slidX, 40));
  }
}

TEST_F(PaletteWindowTest, ClosedPaletteStaysClosedInTheNextMainWindowAndReopensFitted) {
  ASSERT_NO_FATAL_FAILURE(openWithPalette());
  ASSERT_TRUE(xdo("mousemove " + paletteXY(paletteScreenPoint(170, 12)) + " click 1"));
  ASSERT_TRUE(x->pumpUntil([&] { return !palette->IsShown(); })) << "Close did not hide it";
  closeWindow();
  int stored = -1;
  ASSERT_TRUE(korvane::readRegistryInt(korvane::settingsRoot, korvane::Palette_shown, stored));
  EXPECT_EQ(stored, 0);

  ASSERT_NO_FATAL_FAILURE(openWithPalette());
  EXPECT_FALSE(palette->IsShown());

  // Re-opened from the main window's Palette command (Ctrl+B) over boards of three heights.
  struct FitCase {
    int boardHeight;
    int paletteHeight;
  };
  for (const FitCase& c : {FitCase{900, 480}, FitCase{300, 260}, FitCase{500, 260}}) {
    SCOPED_TRACE(c.boardHeight);
    board->SetSize(board->GetSize().GetWidth(), c.boardHeight);
    ASSERT_NO_FATAL_FAILURE(focusFrame());
    ASSERT_NO_FATAL_FAILURE(keys("ctrl+b"));
    ASSERT_TRUE(x->pumpUntil([&] { return palette->IsShown(); })) << "Ctrl+B did not show it";
    EXPECT_EQ(palette->GetSize().GetHeight(), c.paletteHeight);
    EXPECT_EQ(palette->GetSize().GetWidth(), 202);
    ASSERT_NO_FATAL_FAILURE(keys("ctrl+b"));
    ASSERT_TRUE(x->pumpUntil([&] { return !palette->IsShown(); })) << "Ctrl+B did not hide it";
  }
}

}  // namespace
}  // namespace apptest
