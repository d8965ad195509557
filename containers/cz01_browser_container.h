#pragma once
// The browser panel: a container that hosts one scrolling tree list of a
// browser data source together with the controls that steer it (filter
// text, refresh, random choice, product filters), bound by command name.
// Its owner may hand it the configuration, the data source and the
// selection handlers in any order; the container passes them on to the list
// once it exists.
//
// The list flattens the source's tree into rows (a root row, then folders
// and items indented by depth), opens and closes folders keeping the states
// of inner folders while closed, selects rows by mouse and keys, jumps by
// typed letters, picks random items, and drags items out through the
// frame's drag support: a text of the items' ids or data texts with the
// configured prefix, or a list of paths for file sources.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "containers/cz01_browser_config.h"
#include "registry/browser/browser_data_source.h"
#include "toolkit/control.h"
#include "toolkit/scroll_view.h"
#include "toolkit/view_container.h"

namespace VSTGUI {

// The construction record of a browser container.
struct ContainerDesc {
  CFrame* parentFrame = nullptr;
  CRect rect;
  CColor backgroundColor = colorTransparent;
  std::string name;
};

class CZ01BrowserContainer : public CViewContainer,
                             public CControlListener,
                             public BrowserContainer {
 public:
  class CZ01Browser;

  CZ01BrowserContainer(const ContainerDesc& desc, CControlListener* forwardListener = nullptr);
  ~CZ01BrowserContainer() override;

  void drawRect(CDrawContext* context, const CRect& updateRect) override;
  bool isTypeOf(const char* name) const override;

  // Binds a control by command name and becomes its listener.
  void registerControl(const char* command, CControl* control);
  void addControlEntry(CControl* control, int32_t a, int32_t b, const std::string& text);
  void createBrowser(const BrowserConfig& config);
  void setDataSource(korvane::BrowserDataSource* source,
                     korvane::BrowserDataTagSource* tagSource = nullptr);
  void addSelectionHandler(BrowserSelectionHandler* handler);
  void addTagSelectionView(CZ01TagSelectionTarget* view);
  void completeSetup() {}

  // CControlListener.
  void valueChanged(CControl* control) override;
  // BrowserContainer.
  const char* getName() const override { return desc.name.c_str(); }

  CZ01Browser* getBrowser() const { return browser; }
  const BrowserConfig& getBrowserConfig() const { return config; }
  korvane::BrowserDataSource* getDataSource() const { return dataSource; }
  CControl* getFilterTextControl() const { return filterTextControl; }
  CControl* getRefreshControl() const { return refreshControl; }
  CControl* getRandomControl() const { return randomControl; }
  CControl* getBaseFolderControl() const { return baseFolderControl; }
  const std::map<CControl*, int32_t>& getProductFilters() const { return productFilters; }
  const std::map<CControl*, uint32_t>& getBaseFolderRoots() const { return baseFolderRoots; }

 private:
  // The filter control's value listener: programmatic value changes of the
  // field mean nothing to the container.
  class QuietValueListener : public CControlValueListener {
   public:
    void valueChanged(CControl*) override {}
  };

  ContainerDesc desc;
  BrowserConfig config;
  CZ01Browser* browser = nullptr;
  korvane::BrowserDataSource* dataSource = nullptr;
  korvane::BrowserDataTagSource* tagSource = nullptr;
  std::vector<BrowserSelectionHandler*> selectionHandlers;
  CControl* filterTextControl = nullptr;
  CControl* baseFolderControl = nullptr;
  CControl* refreshControl = nullptr;
  CControl* randomControl = nullptr;
  std::map<CControl*, int32_t> productFilters;
  std::vector<CZ01TagSelectionTarget*> pendingTagViews;
  std::vector<CZ01TagSelectionTarget*> tagViews;
  std::map<CControl*, uint32_t> baseFolderRoots;
  std::map<CControl*, std::tuple<int32_t, int32_t, std::string>> controlEntries;
  CControlListener* forwardListener = nullptr;
  QuietValueListener quietValueListener;
};

// One line of the list.
struct BrowserRow {
  static constexpr uint8_t kClosedFolder = 0;
  static constexpr uint8_t kOpenFolder = 1;
  static constexpr uint8_t kItem = 255;
  static constexpr uint64_t kNoParent = ~uint64_t{0};

  uint64_t id = 0;
  uint8_t kind = kItem;
  uint8_t depth = 0;
  std::string label;
  uint64_t parent = kNoParent;

