/*
 * Keeps the catalogue of VST3 classes found in the plug-in folders and creates modules from it.
 * classRecords_, keyed by module path, is the source; buildMenuEntries derives the menu entries
 * and channel configurations from it, and typeIdOwners_ keeps a type id from being listed twice.
 * Scanning is driven by shared plug-in scan functions, which call back into this class to drop
 * files, probe modules and write the caches. Creation looks up a menu entry and passes a request
 * to the installed hook.
 */
#include "hosts/vst3/scanner/vst3_factory.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "model/zimble.h"
#include "runtime/config_keys.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "runtime/strings.h"

namespace korvane {

namespace {

// Shared by the whole process. Until makeModule is set, factories can list plug-ins but every
// creation returns null.
VST3ModuleHooks gVST3Hooks;

// Used by both the full reset and the rescan, so the two look for the same kind of bundle.
const PluginFileMatcher kBundles = PluginFileMatcher::vst3Bundles();

}  // namespace

void setVST3ModuleHooks(VST3ModuleHooks hooks) { gVST3Hooks = std::move(hooks); }

std::string defaultVST3Folders() {
  std::vector<std::string> folders;
  const char* home = std::getenv("HOME");
  // An unset or empty HOME adds no user folder; without the test, an empty one would give "/.vst3"
  // at the file system root.
  if (home && *home) folders.push_back(std::string(home) + "/.vst3");
  folders.push_back("/usr/lib/vst3");
  folders.push_back("/usr/local/lib/vst3");
  return joinFolderList(folders);
}

// ---------------------------------------------------------------- construction

VST3Factory::VST3Factory(VST3FactoryOptions options) : options_(std::move(options)) {
  logInfo("VST3Factory init");
  folders_ = pluginFoldersFromSetting(VST3_path, defaultVST3Folders(), "VST3");
  if (!options_.dataFolder.empty()) {
    cachePath_ = options_.dataFolder + "/vst3_x64.cache";
    replacementCachePath_ = options_.dataFolder + "/vst2_to_vst3_x64.cache";
    fileListCachePath_ = options_.dataFolder + "/vst3filelist_x64.cache";
    failures_.open(options_.dataFolder + "/vst3failed_x64.cache");
  } else {
    // This branch sets no path for the replacement cache, which is why writeReplacementCache tests
    // for an empty one.
    logError("VST3 caches location fallback");
    std::string base;
    readRegistryString(settingsRoot, Application_baseDir_x64, base);
    fileListCachePath_ = base + "/vst3filelist2.cache";
    cachePath_ = base + "/vst3.cache";
    failures_.open(base + "/vst3failed.cache");
  }
  // Both caches are needed: the records say what the modules contain, and the file list is what a
  // rescan compares with the disk. If either is missing, everything is scanned from scratch.
  if (fileExists(cachePath_) && fileExists(fileListCachePath_)) {
    readCache();
    readFileListCache();
    readReplacementCache();
    // A rescan that found changes has already built the menu. Building it again would find its own
    // paths taken and add suffixes to them, so it is built here only after a rescan that returned
    // false.
    if (!rescanFiles(false)) buildMenuEntries();
  } else {
    resetCache(folders_);
    buildMenuEntries();
  }
}

VST3Factory::~VST3Factory() = default;

// ---------------------------------------------------------------- factory operations

void VST3Factory::getInfos(std::vector<ZimbleInfo>& out) {
  logInfo("VST3Factory size: " + std::to_string(menuEntries_.size()));
  out.reserve(out.size() + menuEntries_.size());
  for (const auto& [info, path] : menuEntries_) out.push_back(info);
}

Zimble* VST3Factory::makeModule(ZimbleContext* context, const ZimbleInfo& entry,
                                const std::string& classId, int32_t ins, int32_t outs,
                                uint32_t replacedVST2Id, int32_t n) {
  if (!gVST3Hooks.makeModule) return nullptr;
  VST3ModuleRequest request;
  request.classId = classId;
  request.displayName = entry.displayName;
  request.vendor = entry.info;
  // Both callers pass a key taken from menuEntries_ itself, so operator[] finds the path and
  // inserts nothing.
  request.modulePath = menuEntries_[entry];
  request.typeId = entry.typeId;
  // Only a complete pair becomes a channel request. The "default" records carry -1 for both counts
  // and so leave the channels to the plug-in.
  if (ins != -1 && outs != -1) {
    request.hasChannelRequest = true;
    request.ins = ins;
    request.outs = outs;
  }
  request.replacedVST2Id = replacedVST2Id;
  Zimble* module = gVST3Hooks.makeModule(request);
  if (!module) return nullptr;
  module->setContext(context);
  module->setName(module->getTypeName() + "_" + std::to_string(n));
  return module;
}

Zimble* VST3Factory::newInstance(ZimbleContext* context, const std::string& typeId) {
  // Counted before the lookup, so the first instance of a type gets 0 and a failed creation still
  // uses up a number.
  const int32_t n = instanceCounters_[typeId]++;
  for (const auto& [info, path] : menuEntries_) {
    if (info.typeId != typeId) continue;
    // Cuts the channel suffix off the id: "{X}_2_6" gives the class id "{X}". The counts come from
    // ioConfigs_, not from the text. An id without a brace gives an empty class id.
    const size_t brace = typeId.find('}');
    const std::string classId = brace == std::string::npos ? "" : typeId.substr(0, brace + 1);
    int32_t ins = -1, outs = -1;
    auto io = ioConfigs_.find(info);
    if (io != ioConfigs_.end()) std::tie(ins, outs) = io->second;
    return makeModule(context, info, classId, ins, outs, 0, n);
  }
  return nullptr;
}

Zimble* VST3Factory::createForUnlistedId(ZimbleContext* context, const std::string& typeId) {
  // An id that isn't in the menu is taken as a VST 2.x id whose VST3 successor may be installed.
  return newReplacementInstance(context, typeId);
}

// Accepts a plain id or one with channel counts: "12345_2_6" asks for 2 inputs and 6 outputs of
// the replacement for 12345. With another number of parts, the whole text is used as the id and no
// channels are requested.
Zimble* VST3Factory::newReplacementInstance(ZimbleContext* context, const std::string& identifier) {
  int32_t ins = -1, outs = -1;
  std::string id = identifier;
  if (identifier.find('_') != std::string::npos) {
    std::vector<std::string> parts;
    splitString(identifier, "_", parts);
    if (parts.size() == 3) {
      id = parts[0];
      ins = int32_t(std::strtol(parts[1].c_str(), nullptr, 10));
      outs = int32_t(std::strtol(parts[2].c_str(), nullptr, 10));
    }
  }
  // Counted under the id without its channels, so "12345" and "12345_2_6" share one numbering.
  const int32_t n = instanceCounters_[id]++;
  const VST2ReplacementEntry* replacement = nullptr;
  // If several classes claim the same VST 2.x id, the first entry wins.
  for (const VST2ReplacementEntry& entry : vst2Replacements_) {
    if (entry.vst2Id == id) {
      replacement = &entry;
      break;
    }
  }
  if (!replacement) return nullptr;
  for (const auto& [info, path] : menuEntries_) {
    // The replacement names the bare class id, so this matches the plain record and not a variant
    // such as "{X}_2_6". The channel counts come from the identifier alone.
    if (info.typeId != replacement->classId) continue;
    return makeModule(context, info, info.typeId, ins, outs,
                      uint32_t(std::strtoul(id.c_str(), nullptr, 10)), n);
  }
  return nullptr;
}

void VST3Factory::scan() {
  folders_ = pluginFoldersFromSetting(VST3_path, defaultVST3Folders(), "VST3");
  // resetCache doesn't clear the used menu paths. Left in place, they would make buildMenuEntries
  // treat each returning plug-in as a name clash and add a suffix.
  menuPaths_.clear();
  resetCache(folders_);
  buildMenuEntries();
}

// Empties the catalogue in memory only; the cache files and the list of failures stay.
void VST3Factory::clear() {
  menuEntries_.clear();
  ioConfigs_.clear();
  typeIdOwners_.clear();
  instanceCounters_.clear();
  classRecords_.clear();
  vst2Replacements_.clear();
  menuPaths_.clear();
  fileList_.clear();
}

// Rebuilds the menu from the records already in memory, without touching the disk or probing.
void VST3Factory::reset() {
  menuEntries_.clear();
  ioConfigs_.clear();
  menuPaths_.clear();
  buildMenuEntries();
}

bool VST3Factory::rescan() { return rescanFiles(true); }

bool VST3Factory::rescanFiles(bool userAsked) {
  PluginScanCaches caches = scanCaches();
  caches.summaryWhenUnchanged = userAsked;
  // False leaves the current menu in place. True means the records may differ, so everything
  // derived from them is built anew.
  if (!rescanPluginFiles(folders_, kBundles, fileList_, "VST3Factory", true, caches)) {
    return false;
  }
  menuEntries_.clear();
  ioConfigs_.clear();
  menuPaths_.clear();
  buildMenuEntries();
  return true;
}

// ---------------------------------------------------------------- scanning

PluginScanCaches VST3Factory::scanCaches() {
  PluginScanCaches caches;
  // The callbacks capture this, so the returned set must not outlive the factory.
  caches.removeFiles = [this](const std::set<std::string>& paths) { removeFiles(paths); };
  caches.clearAll = [this] {
    // A kind whose file fails at the probe that follows stays known as failed.
    for (const auto& [path, record] : classRecords_) {
      failures_.leaving(path, record.typeId, record.name);
    }
    // Must follow the loop above, which still reads classRecords_. The used menu paths are left to
    // the callers.
    menuEntries_.clear();
    ioConfigs_.clear();
    classRecords_.clear();
    fileList_.clear();
    typeIdOwners_.clear();
    vst2Replacements_.clear();
  };
  caches.writeAll = [this] {
    writeCache();
    writeFileListCache();
    writeReplacementCache();
  };
  caches.update = [this](const std::set<std::string>& paths) { update(paths); };
  caches.failures = &failures_;
  return caches;
}

bool VST3Factory::findUnmadeKind(const std::string& typeId, UnmadeKind& out) const {
  FailedPlugin failed;
  // A type id that has an owner can be made, so an earlier failure under the same id is not
  // reported for it.
  if (typeIdOwners_.count(typeId) != 0 || !failures_.find(typeId, failed)) return false;
  out = {failed.name, failed.file, failed.reason};
  return true;
}

void VST3Factory::resetCache(const std::string& folders) {
  PluginScanCaches caches = scanCaches();
  // Emptied on disk file list first.
  caches.writeAll = [this] {
    writeFileListCache();
    writeCache();
    writeReplacementCache();
  };
  resetPluginFiles(folders, kBundles, "VST3Factory", caches);
}

void VST3Factory::removeFiles(const std::set<std::string>& paths) {
  for (const std::string& path : paths) {
    // One module can have many records, one for each class and channel variant, so the whole range
    // for its path is handled.
    auto range = classRecords_.equal_range(path);
    for (auto it = range.first; it != range.second; ++it) {
      // A reference into the record, valid only while the record exists; that is why the range is
      // erased after the loop and not inside it.
      const std::string& typeId = it->second.typeId;
      typeIdOwners_.erase(typeId);
      failures_.leaving(path, typeId, it->second.name);
      // Replacements carry the bare class id, so the plain record of a class removes them and the
      // suffixed ids of its variants match none.
      std::erase_if(vst2Replacements_,
                    [&typeId](const VST2ReplacementEntry& e) { return e.classId == typeId; });
    }
    classRecords_.erase(range.first, range.second);
    fileList_.erase(path);
  }
}

void VST3Factory::update(const std::set<std::string>& paths) {
  PluginScanSteps<VST3ClassRecord> steps;
  steps.recordFile = [this](const std::string& path) { recordFile(path); };
  steps.probe = [this](const std::string& path, std::vector<VST3ClassRecord>& out,
                       PluginScanProgress* progress) {
    // Lets the idle callback in probeModule reach the progress display. It is set back to null on
    // both ways out, so it never points to the progress of a finished probe.
    activeProgress_ = progress;
    try {
      probeModule(path, out);
    } catch (...) {
      activeProgress_ = nullptr;
      throw;
    }
    activeProgress_ = nullptr;
  };
  // The first module to provide a type id keeps it; the same id from a second module is a
  // duplicate.
  steps.isDuplicate = [this](const VST3ClassRecord& r) {
    return typeIdOwners_.count(r.typeId) > 0;
  };
  steps.shownId = [](const VST3ClassRecord& r) { return r.typeId; };
  steps.accept = [this](const std::string&, VST3ClassRecord&& record) {
    typeIdOwners_[record.typeId] = record.modulePath;
    // Written to disk as each record is accepted, so a scan that is cut short leaves the records
    // found so far. The record must be used here, before the next line moves it away.
    appendRecord(record);
    classRecords_.emplace(record.modulePath, std::move(record));
  };
  steps.recordCount = [this] { return classRecords_.size(); };
  steps.failures = &failures_;
  runPluginScanUpdate(paths, {"Updating VST3 plugins cache", "VST3", ""}, cachePath_, steps);
}

void VST3Factory::probeModule(const std::string& modulePath,
                              std::vector<VST3ClassRecord>& records) {
  ProbeRunOptions options;
  options.program = options_.probeProgram;
  options.arguments = {"vst3", modulePath};
  // The scan's progress dialog takes its events between polls.
  options.idle = [this] {
    if (activeProgress_) activeProgress_->keepAlive();
  };
  ++probeCount_;
  const ProbeLines lines =
      runPluginProbe(options, "VST3", modulePath, [&modulePath](ProbeStage stage) {
        // The last stage reached decides the error: a probe that ended before the classes stage
        // counts as a load failure, a later end as a fault while the module was being queried.
        if (stage == ProbeStage::None || stage == ProbeStage::Loading) {
          throw PluginLoadingException(modulePath + " caused an error while loading");
        }
        throw ProbeFault{"a fault while the module was queried"};
      });
  for (const std::string& line : lines.replacements) {
    VST2ReplacementEntry entry;
    // A line that can't be parsed is skipped and the rest still count. Replacements go straight to
    // the catalogue and its cache, while records are handed back for the duplicate check in
    // update.
    if (!parseReplacementLine(line, entry)) continue;
    appendReplacement(entry);
    vst2Replacements_.push_back(std::move(entry));
  }
  for (const std::string& line : lines.records) {
    VST3ClassRecord record;
    if (parseVST3CacheLine(line, record)) records.push_back(std::move(record));
  }
}

void VST3Factory::buildMenuEntries() {
  for (const auto& [path, record] : classRecords_) {
    std::string displayName = record.name;
    // Tabs separate the menu levels. Plug-in P by V with 2 inputs and 6 outputs gets the path
    // "VST3\tV\tP\t02 ins 06 outs" and the display name "P 02 ins 06 outs".
    std::string menuPath =
        (record.kind == 1 ? "VST3 Instruments\t" : "VST3\t") + record.vendor + "\t" + record.name;
    if (record.hasIOConfig != 0) {
      char text[64];
      // Tested first, because -1 inputs would also pass the next test and show "-1 outs". That
      // branch is for classes without inputs, as in "02 outs".
      if (record.ins == -1 && record.outs == -1) {
        std::snprintf(text, sizeof text, "default ins default outs");
      } else if (record.ins < 1) {
        std::snprintf(text, sizeof text, "%02d outs", record.outs);
      } else {
        std::snprintf(text, sizeof text, "%02d ins %02d outs", record.ins, record.outs);
      }
      menuPath += "\t" + std::string(text);
      displayName += " " + std::string(text);
    }
    // Worked out before this path is added to menuPaths_, so it doesn't clash with itself. The
    // same suffix goes on the path and the display name.
    const std::string suffix = uniqueMenuSuffix(menuPaths_, menuPath);
    menuPath += suffix;
    displayName += suffix;
    ZimbleInfo info(record.typeId, displayName, menuPath, record.vendor, 0);
    menuPaths_.insert(menuPath);
    menuEntries_.emplace(info, record.modulePath);
    if (record.hasIOConfig != 0) ioConfigs_.emplace(info, std::make_pair(record.ins, record.outs));
  }
}

// ---------------------------------------------------------------- caches

void VST3Factory::readCache() {
  readPluginCacheLines(cachePath_, [this](const std::string& line) {
    VST3ClassRecord record;
    if (!parseVST3CacheLine(line, record)) return;
    // The owners are rebuilt along with the records; without them, a later scan would not
    // recognise a cached type id as a duplicate.
    typeIdOwners_[record.typeId] = record.modulePath;
    classRecords_.emplace(record.modulePath, std::move(record));
  });
}

void VST3Factory::readFileListCache() { readFileListRows(fileListCachePath_, fileList_); }

void VST3Factory::readReplacementCache() {
  readPluginCacheLines(replacementCachePath_, [this](const std::string& line) {
    VST2ReplacementEntry entry;
    if (parseReplacementLine(line, entry)) vst2Replacements_.push_back(std::move(entry));
  });
}

void VST3Factory::writeCache() {
  logInfo("Saving VST3 Cache");
  // Rewrites the whole file from memory, which also drops the rows of removed modules;
  // appendRecord only adds one row during a scan.
  std::ofstream out(cachePath_, std::ios::binary | std::ios::trunc);
  for (const auto& [path, record] : classRecords_)
    writePluginCacheLine(out, formatVST3CacheLine(record));
  // Closed explicitly, so the file is complete before the log says that saving is done.
  out.close();
  logInfo("Saving VST3 Cache done");
}

void VST3Factory::writeFileListCache() { writeFileListRows(fileListCachePath_, fileList_, "VST3"); }

void VST3Factory::writeReplacementCache() {
  logInfo("Saving VST2->VST3 Cache");
  if (!replacementCachePath_.empty()) {
    std::ofstream out(replacementCachePath_, std::ios::binary | std::ios::trunc);
    for (const VST2ReplacementEntry& e : vst2Replacements_) {
      writePluginCacheLine(out, formatReplacementLine(e));
    }
  }
  logInfo("Saving VST2->VST3 Cache done");
}

void VST3Factory::recordFile(const std::string& modulePath) {
  appendFileListRow(fileListCachePath_, fileList_, modulePath);
}

void VST3Factory::appendRecord(const VST3ClassRecord& record) {
  appendPluginCacheLine(cachePath_, formatVST3CacheLine(record));
}

void VST3Factory::appendReplacement(const VST2ReplacementEntry& entry) {
  appendPluginCacheLine(replacementCachePath_, formatReplacementLine(entry));
}

ProvidedFactory provideVST3Factory(const VST3FactoryOptions& options) {
  ProvidedFactory provided;
  // The receiver of provided gets a raw pointer from new. The constructor reads the caches and may
  // scan and probe modules, so this call can take a long time.
  provided.factory = new VST3Factory(options);
  return provided;
}

}  // namespace korvane
