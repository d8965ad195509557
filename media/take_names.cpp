/*
 * Turns a chosen path and a take number into a file name, consulting the disk only when
 * overwriting is forbidden and the clock only when the plain name is already there.
 */
#include "media/take_names.h"

#include <cstdio>
#include <ctime>

#include "runtime/files.h"

namespace korvane {

TakePath splitTakePath(const std::string& path, const std::string& defaultExtension) {
  const size_t separator = path.find_last_of("/\\");
  const size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
  const size_t dot = path.rfind('.');
  // A dot before the name belongs to a folder: in "a.b/solo" the dot is at 1 and the name starts
  // at 4, so the whole path becomes the base.
  if (dot == std::string::npos || dot < nameStart) return {path, defaultExtension};
  return {path.substr(0, dot), path.substr(dot + 1)};
}

std::string takeDateText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
  return text;
}

std::string takeNumberText(int take) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d", take);
  return text;
}

std::string takeFileName(const std::string& path, const TakePath& split, bool numbered, int take,
                         bool neverOverwrite) {
  std::string name =
      numbered ? split.base + "_" + takeNumberText(take) + "." + split.extension : path;
  // With numbering off, it is path itself that gets tested here.
  if (neverOverwrite && fileExists(name)) {
    name = split.base;
    if (numbered) name += "_" + takeNumberText(take);
    name += "_" + takeDateText() + "." + split.extension;
  }
  return name;
}

}  // namespace korvane