  bool isFolder() const { return kind != kItem; }
};

class CZ01BrowserContainer::CZ01Browser : public CScrollView,
                                          public CZ01TagSelectionChangeListener,
                                          public korvane::BrowserDataSourceListener {
 public:
  CZ01Browser(CFrame* frame, const BrowserConfig& config, BrowserContainer* owner);
  ~CZ01Browser() override;

  void drawRect(CDrawContext* context, const CRect& updateRect) override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseEntered(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const int32_t& buttons) override;
  int32_t onKeyDown(KeyCode& key) override;
  bool isTypeOf(const char* name) const override;
  void setZoom(double factor) override;
  CView* getViewAt(const CPoint& where, bool deep = false, bool includeSelf = false) const override;
  void makeRectVisible(const CRect& rect) override;

  void setDataSource(korvane::BrowserDataSource* source,
                     korvane::BrowserDataTagSource* tagSource = nullptr);
  void addSelectionHandler(BrowserSelectionHandler* handler);
  void setFilterText(const std::string& text);
  void setTagFilter(const std::vector<int32_t>& tags);
  // 0 rebuilds; 1 asks a file source to fill itself (what the source
  // understands by the argument); other values do nothing.
  void requestContent(int32_t what, int64_t argument);
  void setRootLabel(const std::string& label);
  void refreshList();
  void resetList();
  void selectRandomItem();
  void expandRow(int32_t index);
  void collapseRow(int32_t index);
  void expandItem(uint64_t id);
  void collapseItem(uint64_t id);
  void getSelectedIds(std::vector<uint64_t>& out) const;
  void reselectIds(const std::vector<uint64_t>& ids);
  void chooseRow(int32_t index);
  void updateContainerHeight();

  // BrowserDataSourceListener.
  void dataSourceChanged(korvane::BrowserDataSource* source) override;
  // CZ01TagSelectionChangeListener.
  void tagSelectionChanged(int32_t category, const std::vector<int32_t>& tags) override;

  // The container replaces the name filter through these.
  void replaceNameFilter(const std::string& text);
  void setExpandAll(bool state) { expandAll = state; }
  korvane::BrowserDataTagSource* getTagSource() const { return tagSource; }

  const std::vector<BrowserRow>& getRows() const { return rows; }
  const std::deque<int32_t>& getSelection() const { return selection; }
  int32_t getHoverRow() const { return hoverRow; }
  int32_t getPressedRow() const { return pressedRow; }
  int32_t getAnchorRow() const { return anchorRow; }
  bool getExpandAll() const { return expandAll; }
  bool hasNameFilter() const { return nameFilter != nullptr; }
  bool isDragging() const { return dragging; }
  double getPitch() const { return rowGap + rowHeight; }
  double getRowGap() const { return rowGap; }
  double getRowHeight() const { return rowHeight; }
  double getIndent() const { return indent; }
  double getIconWidth() const { return iconWidth; }
  const CRect& getScrollArea() const { return scrollArea; }
  const BrowserConfig& getConfig() const { return config; }
  // The row under a point of the parent's coordinates, -1 for none.
  int32_t rowAt(const CPoint& where) const;
  // The row's drawn band in the browser's own coordinates (before scrolling).
  CRect rowBand(int32_t index) const;

 private:
  CMouseEventResult handlePress(CPoint& where, const int32_t& buttons);
  CPoint pointerInParent(const CPoint& where) const;
  void hoverAt(const CPoint& parentPoint);
  void listChildren(uint64_t parent, uint8_t depth, std::vector<BrowserRow>& out, bool all);
  bool isItemRow(int32_t index) const;
  void selectOnly(int32_t index);
  void scrollRowIntoView(int32_t index);
  void selectionFromRange(int32_t from, int32_t to);
  // The selection rebuilt from ids taken before a change.
  void rebuildSelection(const std::vector<uint64_t>& ids);
  bool inIconColumn(int32_t index, const CPoint& where) const;
  void typeAhead(int32_t character);
  bool keyMoveSelection(int32_t step);
  void keyLeft();
  void keyRight();
  void keyToggle();
  // Drags.
  bool startMultipleDrag();
  bool startSingleDrag();
  void collectDragItem(uint64_t id, const std::string& label, bool fromFolder,
                       std::vector<uint64_t>& seen, std::string& data, std::string& labels,
                       std::vector<std::string>& paths);
  void collectFolderItems(uint64_t folder, std::vector<uint64_t>& seen, std::string& data,
                          std::string& labels, std::vector<std::string>& paths);
  bool dragLimitReached(const std::vector<uint64_t>& seen) const;
  void startDrag(const std::string& data, const std::string& labels,
                 const std::vector<std::string>& paths);
  double visibleWidth() const;
  double visibleHeight() const;

  BrowserConfig config;
  korvane::BrowserDataSource* dataSource = nullptr;
  korvane::BrowserDataTagSource* tagSource = nullptr;
  std::vector<BrowserRow> rows;
  int32_t pressedRow = -1;
  CRect scrollArea;
  std::map<uint64_t, uint8_t> folderStates;
  int32_t hoverRow = -1;
  std::vector<BrowserSelectionHandler*> selectionHandlers;
  BrowserContainer* owner = nullptr;
  std::unique_ptr<korvane::BrowserDataSourceFilterItemName> nameFilter;
  bool dragging = false;
  std::deque<int32_t> selection;
  int32_t anchorRow = -1;
  int32_t direction = 0;
  bool tagFilterActive = false;
  bool expandAll = false;
  size_t cachedRowCount = 0;
  double scrollbarWidth = 0;
  double indent = 0;
  double rowHeight = 0;
  double rowGap = 0;
  double iconWidth = 0;
  double iconHeight = 0;
  bool openNamedFolders = false;
  bool pressCaptured = false;  // a handled press: moves come in parent coordinates
};

}  // namespace VSTGUI
