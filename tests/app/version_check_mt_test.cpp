// The version check against a loopback HTTPS server started for the run (python3's http.server
// over TLS with a certificate made by openssl), with certificate checks on.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "app/version_check.h"
#include "main_test_env.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/support/expected_peer.h"
#include "tests/support/https_server.h"
#include "tests/support/test_env.h"

namespace korvane {
namespace {

constexpr char kServerScript[] = R"PY(
import http.server, ssl, sys, time
BODIES = {
    '/latest': b'0.1207', '/unreleased': b'0.1206', '/higher': b'0.9790', '/newer': b'0.9800\n', '/one': b'1.0',
    '/negative': b'0.-1', '/nodot': b'no version here',
}
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == '/missing':
            body = b'<html>Error 0.9800 not found</html>'
            self.send_response(404)
        elif self.path == '/slow':
            time.sleep(4)
            body = b'0.1207'
            self.send_response(200)
        elif self.path == '/agent':
            body = self.headers.get('User-Agent', '').encode()
            self.send_response(200)
        else:
            body = BODIES.get(self.path, b'')
            self.send_response(200)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except OSError:
            pass
    def log_message(self, *args):
        pass
)PY";

class VersionServer {
 public:
  static VersionServer* get() {
    static std::unique_ptr<VersionServer> server = [] {
      auto s = std::make_unique<VersionServer>();
      return s->https_.start(kServerScript) ? std::move(s) : nullptr;
    }();
    return server.get();
  }
  std::string url(const std::string& path) const { return https_.url(path); }
  std::string caFile() const { return https_.caFile(); }

 private:
  testenv::LoopbackHttpsServer https_;
};

#define NEED_SERVER(s)                     \
  VersionServer* s = VersionServer::get(); \
  if (s == nullptr) SKIP_OR_FAIL_WITHOUT_PEER("python3 and openssl (a loopback HTTPS server)")

class VersionCheckMtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    apptest::privateHome();
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      env.unset(name);
    }
  }
  // Runs one check to its end on this (the GUI) thread; the message shown, or "" for none.
  std::string check(const VersionCheckRequest& request) {
    std::string shown;
    int shownCount = 0;
    VersionCheck check([&](const std::string& message) {
      shown = message;
      ++shownCount;
    });
    EXPECT_TRUE(check.start(request));
    EXPECT_FALSE(check.start(request));  // one at a time
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!check.deliverIfDone() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(check.isRunning());
    EXPECT_LE(shownCount, 1);
    return shown;
  }
  VersionCheckRequest request(VersionServer* s, const std::string& path) {
    VersionCheckRequest r;
    r.url = s->url(path);
    r.caFile = s->caFile();
    return r;
  }
  testenv::ScopedEnv env;
};

TEST_F(VersionCheckMtTest, ServerAnswersGiveTheThreeVerdicts) {
  NEED_SERVER(s);
  struct Case {
    const char* path;
    const char* message;
  };
  const Case cases[] = {
      {"/latest", "Version Check\nThis is the latest version"},
      {"/unreleased", "Version Check\nThis is an unreleased version!"},
      {"/higher", "Version Check\nNew version available : 0.9790"},
      {"/newer", "Version Check\nNew version available : 0.9800\n"},
      {"/one", "Version Check\nNew version available : 1.0"},
      {"/negative", "Version Check\nNew version available : 0.-1"},
      {"/nodot", ""},
      {"/empty", ""},
  };
  for (const Case& c : cases) {
    testenv::CapturedLog log;
    EXPECT_EQ(check(request(s, c.path)), c.message) << c.path;
    EXPECT_EQ(log.text().find("CURLCode"), std::string::npos) << c.path;
  }
}

TEST_F(VersionCheckMtTest, FailuresAreLoggedCodesAndShowNothing) {
  NEED_SERVER(s);
  struct Case {
    const char* what;
    VersionCheckRequest request;
    const char* line;
  };
  VersionCheckRequest slow = request(s, "/slow");
  slow.totalTimeoutSeconds = 1;
  VersionCheckRequest untrusted = request(s, "/latest");
  untrusted.caFile = s->caFile() + ".missing";
  VersionCheckRequest system = request(s, "/latest");
  system.caFile.clear();  // the system's authorities do not know the test's certificate
  const Case cases[] = {
      {"an error page with a point", request(s, "/missing"), "VersionCheck - CURLCode: 22"},
      {"a slow answer", slow, "VersionCheck - CURLCode: 28"},
      {"a missing authority file", untrusted, "VersionCheck - CURLCode: 77"},
      {"an unknown certificate", system, "VersionCheck - CURLCode: 60"},
  };
  // Each code shows the failure's own cause: 28 (time-out) comes only from the request's 1 s
  // limit, before the server's answer at 4 s; the others come without waiting for the 20 s
  // default limit, which would have given 28.
  for (const Case& c : cases) {
    testenv::CapturedLog log;
    EXPECT_EQ(check(c.request), "") << c.what;
    EXPECT_NE(log.text().find(c.line), std::string::npos) << c.what << ": " << log.text();
    EXPECT_NE(log.text().find("E:0x"), std::string::npos) << c.what;
  }
}

TEST_F(VersionCheckMtTest, SendsItsUserAgentAndUsesTheSettings) {
  NEED_SERVER(s);
  const VersionCheckAnswer agent = fetchVersionText(request(s, "/agent"));
  ASSERT_EQ(agent.curlCode, 0);
  EXPECT_EQ(agent.body, versionCheckUserAgent());

  writeRegistryString(settingsRoot, Application_versionCheckURL, s->url("/newer"));
  writeRegistryString(settingsRoot, Application_versionCheckCAFile, s->caFile());
  std::string shown;
  VersionCheck check([&](const std::string& message) { shown = message; });
  ASSERT_TRUE(check.start());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!check.deliverIfDone() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(shown, "Version Check\nNew version available : 0.9800\n");
  writeRegistryString(settingsRoot, Application_versionCheckURL, "");
  writeRegistryString(settingsRoot, Application_versionCheckCAFile, "");
}

TEST_F(VersionCheckMtTest, DeletingTheCheckDuringTheRequestDropsTheAnswer) {
  NEED_SERVER(s);
  VersionCheckRequest slow = request(s, "/slow");
  slow.totalTimeoutSeconds = 1;
  {
    VersionCheck check([](const std::string&) { FAIL() << "shown after deletion"; });
    ASSERT_TRUE(check.start(slow));
  }
  // The worker ends on its own within its time-out.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
}

}  // namespace
}  // namespace korvane
