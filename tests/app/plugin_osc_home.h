#pragma once
// The real program's home for a board with a test plug-in, saved through OSC: the plug-in in the
// user's folder of its format (~/vst, ~/.vst3, ~/.clap), the OSC server on at a free port,
// processing off at the start, and a board of one module of the plug-in in the user's boards
// folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/config_keys.h"
#include "tests/app/startup_support.h"
#include "tests/support/free_port.h"

namespace startup_test {

enum class PluginFormat { VST2, VST3, CLAP };

// The folder the format's test plug-ins are built into.
inline std::string pluginFixtureFolder(PluginFormat format) {
  switch (format) {
    case PluginFormat::VST2:
      return ZIMBLE_VST2_FIXTURE_DIR;
    case PluginFormat::VST3:
      return ZIMBLE_VST3_FIXTURE_DIR;
    case PluginFormat::CLAP:
      break;
  }
  return ZIMBLE_CLAP_FIXTURE_DIR;
}

// The user's folder of the format's plug-ins in home, which the program scans.
inline std::string pluginUserFolder(const ScenarioHome& home, PluginFormat format) {
  switch (format) {
    case PluginFormat::VST2:
      return home.path() + "/vst";
    case PluginFormat::VST3:
      return home.path() + "/.vst3";
    case PluginFormat::CLAP:
      break;
  }
  return home.path() + "/.clap";
}

// The fixture (below the format's fixture folder: a library, or a VST3 bundle folder) copied to
// plugin, replacing what is there.
inline void copyPluginFixture(PluginFormat format, const std::string& fixture,
                              const std::string& plugin) {
  namespace fs = std::filesystem;
  fs::remove_all(plugin);
  fs::copy(pluginFixtureFolder(format) + "/" + fixture, plugin, fs::copy_options::recursive);
}

struct PluginOSCHome {
  int port = 0;
  std::string plugin;  // the plug-in's file (or bundle) in the user's folder of its format
  std::string folder;  // the user's boards folder
  std::string board;   // the board file
};

// fixture: the plug-in below the format's fixture folder; element: the module's children
// (indented by three tabs), after its id, type and name.
inline PluginOSCHome pluginOSCHome(const ScenarioHome& home, PluginFormat format,
                                   const std::string& fixture, const std::string& id,
                                   const std::string& type, const std::string& name,
                                   const std::string& children) {
  namespace fs = std::filesystem;
  ::unsetenv("CLAP_PATH");
  PluginOSCHome made;
  const std::string plugins = pluginUserFolder(home, format);
  fs::create_directories(plugins);
  made.plugin = plugins + "/" + fs::path(fixture).filename().string();
  copyPluginFixture(format, fixture, made.plugin);
  made.port = testenv::freeUdpPort();
  writeProgramSetting(home, korvane::OSC_server, 1);
  writeProgramSetting(home, korvane::OSC_serverPort, made.port);
  writeProgramSetting(home, korvane::Application_autoProcess, 0);
  made.folder = home.path() + "/docs/Korvane/Zimble";
  fs::create_directories(made.folder);
  made.board = made.folder + "/" + id + ".zimble";
  std::ofstream(made.board) << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                               "<BoardLayout scaleFactor=\"1\">\n"
                               "\t<ZimbleGroup id=\"main\" displayName=\"Main\" zoom=\"1\" "
                               "processingMode=\"process\" version=\"1.0\">\n"
                            << "\t\t<Zimble id=\"" << id << "\" type=\"" << type
                            << "\" displayName=\"" << name << "\" processingMode=\"process\">\n"
                            << children
                            << "\t\t</Zimble>\n"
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
