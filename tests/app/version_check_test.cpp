// The version check's verdicts from an answer's body, and its endpoint settings.

#include "app/version_check.h"

#include <gtest/gtest.h>

#include "main_test_env.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"

namespace korvane {
namespace {

TEST(VersionCheckTest, VerdictFollowsTheNumbersAroundTheFirstPoint) {
  struct Case {
    const char* body;
    const char* message;  // "" : nothing is shown
  };
  const Case cases[] = {
      {"0.1207", "Version Check\nThis is the latest version"},
      {"0.1207 release notes", "Version Check\nThis is the latest version"},
      // Any minor above 1207 is newer, 9790 as well.
      {"0.9790", "Version Check\nNew version available : 0.9790"},
      {"0.9800\n", "Version Check\nNew version available : 0.9800\n"},
      {"1.0", "Version Check\nNew version available : 1.0"},
      {"0.-1", "Version Check\nNew version available : 0.-1"},
      {"0.1208", "Version Check\nNew version available : 0.1208"},
      {"0.1206", "Version Check\nThis is an unreleased version!"},
      // Numbers that do not parse read as 0 and 0.
      {"<html>a.b</html>", "Version Check\nThis is an unreleased version!"},
      {"0.4294968503", "Version Check\nNew version available : 0.4294968503"},
      {"latest", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(versionCheckMessage(c.body), c.message) << c.body;
  }
}

TEST(VersionCheckTest, UserAgentNamesTheSystemAndTheVersion) {
  const std::string agent = versionCheckUserAgent();
  EXPECT_EQ(agent.rfind("Linux [", 0), 0u) << agent;
  const std::string tail = "] 0.1207 K64";
  ASSERT_GT(agent.size(), tail.size());
  EXPECT_EQ(agent.substr(agent.size() - tail.size()), tail);
  for (const char c : agent) EXPECT_GE(static_cast<unsigned char>(c), 0x20u);
}

TEST(VersionCheckTest, WithoutAnEndpointTheCheckIsUnavailable) {
  apptest::privateHome();
  writeRegistryString(settingsRoot, Application_versionCheckURL, "");
  EXPECT_FALSE(isVersionCheckAvailable());
  VersionCheck check([](const std::string&) { FAIL(); });
  EXPECT_FALSE(check.start());
  EXPECT_FALSE(check.isRunning());
  EXPECT_FALSE(check.deliverIfDone());

  writeRegistryString(settingsRoot, Application_versionCheckURL,
                      "https://127.0.0.1:1/versions/zimble");
  writeRegistryString(settingsRoot, Application_versionCheckCAFile, "/tmp/ca.pem");
  EXPECT_TRUE(isVersionCheckAvailable());
  EXPECT_EQ(versionCheckURL(), "https://127.0.0.1:1/versions/zimble");
  EXPECT_EQ(versionCheckCAFile(), "/tmp/ca.pem");
  writeRegistryString(settingsRoot, Application_versionCheckURL, "");
  writeRegistryString(settingsRoot, Application_versionCheckCAFile, "");
}

}  // namespace
}  // namespace korvane
