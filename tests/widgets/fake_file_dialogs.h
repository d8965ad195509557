#pragma once
// The file dialogs of the widget tests: answers from a queue, with what each dialog was asked.

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "widgets/file_selector.h"

namespace korvane {

// Answers each dialog with the next queued answer and remembers what it was asked.
class FakeFileDialogs : public FileDialogDriver {
 public:
  FakeFileDialogs() { setFileDialogDriver(this); }
  ~FakeFileDialogs() override { setFileDialogDriver(nullptr); }

  std::deque<FileDialogAnswer> answers;
  std::vector<FileDialogSpec> asked;
  std::vector<std::string> replaceAsked;
  bool replace = true;
  std::string folderAnswer;
  bool folderConfirmed = false;
  std::string folderStart;

  void answer(std::vector<std::string> paths, int filter = 0) {
    FileDialogAnswer a;
    a.confirmed = true;
    a.paths = std::move(paths);
    a.filterIndex = filter;
    answers.push_back(a);
  }
  FileDialogAnswer showFileDialog(const FileDialogSpec& spec) override {
    asked.push_back(spec);
    if (answers.empty()) return {};
    FileDialogAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  bool showFolderDialog(const std::string&, wxWindow*, const std::string& initialFolder,
                        std::string& chosen) override {
    folderStart = initialFolder;
    chosen = folderAnswer;
    return folderConfirmed;
  }
  bool confirmReplace(const std::string& path, wxWindow*) override {
    replaceAsked.push_back(path);
    return replace;
  }
};

}  // namespace korvane
