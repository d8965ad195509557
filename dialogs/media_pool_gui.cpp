/*
 * Builds the media pool window and keeps its three lists in step with the shared pool. The
 * constructor measures the columns of all kinds first, then builds one header, scroll view and
 * list per kind inside a tab. User actions go to the pool, and its mediaAdded and mediaRemoved
 * callbacks, not the click handlers, change the rows, their order and the RAM total. Long loads
 * wait in a pending queue that the idle tick polls and installs. Layout is kept in unzoomed view
 * units, with zoomed copies made for drawing and hit testing.
 */
#include "dialogs/media_pool_gui.h"

#include <wx/panel.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "controls/control_records.h"
#include "controls/cz01_on_off_button.h"
#include "controls/cz01_text_button.h"
#include "media/kx_audio_file.h"
#include "media/media_pool.h"
#include "media/midi_file.h"
#include "media/pvoc_file.h"
#include "runtime/config_keys.h"
#include "runtime/files.h"
#include "runtime/settings.h"
#include "toolkit/draw_context.h"
#include "toolkit/font.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"
#include "toolkit/scroll_view.h"
#include "toolkit/tab_pane.h"
#include "toolkit/tab_view.h"
#include "widgets/contained_gui.h"
#include "widgets/file_selector.h"
#include "widgets/ui_scale.h"
#include "widgets/ui_styles.h"
#include "widgets/window_geometry.h"

