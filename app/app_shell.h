#pragma once
// What the running board, its document and the media files ask of the application: the
// override file, the folders, the device mode, the main window, the message boxes and the
// media pool loads that modules ask for (recorders adding their takes).

#include <memory>
#include <string>

#include "engine/engine_services.h"
#include "engine/zimble_document.h"
#include "hosts/common/plugin_scan_shell.h"
#include "media/media_host.h"

namespace korvane {

class AppShell : public InstanceShell,
                 public DocumentEnvironment,
                 public MediaHost,
                 public InstanceServices,
                 public PluginScanShell {
 public:
  // ---- InstanceShell ----
  bool getIniOverrideInt(const std::string& key, int& out) override;
  bool hasMainWindow() override;
  void* mainWindowHandle() override;
  void playToggle() override;
  void closeMainWindow() override;
  void showErrorMessage(const std::string& text) override;
  void showCrashMessage(const std::string& caption, const std::string& message) override;

  // ---- DocumentEnvironment ----
  bool getIniOverrideText(const std::string& key, std::string& out) override;
  std::string applicationFolder(int index) override;
  bool isReWireDevice() override;
  void unloadMediaPool() override;
  void refreshTitle() override;
  bool getMainWindowRect(WindowRect& out) override;

  // ---- InstanceServices ----
  void loadMedia(const std::string& path) override;

  // ---- MediaHost ----
  bool showProgressDialogs() override;
  bool waitsForLoads() override;
  bool waitForLoad(const std::string& title, const std::string& message,
                   const std::function<double()>& progress,
                   const std::function<bool()>& done) override;
  std::unique_ptr<MediaProgress> createProgressDialog(const std::string& title,
                                                      const std::string& message,
                                                      int maximum) override;

  // ---- PluginScanShell (showProgressDialogs as above) ----
  std::unique_ptr<PluginScanProgress> createScanProgress(const std::string& title,
                                                         const std::string& message,
                                                         int maximum) override;
  void showMessage(const std::string& text, int kind, bool autoClose) override;
  void setStatusMessage(const std::string& text) override;
};

}  // namespace korvane
