#pragma once
// What the plug-in windows' bars need of a plug-in module of any format, beside the module
// itself: its program texts and the files of its format behind "Load" and "Save"; and the
// program list a window shows, which the module tells about programs a file brought in.

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

class Zimble;

// The files behind "Load" and "Save": the dialogs' titles, the extensions they offer and the
// folder "Load" opens in (empty: the dialog's own choice).
struct PluginProgramFiles {
  std::string loadTitle;
  std::string saveTitle;
  std::vector<std::string> extensions;
  std::string loadFolder;
};

class PluginWindowModule {
 public:
  virtual ~PluginWindowModule() = default;
  // The module the window belongs to (parameters, name, context, rectangle, sync).
  virtual Zimble& zimble() = 0;
  virtual std::string currentProgramNameText() = 0;
  virtual void renameProgram(const std::string& text) = 0;
  virtual PluginProgramFiles programFiles() const = 0;
  virtual void loadProgramFile(const std::string& path) = 0;
  virtual void saveProgramFile(const std::string& path) = 0;
};

// The program list of an open plug-in window, told about programs a file brought in.
class PluginProgramList {
 public:
  virtual ~PluginProgramList() = default;
  virtual void setCurrentProgramName(const std::string& name) = 0;
  virtual void clearProgramNames() = 0;
  virtual void setCurrentProgram(int32_t index) = 0;
};

}  // namespace korvane
