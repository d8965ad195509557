#include "hosts/common/plugin_scan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "hosts/common/cache_text.h"
#include "runtime/config_keys.h"
#include "runtime/file_search.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "runtime/strings.h"

namespace korvane {

namespace {

PluginScanShell* gScanShell = nullptr;

std::string resolvedPath(const std::string& path) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(path, error);
  return error ? path : resolved.string();
}

bool endsWithVST3(const std::string& name) {
  return name.size() > 5 && matchesFilePattern(name, "*.vst3");
}

// VST3 modules below folder: "X.vst3" folders (not entered) and "X.vst3" files. Folders whose
// names begin with "." are not entered; a folder reached twice through links is searched once.
void findVST3Modules(const std::string& folder, std::set<std::string>& found,
                     std::set<std::pair<dev_t, ino_t>>& visited) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !visited.insert({st.st_dev, st.st_ino}).second) return;
  DIR* handle = ::opendir(folder.c_str());
  if (handle == nullptr) {
    logError("findVST3Modules: cannot read folder '" + folder + "'");
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(handle)) names.emplace_back(entry->d_name);
  ::closedir(handle);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name.empty() || name[0] == '.') continue;
    const std::string path = folder + "/" + name;
    struct stat entry {};
    if (::stat(path.c_str(), &entry) != 0) continue;
    if (S_ISDIR(entry.st_mode)) {
      if (endsWithVST3(name)) {
        found.insert(path);
      } else {
        findVST3Modules(path, found, visited);
      }
    } else if (S_ISREG(entry.st_mode) && endsWithVST3(name)) {
      found.insert(path);
    }
  }
}

void findModules(const std::string& folder, const PluginFileMatcher& matcher,
                 std::set<std::string>& found) {
  if (matcher.kind == PluginFileMatcher::Kind::Pattern) {
    findFilesRecursive(folder, matcher.pattern, found);
    return;
  }
  std::set<std::pair<dev_t, ino_t>> visited;
  std::string start = folder;
  while (start.size() > 1 && start.back() == '/') start.pop_back();
  findVST3Modules(start, found, visited);
}

}  // namespace

PluginScanShell* pluginScanShell() { return gScanShell; }
void setPluginScanShell(PluginScanShell* shell) { gScanShell = shell; }

// ---------------------------------------------------------------- folders and files

std::string joinFolderList(const std::vector<std::string>& folders) {
  std::string text;
  for (const std::string& folder : folders) {
    if (!text.empty()) text += '|';
    text += folder;
  }
  return text;
}

std::string pluginFoldersFromSetting(const char* key, const std::string& usualFolders,
                                     const std::string& format) {
  std::string folders;
  if (!readRegistryString(settingsRoot, key, folders) || folders.empty()) folders = usualFolders;
  logInfo(format + " Path(s) : " + folders);
  return folders;
}

std::string pluginLibraryPath(const std::string& modulePath) {
  if (!isDirectory(modulePath)) return modulePath;
  std::string bundle = modulePath;
  while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
  std::string name = bundle.substr(bundle.rfind('/') + 1);
  if (name.size() > 5) name.resize(name.size() - 5);  // without ".vst3"
  return bundle + "/Contents/x86_64-linux/" + name + ".so";
}

bool collectPluginFiles(const std::string& folders, const PluginFileMatcher& matcher,
                        std::set<std::string>& found) {
  std::vector<std::string> list;
  if (folders.find('|') != std::string::npos) {
    splitFields(folders, "|", list);
  } else {
    if (!isDirectory(folders)) return false;
    list.push_back(folders);
  }
  std::set<std::string> seen;  // resolved paths
  for (const std::string& folder : list) {
    if (!isDirectory(folder)) continue;
    std::set<std::string> inFolder;
    findModules(folder, matcher, inFolder);
    for (const std::string& path : inFolder) {
      if (seen.insert(resolvedPath(path)).second) found.insert(path);
    }
  }
  return true;
}

std::string pluginRootFolder(const std::string& folders, const std::string& path) {
  if (folders.find('|') == std::string::npos) return folders;
  std::vector<std::string> list;
  splitFields(folders, "|", list);
  std::string root = folders;
  for (const std::string& folder : list) {
    if (!folder.empty() && path.size() > folder.size() &&
        path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/') {
      root = folder;
    }
  }
  return root;
}

// ---------------------------------------------------------------- cache files

void writePluginCacheLine(std::ostream& out, const std::string& line) { out << line << "\r\n"; }

void appendPluginCacheLine(const std::string& file, const std::string& line) {
  if (file.empty()) return;
  std::ofstream out(file, std::ios::binary | std::ios::app);
  writePluginCacheLine(out, line);
  out.flush();
}

void readPluginCacheLines(const std::string& file,
                          const std::function<void(const std::string&)>& each) {
  if (file.empty() || !fileExists(file)) return;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (readLine(in, line)) each(line);
}

// ---------------------------------------------------------------- the file list

std::string formatFileListLine(const FileListRow& row) {
  return escapeCacheText(row.path) + "|" + row.size + "|" + row.stamp;
}

