#pragma once
// Shared pieces of the group catalogue and group factory tests: a scripted CatalogUI, group
// files on disk, and xmllint as the judge of well-formed output.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "registry/catalog.h"

namespace korvane::cattest {

// Records every box and question; answers questions with `answer` and cancels a progress window
// after `cancelAfter` updates (never when negative).
class ScriptedCatalogUI : public CatalogUI {
 public:
  struct Progress : CatalogProgress {
    ScriptedCatalogUI* ui;
    explicit Progress(ScriptedCatalogUI* owner) : ui(owner) {}
    bool update(int value, const std::string&) override {
      ui->values.push_back(value);
      ++ui->updates;
      return ui->cancelAfter < 0 || ui->updates <= ui->cancelAfter;
    }
  };
  std::unique_ptr<CatalogProgress> openProgress(const std::string& title, const std::string&, int,
                                                bool) override {
    titles.push_back(title);
    return std::make_unique<Progress>(this);
  }
  void showMessage(const std::string& text, bool error) override {
    (error ? errors : infos).push_back(text);
  }
  bool askOkCancel(const std::string& caption, const std::string& text) override {
    questions.push_back(caption + ": " + text);
    if (answers.empty()) return answer;
    const bool next = answers.front();
    answers.erase(answers.begin());
    return next;
  }

  std::vector<std::string> titles, errors, infos, questions;
  std::vector<int> values;
  int updates = 0;
  int cancelAfter = -1;
  bool answer = true;
  std::vector<bool> answers;  // taken first, in order
};

// Installs ui for the scope.
struct InstalledUI {
  explicit InstalledUI(CatalogUI* ui) { setCatalogUI(ui); }
  ~InstalledUI() { setCatalogUI(nullptr); }
};

inline void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A saved group file with the given header attributes (an empty value leaves it out).
inline void writeGroupFile(const std::string& path, const std::string& name,
                           const std::string& type, const std::string& version = "1.0",
                           const std::string& displayPath = "") {
  std::string attributes;
  if (!name.empty()) attributes += " displayName=\"" + name + "\"";
  if (!type.empty()) attributes += " type=\"" + type + "\"";
  if (!version.empty()) attributes += " version=\"" + version + "\"";
  if (!displayPath.empty()) attributes += " displayPath=\"" + displayPath + "\"";
  attributes += " author=\"Tester\"";
  writeText(path, "<?xml version=\"1.0\"?>\n<BoardLayout>\n  <ZimbleGroup id=\"1\"" + attributes +
                      "/>\n</BoardLayout>\n");
}

// xmllint's verdict on a file; a missing xmllint fails the test.
inline bool wellFormed(const std::string& path) {
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) {
    ADD_FAILURE() << "xmllint is not installed";
    return false;
  }
  return std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()) == 0;
}

}  // namespace korvane::cattest
