#pragma once
// File names of recorded takes: a chosen path split into a base and an extension, numbered takes
// (base + "_" + take as "%04d" + "." + extension) and, where an existing file must not be
// overwritten, the local date and time added before the extension.
//
// The split looks for the last '.' in the file-name part only (after the last "/" or "\"), so a
// dot in a folder name never moves the take number into the folder. Without a '.' there the base
// is the whole path and the extension "mid" (the default of the MIDI recorders; callers with
// another default pass it). Any thread.

#include <string>

namespace korvane {

struct TakePath {
  std::string base;
  std::string extension;
};

TakePath splitTakePath(const std::string& path, const std::string& defaultExtension = "mid");

// The local date and time as "%Y-%m-%d_%H-%M-%S".
std::string takeDateText();

// The file a take goes to. path is the chosen text, split its parts. Numbered: base_NNNN.ext,
// else path itself. With neverOverwrite and that file present: base, "_NNNN" when numbered,
// "_" + date and time, "." + extension.
std::string takeFileName(const std::string& path, const TakePath& split, bool numbered, int take,
                         bool neverOverwrite);

// The take number as shown and written: "%04d".
std::string takeNumberText(int take);

}  // namespace korvane
