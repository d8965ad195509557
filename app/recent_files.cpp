#include "app/recent_files.h"

#include <wx/menu.h>

#include <algorithm>

#include "runtime/config_keys.h"
#include "runtime/log.h"
#include "runtime/settings.h"

namespace korvane {

RecentFiles::RecentFiles(size_t capacity, int32_t firstId)
    : capacity_(capacity), firstId_(firstId) {}

void RecentFiles::load() {
  std::vector<std::string> stored;
  readRegistryStringList(settingsRoot, recentFilesBaseName, stored);
  files_.clear();
  for (std::string& path : stored) {
    if (files_.size() >= capacity_) break;
    if (!path.empty()) files_.push_back(std::move(path));
  }
  removeMenuItems();
  appendMenuItems();
}

bool RecentFiles::save() const {
  // Writing capacity empty entries deletes every stored position; the list itself stays as
  // it is (an empty list is not filled with empty entries).
  std::vector<std::string> stored = files_;
  if (stored.size() < capacity_) stored.resize(capacity_);
  if (!writeRegistryStringList(settingsRoot, recentFilesBaseName, stored)) {
    logError("RecentFiles - saving the list failed");
    return false;
  }
  return true;
}

void RecentFiles::add(const std::string& path) {
  if (path.empty() || capacity_ == 0) return;
  auto found = std::find(files_.begin(), files_.end(), path);
  if (found != files_.end()) {
    files_.erase(found);
  } else if (files_.size() >= capacity_) {
    files_.resize(capacity_ - 1);
  }
  files_.insert(files_.begin(), path);
  removeMenuItems();
  appendMenuItems();
}

void RecentFiles::clear() {
  removeMenuItems();
  files_.clear();
  if (!emptyText_.empty()) appendMenuItems();
}

void RecentFiles::setEmptyText(const std::string& text) {
  removeMenuItems();
  emptyText_ = text;
  appendMenuItems();
}

std::string RecentFiles::entry(size_t index) const {
  return index < files_.size() ? files_[index] : std::string();
}

int RecentFiles::indexOfId(int id) const {
  if (id < firstId_ || id >= firstId_ + int(capacity_)) return -1;
  return id - firstId_;
}

void RecentFiles::removeMenuItems() {
  if (menu_ == nullptr) return;
  if (emptyItem_ != nullptr) {
    menu_->Destroy(emptyItem_);
    emptyItem_ = nullptr;
  }
  for (size_t i = 0; i < capacity_; ++i) {
    const int id = firstId_ + int(i);
    // Destroy removes and deletes the item; only the submenu's own items count.
    while (menu_->FindChildItem(id) != nullptr) menu_->Destroy(id);
  }
}

void RecentFiles::appendMenuItems() {
  if (menu_ == nullptr) return;
  if (files_.empty() && !emptyText_.empty() && emptyItem_ == nullptr) {
    // A submenu without items shows as a blank box: this one says why.
    emptyItem_ = menu_->Append(wxID_ANY, wxString::FromUTF8(emptyText_.c_str()), wxString());
    emptyItem_->Enable(false);
    return;
  }
  for (size_t i = 0; i < files_.size() && i < capacity_; ++i) {
    // "&" would be taken as a mnemonic; doubled it shows as itself.
    wxString label = wxString::FromUTF8(files_[i].c_str());
    label.Replace("&", "&&");
    menu_->Append(firstId_ + int(i), label, wxString());
  }
}

}  // namespace korvane