bool parseFileListLine(const std::string& line, FileListRow& out) {
  std::vector<std::string> parts;
  splitFields(line, "|", parts);
  if (parts.size() < 3) return false;
  out.path = unescapeCacheText(parts[0]);
  out.size = parts[1];
  out.stamp = parts[2];
  return true;
}

bool pluginFileStatus(const std::string& modulePath, std::string& size, std::string& stamp) {
  struct stat status {};
  if (::stat(pluginLibraryPath(modulePath).c_str(), &status) != 0) return false;
  size = std::to_string(static_cast<int32_t>(status.st_size));
  stamp = std::to_string(static_cast<int64_t>(status.st_mtime));
  return true;
}

void readFileListRows(const std::string& file, PluginFileRows& rows) {
  readPluginCacheLines(file, [&rows](const std::string& line) {
    FileListRow row;
    if (parseFileListLine(line, row)) rows.emplace(row.path, std::make_pair(row.size, row.stamp));
  });
}

void writeFileListRows(const std::string& file, const PluginFileRows& rows,
                       const std::string& label) {
  logInfo("Saving " + label + " Filelist Cache");
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const auto& [path, state] : rows) {
    writePluginCacheLine(out, formatFileListLine({path, state.first, state.second}));
  }
  out.close();
  logInfo("Saving " + label + " Filelist Cache done");
}

bool appendFileListRow(const std::string& file, PluginFileRows& rows, const std::string& path) {
  std::ofstream out(file, std::ios::binary | std::ios::app);
  std::string size, stamp;
  if (!pluginFileStatus(path, size, stamp)) return false;
  rows[path] = {size, stamp};
  writePluginCacheLine(out, formatFileListLine({path, size, stamp}));
  out.flush();
  return true;
}

void pluginFileDifferences(const std::string& folders, const PluginFileMatcher& matcher,
                           const PluginFileRows& rows, const std::string& owner,
                           bool missingRemovesAll, std::set<std::string>& added,
                           std::set<std::string>& removed) {
  std::map<std::string, bool> seen;
  for (const auto& row : rows) seen[row.first] = false;
  std::set<std::string> found;
  if (!collectPluginFiles(folders, matcher, found)) {
    logInfo(owner + " get differences, dir doesn't exist - don't do anything");
    if (!missingRemovesAll) return;
  }
  for (const std::string& path : found) {
    auto row = rows.find(path);
    if (row == rows.end()) {
      added.insert(path);
      continue;
    }
    seen[path] = true;
    std::string size, stamp;
    if (!pluginFileStatus(path, size, stamp)) continue;
    if (size != row->second.first || stamp != row->second.second) {
      removed.insert(path);
      added.insert(path);
    }
  }
  for (const auto& [path, wasSeen] : seen) {
    if (!wasSeen) removed.insert(path);
  }
}

namespace {

// A plug-in kept as failed whose file is on the disk but is none of the folders' modules (their
// setting changed) is forgotten: its file left the list, it did not fail, and the summaries of
// the folders scanned now do not name it.
void forgetFailuresOutside(PluginFailures* failures,
                           const std::function<bool(const std::string&)>& listed) {
  if (failures == nullptr) return;
  std::string size, stamp;
  for (const FailedPlugin& plugin : failures->all()) {
    if (!listed(plugin.file) && pluginFileStatus(plugin.file, size, stamp))
      failures->loaded(plugin.file);
  }
  failures->write();
}

}  // namespace

bool rescanPluginFiles(const std::string& folders, const PluginFileMatcher& matcher,
                       const PluginFileRows& rows, const std::string& owner, bool missingRemovesAll,
                       const PluginScanCaches& caches) {
  std::set<std::string> added, removed;
  pluginFileDifferences(folders, matcher, rows, owner, missingRemovesAll, added, removed);
  if (added.empty() && removed.empty()) {
    if (caches.summaryWhenUnchanged) caches.update({});
    return false;
  }
  // The folders' modules: the rows that stay and the files to probe.
  const auto listed = [&](const std::string& path) {
    return added.count(path) != 0 || (rows.count(path) != 0 && removed.count(path) == 0);
  };
  caches.removeFiles(removed);
  caches.writeAll();
  // Before the update, whose summary names the plug-ins kept as failed.
  if (caches.failures != nullptr) {
    std::string size, stamp;
    for (const std::string& path : removed) {
      if (added.count(path) == 0 && !pluginFileStatus(path, size, stamp))
        caches.failures->failed(path, "the file is gone");
    }
    forgetFailuresOutside(caches.failures, listed);
  }
  caches.update(added);
  return true;
}

void resetPluginFiles(const std::string& folders, const PluginFileMatcher& matcher,
                      const std::string& owner, const PluginScanCaches& caches) {
  caches.clearAll();
  caches.writeAll();
  std::set<std::string> found;
  const bool listedAll = collectPluginFiles(folders, matcher, found);
  forgetFailuresOutside(caches.failures,
                        [&](const std::string& path) { return found.count(path) != 0; });
  if (!listedAll) {
    logInfo(owner + " resetting cache, dir doesn't exist - don't do anything");
    return;
  }
  caches.update(found);
}

