#pragma once
// Set-up shared by the benchmark programs with a GUI: wxWidgets on the X display and the
// shipped default skin.

#include <stdlib.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/window.h>

#include <cstdint>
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

// The paint events a window's handler receives from now on. A benchmark timing Refresh() and
// Update() reports them per iteration: a repaint that never reached the handler shows as 0.
class PaintCount {
 public:
  explicit PaintCount(wxWindow* window) {
    window->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
      ++paints;
      event.Skip();  // on to the window's own handler
    });
  }
  PaintCount(const PaintCount&) = delete;
  PaintCount& operator=(const PaintCount&) = delete;
  double per(int64_t iterations) const {
    return iterations > 0 ? double(paints) / double(iterations) : 0.0;
  }
  int64_t paints = 0;
};

}  // namespace korvane::bench
