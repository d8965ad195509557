#pragma once
// The interface through which the module browser widgets and menus read a
// tree of items: each item has a 64-bit id and a label; a node lists its
// children, an entry names what it stands for.

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

// One child of a listing.
struct BrowserItem {
  uint64_t id = 0;
  std::string label;
};

class BrowserDataSource;

// Told when a data source's tree changed.
class BrowserDataSourceListener {
 public:
  virtual ~BrowserDataSourceListener() = default;
  virtual void dataSourceChanged(BrowserDataSource* source) = 0;
};

// Told when the user picks an item.
class BrowserSelectionHandler {
 public:
  virtual ~BrowserSelectionHandler() = default;
  virtual void itemSelected(BrowserDataSource* source, uint64_t id) = 0;
};

// Decides which items a filtered listing shows.
class BrowserDataSourceFilter {
 public:
  virtual ~BrowserDataSourceFilter() = default;
  virtual bool accepts(BrowserDataSource& source, uint64_t id) = 0;
};

class BrowserDataSource {
 public:
  explicit BrowserDataSource(int32_t number) : number_(number) {}
  virtual ~BrowserDataSource() = default;
  BrowserDataSource(const BrowserDataSource&) = delete;
  BrowserDataSource& operator=(const BrowserDataSource&) = delete;

  virtual bool hasChildren(uint64_t id) = 0;
  // Appends the shown children of id; false, out untouched, for an unknown id.
  virtual bool getChildren(uint64_t id, std::vector<BrowserItem>& out,
                           BrowserDataSourceFilter* filter) = 0;
  // The text a filter searches for the item.
  virtual bool details(uint64_t id, std::string& out) = 0;
  // What an entry stands for (a type id); false for a category.
  virtual bool itemName(uint64_t id, std::string& out) = 0;
  virtual int32_t limit() = 0;

  virtual void addListener(BrowserDataSourceListener* listener);
  virtual void removeListener(BrowserDataSourceListener* listener);
  virtual void notifyListeners();
  virtual void setSelectionHandler(BrowserSelectionHandler* handler) { selection_ = handler; }
  virtual BrowserSelectionHandler* getSelectionHandler() { return selection_; }

  int32_t number() const { return number_; }

 private:
  int32_t number_;
  std::vector<BrowserDataSourceListener*> listeners_;
  BrowserSelectionHandler* selection_ = nullptr;
};

// The browser's text filter: accepts an item whose lower-cased details
// contain the filter's text.
class BrowserDataSourceFilterItemName : public BrowserDataSourceFilter {
 public:
  explicit BrowserDataSourceFilterItemName(const std::string& text);
  bool accepts(BrowserDataSource& source, uint64_t id) override;

 private:
  std::string text_;  // lower-cased
};

}  // namespace korvane
