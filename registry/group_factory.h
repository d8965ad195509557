#pragma once
// The module factory of saved groups: every group file ("*.zgrp") in the groups folders (the
// base folder's and the user folder's "groups") is a module kind; creating one reads the file
// into a group. Two caches in the program's data folder spare opening every file at start-up:
// "groups.cache" (the catalogue format of registry/catalog.h) with one record per group file,
// and "groupsfilelist.cache", one line per file: path, size and modification time joined by
// ",". The path is whatever comes before the last two fields, so a path holding a comma reads
// back whole. GUI thread only; no lock.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/zimble_group.h"
#include "model/records.h"
#include "registry/catalog.h"
#include "registry/factory.h"
#include "runtime/singleton.h"

namespace korvane {

class Zimble;
class ZimbleContext;

// What the group factory needs of the program, installed before its first use.
struct GroupFactoryEnvironment {
  std::string baseFolder;   // the program's base directory
  std::string userFolder;   // the user's folder of the program
  std::string cacheFolder;  // entry 0 of the application folders
  // Whether progress windows are shown (default: yes).
  std::function<bool()> showProgressDialogs;
  // Reads a group file (not as a whole board); editors receives the modules whose editors are
  // to be opened. Null when the file holds no group.
  std::function<ZimbleGroupPtr(const std::string& path, ZimbleContext* context,
                               std::vector<Zimble*>& editors)>
      loadGroup;
};

class GroupFactory : public ZimbleFactory, public Singleton<GroupFactory> {
 public:
  static void setEnvironment(GroupFactoryEnvironment environment);
  static const GroupFactoryEnvironment& environment();
  // The catalogue slot entry: this singleton, destroyed through its accessor.
  static ProvidedFactory provide();

  ~GroupFactory() override = default;

  void getInfos(std::vector<ZimbleInfo>& out) override;
  Zimble* newInstance(ZimbleContext* context, const std::string& typeId) override;
  void scan() override;
  void clear() override;
  bool rescan() override;

  // Takes in a new group file (downloaded or saved); out receives its record when the file is
  // a readable group, else stays as it was.
  void addGroupFile(const std::string& path, CatalogEntry& out);
  void removeGroupFile(const std::string& path);

  std::vector<CatalogEntry>& getCatalogEntries() { return groupRecords; }
  std::vector<CatalogEntry>& getLocalEntries() { return groupRecords; }

  const std::vector<std::string>& folders() const { return groupFolders; }
  const std::string& groupsCacheFile() const { return groupsCachePath; }
  const std::string& fileListCacheFile() const { return fileListCachePath; }
  // The kind a record is listed under.
  static ZimbleInfo kindOf(const CatalogEntry& record);

  // One line of the file list: false when it has fewer than three fields.
  static bool parseFileListLine(const std::string& line, std::string& path, std::string& size,
                                std::string& time);

 private:
  friend class Singleton<GroupFactory>;
  GroupFactory();

  std::set<std::string> collectGroupFiles() const;
  void readFileList();
  void writeFileList();
  void appendFileListLines(const std::vector<std::string>& paths);
  void saveGroupsCache();
  void rebuildKinds();
  bool updateFromDisk();
  bool showProgress() const;
  static bool statFile(const std::string& path, std::string& size, std::string& time);

  std::vector<CatalogEntry> groupRecords;
  std::map<std::string, int32_t> instanceCounts;
  std::vector<std::string> groupFolders;
  std::map<ZimbleInfo, std::string> kindFiles;
  std::map<std::string, std::pair<std::string, std::string>> fileList;
  std::string groupsCachePath;
  std::string fileListCachePath;
  int announceResults = 1;
};

}  // namespace korvane
