#pragma once
// Recursive search for files by wildcard pattern.

#include <set>
#include <string>

namespace korvane {

// True when name matches pattern: "*" any run of characters, "?" one
// character, ASCII letters without regard to case, everything else itself.
// "*.*" matches every name, with or without a point.
bool matchesFilePattern(const std::string& name, const std::string& pattern);

// Inserts into found the full path (folder + "/" + name, folder as given
// apart from backslashes becoming "/") of every file matching pattern in
// folder and all its sub-folders. What found holds already stays. Folders
// whose names begin with "." are not entered; folders are never results,
// even when their names match. Links are followed, but a folder already
// searched (same device and inode) is not searched again, so links back into
// a parent cannot loop. A folder that cannot be read is skipped with an
// error line.
void findFilesRecursive(const std::string& folder, const std::string& pattern,
                        std::set<std::string>& found);

}  // namespace korvane
