// The VST3 module's state: ".vstpreset" files.

#include "hosts/vst3/zimble_vst3.h"
#include "runtime/log.h"

namespace korvane {

void ZimbleVST3::loadProgramFile(const std::string& path) {
  logError("VST3 preset files are not read yet: " + path);
}

void ZimbleVST3::saveProgramFile(const std::string& path) {
  logError("VST3 preset files are not written yet: " + path);
}

}  // namespace korvane
