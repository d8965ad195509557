#pragma once
// numpy (Debian's python3-numpy) as the reference: a test writes its samples as raw 64-bit floats
// into a folder and runs a python script on that folder, reading what the script prints.

#include <fstream>
#include <string>
#include <vector>

#include "tests/media/support/media_test_support.h"

namespace korvane::testing {

// A python interpreter that can import numpy, or empty.
inline std::string pythonWithNumpy() {
  static const std::string found = [] {
    for (const std::string& py :
         {media_test::findTool("python3"), std::string("/usr/bin/python3")}) {
      if (!py.empty() &&
          media_test::run(media_test::quote(py) + " -c 'import numpy' >/dev/null 2>&1") == 0)
        return py;
    }
    return std::string();
  }();
  return found;
}

// Runs `script` with numpy's python on the files the test wrote into dir (the folder is its
// first argument); its standard output and error.
inline std::string numpyRun(const media_test::TempDir& dir, const std::string& script) {
  const std::string path = dir.file("check.py");
  std::ofstream(path) << script;
  return media_test::output(media_test::quote(pythonWithNumpy()) + " " + media_test::quote(path) +
                            " " + media_test::quote(dir.path()) + " 2>&1");
}

inline void writeDoubles(const std::string& path, const std::vector<double>& values) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(values.data()),
             std::streamsize(values.size() * sizeof(double)));
}

}  // namespace korvane::testing