// ---------------------------------------------------------------- probing

namespace {
std::string lastProbeError;
}  // namespace

const std::string& lastPluginProbeError() { return lastProbeError; }

ProbeLines runPluginProbe(const ProbeRunOptions& options, const std::string& label,
                          const std::string& path,
                          const std::function<void(ProbeStage)>& stageFault) {
  ProbeRun run = runProbeProgram(options);
  lastProbeError = run.firstError;
  const std::string stage = probeStageName(run.lastStage);
  switch (run.end) {
    case ProbeRun::End::Done:
      return {std::move(run.entryLines), std::move(run.replacementLines)};
    case ProbeRun::End::Failed:
      throw PluginLoadingException(run.failureText);
    case ProbeRun::End::Unknown:
      throw ProbeFault{"the probe failed"};
    case ProbeRun::End::NotStarted:
      logError(label + " probe program could not be started: " + run.failureText);
      throw ProbeFault{run.failureText};
    case ProbeRun::End::Crashed:
    case ProbeRun::End::TimedOut:
      break;
  }
  if (run.end == ProbeRun::End::TimedOut) {
    logError(label + " probe of " + path + " did not finish within " +
             std::to_string(options.limit.count() / 1000) + " s (" + stage + ")");
  } else {
    logError(label + " probe of " + path + " ended with " +
             (run.signal ? "signal " + std::to_string(run.signal)
                         : "exit code " + std::to_string(run.exitCode)) +
             " (" + stage + ")");
  }
  stageFault(run.lastStage);
  throw ProbeFault{"the probe failed"};
}

// ---------------------------------------------------------------- the update loop

PluginScanReport::PluginScanReport(const PluginScanTexts& texts, const std::string& cachePath,
                                   size_t count)
    : texts_(texts) {
  if (count > 0 && gScanShell && gScanShell->showProgressDialogs()) {
    dialog_ = gScanShell->createScanProgress(texts_.dialogTitle,
                                             "Processing : ", static_cast<int>(count));
  }
  logInfo("Updating " + texts_.label + " cache .. in " + cachePath + " with " +
          std::to_string(count) + " new entries.");
  if (!texts_.reportHeader.empty()) logInfo(texts_.reportHeader);
}

PluginScanReport::~PluginScanReport() = default;

void PluginScanReport::step(int index, const std::string& path) {
  if (dialog_) dialog_->update(index, "Processing : " + path);
}

void PluginScanReport::loadError(const std::string& what, const std::string& path) {
  loadErrors_ += what + " in: " + path + "\n";
}

void PluginScanReport::unknownError(const std::string& path) {
  unknownErrors_ += "Unknown exception while querying " + path + ". It will not be used.\n";
}

void PluginScanReport::duplicate(const std::string& shownId, const std::string& path) {
  duplicates_ += "Duplicate ID: " + shownId + " ( " + path + " )\n";
}

std::string PluginScanReport::finish(size_t held, const PluginFailures* kept) {
  // A plug-in whose file failed is not probed again until the file changes: the summary names
  // it at every scan until it loads again.
  std::string failed;
  if (kept != nullptr) {
    for (const FailedPlugin& plugin : kept->all()) {
      failed +=
          "\"" + plugin.name + "\" (" + plugin.file + ") cannot be loaded: " + plugin.reason + "\n";
    }
  }
  std::string summary = std::to_string(held) + " " + texts_.label + " plugin(s) found";
  if (!loadErrors_.empty() || !unknownErrors_.empty() || !duplicates_.empty() || !failed.empty()) {
    summary += "\n\nThese " + texts_.label + " problems were encountered: \n\n" + loadErrors_ +
               unknownErrors_ + duplicates_ + failed;
    logInfo(summary);
    if (summary.size() > 700) summary = summary.substr(0, 670) + "... [more in zimble.log file]";
  }
  dialog_.reset();
  if ((someEntries_ || !failed.empty()) && gScanShell) gScanShell->showMessage(summary, 1, true);
  return summary;
}

// ---------------------------------------------------------------- menus

std::string uniqueMenuSuffix(const std::set<std::string>& used, const std::string& menu,
                             const std::string& preferred) {
  if (!used.count(menu)) return "";
  if (!preferred.empty() && !used.count(menu + preferred)) return preferred;
  for (int n = 1;; ++n) {
    const std::string suffix = "_" + std::to_string(n);
    if (!used.count(menu + suffix)) return suffix;
  }
}

// ---------------------------------------------------------------- messages

void showPluginScanMessage(const std::string& text, int kind) {
  if (gScanShell) {
    gScanShell->showMessage(text, kind, true);
  } else if (kind == 0) {
    logError(text);
  }
}

std::string pluginChannelText(int32_t ins, int32_t outs) {
  char text[64];
  if (ins == -1 && outs == -1) {
    std::snprintf(text, sizeof text, "default ins default outs");
  } else if (ins < 1) {
    std::snprintf(text, sizeof text, "%02d outs", outs);
  } else {
    std::snprintf(text, sizeof text, "%02d ins %02d outs", ins, outs);
  }
  return text;
}

}  // namespace korvane
