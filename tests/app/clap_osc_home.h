#pragma once
// The real program's home for a board with a CLAP test plug-in, saved through OSC: the plug-in
// in ~/.clap, the OSC server on at a free port, processing off at the start, and a board of one
// module of the plug-in in the user's boards folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/config_keys.h"
#include "tests/app/startup_support.h"
#include "tests/support/free_port.h"

namespace startup_test {

struct CLAPOSCHome {
  int port = 0;
  std::string plugin;  // the plug-in's file in ~/.clap
  std::string folder;  // the user's boards folder
  std::string board;   // the board file
};

// fixture: the plug-in's file below the CLAP fixture folder; element: the module's children
// (indented by three tabs), after its id, type and name.
inline CLAPOSCHome clapOSCHome(const ScenarioHome& home, const std::string& fixture,
                               const std::string& id, const std::string& type,
                               const std::string& name, const std::string& children) {
  namespace fs = std::filesystem;
  ::unsetenv("CLAP_PATH");
  CLAPOSCHome made;
  made.plugin = home.path() + "/.clap/" + fs::path(fixture).filename().string();
  fs::create_directories(home.path() + "/.clap");
  fs::copy_file(std::string(ZIMBLE_CLAP_FIXTURE_DIR) + "/" + fixture, made.plugin);
  made.port = testenv::freeUdpPort();
  writeProgramSetting(home, korvane::OSC_server, 1);
  writeProgramSetting(home, korvane::OSC_serverPort, made.port);
  writeProgramSetting(home, korvane::Application_autoProcess, 0);
  made.folder = home.path() + "/docs/Korvane/Zimble";
  fs::create_directories(made.folder);
  made.board = made.folder + "/" + id + ".zimble";
  std::ofstream(made.board)
      << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
         "<BoardLayout scaleFactor=\"1\">\n"
         "\t<ZimbleGroup id=\"main\" displayName=\"Main\" zoom=\"1\" processingMode=\"process\" "
         "version=\"1.0\">\n"
         "\t\t<Zimble id=\"" + id + "\" type=\"" + type + "\" displayName=\"" + name +
             "\" processingMode=\"process\">\n" + children +
         "\t\t</Zimble>\n"
         "\t</ZimbleGroup>\n"
         "</BoardLayout>\n";
  return made;
}

// File > Save As through OSC to path, finished.
inline ::testing::AssertionResult savedThroughOSC(int port, const std::string& path,
                                                  const std::string& logPath) {
  const std::string command = "/usr/bin/oscsend 127.0.0.1 " + std::to_string(port) +
                              " /file_saveas s " + path + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return ::testing::AssertionFailure() << command;
  // The writer finishes the file after creating it.
  if (!waitForText(path, "</BoardLayout>", 30000))
    return ::testing::AssertionFailure() << "not saved to " << path << ":\n" << readFile(logPath);
  return ::testing::AssertionSuccess();
}

}  // namespace startup_test
