#pragma once
// The interface through which the browser view, its menus and other readers
// see a tree of folders and items: every node has a 64-bit id (0 is the
// root) and a label; a node with children is a folder, one without an item.
// A source also gives each item's display path (what the name filter
// searches) and its data text (what the item stands for), and tells its
// listeners when its tree changed. An optional tag source offers tag
// categories that browsers and tag selection views narrow lists by.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace korvane {
class BrowserDataSource;
}

namespace VSTGUI {

// The panel that hosts a browser, handed to every itemChosen call.
class BrowserContainer {
 public:
  virtual ~BrowserContainer() = default;
  virtual const char* getName() const = 0;
};

// Told when the user chooses an item of a browser.
class BrowserSelectionHandler {
 public:
  virtual ~BrowserSelectionHandler() = default;
  // Kept for handlers that follow the selection as it moves; browsers never call it.
  virtual void selectionChanged(korvane::BrowserDataSource* source, uint64_t id) {
    (void)source, (void)id;
  }
  virtual void itemChosen(BrowserContainer* owner, const std::string& ownerName,
                          korvane::BrowserDataSource* source, uint64_t id) = 0;
};

}  // namespace VSTGUI

namespace korvane {

// One child of a listing.
struct BrowserItem {
  uint64_t id = 0;
  std::string label;
};

// Told when a data source's tree changed.
class BrowserDataSourceListener {
 public:
  virtual ~BrowserDataSourceListener() = default;
  virtual void dataSourceChanged(BrowserDataSource* source) = 0;
};

// Decides which items (nodes without children) a filtered listing shows.
class BrowserDataSourceFilter {
 public:
  virtual ~BrowserDataSourceFilter() = default;
  virtual bool accept(BrowserDataSource& source, uint64_t id) = 0;
};

class BrowserDataSource {
 public:
  explicit BrowserDataSource(uint64_t id) : id_(id) {}
  virtual ~BrowserDataSource() = default;
  BrowserDataSource(const BrowserDataSource&) = delete;
  BrowserDataSource& operator=(const BrowserDataSource&) = delete;

  // True when the node exists and has at least one child.
  virtual bool hasChildren(uint64_t id) = 0;
  // Appends the node's children in order; with a filter, an item only when
  // the filter accepts it and a folder only when some item below it passes.
  // False, out untouched, for an id not in the tree.
  virtual bool getChildren(uint64_t id, std::vector<BrowserItem>& out,
                           BrowserDataSourceFilter* filter) = 0;
  // The item's full display path; false for an id not in the tree.
  virtual bool getItemPath(uint64_t id, std::string& out) = 0;
  // What the item stands for (a module type id, a file's relative path);
  // false when it stands for nothing (a folder, an unknown id).
  virtual bool getItemData(uint64_t id, std::string& out) = 0;
  // The deepest path a source has seen (0 where it does not apply).
  virtual int32_t getMaxDepth() = 0;

  // Listeners are not owned and never held twice.
  virtual void addListener(BrowserDataSourceListener* listener);
  virtual void removeListener(BrowserDataSourceListener* listener);
  virtual void notifyListeners();
  virtual void setSelectionHandler(VSTGUI::BrowserSelectionHandler* handler) {
    selection_ = handler;
  }
  virtual VSTGUI::BrowserSelectionHandler* getSelectionHandler() { return selection_; }

  uint64_t getId() const { return id_; }

 private:
  uint64_t id_;
  std::vector<BrowserDataSourceListener*> listeners_;
  VSTGUI::BrowserSelectionHandler* selection_ = nullptr;
};

// The browser's text filter: accepts an item whose lower-cased display path
// contains the lower-cased filter text; an empty text accepts every item.
class BrowserDataSourceFilterItemName : public BrowserDataSourceFilter {
 public:
  explicit BrowserDataSourceFilterItemName(const std::string& text);
  bool accept(BrowserDataSource& source, uint64_t id) override;
  const std::string& getText() const { return text_; }

 private:
  std::string text_;  // lower-cased
};

class BrowserDataTagSource;

// Told when the tags of a category changed.
class BrowserDataTagSourceListener {
 public:
  virtual ~BrowserDataTagSourceListener() = default;
  virtual void tagsChanged(int32_t category, BrowserDataTagSource* source) = 0;
};

// A second source of tag categories: each category has tags (64-bit id to
// name), a mode (1 flat, 2 two-level) and a set of selected tags.
class BrowserDataTagSource {
 public:
  static constexpr int32_t kTagModeFlat = 1;
  static constexpr int32_t kTagModeTwoLevel = 2;

  virtual ~BrowserDataTagSource() = default;
  virtual void getCategories(std::set<int32_t>& out) = 0;
  virtual void getTags(int32_t category, std::map<uint64_t, std::string>& out) = 0;
  virtual int32_t getTagMode(int32_t category) = 0;
  // The tag ids in list order; extra is the first-level tag whose second
  // level is asked in two-level mode (ignored in flat mode).
  virtual void getTagList(int32_t category, std::vector<uint64_t>& out, int64_t extra) = 0;
  virtual void setSelectedTags(int32_t category, const std::vector<int32_t>& tags) = 0;
  virtual void getSelectedTags(int32_t category, std::vector<int32_t>& out) = 0;

  // Listeners are not owned and never held twice.
  virtual void addListener(BrowserDataTagSourceListener* listener);
  void removeListener(BrowserDataTagSourceListener* listener);
  // Tells every listener, in the order of addition, that category changed.
  void notifyListeners(int32_t category);

 private:
  std::vector<BrowserDataTagSourceListener*> listeners_;
};

}  // namespace korvane
