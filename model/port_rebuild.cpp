#include "model/port_rebuild.h"

#include <map>
#include <mutex>

namespace korvane {

namespace {

std::mutex& portRebuildMutex() {
  static std::mutex m;
  return m;
}

std::map<const Zimble*, PortRebuild*>& portRebuilds() {
  static std::map<const Zimble*, PortRebuild*> table;
  return table;
}

}  // namespace

void setPortRebuild(const Zimble* module, PortRebuild* rebuild) {
  std::lock_guard<std::mutex> lock(portRebuildMutex());
  if (rebuild == nullptr) {
    portRebuilds().erase(module);
  } else {
    portRebuilds()[module] = rebuild;
  }
}

PortRebuild* portRebuildOf(const Zimble* module) {
  std::lock_guard<std::mutex> lock(portRebuildMutex());
  auto it = portRebuilds().find(module);
  return it == portRebuilds().end() ? nullptr : it->second;
}

void rebuildModulePorts(Zimble* module) {
  if (PortRebuild* rebuild = portRebuildOf(module)) rebuild->rebuildPorts();
}

void rebuildModulePortsAndCables(Zimble* module) {
  if (PortRebuild* rebuild = portRebuildOf(module)) rebuild->rebuildPortsAndCables();
}

}  // namespace korvane
