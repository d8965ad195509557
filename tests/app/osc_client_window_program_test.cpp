// The program with "OSC.client" on and no configured server opens a board whose OSCServer entry
// "Desk" matches nothing: the entry is kept and nothing is sent. The user adds a server "Desk" at
// oscdump's port in the "OSC Client Config" window (Add, the fields, Apply) and opens the board
// again: its export binds to the new server, and a parameter change reaches oscdump.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "app/command_manager.h"
#include "app/main_window.h"
#include "dialogs/osc_windows.h"
#include "engine/zimble_document.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "model/parameter.h"
#include "model/zimble.h"
#include "osc/osc_client.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/app/child_run.h"
#include "tests/app/startup_support.h"
#include "tests/support/expected_peer.h"
#include "tests/support/free_port.h"

using namespace korvane;
using namespace startup_test;

namespace {

Zimble* clientWindowModule(ZimbleApp& app, const std::string& name) {
  ZimbleInstance* instance = app.getZimbleInstance();
  ZimbleGroup* root = instance != nullptr && instance->getDocument() != nullptr
                          ? instance->getDocument()->getMainGroup()
                          : nullptr;
  if (root == nullptr) return nullptr;
  for (const auto& [uid, module] : root->getChildren())
    if (module->getName() == name) return module;
  return nullptr;
}

// A KButton's press: the menu command event with its id, to the window.
void pressButton(wxWindow* window, int id) {
  wxCommandEvent press(wxEVT_MENU, id);
  press.SetEventObject(window);
  window->GetEventHandler()->ProcessEvent(press);
}

#define NEED_DISPLAY() \
  if (!ensureDisplay()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << "no X server for the scenario"

class OSCClientWindowProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  ScenarioHome home;
};

TEST_F(OSCClientWindowProgram, AServerAddedInTheWindowTakesTheBoardsKeptEntryOnTheNextLoad) {
  NEED_DISPLAY();
  if (std::system("command -v oscdump >/dev/null 2>&1") != 0)
    SKIP_OR_FAIL_WITHOUT_PEER("oscdump") << "liblo-tools";
  const std::string board = home.path() + "/osc.zimble";
  std::unique_ptr<Process> oscdump;
  const std::string dumpPath = home.path() + "/oscdump.out";
  if (!inChild()) {
    const uint16_t deskPort = static_cast<uint16_t>(testenv::freeUdpPort());
    oscdump = std::make_unique<Process>(
        std::vector<std::string>{"/usr/bin/oscdump", "-L", std::to_string(deskPort)}, dumpPath);
    home.setEnv("ZIMBLE_TEST_DESK_PORT", std::to_string(deskPort));
    std::string text = readFile(repoRoot() + "/share/layouts/example.zimble");
    const size_t end = text.find("</BoardLayout>");
    ASSERT_NE(end, std::string::npos);
    text.insert(end,
                "\t<OSCServer name=\"Desk\" ipAddress=\"10.255.255.1\" portNumber=\"9\">\n"
                "\t\t<OSCExport zimbleID=\"gain\"/>\n\t</OSCServer>\n");
    std::ofstream(board) << text;
    quietLibraryLeaks(home);
    home.setEnv("ZIMBLE_TEST_BOARD", board);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // oscdump binds its port
  }
  EXPECT_EXIT(
      std::exit(runChild(
          {{board},
           [](ZimbleApp& app) {
             app.options().messageAutoCloseMs = 150;
             writeRegistryInt(settingsRoot, OSC_client, 1);
             writeRegistryString(settingsRoot, OSC_servers, "");
           },
           [](ZimbleApp& app) -> std::string {
             ZimbleMainWindow* window = ZimbleMainWindow::current();
             if (window == nullptr) return "no main window";
             auto* client =
                 dynamic_cast<OSCClientGUI*>(window->getToolWindow(ToolWindowKind::OSCClient));
             if (client == nullptr) return "no client window";
             if (!window->isCommandEnabled(kCmdOSCClient)) return "the Tools entry is disabled";
             wxCommandEvent command(wxEVT_MENU, kCmdOSCClient);
             window->GetEventHandler()->ProcessEvent(command);
             if (!client->IsShown()) return "the entry did not show the window";
             if (client->getList()->GetItemCount() != 0) return "a server listed at start";
             pressButton(client, OSCClientGUI::kAddId);
             if (client->getSelectedRow() != 0) return "Add selected no row";
             client->nameField()->ChangeValue("Desk");
             client->hostField()->ChangeValue("127.0.0.1");
             client->portField()->ChangeValue(std::getenv("ZIMBLE_TEST_DESK_PORT"));
             pressButton(client, OSCClientGUI::kApplyId);
             if (long(client->getList()->GetItemData(0)) < 0) return "Apply added no server";
             // The next load binds the board's entry to it.
             window->openFile(std::getenv("ZIMBLE_TEST_BOARD"));
             Zimble* gain = clientWindowModule(app, "Gain_0");
             if (gain == nullptr) return "Gain_0 missing";
             Parameter* p = gain->getParameter(0);
             p->getSource()->setParameterDouble(p, 0.5);
             p->getSource()->fireParameterUpdate(p, true);
             std::this_thread::sleep_for(std::chrono::milliseconds(300));
             app.getZimbleInstance()->modifiedFlag.store(0);
             return {};
           }})),
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(waitForText(dumpPath, "/Gain_0/Amplitude f -6.0206", 5000)) << readFile(dumpPath);
  const std::string log = home.log();
  EXPECT_NE(log.find("OSC server \"Desk\" (10.255.255.1:9) kept with the board"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("XMLSerializer: OSC server \"Desk\" bound to the configured server"),
            std::string::npos)
      << log;
  oscdump->terminate();
}

}  // namespace
