#pragma once
// Modules whose ports can change while they stand on a board (a hosted plug-in that announces
// new channel counts or a latency) rebuild them through this interface: the board window calls
// rebuildPorts while it redraws the module's body and cables, the running board without a
// window calls rebuildPortsAndCables. A module registers itself while it can do so; the
// lookups answer null for every other module. GUI thread.

namespace korvane {

class Zimble;

class PortRebuild {
 public:
  virtual ~PortRebuild() = default;
  // Makes the ports again from the module's current counts; the caller keeps the cables.
  virtual void rebuildPorts() = 0;
  // The same, taking the module's cables off first and putting back those whose port remains.
  virtual void rebuildPortsAndCables() = 0;
};

// Null rebuild: unregisters.
void setPortRebuild(const Zimble* module, PortRebuild* rebuild);
PortRebuild* portRebuildOf(const Zimble* module);

// The two steps as the board window and the running board call them; nothing for a module
// without a registered rebuild.
void rebuildModulePorts(Zimble* module);
void rebuildModulePortsAndCables(Zimble* module);

}  // namespace korvane
