#pragma once
// A scan shell that records the boxes and dialog steps a scan shows (installed as the
// application installs its own).

#include <memory>
#include <string>
#include <vector>

#include "hosts/common/plugin_scan_shell.h"

namespace vst2test {

class RecordingScanShell : public korvane::PluginScanShell {
 public:
  struct Box {
    std::string text;
    int kind;
    bool autoClose;
  };
  RecordingScanShell() { korvane::setPluginScanShell(this); }
  ~RecordingScanShell() override { korvane::setPluginScanShell(nullptr); }

  bool showProgressDialogs() override { return true; }
  std::unique_ptr<korvane::PluginScanProgress> createScanProgress(const std::string& title,
                                                                  const std::string&,
                                                                  int maximum) override {
    dialogTitle = title;
    dialogMaximum = maximum;
    return std::make_unique<Progress>(*this);
  }
  void showMessage(const std::string& text, int kind, bool autoClose) override {
    boxes.push_back({text, kind, autoClose});
  }
  void setStatusMessage(const std::string&) override {}

  std::string dialogTitle;
  int dialogMaximum = 0;
  std::vector<std::string> steps;
  int keepAlives = 0;
  std::vector<Box> boxes;

 private:
  class Progress : public korvane::PluginScanProgress {
   public:
    explicit Progress(RecordingScanShell& shell) : shell_(shell) {}
    void update(int value, const std::string& message) override {
      shell_.steps.push_back(std::to_string(value) + " " + message);
    }
    void keepAlive() override { ++shell_.keepAlives; }

   private:
    RecordingScanShell& shell_;
  };
};

}  // namespace vst2test
