#pragma once
// The colour at (100, 75) of a plug-in editor area, as a screenshot of its X11 window shows it
// after the private X server's events of 150 ms were processed.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/command_output.h"
#include "tests/toolkit/xvfb_session.h"

namespace korvane::testing {

inline std::string editorAreaColour(unsigned long windowId, const std::string& pngName) {
  toolkit_test::XvfbSession::get()->pump(150);
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", windowId);
  const std::string png = ::testing::TempDir() + "/" + pngName;
  return testenv::trimmedCommandOutput(std::string("import -window ") + id + " " + png +
                                       " && convert " + png + " -format '%[pixel:p{100,75}]' info:");
}

}  // namespace korvane::testing
