#pragma once
// The scanning layer every plug-in format's factory builds on (VST 2.x, VST3, CLAP). A format
// brings its own records, cache lines, probe mode and texts; this layer brings what is the same
// for all of them:
//   - the folder list: folders joined by "|"; a text without "|" names one folder, which must
//     exist; each file is taken once even when links reach it from several folders;
//   - the file matcher: a name pattern ("*.so", "*.clap") or VST3 bundles ("X.vst3" folders,
//     not entered; a plain "X.vst3" file is its own library), and the stamp path: the file whose
//     size and time the file list keeps (a bundle's Contents/x86_64-linux/X.so);
//   - the file list: path "|" size "|" stamp a row, read, written with CR LF, appended to before
//     each probe (a file that fails is not probed again until it changes), compared with the
//     folders (added, changed, removed), and the rescan and reset built on it;
//   - the update loop: a progress dialog, one probe per file in the probe program, the outcome
//     of a probe that died taken from the last stage it reported, duplicates dropped by type
//     id, and a summary box (700 characters at most: cut to 670 and a pointer to the log) that
//     waits for the user's answer and names, after the problems of the probes, each plug-in kept
//     as failed until it loads again: every scan, of every format, with files to probe or
//     none, has its summary built there;
//   - menu paths made unique with a "_n" suffix.
// GUI thread only.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "hosts/common/plugin_failures.h"
#include "hosts/common/plugin_scan_shell.h"
#include "hosts/common/probe_runner.h"

namespace korvane {

// ---------------------------------------------------------------- folders and files

std::string joinFolderList(const std::vector<std::string>& folders);

// The folders a format scans: the folder-list setting `key` when it holds one, else
// `usualFolders`; logged as "<format> Path(s) : <folders>".
std::string pluginFoldersFromSetting(const char* key, const std::string& usualFolders,
                                     const std::string& format);

// Which files of the folders are plug-in modules.
struct PluginFileMatcher {
  enum class Kind { Pattern, VST3Bundle };
  Kind kind = Kind::Pattern;
  std::string pattern;  // Pattern: the file name pattern (runtime/file_search.h rules)

