#pragma once
// What the plug-in scanners (every plug-in format) need of the application while they scan:
// the progress dialog, the message box and the status message. The application installs its
// implementation at start-up; without one, scans show no dialog and messages go to the log only.

#include <memory>
#include <string>

namespace korvane {

// A progress dialog shown while plug-in files are probed.
class PluginScanProgress {
 public:
  virtual ~PluginScanProgress() = default;
  virtual void update(int value, const std::string& message) = 0;
  // Lets the dialog repaint and take its events while a probe runs.
  virtual void keepAlive() = 0;
};

class PluginScanShell {
 public:
  virtual ~PluginScanShell() = default;
  // False when the user turned progress dialogs off.
  virtual bool showProgressDialogs() = 0;
  // An application-modal, auto-hiding dialog of 600 by 90 pixels (times the UI scale) over the
  // top window, shown at once; null when none can be shown.
  virtual std::unique_ptr<PluginScanProgress> createScanProgress(const std::string& title,
                                                                 const std::string& message,
                                                                 int maximum) = 0;
  // A modal message box titled with the product name: kind 0 error (also logged as an error
  // line), 1 information, 2 warning; an OK button; it waits for the user's answer (autoClose lets a test's
  // start of the program close it after the delay it gives).
  virtual void showMessage(const std::string& text, int kind, bool autoClose) = 0;
  // The main window's status message.
  virtual void setStatusMessage(const std::string& text) = 0;
};

// The installed shell (not owned), or null. One shell serves every format's scanner.
PluginScanShell* pluginScanShell();
void setPluginScanShell(PluginScanShell* shell);

}  // namespace korvane