using VSTGUI::CColor;
using VSTGUI::CDrawContext;
using VSTGUI::CMouseEventResult;
using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace korvane {

namespace {

// A cell is 15 units high in a pitch of 20, which leaves a gap of 5 between rows. The header cells
// run from 5 to 20, so they have the same height.
constexpr double kMediaCellHeight = 15;
constexpr double kMediaRowPitch = 20;

// Callers pass the unzoomed columns, not an earlier result, so successive zooms don't multiply:
// 1.5 followed by 2 gives 2, not 3.
std::vector<CRect> zoomedRects(const std::vector<CRect>& columns, double zoom) {
  std::vector<CRect> out;
  out.reserve(columns.size());
  for (const CRect& c : columns) out.emplace_back(c.left * zoom, c.top * zoom, c.right * zoom, c.bottom * zoom);
  return out;
}

// A null font or empty text measures 0, so a caller that adds padding still gets a usable width.
double mediaTextWidth(VSTGUI::CFontDesc* font, const std::string& text) {
  double w = 0, h = 0;
  if (font != nullptr && !text.empty()) font->getTextExtent(text.c_str(), w, h);
  return w;
}

// Fills with the context's current fill colour, which the caller must set beforehand.
void drawMediaCell(CDrawContext* context, const CRect& cell, double ratio) {
  context->drawRoundRect(cell, VSTGUI::kDrawFilled, float(ratio));
}

}  // namespace

// ---- header -------------------------------------------------------------------------------------

MediaPoolListContainer::MediaPoolListContainer(const MediaPoolListContainerDesc& desc,
                                               const CRect& size, VSTGUI::CFrame* frame)
    : CViewContainer(size, frame), desc(desc), zoomedColumns(desc.columns) {
  setTransparency(true);
}

void MediaPoolListContainer::setZoom(double factor) {
  CViewContainer::setZoom(factor);
  zoomedColumns = zoomedRects(desc.columns, factor);
}

void MediaPoolListContainer::drawBackgroundRect(CDrawContext* context, const CRect& localUpdate) {
  CViewContainer::drawBackgroundRect(context, localUpdate);
  context->setFont(desc.font);
  context->setFontColor(desc.textColor);
  context->setFillColor(desc.fillColor);
  for (size_t i = 0; i < zoomedColumns.size(); ++i) {
    drawMediaCell(context, zoomedColumns[i], desc.roundRatio);
    // The extra columns follow the titled ones and have no title of their own, so their header
    // cells are drawn with a blank.
    const char* title = i < desc.titles.size() ? desc.titles[i].c_str() : " ";
    context->drawStringIndented(title, zoomedColumns[i], VSTGUI::kCenterText, false, true, 0);
  }
}

// ---- rows ---------------------------------------------------------------------------------------

MediaPoolList::MediaPoolList(const MediaPoolListDesc& desc, const CRect& size,
                             VSTGUI::CScrollView* scrollView, MediaPoolGUI* window)
    : CView(size), desc(desc), scrollView(scrollView), zoomedColumns(desc.columns), window(window) {
  // Rows for files already in the pool are read here, since the listener below only hears of later
  // changes. rowPaths holds the order and rowInfo the contents; both must hold the same paths.
  MediaPool* pool = MediaPool::instance();
  std::vector<std::string> paths;
  pool->getFileNames(desc.mediaKind, paths);
  for (const std::string& path : paths) {
    std::vector<MediaInfoRow> rows;
    // A path the pool can't find still gets a row, with no info lines and so with empty titled
    // cells.
    if (MediaFile* file = pool->findFile(path)) file->getInfo(rows);
    if (desc.mediaKind == kMediaAudio) totalRamBytes += uint64_t(ramOf(rows));
    rowPaths.add(path);
    rowInfo[path] = std::move(rows);
  }
  pool->addListener(this, desc.mediaKind);
}

MediaPoolList::~MediaPoolList() {
  // The pool may be gone before the list is, so its existence is checked before it is asked to
  // drop the listener. The kind must match the one given at registration.
  if (MediaPool::exists()) MediaPool::instance()->removeListener(this, desc.mediaKind);
}

int64_t MediaPoolList::ramOf(const std::vector<MediaInfoRow>& rows) {
  // Finds the value by its label text, so the label here must match the one getInfo writes.
  // Without such a row the file counts as 0 in the total.
  for (const MediaInfoRow& row : rows)
    if (row.label == "RAM Usage") return row.intValue;
  return 0;
}

std::string MediaPoolList::ramUsageText(uint64_t total) {
  std::string text = "Audio files RAM usage: ";
  // Each unit starts exactly at its own size: 1023 gives "1023 bytes", 1024 gives "1.000000 KB"
  // and 1048576 gives "1.000000 MB". Only the byte form is a whole number; the others carry the
  // six decimals of %f.
  if (total < 1024) return text + std::to_string(total) + " bytes";
  const double t = double(total);
  char number[64];
  const char* unit = " GB";
  double value = t / 1073741824.0;
  if (total < 1048576ull) {
    value = t / 1024.0, unit = " KB";
  } else if (total < 1073741824ull) {
    value = t / 1048576.0, unit = " MB";
  }
  std::snprintf(number, sizeof number, "%f", value);
  return text + number + unit;
}

// Drawing, hit testing and resizing share this pitch, so they agree at any zoom: 20 units become
// 30 at zoom 1.5.
double MediaPoolList::pitch() const { return kMediaRowPitch * getZoomFactor(); }

double MediaPoolList::rowTop(int64_t row) const { return getViewSize().top + double(row) * pitch(); }

int64_t MediaPoolList::rowAt(double y) const {
  // The gap under a cell counts as part of its row: at zoom 1 with the view's top at 0, y = 38
  // gives floor(1.9) = 1, although that row's cell ends at 35. The range is tested on the double,
  // before the cast.
  const double r = std::floor((y - getViewSize().top) / pitch());
  if (r < 0 || r >= double(rowPaths.size())) return -1;
  return int64_t(r);
}

void MediaPoolList::setZoom(double factor) {
  // The base class takes the factor first, because pitch() reads it back through getZoomFactor()
  // when the rows are resized below.
  CView::setZoom(factor);
  zoomedColumns = zoomedRects(desc.columns, factor);
  // The zoom scales the size the list was built with; once rows came or went, the list keeps
  // (rows + 3) pitches at the new zoom.
  if (resized) resizeToRows();
}

void MediaPoolList::drawRect(CDrawContext* context, const CRect& updateRect) {
  context->setFont(desc.font);
  context->setFontColor(desc.textColor);
  context->setFillColor(desc.fillColor);
  const double zoom = getZoomFactor();
  const double h = kMediaCellHeight * zoom;
  const CRect& view = getViewSize();
  const size_t titled = desc.rowIndices.size();
  // Only the rows that meet the update rectangle (the scroll view shows a few of many).
  const double p = pitch();
  // Negative values are raised to 0 before the cast, since converting a negative double to size_t
  // is undefined. At zoom 1 with the view's top at 0, an update from 45 to 85 gives first = 2 and
  // last = 5; the loop includes last, so it may draw one row more than needed.
  const size_t first = size_t(std::max(0.0, std::floor((updateRect.top - view.top) / p)));
  const size_t last = size_t(std::max(0.0, std::ceil((updateRect.bottom - view.top) / p)));
  const std::vector<std::string>& paths = rowPaths.keys();
  for (size_t r = first; r < paths.size() && r <= last; ++r) {
    auto info = rowInfo.find(paths[r]);
    if (info == rowInfo.end()) continue;
    const double top = rowTop(int64_t(r));
    for (size_t i = 0; i < zoomedColumns.size(); ++i) {
      const CRect cell(view.left + zoomedColumns[i].left, top, view.left + zoomedColumns[i].right,
                       top + h);
      drawMediaCell(context, cell, desc.roundRatio);
      // Columns below titled show an info line and the rest are the extra columns. A file with
      // fewer info lines than the column's index leaves that cell filled but without text.
      if (i < titled) {
        const uint64_t index = desc.rowIndices[i];
        if (index < info->second.size()) {
          const int32_t align = i < desc.alignments.size() ? desc.alignments[i] : 1;
          context->drawStringIndented(info->second[index].displayText.c_str(), cell, align, false,
                                      true, 0);
        }
        continue;
      }
      // Extra columns are counted from 0 after the titled ones, the same way onMouseDown stores
      // pressedExtraColumn.
      const size_t j = i - titled;
      const int32_t kind = j < desc.extraKinds.size() ? desc.extraKinds[j] : -1;
      if (kind == 0) {
        context->drawStringIndented("View", cell, VSTGUI::kCenterText, false, true, 0);
      } else if (kind == 1) {
        // The cross changes the line cap, frame colour and line width of a context that others
        // draw with too, so the three are saved here and put back after the strokes.
        const int32_t cap = context->getLineCap();
        const CColor colour = context->getFrameColor();
        const double width = context->getLineWidth();
        context->setLineCap(VSTGUI::kLineCapSquare);
        context->setFrameColor(desc.textColor);
        context->setLineWidth(zoom);
        // The strokes stay a quarter of the cell away from each edge: in a 15 by 15 cell they run
        // from 3.75 to 11.25 both ways.
        const double dx = cell.getWidth() / 4, dy = cell.getHeight() / 4;
        context->moveTo(CPoint(cell.left + dx, cell.top + dy));
        context->lineTo(CPoint(cell.right - dx, cell.bottom - dy));
        context->moveTo(CPoint(cell.left + dx, cell.bottom - dy));
        context->lineTo(CPoint(cell.right - dx, cell.top + dy));
        context->setLineCap(cap);
        context->setFrameColor(colour);
        context->setLineWidth(width);
      }
    }
  }
  if (desc.mediaKind == kMediaAudio) {
    // One empty row separates the total from the last file. With 3 files the rows are 0 to 2 and
    // this line sits at row 4, inside the 6 pitches that resizeToRows reserves.
    const double top = rowTop(int64_t(rowPaths.size()) + 1);
    const CRect line(view.left, top, view.right, top + h);
    context->drawStringIndented(ramUsageText(totalRamBytes).c_str(), line, VSTGUI::kCenterText,
                                false, true, 0);
  }
  setDirty(false);
}

CMouseEventResult MediaPoolList::onMouseDown(CPoint& where, const int32_t& buttons) {
  // A press only records which extra cell was hit; onMouseUp carries out the action, and
  // onMouseExited cancels it.
  if ((buttons & VSTGUI::kLButton) == 0) return VSTGUI::kMouseEventNotHandled;
  const int64_t row = rowAt(where.y);
  if (row < 0) return VSTGUI::kMouseEventNotHandled;
  const double x = where.x - getViewSize().left;
  for (size_t i = 0; i < zoomedColumns.size(); ++i) {
    // A point in the gap between two columns, such as 207 between 205 and 210 at zoom 1, belongs
    // to no column, and the press is left unhandled.
    if (x < zoomedColumns[i].left || x > zoomedColumns[i].right) continue;
    // Titled cells have no action, so a press on them is passed on.
    if (i < desc.rowIndices.size()) return VSTGUI::kMouseEventNotHandled;
    pressedRow = row;
    pressedExtraColumn = int64_t(i - desc.rowIndices.size());
    return VSTGUI::kMouseEventHandled;
  }
  return VSTGUI::kMouseEventNotHandled;
}

CMouseEventResult MediaPoolList::onMouseUp(CPoint&, const int32_t& buttons) {
  if ((buttons & VSTGUI::kLButton) == 0 || pressedRow < 0) return VSTGUI::kMouseEventNotHandled;
  // The press is copied and cleared before anything is done, so that callbacks or messages set off
  // by the action find no press outstanding.
  const int64_t row = pressedRow, column = pressedExtraColumn;
  pressedRow = pressedExtraColumn = -1;
  // Rows can go away between press and release, so the stored index is checked against the present
  // count before it is used.
  if (row >= int64_t(rowPaths.size())) return VSTGUI::kMouseEventHandled;
  const int32_t kind = size_t(column) < desc.extraKinds.size() ? desc.extraKinds[size_t(column)] : -1;
  // This has to be a copy: an unload that reaches mediaRemoved takes the key out of rowPaths, and
  // a reference to it would dangle.
  const std::string path = rowPaths.keys()[size_t(row)];
  if (kind == 0) {
    if (window != nullptr) window->showWaveView(path);
  } else if (kind == 1) {
    if (MediaPool::instance()->unload(path)) {
      setDirty(true);
    } else {
      showEditorMessage(nullptr, path + " is used by a zimble.", EditorMessageKind::Information,
                        5000);
    }
  }
  return VSTGUI::kMouseEventHandled;
}

CMouseEventResult MediaPoolList::onMouseExited(CPoint&, const int32_t&) {
  if (pressedRow < 0) return VSTGUI::kMouseEventNotHandled;
  // Leaving the view drops the press, so a later release does nothing.
  pressedRow = pressedExtraColumn = -1;
  return VSTGUI::kMouseEventHandled;
}

void MediaPoolList::mediaAdded(const std::string& path, const std::string&, int kind) {
  // A path that already has a row is ignored; adding it again would count its RAM twice.
  if (kind != desc.mediaKind || rowInfo.count(path) != 0) return;
  std::vector<MediaInfoRow> rows;
  if (MediaFile* file = MediaPool::instance()->findFile(path)) file->getInfo(rows);
  if (desc.mediaKind == kMediaAudio) totalRamBytes += uint64_t(ramOf(rows));
  rowPaths.add(path);
  rowInfo[path] = std::move(rows);
  resizeToRows();
}

void MediaPoolList::mediaRemoved(const std::string& path, const std::string&, int kind) {
  if (kind != desc.mediaKind) return;
  auto info = rowInfo.find(path);
  if (info == rowInfo.end()) return;
  if (desc.mediaKind == kMediaAudio) {
    // The amount comes from the stored info lines, the same ones that were added to the total, and
    // must be read before the entry is erased.
    const uint64_t ram = uint64_t(ramOf(info->second));
    // The total is unsigned, so a subtraction below zero would wrap to a huge number; it stops at
    // 0 instead.
    totalRamBytes = ram > totalRamBytes ? 0 : totalRamBytes - ram;
  }
  rowInfo.erase(info);
  rowPaths.remove(path);
  resizeToRows();
}

double MediaPoolList::getScrollHeight() const {
  return scrollView != nullptr ? scrollView->getContainerSize().getHeight() : 0;
}

void MediaPoolList::resizeToRows() {
  // From here on setZoom recomputes the height from the row count as well.
  resized = true;
  const double right = zoomedColumns.empty() ? getViewSize().getWidth() : zoomedColumns.back().right;
  // The three pitches past the rows hold the gap, the RAM line and a spare row below it. Ten files
  // at zoom 1 give (10 + 3) * 20 = 260 units. The right edge is that of the last zoomed column, so
  // zoomedColumns must be up to date first.
  const CRect rect(0, 0, right, double(rowPaths.size() + 3) * pitch());
  setViewSize(rect, true);
  setMouseableArea(rect);
  // The scroll view needs the same rectangle as the list, or its scroll range would no longer
  // match the rows.
  if (scrollView != nullptr) scrollView->setContainerSize(rect);
  setDirty(true);
}

// ---- the window ---------------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(MediaPoolGUI, HideOnCloseFrame)
  EVT_SIZE(MediaPoolGUI::OnSize)
wxEND_EVENT_TABLE()

MediaPoolGUI::MediaPoolGUI(wxWindow* parent, const wxPoint& position, const wxSize& size)
    : HideOnCloseFrame(parent, wxID_ANY, wxString::FromAscii("Media Pool"), position, size,
                       getToolFrameStyle(), wxString::FromAscii("MediaPool")) {
  const UIStyles& styles = *UIStyles::instance();
  const std::string style(styles.currentStyleName());
  const CColor background = styles.getColour(style, kStyleContainerBackground, 1);
  const CColor cellFill = styles.getColour(style, kStyleValueOff, 1);
  const CColor text = styles.getColour(style, kStyleLabelFont, 1);
  const CColor thumb = styles.getColour(style, kStyleValueOff, 0);
  const CColor clear(255, 255, 255, 0);
  const double ratio = styles.getProperty(style, kStylePropertyOnOffRoundedRectRatio);
  // The lists' titles, cells and RAM line in the style's small font (its tiny one drew them 6
  // pixels high at UI scale 1), their columns as wide as their titles in it: the window is as
  // wide as its widest list needs, at least its design's 850 view units.
  VSTGUI::CFontDesc* font = styles.getFont(style, 0, 1.0);
  scale = widgetUIScale();
  // Written as a negated comparison so that a NaN falls back to 1 too, as well as zero and
  // negative values.
  if (!(scale > 0)) scale = 1.0;
  struct Layout {
    std::vector<std::string> titles;
    std::vector<int32_t> extras, alignments;
    std::vector<CRect> columns;
  } layouts[3];
  double width = 850;
  // All three kinds are measured before any view is made, because the frame, the tabs and the
  // lists take the one width that the widest of them needs.
  for (int kind = 0; kind < 3; ++kind) {
    Layout& l = layouts[kind];
    if (kind == kMediaAudio) {
      KxAudioFile::getColumnNames(l.titles);
      l.extras = {0, 1};
    } else if (kind == kMediaMIDI) {
      MIDIFile::getColumnNames(l.titles);
      l.extras = {1};
    } else {
      PVOCFile::getColumnNames(l.titles);
      l.extras = {1};
    }
    for (size_t i = 0; i < l.titles.size(); ++i) {
      const std::string& title = l.titles[i];
      // Alignment is chosen by the title's exact text, so renaming one of these columns also
      // changes how its cells are aligned.
      const bool left = title == "File" || title == "Frames" || title == "Beats";
      l.alignments.push_back(left ? 0 : 1);
      // The first column has a fixed width of 200 units and does not depend on its title.
      if (i == 0) {
        l.columns.emplace_back(5, 5, 205, 20);
        continue;
      }
      const double start = i == 1 ? 210 : l.columns.back().right + 5;
      // The second column gets three times its title's width, the others just their title, each
      // with 10 units of padding. Titles 40 units wide give 210 to 340 for the second column and
      // 345 to 395 for the third.
      const double w = (i == 1 ? 3 : 1) * mediaTextWidth(font, title) + 10;
      l.columns.emplace_back(start, 5, start + std::ceil(w), 20);
    }
    for (int32_t extra : l.extras) {
      // The extra cells follow with the same gap of 5: 30 units wide for "View", 15 for the square
      // cross cell.
      const double start = l.columns.empty() ? 5 : l.columns.back().right + 5;
      l.columns.emplace_back(start, 5, start + (extra == 0 ? 30 : 15), 20);
    }
    // Beside the list's scrollbar (8) with the margin of its left edge.
    if (!l.columns.empty()) width = std::max(width, l.columns.back().right + 8 + 5);
  }
  baseWidth = width;
  // baseWidth stays in view units while the design size is in pixels: 850 by 440 at a scale of 1.5
  // becomes 1275 by 660. OnSize divides the client size by these to get the zoom.
  designWidth = width * scale;
  designHeight = 440 * scale;

  applySkinWindowBackground(this);
  panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                      wxNO_BORDER | wxTAB_TRAVERSAL, wxString::FromAscii("panel"));
  applySkinWindowBackground(panel);
  panel->SetSize(int(designWidth), int(designHeight));

  VSTGUI::WxParent parentWindow(panel);
  frame = new VSTGUI::CFrameDroppable(CRect(0, 0, width, 440), &parentWindow, nullptr, this, 0, 1,
                                      scale);
  frame->setBackgroundColor(background);
  auto* root = new VSTGUI::CViewContainer(CRect(0, 0, width, 440), frame);
  root->setMouseableArea(CRect(0, 0, width, 440));
  root->setBackgroundColor(background);

  tabView = new VSTGUI::CTabView(CRect(0, 0, width, 380), frame, CRect(0, 0, 60, 36), nullptr,
                                 VSTGUI::CTabView::kPositionTop);
  const char* tabTitles[3] = {"Audio", "MIDI", "PVOC"};
  for (int kind = 0; kind < 3; ++kind) {
    CRect pageRect;
    tabView->getTabViewSize(pageRect);
    auto* page = new VSTGUI::TabPane(pageRect, frame);
    page->setTransparency(true);

    const std::vector<std::string>& titles = layouts[kind].titles;
    const std::vector<int32_t>& extras = layouts[kind].extras;
    const std::vector<int32_t>& alignments = layouts[kind].alignments;
    const std::vector<CRect>& columns = layouts[kind].columns;
    MediaPoolListContainerDesc header{titles, extras, columns, ratio, cellFill, text, font};
    MediaPoolListDesc rows;
    // Column i shows info line i, so getColumnNames must give the titles in the order in which
    // getInfo gives the lines.
    for (size_t i = 0; i < titles.size(); ++i) rows.rowIndices.push_back(i);
    rows.extraKinds = extras;
    rows.columns = columns;
    rows.alignments = alignments;
    rows.roundRatio = ratio;
    rows.fillColor = cellFill;
    rows.textColor = text;
    rows.font = font;
    rows.mediaKind = kind;

    auto* container = new MediaPoolListContainer(header, CRect(0, 0, width, 400), frame);
    // The scroll view starts at 25, below the header cells that end at 20, so the header stays in
    // place while the rows scroll.
    auto* scroll = new VSTGUI::CScrollView(CRect(0, 25, width - 8, 400), CRect(0, 0, width, 400),
                                           frame,
                                           VSTGUI::kVerticalScrollbar | VSTGUI::kDontDrawFrame, 8);
    scroll->setTransparency(true);
    scroll->setScrollerColor(thumb);
    scroll->setScrollbarBackgroundColor(clear);
    scroll->setScrollbarFrameColor(clear);
    container->addView(scroll);
    // The list keeps the scroll view to resize its scroll range, and this window to open the
    // waveform. The lists array only borrows the pointers; the destructor lets go of the views
    // through the frame.
    lists[kind] = new MediaPoolList(rows, CRect(0, 0, width, 400), scroll, this);
    scroll->addView(lists[kind]);

    VSTGUI::OnOffButtonDesc tab;
    styles.fillOnOffButtonStyle(tab, style, 1, 1.0);
    tab.viewRect = CRect(0, 0, 60, 18);
    tab.shapeRect = CRect(0, 0, 60, 18);
    // The title is centred in a tab 60 units wide and can't exceed it: a text of 30 units runs
    // from 15 to 45.
    const double w = std::min(60.0, mediaTextWidth(tab.font, tabTitles[kind]));
    tab.titleRect = CRect((60 - w) / 2, 0, (60 + w) / 2, 18);
    tab.title = tabTitles[kind];
    auto* button = new VSTGUI::CZ01OnOffButton(tab, this, 0);
    page->addView(container);
    tabView->addTab(page, button);
  }
  tabView->alignTabs(VSTGUI::CTabView::kAlignCenter);
  tabView->setTransparency(true);
  tabView->selectTab(0);
  root->addView(tabView);

  VSTGUI::ButtonStyle buttonStyle;
  styles.fillTextButtonStyle(buttonStyle, style, 1, 1.0);
  buttonStyle.showPressed = false;
  const double addWidth = mediaTextWidth(buttonStyle.font, "Add files") + 10;
  const double clearWidth = mediaTextWidth(buttonStyle.font, "Clear contents") + 10;
  // Centres both buttons and the gap of 10 as one group. With a width of 850 and buttons of 60 and
  // 90, the first starts at (850 - 60 - 90 - 10) / 2 = 345.
  const double left = (width - addWidth - clearWidth - 10) / 2;
  VSTGUI::ButtonStyle add = buttonStyle;
  add.title = "Add files";
  add.viewRect = CRect(left, 410, left + addWidth, 430);
  VSTGUI::ButtonStyle clearAll = buttonStyle;
  clearAll.title = "Clear contents";
  clearAll.viewRect = CRect(add.viewRect.right + 10, 410, add.viewRect.right + 10 + clearWidth, 430);
  // Both buttons report to valueChanged, which tells them apart by these tags alone.
  buttons[0] = new VSTGUI::CZ01TextButton(add, this, kAddFilesTag);
  buttons[1] = new VSTGUI::CZ01TextButton(clearAll, this, kClearTag);
  root->addView(buttons[0]);
  root->addView(buttons[1]);
  frame->addView(root);
  frame->setOpenFlag(true);

  HostGUITimer::instance()->addListener(this);
  // The window itself listens to audio files only, since those are the ones the waveform window
  // can be showing; each list registers for its own kind.
  MediaPool::instance()->addListener(this, kMediaAudio);
  // First shown at the size of its design, so its text is drawn at the font's own size (a
  // smaller window zooms everything down); a size the user gave it before is restored.
  SetClientSize(int(std::ceil(designWidth)), int(std::ceil(designHeight)));
  restoreWindowGeometry(this);
}

