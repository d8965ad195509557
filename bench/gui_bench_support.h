#pragma once
// Set-up shared by the benchmark programs with a GUI: wxWidgets on the X display and the
// shipped default skin.

#include <stdlib.h>
#include <wx/app.h>
#include <wx/init.h>

#include <filesystem>
#include <string>

#include "board/skin.h"
#include "tests/support/source_path.h"

namespace korvane::bench {

// Starts wxWidgets when DISPLAY names an X display; false without one or when it fails.
inline bool startWxOnDisplay(const char* programName) {
  const char* display = getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return false;
  wxApp::SetInstance(new wxApp);
  static int argc = 1;
  static std::string name = programName;
  static char* argv[] = {name.data(), nullptr};
  return wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
}

// Loads the default skin from the source tree's share folder.
inline void useDefaultSkin() {
  SkinFolders folders;
  folders.folder = [](int) { return std::string(); };
  folders.baseDirectory =
      (std::filesystem::path(testenv::sourceFolder(__FILE__)).parent_path() / "share").string();
  Skin::setFolders(folders);
  Skin::instance()->load("default");
}

}  // namespace korvane::bench
