// The OSC client in the program: with "OSC.client" on and a configured server, a board whose
// OSCServer entry names that server sends its exported module's parameter changes to a real
// oscdump; an entry naming no configured server is kept and nothing reaches its address.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "engine/zimble_document.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "model/parameter.h"
#include "model/zimble.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/app/child_run.h"
#include "tests/app/startup_support.h"
#include "tests/support/expected_peer.h"

using namespace korvane;
using namespace startup_test;

namespace {

// A UDP socket bound on 127.0.0.1 (port 0: any free one).
struct LoopbackSocket {
  explicit LoopbackSocket(uint16_t wanted = 0) {
    fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(wanted);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    port = ntohs(a.sin_port);
  }
  ~LoopbackSocket() { ::close(fd); }
  bool receivesWithin(int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
  }
  int fd = -1;
  uint16_t port = 0;
};

Zimble* moduleNamed(ZimbleApp& app, const std::string& name) {
  ZimbleInstance* instance = app.getZimbleInstance();
  if (instance == nullptr || instance->getDocument() == nullptr) return nullptr;
  ZimbleGroup* root = instance->getDocument()->getMainGroup();
  if (root == nullptr) return nullptr;
  for (const auto& [uid, module] : root->getChildren()) {
    if (module->getName() == name) return module;
  }
  return nullptr;
}

// The user turning a knob of the module's editor: the owner stores, the fire propagates.
void turn(Zimble* module, int32_t id, double value) {
  Parameter* p = module->getParameter(id);
  p->getSource()->setParameterDouble(p, value);
  p->getSource()->fireParameterUpdate(p, true);
}

#define NEED_DISPLAY() \
  if (!ensureDisplay()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << "no X server for the scenario"

class OSCClientProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  ScenarioHome home;
};

TEST_F(OSCClientProgram, ExportedChangesReachOscdumpAndAKeptServerGetsNothing) {
  NEED_DISPLAY();
  if (std::system("command -v oscdump >/dev/null 2>&1") != 0)
    SKIP_OR_FAIL_WITHOUT_PEER("oscdump") << "liblo-tools";
  const std::string board = home.path() + "/osc.zimble";
  std::unique_ptr<LoopbackSocket> kept;
  std::unique_ptr<Process> oscdump;
  const std::string dumpPath = home.path() + "/oscdump.out";
  if (!inChild()) {
    // oscdump's port: a free one, given up just before oscdump takes it.
    uint16_t deskPort = LoopbackSocket().port;
    oscdump = std::make_unique<Process>(
        std::vector<std::string>{"/usr/bin/oscdump", "-L", std::to_string(deskPort)}, dumpPath);
    kept = std::make_unique<LoopbackSocket>();
    home.setEnv("ZIMBLE_TEST_DESK_PORT", std::to_string(deskPort));
    // The example board with one entry naming the configured server (its address in the file
    // is another: the configured one counts) and one naming no configured server.
    std::string text = readFile(repoRoot() + "/share/layouts/example.zimble");
    const size_t end = text.find("</BoardLayout>");
    ASSERT_NE(end, std::string::npos);
    text.insert(end,
                "\t<OSCServer name=\"Desk\" ipAddress=\"10.255.255.1\" portNumber=\"9\">\n"
                "\t\t<OSCExport zimbleID=\"gain\"/>\n\t</OSCServer>\n"
                "\t<OSCServer name=\"Stranger\" ipAddress=\"127.0.0.1\" portNumber=\"" +
                    std::to_string(kept->port) +
                    "\">\n\t\t<OSCExport zimbleID=\"pan\"/>\n\t</OSCServer>\n");
    std::ofstream(board) << text;
    quietLibraryLeaks(home);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // oscdump binds its port
  }
  EXPECT_EXIT(
      std::exit(runChild(
          {{board},
           [](ZimbleApp& app) {
             app.options().messageAutoCloseMs = 150;
             const std::string port = std::getenv("ZIMBLE_TEST_DESK_PORT");
             writeRegistryInt(settingsRoot, OSC_client, 1);
             writeRegistryString(settingsRoot, OSC_servers, "1;Desk;127.0.0.1;" + port + ";");
           },
           [](ZimbleApp& app) -> std::string {
             Zimble* gain = moduleNamed(app, "Gain_0");
             Zimble* pan = moduleNamed(app, "Pan_0");
             if (gain == nullptr || pan == nullptr) return "modules missing";
             turn(gain, 0, 0.5);
             turn(pan, 0, 1.5);
             // The send thread's datagrams leave before shutdown stops it; the board closes
             // without asking to save the turned knobs.
             std::this_thread::sleep_for(std::chrono::milliseconds(300));
             app.getZimbleInstance()->modifiedFlag.store(0);
             return {};
           }})),
      ::testing::ExitedWithCode(0), "");
  // Amplitude is on the gain curve: 20 log10(0.5) dB.
  EXPECT_TRUE(waitForText(dumpPath, "/Gain_0/Amplitude f -6.0206", 5000)) << readFile(dumpPath);
  EXPECT_EQ(readFile(dumpPath).find("Pan_0"), std::string::npos);
  EXPECT_FALSE(kept->receivesWithin(300));
  const std::string log = home.log();
  EXPECT_NE(log.find("XMLSerializer: OSC server \"Desk\" bound to the configured server"),
            std::string::npos)
      << log;
  const std::string keptLine = "OSC server \"Stranger\" (127.0.0.1:" +
                               std::to_string(kept->port) +
                               ") kept with the board, nothing is sent to it";
  const size_t first = log.find(keptLine);
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(log.find(keptLine, first + 1), std::string::npos);
  EXPECT_TRUE(inOrder(log, {"closing OSCClient...", "OSCClientThread exited",
                            "closing OSCServer..."}));
  oscdump->terminate();
}

}  // namespace