MediaPoolGUI::~MediaPoolGUI() {
  // Stops the idle ticks first, so that none can arrive while the pending loads and the frame are
  // being taken down.
  if (HostGUITimer::exists()) HostGUITimer::instance()->removeListener(this);
  pending.clear();  // loads still reading are cancelled
  saveWindowGeometry(this);
  if (MediaPool::exists()) MediaPool::instance()->removeListener(this, kMediaAudio);
  if (waveWindow != nullptr) {
    WaveViewFrame* wave = waveWindow;
    // The member is cleared before the delete, so a callback made during it finds no waveform
    // window to use. The frame below is handled the same way, and OnSize and onGuiIdle test it for
    // null.
    waveWindow = nullptr;
    delete wave;
  }
  if (frame != nullptr) {
    VSTGUI::CFrame* f = frame;
    frame = nullptr;
    f->forget();
  }
}

VSTGUI::CControl* MediaPoolGUI::getButton(int32_t tag) const {
  return tag == kAddFilesTag ? buttons[0] : (tag == kClearTag ? buttons[1] : nullptr);
}

void MediaPoolGUI::valueChanged(VSTGUI::CControl* control) {
  if (control == nullptr) return;
  if (control->getTag() == kClearTag) {
    MediaPool::instance()->unloadAll();
    return;
  }
  if (control->getTag() != kAddFilesTag) return;
  std::string folder;
  readRegistryString(settingsRoot, Application_mediaDir, folder);
  // A remembered folder that no longer exists is dropped, so the dialog isn't given a missing one.
  if (!isDirectory(folder)) folder.clear();
  std::vector<std::string> names, extensions;
  MediaPool::instance()->getAllFileTypes(names, extensions);
  std::vector<std::string> paths;
  if (!selectFiles(paths, "Choose media file(s)", extensions, folder, this, true) || paths.empty())
    return;
  std::string chosenFolder;
  // The folder of the first chosen file is remembered for next time; a cancelled dialog has
  // already returned and leaves the old one stored.
  fileDirectoryOf(chosenFolder, paths.front());
  writeRegistryString(settingsRoot, Application_mediaDir, chosenFolder);
  MediaPool* pool = MediaPool::instance();
  for (const std::string& path : paths) {
    // A long decode is read on a thread of its own, so that the windows go on answering; the
    // idle tick shows its progress and installs it when it is read.
    if (pool->loadsInBackground(path)) {
      PendingLoad p;
      // The progress dialog is optional: without a host, or with one that shows no dialogs,
      // p.progress stays null and the load runs on without it.
      p.load = pool->startLoad(path);
      if (MediaHost* host = mediaHost(); host != nullptr && host->showProgressDialogs())
        p.progress = host->createProgressDialog("MediaPool loading...", path, 1000);
      pending.push_back(std::move(p));
      continue;
    }
    // Other files are loaded here on the spot, and each result is reported before the next file is
    // started.
    reportLoad(path, pool->load(path));
  }
}

