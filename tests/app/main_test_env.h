#pragma once
// The private surroundings of the main-window tests: HOME, the XDG folders
// and the settings in a temporary folder for the whole test program, the
// system bus pointed at a socket that does not exist (a test that needs a
// bus starts its own), and the private X server.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/settings_store.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/support/expected_peer.h"
#include "tests/support/test_env.h"
#include "tests/toolkit/xvfb_session.h"

namespace apptest {

inline const std::string& privateHome() {
  static const std::string home = [] {
    static testenv::TempDir dir;
    const std::string base = dir.str();
    for (const char* sub : {"config", "data", "state", "cache", "docs", "run", "vst", ".vst3", ".clap"}) {
      std::filesystem::create_directories(base + "/" + sub);
    }
    ::setenv("HOME", base.c_str(), 1);
    // The VST2 scan looks in an empty folder of its own, not at the plug-ins installed here.
    ::setenv("VST_PATH", (base + "/vst").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (base + "/state").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (base + "/docs").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (base + "/run").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (base + "/data").c_str(), 1);
    ::unsetenv("ZIMBLE_CONFIG_DIR");
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + base + "/run/no-bus").c_str(), 1);
    platform::setSettingsFolder(base + "/config/KorvaneZimble");
    // The VST3 and CLAP scans look in the user's folders of this home only.
    korvane::writeRegistryString(korvane::settingsRoot, korvane::VST3_path, base + "/.vst3");
    korvane::writeRegistryString(korvane::settingsRoot, korvane::CLAP_path, base + "/.clap");
    return base;
  }();
  return home;
}

// The X server with the private folders in place; skips the test without one.
inline toolkit_test::XvfbSession* session() {
  privateHome();
  return toolkit_test::XvfbSession::get();
}

#define APP_NEED_X(s)             \
  auto* s = ::apptest::session(); \
  if (!s) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();

}  // namespace apptest
