#pragma once
// Answers the program's open dialogs with the paths a test sets (none: cancelled) and records
// what each dialog asked, through the file selector's dialog driver.

#include <string>
#include <vector>

#include "widgets/file_selector.h"

namespace testenv {

class ScriptedFileDialogs : public korvane::FileDialogDriver {
 public:
  korvane::FileDialogAnswer showFileDialog(const korvane::FileDialogSpec& spec) override {
    asked.push_back(spec);
    korvane::FileDialogAnswer answer;
    answer.confirmed = !paths.empty();
    answer.paths = paths;
    return answer;
  }
  bool showFolderDialog(const std::string&, wxWindow*, const std::string&, std::string&) override {
    return false;
  }
  bool confirmReplace(const std::string&, wxWindow*) override { return true; }
  std::vector<korvane::FileDialogSpec> asked;
  std::vector<std::string> paths;
};

}  // namespace testenv