void MediaPoolGUI::reportLoad(const std::string& path, int result) {
  const char* why = result == MediaPool::kNoSuchFile        ? "File not found"
                    : result == MediaPool::kCannotOpenAudio ? "This is not an audio file"
                    : result == MediaPool::kCannotReadFile  ? "Load failed"
                                                            : nullptr;
  // The pool's own refusal text takes precedence over the general reason, and is shown even for a
  // file that loaded. A loaded file without a refusal shows nothing, nor does a result code
  // without a text above.
  const std::string refusal = MediaPool::instance()->lastRefusal();
  if ((result == MediaPool::kCannotOpenAudio || result == MediaPool::kLoaded) && !refusal.empty())
    showEditorMessage(this, refusal, EditorMessageKind::Error, 5000);
  else if (why != nullptr)
    showEditorMessage(this, std::string(why) + " : " + path, EditorMessageKind::Error, 5000);
}

void MediaPoolGUI::filesDropped(const std::set<std::string>& paths, int32_t, int32_t, int32_t) {
  // The set gives the paths in sorted order without duplicates, and each is loaded before the next
  // one begins.
  for (const std::string& path : paths) MediaPool::instance()->load(path);
}

void MediaPoolGUI::showWaveView(const std::string& path) {
  // One waveform window serves all files: a further "View" only swaps its data and title, and a
  // new window is made after viewClosed has cleared the pointer.
  if (waveWindow == nullptr) {
    waveWindow = new WaveViewFrame(this, this, wxPoint(200, 200), wxSize(500, 250), wxString(), false);
    waveWindowCreated = true;
    waveWindow->Show(true);
    const wxSize s = waveWindow->GetSize();
    // Growing by one pixel makes the size differ from the present one, so that wx sends a size
    // event, which setting the same size need not do.
    waveWindow->SetSize(s.GetWidth(), s.GetHeight() + 1);
  }
  // mediaRemoved compares against this path to know whether the file on display is the one going
  // away.
  wavePath = path;
  KxAudioFile* file = MediaPool::instance()->getAudioFile(path);
  // When the pool has no audio file for the path, the window is given a null provider and shows no
  // data.
  waveWindow->setAudioDataProvider(file != nullptr ? static_cast<AudioDataProvider*>(file) : nullptr);
  waveWindow->SetTitle(wxString::FromUTF8(MediaPool::instance()->nameForPath(path)));
  waveWindow->Raise();
}

