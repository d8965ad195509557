#pragma once
// "Media Pool": the tool window over the process-wide media pool. Three tabs ("Audio", "MIDI",
// "PVOC") each hold a list of the pool's files of that kind with their information columns; the
// audio list also shows the memory its files take. "Add files" loads through the open dialog
// (one error box per file that fails), "Clear contents" unloads every unused file, dropped files
// load too; a row's "View" cell opens the waveform window and its cross unloads the file (a file
// in use stays, with an information box). Drawn by the view toolkit on a droppable frame that
// zooms with the window; the close box hides it. GUI thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "media/media_file.h"
#include "media/media_host.h"
#include "media/media_pool.h"
#include "model/gui_timer.h"
#include "runtime/ordered_keys.h"
#include "toolkit/control.h"
#include "toolkit/drag_drop.h"
#include "toolkit/view_container.h"
#include "widgets/tool_frames.h"
#include "widgets/wave_view.h"

class wxPanel;

namespace VSTGUI {
class CFontDesc;
class CScrollView;
class CTabView;
}  // namespace VSTGUI

namespace korvane {

class MediaPoolGUI;

// The header row of one tab's list: titles, extra-column kinds, cell rectangles and style.
struct MediaPoolListContainerDesc {
  std::vector<std::string> titles;
  std::vector<int32_t> extraKinds;  // 0 "View", 1 remove
  std::vector<VSTGUI::CRect> columns;
  double roundRatio = 0.5;
  VSTGUI::CColor fillColor;
  VSTGUI::CColor textColor;
  VSTGUI::CFontDesc* font = nullptr;
};

// The rows of one tab's list.
struct MediaPoolListDesc {
  std::vector<uint64_t> rowIndices;  // the information row each titled column shows
  std::vector<int32_t> extraKinds;
  std::vector<VSTGUI::CRect> columns;
  std::vector<int32_t> alignments;
  double roundRatio = 0.5;
  VSTGUI::CColor fillColor;
  VSTGUI::CColor textColor;
  VSTGUI::CFontDesc* font = nullptr;
  int32_t mediaKind = kMediaAudio;
};

// Draws the header row, then the scroll view with the list.
class MediaPoolListContainer : public VSTGUI::CViewContainer {
 public:
  MediaPoolListContainer(const MediaPoolListContainerDesc& desc, const VSTGUI::CRect& size,
                         VSTGUI::CFrame* frame);
  void drawBackgroundRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& localUpdate) override;
  void setZoom(double factor) override;

 private:
  MediaPoolListContainerDesc desc;
  std::vector<VSTGUI::CRect> zoomedColumns;
};

// One row of cells per pool file of one kind, kept in step with the pool.
class MediaPoolList : public VSTGUI::CView, public MediaPoolUser {
 public:
  MediaPoolList(const MediaPoolListDesc& desc, const VSTGUI::CRect& size,
                VSTGUI::CScrollView* scrollView, MediaPoolGUI* window);
  ~MediaPoolList() override;

  void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
  VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const int32_t& buttons) override;
  VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const int32_t& buttons) override;
  VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const int32_t& buttons) override;
  void setZoom(double factor) override;

  void mediaAdded(const std::string& path, const std::string& name, int kind) override;
  void mediaRemoved(const std::string& path, const std::string& name, int kind) override;

  // "Audio files RAM usage: " and the total in bytes, KB, MB or GB.
  static std::string ramUsageText(uint64_t totalBytes);
  // The rows' paths, in the order the files were loaded.
  const std::vector<std::string>& getRowPaths() const { return rowPaths.keys(); }
  uint64_t getTotalRamBytes() const { return totalRamBytes; }
  // The row under a point of the view (-1 when none); the drawing uses the same pitch.
  int64_t rowAt(double y) const;
  // The top of a row in the view's coordinates.
  double rowTop(int64_t row) const;
  const std::vector<VSTGUI::CRect>& getZoomedColumns() const { return zoomedColumns; }
  // The height of the scroll view's scrollable area.
  double getScrollHeight() const;

 private:
  static int64_t ramOf(const std::vector<MediaInfoRow>& rows);
  double pitch() const;
  void resizeToRows();

  MediaPoolListDesc desc;
  VSTGUI::CScrollView* scrollView;
  std::vector<VSTGUI::CRect> zoomedColumns;
  OrderedKeys<std::string> rowPaths;
  // Each row's info lines by path, looked up by key only.
  std::unordered_map<std::string, std::vector<MediaInfoRow>> rowInfo;
  int64_t pressedRow = -1;
  int64_t pressedExtraColumn = -1;
  MediaPoolGUI* window;
  uint64_t totalRamBytes = 0;
  bool resized = false;  // rows were added or removed since the list was built
};

class MediaPoolGUI : public HideOnCloseFrame,
                     public MediaPoolUser,
                     public WaveViewParent,
                     public VSTGUI::DropListener,
                     public VSTGUI::CControlListener,
                     public GuiIdleListener {
 public:
  static constexpr int32_t kAddFilesTag = 1001;
  static constexpr int32_t kClearTag = 1002;

  MediaPoolGUI(wxWindow* parent, const wxPoint& position, const wxSize& size);
  ~MediaPoolGUI() override;

  void mediaAdded(const std::string&, const std::string&, int) override {}
  void mediaRemoved(const std::string& path, const std::string& name, int kind) override;
  void rangeChanged(WaveViewBase*, unsigned, unsigned) override {}
  void viewClosed(WaveViewBase* view) override;
  void filesDropped(const std::set<std::string>& paths, int32_t x, int32_t y,
                    int32_t effect) override;
  void urlDropped(const std::string&, int32_t, int32_t, int32_t) override {}
  void textDropped(const std::string&, int32_t, int32_t, int32_t) override {}
  void valueChanged(VSTGUI::CControl* control) override;
  void onGuiIdle(double elapsedMs) override;

  void showWaveView(const std::string& path);
  void OnSize(wxSizeEvent& event);

  // ---- parts for tests and benchmarks ----
  VSTGUI::CFrame* getFrame() const { return frame; }
  // The content's width in view units: the design's 850, or what the widest list needs.
  double getBaseWidth() const { return baseWidth; }
  VSTGUI::CTabView* getTabView() const { return tabView; }
  MediaPoolList* getList(int kind) const { return lists[kind]; }
  WaveViewFrame* getWaveWindow() const { return waveWindow; }
  const std::string& getWavePath() const { return wavePath; }
  VSTGUI::CControl* getButton(int32_t tag) const;
  // Files chosen with "Add files" that are still being read on threads of their own.
  size_t pendingLoads() const { return pending.size(); }

 private:
  // Tells the user what a load of path gave (nothing when it loaded cleanly).
  void reportLoad(const std::string& path, int result);
  // A load of "Add files" read on a thread of its own, with its progress dialog.
  struct PendingLoad {
    std::unique_ptr<MediaPool::BackgroundLoad> load;
    std::unique_ptr<MediaProgress> progress;
  };
  std::vector<PendingLoad> pending;

  wxPanel* panel = nullptr;
  WaveViewFrame* waveWindow = nullptr;
  bool waveWindowCreated = false;
  std::string wavePath;
  VSTGUI::CFrame* frame = nullptr;
  VSTGUI::CTabView* tabView = nullptr;
  MediaPoolList* lists[3] = {};
  VSTGUI::CControl* buttons[2] = {};
  double baseWidth = 850;  // view units
  double designWidth = 850;
  double designHeight = 440;
  double scale = 1;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace korvane
