#pragma once
// What a module needs of its editor window. The editor subsystem derives the real frame from
// GUIContainer and installs the factories below at start-up; without them a module opens no
// window (tests and command-line tools).

#include <cstdint>
#include <string>

#include "model/records.h"

namespace korvane {

class Zimble;
class ContainedGUI;
class GuiIdleListener;

// The window side of an editor frame.
class ZimbleGUI {
 public:
  virtual ~ZimbleGUI() = default;
  // Shows or hides the window without destroying it.
  virtual void show(bool visible) = 0;
  // Whether the window is shown now.
  virtual bool isShown() { return false; }
};

// The frame window hosting a module's editor panel. The module deletes it through the virtual
// destructor; while being destroyed the frame calls Zimble::detachGUIContainer on its module.
class GUIContainer : public ZimbleGUI {
 public:
  ~GUIContainer() override = default;
  // New module name for the title and the panel.
  virtual void setTitleFromModule(const std::string& name) = 0;
  // Records a changed parameter for the next idle refresh; never blocks.
  virtual void parameterChanged(int32_t id) = 0;
  // Rebuilds the preset choice from the module's presets.
  virtual void refreshPresetList() = 0;
  virtual bool executeCommand(const std::string& command, const std::string& argument) = 0;
  // The frame's GUI-idle listener, registered with the module's context while the frame lives.
  virtual GuiIdleListener* getIdleListener() = 0;
};

// Builds the frame for a module at a placement inside a parent window; null on failure.
using GUIContainerFactory = GUIContainer* (*)(Zimble* module, const WindowRect& placement,
                                              void* parentWindow);
// Builds the generic parameter panel a module without its own panel shows.
using GenericEditorFactory = ContainedGUI* (*)(Zimble* module, void* parentWindow);

void setGUIContainerFactory(GUIContainerFactory factory);
void setGenericEditorFactory(GenericEditorFactory factory);

}  // namespace korvane
