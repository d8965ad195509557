/*
 * Keeps the list of known CLAP plug-ins and makes modules from it. records_ is the source, filled
 * from the cache file or by probing; buildMenuEntries derives infos_ and ioConfigs_ from it, and
 * newInstance and getInfos read those. Scanning is driven by the shared scan functions, which call
 * back into this class through the hooks built in scanCaches and update. Whoever changes records_
 * must clear the derived maps and usedMenuPaths_ before building the menu again.
 */
#include "hosts/clap/scanner/clap_factory.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "hosts/clap/zimble_clap.h"
#include "runtime/config_keys.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "runtime/strings.h"

namespace korvane {

namespace {

const PluginFileMatcher kCLAPFiles = PluginFileMatcher::files("*.clap");

}  // namespace

std::string defaultCLAPFolders() {
  std::vector<std::string> folders;
  if (const char* list = std::getenv("CLAP_PATH"); list && *list) {
    std::vector<std::string> parts;
    splitString(list, ":", parts);
    for (const std::string& p : parts) {
      // With CLAP_PATH "/a::/b" and HOME "/home/u" the result is
      // "/a|/b|/home/u/.clap|/usr/lib/clap"; the empty part is dropped.
      if (!p.empty()) folders.push_back(p);
    }
  }
  const char* home = std::getenv("HOME");
  if (home && *home) folders.push_back(std::string(home) + "/.clap");
  folders.push_back("/usr/lib/clap");
  return joinFolderList(folders);
}

// ---------------------------------------------------------------- construction

CLAPFactory::CLAPFactory(CLAPFactoryOptions options) : options_(std::move(options)) {
  logInfo("CLAPFactory init");
  folders_ = pluginFoldersFromSetting(CLAP_path, defaultCLAPFolders(), "CLAP");
  if (!options_.dataFolder.empty()) {
    cachePath_ = options_.dataFolder + "/clap_x64.cache";
    fileListPath_ = options_.dataFolder + "/clapfilelist_x64.cache";
    failures_.open(options_.dataFolder + "/clapfailed_x64.cache");
  } else {
    logError("CLAP caches location fallback");
    std::string base;
    readRegistryString(settingsRoot, Application_baseDir_x64, base);
    cachePath_ = base + "/clap.cache";
    fileListPath_ = base + "/clapfilelist2.cache";
    failures_.open(base + "/clapfailed.cache");
  }
  // Both caches are needed: the records alone do not tell which files were already probed. If
  // either is missing, everything is scanned anew.
  if (fileExists(cachePath_) && fileExists(fileListPath_)) {
    readCache();
    readFileList();
    // When files changed, rescanFiles has built the menu itself. A second build would find every
    // menu path already in use and give the entries suffixes.
    if (!rescanFiles(false)) buildMenuEntries();
  } else {
    resetCache(folders_);
    buildMenuEntries();
  }
}

CLAPFactory::~CLAPFactory() = default;

// ---------------------------------------------------------------- factory operations

void CLAPFactory::getInfos(std::vector<ZimbleInfo>& out) {
  logInfo("CLAPFactory size: " + std::to_string(infos_.size()));
  out.reserve(out.size() + infos_.size());
  for (const auto& [info, path] : infos_) out.push_back(info);
}

Zimble* CLAPFactory::newInstance(ZimbleContext* context, const std::string& typeId) {
  // Numbers instances per type: the first is named with "_0", the next with "_1". Only clear()
  // restarts the count.
  const int32_t n = instanceCounters_[typeId]++;
  for (const auto& [info, path] : infos_) {
    if (info.typeId != typeId) continue;
    auto* module = new ZimbleCLAP(typeId, info.displayName, info.info, path, typeId);
    auto io = ioConfigs_.find(info);
    // Set only for plug-ins with audio-port configurations; others have no entry in ioConfigs_.
    // The counts may be -1, as the probe stores for the default record.
    if (io != ioConfigs_.end()) module->setCachedPortCounts(io->second.first, io->second.second);
    module->setContext(context);
    module->setName(module->getTypeName() + "_" + std::to_string(n));
    return module;
  }
  return nullptr;
}

void CLAPFactory::scan() {
  // Reads the setting again, so changed folders take effect here; rescan() keeps using the folders
  // read last.
  folders_ = pluginFoldersFromSetting(CLAP_path, defaultCLAPFolders(), "CLAP");
  // The clearAll hook does not empty this set, so old paths would otherwise clash with the new
  // entries.
  usedMenuPaths_.clear();
  resetCache(folders_);
  buildMenuEntries();
}

void CLAPFactory::clear() {
  // Forgets what is in memory only: the cache files, the folders and the known failures stay.
  infos_.clear();
  ioConfigs_.clear();
  records_.clear();
  pathsById_.clear();
  fileList_.clear();
  instanceCounters_.clear();
  usedMenuPaths_.clear();
}

void CLAPFactory::reset() {
  // Rebuilds the menu from records_ without probing any file.
  infos_.clear();
  ioConfigs_.clear();
  usedMenuPaths_.clear();
  buildMenuEntries();
}

bool CLAPFactory::findUnmadeKind(const std::string& typeId, UnmadeKind& out) const {
  FailedPlugin failed;
  // A type that has a record can be made, so an older failure noted for it is not reported.
  if (pathsById_.count(typeId) != 0 || !failures_.find(typeId, failed)) return false;
  out = {failed.name, failed.file, failed.reason};
  return true;
}

bool CLAPFactory::rescan() { return rescanFiles(true); }

bool CLAPFactory::rescanFiles(bool userAsked) {
  PluginScanCaches caches = scanCaches();
  caches.summaryWhenUnchanged = userAsked;
  // False means nothing was changed, and the present menu entries stay as they are.
  if (!rescanPluginFiles(folders_, kCLAPFiles, fileList_, "CLAPFactory", true, caches))
    return false;
  infos_.clear();
  ioConfigs_.clear();
  usedMenuPaths_.clear();
  buildMenuEntries();
  return true;
}

// ---------------------------------------------------------------- scanning

PluginScanCaches CLAPFactory::scanCaches() {
  // The hooks capture this factory, so the returned struct must not outlive it.
  PluginScanCaches caches;
  caches.removeFiles = [this](const std::set<std::string>& paths) { removeFiles(paths); };
  caches.clearAll = [this] {
    // A kind whose file fails at the probe that follows stays known as failed.
    for (const auto& [path, record] : records_) failures_.leaving(path, record.id, record.name);
    infos_.clear();
    ioConfigs_.clear();
    // Must follow the loop above, which takes the ids and names from these records.
    records_.clear();
    fileList_.clear();
    pathsById_.clear();
  };
  caches.writeAll = [this] {
    writeCache();
    writeFileList();
  };
  caches.update = [this](const std::set<std::string>& paths) { update(paths); };
  caches.failures = &failures_;
  return caches;
}

void CLAPFactory::resetCache(const std::string& folders) {
  resetPluginFiles(folders, kCLAPFiles, "CLAPFactory", scanCaches());
}

void CLAPFactory::removeFiles(const std::set<std::string>& paths) {
  for (const std::string& path : paths) {
    // One file can hold several plug-ins, hence a range of records for one path.
    auto range = records_.equal_range(path);
    for (auto it = range.first; it != range.second; ++it) {
      // Without this the id would still count as a duplicate, and the file's plug-ins would be
      // refused when it is probed again.
      pathsById_.erase(it->second.id);
      failures_.leaving(path, it->second.id, it->second.name);
    }
    records_.erase(range.first, range.second);
    fileList_.erase(path);
  }
}

void CLAPFactory::update(const std::set<std::string>& paths) {
  PluginScanSteps<CLAPPluginRecord> steps;
  steps.recordFile = [this](const std::string& path) { appendFileListLine(path); };
  steps.probe = [this](const std::string& path, std::vector<CLAPPluginRecord>& out,
                       PluginScanProgress* progress) {
    // Lent for the length of one probe, so that the idle callback in probeFile can reach it. It is
    // reset on both ways out, as the pointer belongs to the caller.
    activeProgress_ = progress;
    try {
      probeFile(path, out);
    } catch (...) {
      activeProgress_ = nullptr;
      throw;
    }
    activeProgress_ = nullptr;
  };
  // The first file to bring an id keeps it: if two files hold the same plug-in id, the one
  // accepted later is refused.
  steps.isDuplicate = [this](const CLAPPluginRecord& r) { return pathsById_.count(r.id) > 0; };
  steps.shownId = [](const CLAPPluginRecord& r) { return r.id; };
  steps.accept = [this](const std::string& path, CLAPPluginRecord&& record) {
    pathsById_[record.id] = path;
    // Has to come before the move below, which empties the record.
    appendCacheLine(record);
    records_.emplace(path, std::move(record));
  };
  steps.recordCount = [this] { return records_.size(); };
  steps.failures = &failures_;
  runPluginScanUpdate(paths, {"Updating CLAP plugins cache", "CLAP", ""}, cachePath_, steps);
}

void CLAPFactory::probeFile(const std::string& path, std::vector<CLAPPluginRecord>& records) {
  ProbeRunOptions options;
  options.program = options_.probeProgram;
  options.arguments = {"clap", path};
  options.idle = [this] {
    if (activeProgress_) activeProgress_->keepAlive();
  };
  // Counted before the run, so failed probes are included.
  ++probeCount_;
  const ProbeLines lines = runPluginProbe(options, "CLAP", path, [&path](ProbeStage stage) {
    // The last stage reached tells the cause: a probe that ended before the library was loaded
    // means a file that cannot be loaded, a later end means a fault while its plug-ins were
    // listed.
    if (stage == ProbeStage::None || stage == ProbeStage::Loading)
      throw PluginLoadingException(path + " caused an error while loading");
    throw ProbeFault{"a fault while the plug-ins were queried"};
  });
  for (const std::string& line : lines.records) {
    CLAPPluginRecord record;
    // A line that does not parse is dropped; the others still count.
    if (parseCLAPCacheLine(line, record)) records.push_back(std::move(record));
  }
}

void CLAPFactory::buildMenuEntries() {
  for (const auto& [path, record] : records_) {
    std::string displayName = record.name;
    // Any kind other than 1 and 2 lands under "CLAP". Tabs separate the menu levels, so kind 1,
    // vendor "V" and name "Synth" give "CLAP Instruments", "V", "Synth".
    const char* top = record.kind == 1   ? "CLAP Instruments\t"
                      : record.kind == 2 ? "CLAP MIDI Processors\t"
                                         : "CLAP\t";
    std::string menuPath = top + record.vendor + "\t" + record.name;
    if (record.ioKnown == 1) {
      const std::string text = pluginChannelText(record.ins, record.outs);
      menuPath += "\t" + text;
      displayName += " " + text;
    }
    // Two plug-ins with equal vendor, name and channel text would share a menu path. The suffix
    // goes on both path and display name, so the two can be told apart in either place.
    const std::string suffix = uniqueMenuSuffix(usedMenuPaths_, menuPath);
    menuPath += suffix;
    displayName += suffix;
    usedMenuPaths_.insert(menuPath);
    ZimbleInfo info(record.id, displayName, menuPath, record.vendor, 0);
    infos_.emplace(info, path);
    if (record.ioKnown == 1) ioConfigs_.emplace(info, std::make_pair(record.ins, record.outs));
  }
}

// ---------------------------------------------------------------- caches

void CLAPFactory::readCache() {
  readPluginCacheLines(cachePath_, [this](const std::string& line) {
    CLAPPluginRecord record;
    // A damaged line costs only its own plug-in; reading goes on with the next.
    if (!parseCLAPCacheLine(line, record)) return;
    pathsById_[record.id] = record.path;
    records_.emplace(record.path, std::move(record));
  });
}

void CLAPFactory::readFileList() { readFileListRows(fileListPath_, fileList_); }

void CLAPFactory::writeCache() {
  logInfo("Saving CLAP Cache");
  // Replaces the whole file, which drops the lines of removed plug-ins; appendCacheLine only adds
  // to it.
  std::ofstream out(cachePath_, std::ios::binary | std::ios::trunc);
  for (const auto& [path, record] : records_) writePluginCacheLine(out, formatCLAPCacheLine(record));
  out.close();
  logInfo("Saving CLAP Cache done");
}

void CLAPFactory::writeFileList() { writeFileListRows(fileListPath_, fileList_, "CLAP"); }

void CLAPFactory::appendCacheLine(const CLAPPluginRecord& record) {
  appendPluginCacheLine(cachePath_, formatCLAPCacheLine(record));
}

void CLAPFactory::appendFileListLine(const std::string& path) {
  appendFileListRow(fileListPath_, fileList_, path);
}

ProvidedFactory provideCLAPFactory(const CLAPFactoryOptions& options) {
  ProvidedFactory provided;
  // The constructor already reads the caches or scans the folders, so this call can last as long
  // as a full scan.
  provided.factory = new CLAPFactory(options);
  return provided;
}

}  // namespace korvane
