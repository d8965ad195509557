#pragma once
// The plug-ins of one format that loaded once and cannot be loaded now (their file damaged,
// changed into something that does not load, or gone), with the probe's reason. Kept in a text
// file beside the format's caches, since a file that failed is not probed again until it
// changes: the board reader names the plug-in, its file and why for a module of such a kind,
// until the file loads again. Line: path TAB type ids (joined by ",") TAB name TAB reason, CR LF
// after it. GUI thread only.

#include <map>
#include <set>
#include <string>
#include <vector>

namespace korvane {

struct FailedPlugin {
  std::string name;
  std::string file;
  std::string reason;
};

class PluginFailures {
 public:
  // Reads the list of file (empty: kept in memory only).
  void open(const std::string& file);
  // A kind of path leaves the caches (its file changed or is gone): a failure of the path that
  // follows names it.
  void leaving(const std::string& path, const std::string& typeId, const std::string& name);
  // The path's probe failed (or its file is gone) with reason; a path of no kind known is not
  // kept.
  void failed(const std::string& path, const std::string& reason);
  // The path was probed and gave kinds: no longer failed.
  void loaded(const std::string& path);
  bool find(const std::string& typeId, FailedPlugin& out) const;
  // Every plug-in kept as failed, by file.
  std::vector<FailedPlugin> all() const;
  bool empty() const { return entries_.empty(); }
  // Rewrites the file when the list changed since it was read or written.
  void write();

 private:
  struct Entry {
    std::set<std::string> typeIds;
    std::string name;
    std::string reason;
  };
  std::string file_;
  std::map<std::string, Entry> entries_;  // by path
  std::map<std::string, Entry> leaving_;  // kinds that left the caches, by path
  bool changed_ = false;
};

}  // namespace korvane