void MediaPoolGUI::viewClosed(WaveViewBase*) {
  // Only forgets the window and deletes nothing; the next showWaveView makes a new one.
  waveWindow = nullptr;
  waveWindowCreated = false;
  wavePath.clear();
}

void MediaPoolGUI::mediaRemoved(const std::string& path, const std::string&, int kind) {
  if (kind != kMediaAudio || path != wavePath || waveWindow == nullptr) return;
  // The waveform window holds a plain pointer to the pool's file, so it must let go of it when the
  // file is removed. The window stays open, without data or title.
  waveWindow->setAudioDataProvider(nullptr);
  wavePath.clear();
  waveWindow->SetTitle(wxString());
  waveWindow->refresh();
}

void MediaPoolGUI::onGuiIdle(double) {
  // Loads read away from the GUI thread: their progress, and the file installed once read. A
  // cancelled progress dialog cancels its load.
  for (size_t i = 0; i < pending.size();) {
    PendingLoad& p = pending[i];
    // Read once, so that the test below and the install further down agree even if the thread
    // finishes in between.
    const bool done = p.load->done();
    // Keeps waiting unless the dialog reports a cancel. A progress of 0.5 is passed as 499, and
    // 1.0 as 999, just under the dialog's range of 1000.
    if (!done && (!p.progress || p.progress->update(unsigned(p.load->progress() * 999.0)))) {
      ++i;
      continue;
    }
    // The entry leaves the queue before it is installed or reported, so a tick that arrives while
    // a message is up can't handle it twice. The index stays put, as the erase moves the next
    // entry into its place. A cancelled load is destroyed with this local.
    PendingLoad finished = std::move(p);
    pending.erase(pending.begin() + long(i));
    // Closes the progress dialog before reportLoad may put up a message.
    finished.progress.reset();
    if (done) reportLoad(finished.load->path(), finished.load->install(*MediaPool::instance()));
  }
  if (frame != nullptr) frame->idle();
}

void MediaPoolGUI::OnSize(wxSizeEvent& event) {
  event.Skip();
  // Size events can arrive while the window is being built, before there is a frame to zoom.
  if (frame == nullptr) return;
  // The client area: the size event's size counts the window manager's frame too, and a zoom
  // taken from it would cut the bottom of the content.
  const wxSize client = GetClientSize();
  // The smaller ratio wins, so all the content fits. For a design of 850 by 440, a client area of
  // 1275 by 550 gives min(1.25, 1.5) = 1.25, and the panel becomes 1062 by 550.
  const double zoom = std::min(double(client.GetHeight()) / designHeight,
                               double(client.GetWidth()) / designWidth);
  // An empty client area gives a zoom of 0, which can't be applied, and an unchanged zoom needs no
  // new layout.
  if (!(zoom > 0) || zoom == frame->getZoom()) return;
  panel->SetSize(int(zoom * designWidth), int(zoom * designHeight));
  frame->setSize(zoom * baseWidth, zoom * 440);
  frame->setZoom(zoom);
  frame->invalid();
}

}  // namespace korvane
