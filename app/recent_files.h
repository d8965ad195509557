#pragma once
// The board files most recently opened or saved, most recent first: kept in the settings as
// "file1" ("file1" the most recent) ... and shown as the items of a submenu. GUI thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class wxMenu;
class wxMenuItem;

namespace korvane {

class RecentFiles {
 public:
  static constexpr size_t kDefaultCapacity = 9;

  // firstId: the command id of the first item (the main window: wxID_FILE1).
  RecentFiles(size_t capacity, int32_t firstId);

  // Replaces the list with the stored values "file1", "file2", ... up to the first missing
  // one (at most capacity of them), then appends the menu items.
  void load();
  // Stores the list; an empty list deletes the stored values of positions 1 to capacity and
  // stays empty.
  bool save() const;
  // Moves path (or puts it, dropping the oldest entry when the list is full) to the front,
  // then rebuilds the menu items. Empty paths are ignored. The caller saves.
  void add(const std::string& path);
  // Removes every entry and the menu items.
  void clear();
  // The entry at index, empty when there is none.
  std::string entry(size_t index) const;

  // The submenu that shows the list (not owned; null: none).
  void setMenu(wxMenu* menu) {
    menu_ = menu;
    emptyItem_ = nullptr;
  }
  wxMenu* menu() const { return menu_; }
  // Removes and deletes the items of ids firstId to firstId + capacity - 1 from the menu (and
  // the item that tells of an empty list).
  void removeMenuItems();
  // One item per entry, in list order, ids firstId + position, the path as label; for an empty
  // list with an empty text set, one disabled item with that text.
  void appendMenuItems();
  // What the submenu shows while the list is empty (empty: nothing). Shown at once.
  void setEmptyText(const std::string& text);

  const std::vector<std::string>& files() const { return files_; }
  size_t size() const { return files_.size(); }
  size_t capacity() const { return capacity_; }
  int32_t firstId() const { return firstId_; }
  // The list index of a command id, or -1 when the id is not one of the list's.
  int indexOfId(int id) const;

 private:
  std::vector<std::string> files_;
  size_t capacity_;
  wxMenu* menu_ = nullptr;
  int32_t firstId_;
  std::string emptyText_;
  wxMenuItem* emptyItem_ = nullptr;
};

}  // namespace korvane
