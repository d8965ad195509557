#pragma once
// The fault test plug-ins of the three formats as board modules for the tests, and their fault
// switch file (tests/hosts/fault_switch.h).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

#include "hosts/clap/zimble_clap.h"
#include "hosts/vst2/zimble_vst.h"
#include "hosts/vst3/zimble_vst3.h"
#include "tests/hosts/vst_module_test_support.h"

namespace korvane::testing {

// A temporary file of this process, named to the libraries in the environment variable.
inline std::string fileNamedIn(const char* variable, const char* stem) {
  const std::string p = std::filesystem::temp_directory_path().string() + "/" + stem +
                        std::to_string(::getpid()) + ".txt";
  ::setenv(variable, p.c_str(), 1);
  return p;
}

// The switch file, one for the whole program: each library reads its name once.
inline const std::string& faultsFile() {
  static const std::string path = fileNamedIn("ZIMBLE_FAULTS_FILE", "zimble-faults-");
  return path;
}

// The calls of the plug-ins' fault points, one name a line (tests/hosts/fault_switch.h); named
// with the switch file, before a library first asks.
inline const std::string& faultCallsFile() {
  static const std::string path = fileNamedIn("ZIMBLE_FAULTS_CALLS_FILE", "zimble-fault-calls-");
  return path;
}

inline void setFaults(const std::string& text) {
  faultCallsFile();
  std::ofstream(faultsFile() + ".new") << text;
  std::filesystem::rename(faultsFile() + ".new", faultsFile());
}

struct Format {
  const char* name;
  std::function<Zimble*()> make;
  const char* stateKey;
  bool answers;  // its process and activation have a failure answer (VST2's have none)
  int32_t gain;  // the module's parameter of the plug-in's "Gain"
};

inline const Format kFormats[] = {
    {"VST2",
     [] {
       return new ZimbleVST(vstTypeId(vst2::fourCharId('Z', 'f', 'l', 't'), 2, 2), "Fault Gain",
                            "Zimble Fixtures", std::string(ZIMBLE_VST2_FIXTURE_DIR) + "/faults/fault_gain.so");
     },
     "VSTChunk", false, 0},
    {"VST3",
     [] {
       const std::string id = "{5A464C54-0000-0000-5A69-6D626C654654}";
       return new ZimbleVST3(id, "Fixture Faults", "Zimble Tests",
                             std::string(ZIMBLE_VST3_FIXTURE_DIR) + "/faults/Faults.vst3", id);
     },
     "VST3ComponentState", true, 1},
    {"CLAP",
     [] {
       const std::string id = "com.zimble.tests.faults";
       return new ZimbleCLAP(id, "Faults", "Zimble Tests",
                             std::string(ZIMBLE_CLAP_FIXTURE_DIR) + "/faults/Faults.clap", id);
     },
     "CLAPState", true, 0},
};

}  // namespace korvane::testing
