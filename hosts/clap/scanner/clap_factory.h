#pragma once
// The module factory of CLAP plug-ins: one module kind per plug-in found in the CLAP folders
// (the CLAP_PATH folders, then ~/.clap and /usr/lib/clap, with their sub-folders; the setting
// "CLAP.path" names other folders in their place), listed under
// "CLAP", "CLAP Instruments" and "CLAP MIDI Processors", kept in two text caches in the user's
// data folder (plug-ins, probed files) so that a start probes only new or changed files. Each
// file is probed in the probe program. Built on the plug-in scanning layer
// (hosts/common/plugin_scan.h). GUI thread only.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hosts/clap/host/clap_plugin_record.h"
#include "hosts/common/plugin_scan.h"
#include "registry/factory.h"

namespace korvane {

struct CLAPFactoryOptions {
  std::string dataFolder;    // the user's data folder (application folder 0); empty: fall back
  std::string probeProgram;  // full path of the probe program
};

// The CLAP_PATH folders, "~/.clap" and "/usr/lib/clap", joined by "|".
std::string defaultCLAPFolders();

class CLAPFactory : public ZimbleFactory, public UnmadeKindSource {
 public:
  explicit CLAPFactory(CLAPFactoryOptions options);
  ~CLAPFactory() override;

  // ---- ZimbleFactory ----
  void getInfos(std::vector<ZimbleInfo>& out) override;
  Zimble* newInstance(ZimbleContext* context, const std::string& typeId) override;
  void scan() override;
  void clear() override;
  void reset() override;
  bool rescan() override;

  // ---- UnmadeKindSource: a plug-in found once whose file does not load now ----
  bool findUnmadeKind(const std::string& typeId, UnmadeKind& out) const override;

  // ---- caches ----
  void readCache();
  void readFileList();
  void writeCache();
  void writeFileList();
  void appendCacheLine(const CLAPPluginRecord& record);
  void appendFileListLine(const std::string& path);

  // ---- scanning ----
  void resetCache(const std::string& folders);
  void update(const std::set<std::string>& paths);
  void removeFiles(const std::set<std::string>& paths);
  void buildMenuEntries();
  // Probes one file in the probe program. Throws std::exception for a file that failed to
  // load, ProbeFault else.
  void probeFile(const std::string& path, std::vector<CLAPPluginRecord>& records);

  // ---- read access ----
  const std::string& cachePath() const { return cachePath_; }
  const std::string& fileListPath() const { return fileListPath_; }
  const std::string& folders() const { return folders_; }
  const std::multimap<std::string, CLAPPluginRecord>& records() const { return records_; }
  const PluginFileRows& fileList() const { return fileList_; }
  const std::map<ZimbleInfo, std::string>& menuEntries() const { return infos_; }
  const std::map<ZimbleInfo, std::pair<int32_t, int32_t>>& ioConfigs() const { return ioConfigs_; }
  int probeCount() const { return probeCount_; }

 private:
  PluginScanCaches scanCaches();
  // The files' differences with the folders probed (see rescan); userAsked: a summary even
  // with no file changed, naming the plug-ins kept as failed (the start's own rescan: none).
  bool rescanFiles(bool userAsked);

  CLAPFactoryOptions options_;
  std::map<ZimbleInfo, std::string> infos_;
  std::map<ZimbleInfo, std::pair<int32_t, int32_t>> ioConfigs_;
  std::multimap<std::string, CLAPPluginRecord> records_;
  std::map<std::string, std::string> pathsById_;
  PluginFileRows fileList_;
  PluginFailures failures_;
  std::map<std::string, int32_t> instanceCounters_;
  std::set<std::string> usedMenuPaths_;
  std::string cachePath_;
  std::string fileListPath_;
  std::string folders_;
  int probeCount_ = 0;
  PluginScanProgress* activeProgress_ = nullptr;
};

// The factory for the catalogue's CLAP place, made with the program's options.
ProvidedFactory provideCLAPFactory(const CLAPFactoryOptions& options);

}  // namespace korvane
