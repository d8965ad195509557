#include "registry/group_factory.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "engine/zimble_instance.h"
#include "runtime/file_search.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/strings.h"

namespace korvane {

namespace {

GroupFactoryEnvironment& groupEnvironmentStorage() {
  static GroupFactoryEnvironment environment;
  return environment;
}

// Unwritable caches are reported once per run; later failures only log.
bool cacheFailureShown = false;

void reportCacheWriteFailure(const std::string& path) {
  logError("GroupFactory - unable to write groups cache : " + path);
  if (cacheFailureShown) return;
  cacheFailureShown = true;
  if (CatalogUI* ui = catalogUI()) ui->showMessage("Unable to write groups cache: " + path, true);
}

std::string replaceTabEscapes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 't') {
      out += '\t';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

void GroupFactory::setEnvironment(GroupFactoryEnvironment environment) {
  groupEnvironmentStorage() = std::move(environment);
}

const GroupFactoryEnvironment& GroupFactory::environment() { return groupEnvironmentStorage(); }

ProvidedFactory GroupFactory::provide() {
  ProvidedFactory provided;
  provided.factory = GroupFactory::instance();
  provided.destroy = [](ZimbleFactory*) { GroupFactory::destroy(); };
  return provided;
}

GroupFactory::GroupFactory() {
  const GroupFactoryEnvironment& env = environment();
  for (const std::string& root : {env.baseFolder, env.userFolder}) {
    if (root.empty()) continue;
    const std::string folder = root + "/groups";
    if (isDirectory(folder)) groupFolders.push_back(folder);
  }
  std::string cacheFolder = env.cacheFolder;
  if (cacheFolder.empty()) {
    logInfo("Groups caches location fallback");
    cacheFolder = env.baseFolder + "/groups";
  }
  groupsCachePath = cacheFolder + "/groups.cache";
  fileListCachePath = cacheFolder + "/groupsfilelist.cache";

  if (fileExists(groupsCachePath) && fileExists(fileListCachePath)) {
    try {
      CatalogSerializer reader;
      reader.loadStrict(groupsCachePath, groupRecords);
      readFileList();
      rescan();
      return;
    } catch (const CatalogException& e) {
      logError("Unable to load groups cache");
      if (CatalogUI* ui = catalogUI()) {
        ui->showMessage(std::string("Unable to load groups cache") + "\n" + e.what(), true);
      }
      groupRecords.clear();
      fileList.clear();
    }
  }
  scan();
}

bool GroupFactory::showProgress() const {
  const GroupFactoryEnvironment& env = environment();
  return env.showProgressDialogs ? env.showProgressDialogs() : true;
}

bool GroupFactory::statFile(const std::string& path, std::string& size, std::string& time) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  size = std::to_string(static_cast<int32_t>(info.st_size));
  time = std::to_string(static_cast<int64_t>(info.st_mtime));
  return true;
}

bool GroupFactory::parseFileListLine(const std::string& line, std::string& path, std::string& size,
                                     std::string& time) {
  // Size and time are the last two fields; the path is everything before them, commas kept.
  const size_t last = line.rfind(',');
  if (last == std::string::npos || last == 0) return false;
  const size_t middle = line.rfind(',', last - 1);
  if (middle == std::string::npos) return false;
  path = line.substr(0, middle);
  size = line.substr(middle + 1, last - middle - 1);
  time = line.substr(last + 1);
  return true;
}

std::set<std::string> GroupFactory::collectGroupFiles() const {
  std::set<std::string> found;
  for (const std::string& folder : groupFolders) findFilesRecursive(folder, "*.zgrp", found);
  return found;
}

void GroupFactory::readFileList() {
  std::ifstream in(fileListCachePath, std::ios::binary);
  if (!in) return;
  std::string line, path, size, time;
  while (readLine(in, line)) {
    if (!parseFileListLine(line, path, size, time)) continue;
    fileList.emplace(path, std::make_pair(size, time));  // the first line of a path counts
  }
}

void GroupFactory::writeFileList() {
  std::ofstream out(fileListCachePath, std::ios::binary | std::ios::trunc);
  for (const auto& [path, stamp] : fileList) {
    out << path << ',' << stamp.first << ',' << stamp.second << '\n';
  }
  out.flush();
  if (!out) reportCacheWriteFailure(fileListCachePath);
}

void GroupFactory::appendFileListLines(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  std::ofstream out(fileListCachePath, std::ios::binary | std::ios::app);
  for (const std::string& path : paths) {
    const auto it = fileList.find(path);
    if (it == fileList.end()) continue;
    out << path << ',' << it->second.first << ',' << it->second.second << '\n';
  }
  out.flush();
  if (!out) reportCacheWriteFailure(fileListCachePath);
}

void GroupFactory::saveGroupsCache() {
  CatalogSerializer writer;
  if (!writer.save(groupRecords, groupsCachePath)) reportCacheWriteFailure(groupsCachePath);
}

ZimbleInfo GroupFactory::kindOf(const CatalogEntry& record) {
  ZimbleInfo kind(1);
  kind.typeId = record.type.empty() ? "group.unknown." + record.name : record.type;
  kind.displayName = record.name;
  kind.menuPath =
      record.displayPath.empty() ? "Groups\t" + record.name : replaceTabEscapes(record.displayPath);
  return kind;
}

void GroupFactory::rebuildKinds() {
  kindFiles.clear();
  for (const CatalogEntry& record : groupRecords) kindFiles[kindOf(record)] = record.url;
}

void GroupFactory::scan() {
  const std::set<std::string> paths = collectGroupFiles();
  {
    std::ofstream out(fileListCachePath, std::ios::binary | std::ios::trunc);
    for (const std::string& path : paths) {
      std::string size, time;
      if (!statFile(path, size, time)) {
        logError("GroupFactory - couldn't stat file(2) : " + path);
        continue;
      }
      fileList[path] = {size, time};
      out << path << ',' << size << ',' << time << '\n';
    }
    out.flush();
    if (!out) reportCacheWriteFailure(fileListCachePath);
  }
  CatalogSerializer reader;
  groupRecords = reader.buildFromFiles(paths, showProgress(), true);
  saveGroupsCache();
  rebuildKinds();
}

bool GroupFactory::updateFromDisk() {
  std::set<std::string> notSeen;
  for (const auto& entry : fileList) notSeen.insert(entry.first);
  std::set<std::string> added;
  std::vector<std::string> removed;
  for (const std::string& path : collectGroupFiles()) {
    const auto it = fileList.find(path);
    if (it == fileList.end()) {
      added.insert(path);
      continue;
    }
    notSeen.erase(path);
    std::string size, time;
    if (!statFile(path, size, time)) {
      logError("GroupFactory - couldn't stat file : " + path);
      continue;
    }
    if (size != it->second.first || time != it->second.second) {
      removed.push_back(path);
      added.insert(path);
    }
  }
  for (const std::string& path : notSeen) removed.push_back(path);
  if (added.empty() && removed.empty()) return false;

  for (const std::string& path : removed) {
    for (auto r = groupRecords.begin(); r != groupRecords.end(); ++r) {
      if (r->url == path) {
        groupRecords.erase(r);
        break;
      }
    }
    fileList.erase(path);
  }
  writeFileList();
  if (!added.empty()) {
    CatalogSerializer reader;
    std::vector<CatalogEntry> fresh = reader.buildFromFiles(added, showProgress(), announceResults);
    std::vector<std::string> lines;
    for (CatalogEntry& record : fresh) {
      std::string size, time;
      if (!statFile(record.url, size, time)) {
        logError("GroupFactory - couldn't stat file(3) : " + record.url);
      } else {
        fileList[record.url] = {size, time};
        lines.push_back(record.url);
      }
      groupRecords.push_back(std::move(record));
    }
    appendFileListLines(lines);
  }
  saveGroupsCache();
  return true;
}

bool GroupFactory::rescan() {
  updateFromDisk();
  rebuildKinds();
  return true;
}

void GroupFactory::getInfos(std::vector<ZimbleInfo>& out) {
  logInfo("GroupFactory size: " + std::to_string(kindFiles.size()));
  for (const auto& entry : kindFiles) out.push_back(entry.first);
}

Zimble* GroupFactory::newInstance(ZimbleContext* context, const std::string& typeId) {
  int32_t n = 0;
  auto count = instanceCounts.find(typeId);
  if (count == instanceCounts.end()) {
    instanceCounts[typeId] = 1;
  } else {
    n = count->second++;
  }
  const std::pair<const ZimbleInfo, std::string>* kind = nullptr;
  for (const auto& entry : kindFiles) {
    if (entry.first.typeId == typeId) {
      kind = &entry;
      break;
    }
  }
  if (kind == nullptr) return nullptr;
  const std::string& path = kind->second;
  if (!fileExists(path)) {
    logError("GroupFactory - file doesn't exist or can't be accessed : " + path);
    return nullptr;
  }
  const GroupFactoryEnvironment& env = environment();
  std::vector<Zimble*> editors;
  ZimbleGroupPtr loaded;
  if (env.loadGroup) loaded = env.loadGroup(path, context, editors);
  if (!loaded) {
    logError("GroupFactory - XML parsing failed for : " + path);
    return nullptr;
  }
  if (auto* instance = dynamic_cast<ZimbleInstance*>(context)) instance->openModuleUIs(editors);
  ZimbleGroup* group = loaded.get();
  group->setTypeId(typeId);
  loaded.reset(nullptr, true);
  group->restoreAttributes();
  std::string base = group->getName();
  if (base.empty()) {
    logError("group factory : displayname is empty, we are in Logic on Silicon, right?");
    base = kind->first.displayName;
  }
  group->setTypeName(kind->first.displayName);
  group->setName(base + "_" + std::to_string(n));
  return group;
}

void GroupFactory::addGroupFile(const std::string& path, CatalogEntry& out) {
  CatalogSerializer reader;
  std::vector<CatalogEntry> built = reader.buildFromFiles({path}, false, true);
  if (built.empty()) return;
  CatalogEntry record = built.front();
  if (!record.type.empty()) {
    std::erase_if(groupRecords, [&](const CatalogEntry& r) { return r.type == record.type; });
  }
  groupRecords.push_back(record);
  saveGroupsCache();
  out = record;
  const ZimbleInfo kind = kindOf(record);
  kindFiles[kind] = record.url;
  std::string size, time;
  if (!statFile(path, size, time)) {
    logError("GroupFactory - couldn't stat file(4) : " + path);
  } else {
    fileList[path] = {size, time};
    appendFileListLines({path});
  }
  if (Factory::exists()) Factory::instance()->addEntry(this, kind);
}

void GroupFactory::removeGroupFile(const std::string& pathIn) {
  const std::string path = pathIn;  // may refer into groupRecords
  std::string typeId;
  for (auto it = kindFiles.begin(); it != kindFiles.end(); ++it) {
    if (it->second == path) {
      typeId = it->first.typeId;
      const ZimbleInfo kind = it->first;
      kindFiles.erase(it);
      if (Factory::exists()) Factory::instance()->removeEntry(kind);
      break;
    }
  }
  for (auto r = groupRecords.begin(); r != groupRecords.end(); ++r) {
    if (r->type == typeId) {
      groupRecords.erase(r);
      break;
    }
  }
  if (fileList.erase(path) > 0) writeFileList();
  saveGroupsCache();
}

void GroupFactory::clear() {
  instanceCounts.clear();
  kindFiles.clear();
  saveGroupsCache();
  fileList.clear();
  groupRecords.clear();
}

}  // namespace korvane