  static PluginFileMatcher files(std::string pattern) {
    return {Kind::Pattern, std::move(pattern)};
  }
  static PluginFileMatcher vst3Bundles() { return {Kind::VST3Bundle, "*.vst3"}; }
};

// The library inside a VST3 bundle ("<dir>/X.vst3" gives "<dir>/X.vst3/Contents/x86_64-linux/
// X.so"); any other path is its own library.
std::string pluginLibraryPath(const std::string& modulePath);

// The module paths below the folders text, each once (resolved paths compared across the
// folders); false when a text without "|" names no existing folder.
bool collectPluginFiles(const std::string& folders, const PluginFileMatcher& matcher,
                        std::set<std::string>& found);

// The folder of the list that holds path (the last one when several do), else the whole text.
std::string pluginRootFolder(const std::string& folders, const std::string& path);

// ---------------------------------------------------------------- cache files

// One cache line ended with CR LF whatever the platform.
void writePluginCacheLine(std::ostream& out, const std::string& line);
// Appends one line to a cache file (created when missing) and flushes it; an empty path or a
// file that cannot be written does nothing.
void appendPluginCacheLine(const std::string& file, const std::string& line);
// Each line of a cache file without its line end (LF, CR or CR LF); a missing file has none.
void readPluginCacheLines(const std::string& file,
                          const std::function<void(const std::string&)>& each);

// ---------------------------------------------------------------- the file list

struct FileListRow {
  std::string path;
  std::string size;
  std::string stamp;
};

std::string formatFileListLine(const FileListRow& row);
// False for a line of fewer than three "|"-separated parts; parts after the third are ignored.
bool parseFileListLine(const std::string& line, FileListRow& out);

// The size and stamp texts the file list keeps for a module (taken from its library, see
// pluginLibraryPath), or false when its status cannot be taken.
bool pluginFileStatus(const std::string& modulePath, std::string& size, std::string& stamp);

// Module path to (size, stamp) texts.
using PluginFileRows = std::map<std::string, std::pair<std::string, std::string>>;

void readFileListRows(const std::string& file, PluginFileRows& rows);
// The whole list, CR LF after each row; logs "Saving <label> Filelist Cache" and "... done".
void writeFileListRows(const std::string& file, const PluginFileRows& rows,
                       const std::string& label);
// Takes the module's status into rows and appends its row; false (nothing changed) when its
// status cannot be taken.
bool appendFileListRow(const std::string& file, PluginFileRows& rows, const std::string& path);

// Compares the rows with the folders: new modules go to added, changed ones to removed and
// added, modules no longer found to removed. When the folders cannot be listed, logs
// "<owner> get differences, dir doesn't exist - don't do anything"; then every row counts as
// removed when missingRemovesAll, else nothing changes.
void pluginFileDifferences(const std::string& folders, const PluginFileMatcher& matcher,
                           const PluginFileRows& rows, const std::string& owner,
                           bool missingRemovesAll, std::set<std::string>& added,
                           std::set<std::string>& removed);

// What a rescan or a reset asks of the format.
struct PluginScanCaches {
  std::function<void(const std::set<std::string>& paths)> removeFiles;  // records and rows
  std::function<void()> clearAll;                                       // every record and row
  std::function<void()> writeAll;  // every cache file, the file list included
  std::function<void(const std::set<std::string>& paths)> update;  // probes the files
  // The format's failed plug-ins: a removed file that is not probed again is gone (none: not
  // kept).
  PluginFailures* failures = nullptr;
  // The user asked for the rescan: with no file changed, update still runs (with no file), so
  // the summary names the plug-ins kept as failed. The start's own rescan leaves it false.
  bool summaryWhenUnchanged = false;
};

// Differences with the folders; none: false, nothing changes (but see summaryWhenUnchanged).
// Else the removed and changed modules leave the caches, the caches are written, the new and
// changed modules are probed. A plug-in kept as failed whose file is on the disk but outside the
// folders is no longer kept; one whose file is gone is kept as failed.
bool rescanPluginFiles(const std::string& folders, const PluginFileMatcher& matcher,
                       const PluginFileRows& rows, const std::string& owner, bool missingRemovesAll,
                       const PluginScanCaches& caches);
// Everything is forgotten and the caches written empty; then every module of the folders is
// probed (a plug-in kept as failed whose file is on the disk outside the folders is no longer
// kept). Folders that cannot be listed log "<owner> resetting cache, dir doesn't exist - don't
// do anything".
void resetPluginFiles(const std::string& folders, const PluginFileMatcher& matcher,
                      const std::string& owner, const PluginScanCaches& caches);

// ---------------------------------------------------------------- probing

// A probe that failed with a std::exception: its text.
class PluginLoadingException : public std::exception {
 public:
  explicit PluginLoadingException(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// A probe that failed without a std::exception (a crash in the entry function, a probe
// program that could not be started).
struct ProbeFault {
  std::string reason;
};

// What the probe program reported of one file.
struct ProbeLines {
  std::vector<std::string> records;       // "P" lines
  std::vector<std::string> replacements;  // "R" lines
};

// Runs the probe program once. Done gives the lines; a probe that threw throws
// PluginLoadingException with its text; any other failure is logged with the format's label
// ("<label> probe program could not be started: ", "<label> probe of <path> ended with ...",
// "... did not finish within 30 s (<stage>)") and then stageFault throws for the last stage it
// reported (it must throw); not started and unknown failures throw ProbeFault.
ProbeLines runPluginProbe(const ProbeRunOptions& options, const std::string& label,
                          const std::string& path,
                          const std::function<void(ProbeStage)>& stageFault);

// The text of the first error line the last probe that ran logged ("" when none): why a file
// that gave no records gave none.
const std::string& lastPluginProbeError();

// ---------------------------------------------------------------- the update loop

struct PluginScanTexts {
  std::string dialogTitle;   // "Updating VST plugins cache"
  std::string label;         // "VST": "Updating <label> cache .. in ", "<label> plugin(s) found"
  std::string reportHeader;  // logged after the first line when not empty
};

// The non-format part of one update: dialog, report texts, summary.
class PluginScanReport {
 public:
  PluginScanReport(const PluginScanTexts& texts, const std::string& cachePath, size_t count);
  ~PluginScanReport();
  PluginScanProgress* progress() const { return dialog_.get(); }
  void step(int index, const std::string& path);
  void loadError(const std::string& what, const std::string& path);
  void unknownError(const std::string& path);
  void duplicate(const std::string& shownId, const std::string& path);
  void found() { someEntries_ = true; }
  // Builds the summary for the records the cache holds now (the ones found before and kept
  // included: the box says what there is) and the plug-ins kept as failed (none: not kept),
  // closes the dialog and shows the box when the probes found something or plug-ins are kept
  // as failed; gives the summary text as shown.
  std::string finish(size_t held, const PluginFailures* kept = nullptr);

 private:
  PluginScanTexts texts_;
  std::unique_ptr<PluginScanProgress> dialog_;
  std::string loadErrors_, unknownErrors_, duplicates_;
  bool someEntries_ = false;
};

// One format's part of the update loop.
template <class Record>
struct PluginScanSteps {
  std::function<void(const std::string& path)> recordFile;  // the file-list row, before probing
  // Probes one file into out; throws std::exception (a load error) or anything else.
  std::function<void(const std::string& path, std::vector<Record>& out, PluginScanProgress*)> probe;
  std::function<bool(const Record&)> isDuplicate;     // its type id is in use
  std::function<std::string(const Record&)> shownId;  // the id shown as a duplicate
  std::function<void(const std::string& path, Record&& record)> accept;
  std::function<size_t()> recordCount;
  // Told of each probe that failed (with the probe's reason) or gave kinds (none: not kept).
  PluginFailures* failures = nullptr;
};

// Probes every path in order and keeps what the probes found; an empty set does nothing
// unless plug-ins are kept as failed, which its summary names.
template <class Record>
void runPluginScanUpdate(const std::set<std::string>& paths, const PluginScanTexts& texts,
                         const std::string& cachePath, const PluginScanSteps<Record>& steps) {
  if (paths.empty() && (steps.failures == nullptr || steps.failures->empty())) return;
  PluginScanReport report(texts, cachePath, paths.size());
  int k = 0;
  for (const std::string& path : paths) {
    steps.recordFile(path);
    report.step(k, path);
    std::vector<Record> found;
    bool returned = false;
    std::string failure;
    try {
      steps.probe(path, found, report.progress());
      returned = true;
    } catch (const std::exception& error) {
      report.loadError(error.what(), path);
      failure = error.what();
    } catch (const ProbeFault& fault) {
      report.unknownError(path);
      failure = fault.reason;
    } catch (...) {
      report.unknownError(path);
      failure = "the probe failed";
    }
    if (!found.empty()) report.found();
    if (steps.failures != nullptr) {
      if (!returned) {
        steps.failures->failed(path, failure);
      } else if (found.empty()) {
        const std::string& why = lastPluginProbeError();
        steps.failures->failed(path, why.empty() ? "the file offers no plug-in" : why);
      } else {
        steps.failures->loaded(path);
      }
    }
    if (returned) {
      for (Record& record : found) {
        if (steps.isDuplicate(record)) {
          report.duplicate(steps.shownId(record), path);
          continue;
        }
        steps.accept(path, std::move(record));
      }
    }
    ++k;
  }
  if (steps.failures != nullptr) steps.failures->write();
  report.finish(steps.recordCount(), steps.failures);
}

// ---------------------------------------------------------------- menus

// The suffix that makes menu unique among used: "" when it is free; else preferred when
// menu + preferred is free; else "_n" with the smallest n from 1 that is free.
std::string uniqueMenuSuffix(const std::set<std::string>& used, const std::string& menu,
                             const std::string& preferred = "");

// The channel text of a bus or audio-port configuration in menus and display names: "default
// ins default outs" for -1 and -1, "%02d outs" without inputs, else "%02d ins %02d outs".
std::string pluginChannelText(int32_t ins, int32_t outs);

// ---------------------------------------------------------------- messages

// A box through the installed shell that closes itself; without a shell errors are logged.
void showPluginScanMessage(const std::string& text, int kind);

}  // namespace korvane
