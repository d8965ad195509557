#pragma once
// The fault test plug-ins of each format (tests/hosts/fault_switch.h) in a real program's home:
// the plug-in copied into the user's folder of its format, its faults switched through the file
// ZIMBLE_FAULTS_FILE names, the first start's scan answered as a user does; and the example board
// with a module of it between the pan and the mixer's free inputs.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/app/real_program.h"
#include "tests/app/vst2_cache_support.h"

namespace realprogram {

struct FaultPlugin {
  const char* format;
  const char* fixture;  // the plug-in as built
  const char* folder;   // the user's folder of the format, below the home
  const char* type;     // the module's type id ("" for the VST 2.x one the scan found)
  const char* name;     // the plug-in's name, as the program lists its kind
};

inline void PrintTo(const FaultPlugin* p, std::ostream* os) { *os << p->format; }

inline const FaultPlugin kFaultVST2{"VST2", ZIMBLE_VST2_FIXTURE_DIR "/faults/fault_gain.so", "vst",
                                    "", "Fault Gain"};
inline const FaultPlugin kFaultVST3{"VST3", ZIMBLE_VST3_FIXTURE_DIR "/faults/Faults.vst3", ".vst3",
                                    "{5A464C54-0000-0000-5A69-6D626C654654}_2_2",
                                    "Fixture Faults 02 ins 02 outs"};
inline const FaultPlugin kFaultCLAP{"CLAP", ZIMBLE_CLAP_FIXTURE_DIR "/faults/Faults.clap", ".clap",
                                    "com.zimble.tests.faults", "Faults default ins default outs"};

// Where the module "Faulty" stands on the board.
constexpr int kFaultyModuleX = 120;
constexpr int kFaultyModuleY = -200;

// The example board's text with the module "Faulty" (id "faulty") of type between the pan and
// the mixer's free inputs: four cables. "" when the text holds no cable.
inline std::string faultyModuleBoard(std::string text, const std::string& type) {
  const size_t links = text.find("\t\t<Link ");
  if (links == std::string::npos) return "";
  text.insert(links,
              "\t\t<Zimble id=\"faulty\" type=\"" + type +
                  "\" displayName=\"Faulty\" processingMode=\"process\">\n"
                  "\t\t\t<Geometry x=\"" + std::to_string(kFaultyModuleX) + "\" y=\"" +
                  std::to_string(kFaultyModuleY) + "\" w=\"0\" h=\"0\"/>\n"
                  "\t\t</Zimble>\n"
                  "\t\t<Link producerId=\"pan\" producerChannel=\"0\" listenerId=\"faulty\" listenerChannel=\"0\"/>\n"
                  "\t\t<Link producerId=\"pan\" producerChannel=\"1\" listenerId=\"faulty\" listenerChannel=\"1\"/>\n"
                  "\t\t<Link producerId=\"faulty\" producerChannel=\"0\" listenerId=\"mixer\" listenerChannel=\"4\"/>\n"
                  "\t\t<Link producerId=\"faulty\" producerChannel=\"1\" listenerId=\"mixer\" listenerChannel=\"5\"/>\n");
  return text;
}

// The element of the module of that id in a saved board ("" when there is none).
inline std::string moduleElement(const std::string& board, const std::string& id) {
  const size_t at = board.find("<Zimble id=\"" + id + "\"");
  if (at == std::string::npos) return "";
  const size_t end = board.find("</Zimble>", at);
  return end == std::string::npos ? "" : board.substr(at, end - at);
}

// The board's cable lines that name the module.
inline std::vector<std::string> cablesOf(const std::string& board, const std::string& id) {
  std::vector<std::string> lines;
  for (size_t at = board.find("<Link "); at != std::string::npos; at = board.find("<Link ", at + 1)) {
    const std::string line = board.substr(at, board.find("/>", at) - at);
    if (line.find("\"" + id + "\"") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

class FaultPluginBoard : public BoardProgram {
 protected:
  void setFaults(const std::string& text) {
    // Written whole, then renamed over the file the plug-in reads at each call.
    std::ofstream(faults + ".new") << text;
    std::filesystem::rename(faults + ".new", faults);
  }
  // The plug-in installed and scanned, no fault switched; its file in the user's folder.
  std::string install(const FaultPlugin& p) {
    namespace fs = std::filesystem;
    ::unsetenv("CLAP_PATH");
    home.setEnv("ZIMBLE_FAULTS_FILE", faults);
    setFaults("");
    const std::string folder = home.path() + "/" + p.folder;
    const std::string plugin = folder + "/" + fs::path(p.fixture).filename().string();
    fs::create_directories(folder);
    fs::copy(p.fixture, plugin, fs::copy_options::recursive);
    if (std::string(p.format) == "VST2") home.setEnv("VST_PATH", folder);
    // The first start scans; the boxes telling what the scan found wait for the user.
    startup_test::MessageBoxAnswerer answerer;
    startup_test::Process scan({program}, home.path() + "/scan.out");
    std::string scanned;
    EXPECT_TRUE(startedWith("Untitled", scanned));
    EXPECT_EQ(scan.terminate(60000), 0);
    return plugin;
  }
  // The module's type id once the plug-in was scanned.
  std::string typeOf(const FaultPlugin& p) {
    if (*p.type != '\0') return p.type;
    return vst2ModuleTypeId(startup_test::readFile(home.logFolder() + "/vst_x64.cache"),
                            "fault_gain");
  }
  std::string boardWith(const std::string& type) {
    return faultyModuleBoard(startup_test::readFile(exampleBoard()), type);
  }

  const std::string faults = home.path() + "/faults.txt";
};

}  // namespace realprogram
