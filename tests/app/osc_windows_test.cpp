// The three OSC tool windows as the program installs them, on a real main window with the OSC
// server, monitor and client running, driven under the private X server with xdotool, liblo's
// oscsend and xclip: each opens from its Tools entry, its close box hides it and the entry shows
// the same window again; oscsend fills "Incoming messages" and "Copy" gives the text; the server
// window's tree shows a module's address and help and "Copy to Clipboard" gives the address; a
// port that could not be bound shows the server's error line and Apply tries again; ports
// outside 1..65535 are refused with the error box; leaving the port field applies it too; the
// server window never opened keeps its tree's control empty and, opened later, shows what a
// window open all along shows.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/program_window_parts.h"
#include "app/wx_timer_driver.h"
#include "controls/cz01_on_off_button.h"
#include "controls/cz01_text_button.h"
#include "dialogs/osc_windows.h"
#include "main_window_fixture.h"
#include "tree_lines.h"
#include "modules/audio/audio_level_meter.h"
#include "osc/osc_client.h"
#include "osc/osc_monitor.h"
#include "osc/osc_server.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/support/x_window_close.h"
#include "tests/support/free_port.h"
#include "tests/support/command_output.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"
#include "widgets/k_buttons.h"

namespace apptest {
namespace {

using korvane::OSCClient;
using korvane::OSCMonitor;
using korvane::OSCServer;
using korvane::ToolWindowKind;

std::string oscWindowsOutput(const std::string& command) { return testenv::trimmedCommandOutput(command); }

class OSCWindowsTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    if (IsSkipped()) return;
    for (const char* tool : {"xdotool", "xclip", "oscsend"}) {
      if (shell(std::string("command -v ") + tool + " >/dev/null 2>&1") != 0)
        SKIP_OR_FAIL_WITHOUT_PEER(tool);
    }
    port = testenv::freeUdpPort();
    korvane::writeRegistryInt(korvane::settingsRoot, korvane::OSC_server, 1);
    korvane::writeRegistryInt(korvane::settingsRoot, korvane::OSC_serverPort, port);
    korvane::writeRegistryString(korvane::settingsRoot, korvane::OSC_servers, "");
    for (const char* name : {"OSCMonitorGUI", "OSCClientGUI", "OSCGUI"})
      for (const char* item : {".x", ".y", ".w", ".h"})
        korvane::writeRegistryInt(korvane::settingsRoot, std::string(name) + item, -1);
    // The program's timer driver ticks the monitor, as in the program.
    korvane::HostGUITimer::setTimerDriver(korvane::wxGuiTimerDriver());
    korvane::HostGUITimer::instance()->start();
    OSCServer::instance();
    OSCMonitor::instance();
    OSCClient::instance();
    errors.clear();
    korvane::installProgramWindowParts();
    // The error boxes as the program shows them, recorded.
    korvane::setOSCWindowMessage(
        [this](wxWindow*, const std::string& text) { errors.push_back(text); });
    meter = new korvane::AudioLevelMeter;
    ASSERT_TRUE(meter->init(instance.get(), instance->getDSPInfo()));
    meter->setName("Meter");
    meter->setViewRect(0, korvane::WindowRect(120, 60, 0, 0));
    group->addZimble(meter);
    open();
    window->Bind(wxEVT_MENU_HIGHLIGHT, [this](wxMenuEvent& e) {
      highlighted = e.GetMenuId();
      e.Skip();
    });
  }
  void TearDown() override {
    MainWindowFixture::TearDown();
    if (!x) return;
    korvane::setOSCWindowMessage(nullptr);
    korvane::HostGUITimer::setTimerDriver(nullptr);
    OSCClient::destroy();
    OSCMonitor::destroy();
    OSCServer::destroy();
    korvane::writeRegistryInt(korvane::settingsRoot, korvane::OSC_server, 0);
  }

  // The Tools menu from the keyboard, down to the entry, then Return.
  void chooseFromTools(int id) {
    ASSERT_NO_FATAL_FAILURE(focusFrame());
    highlighted = -1;
    keys("alt+t");
    for (int step = 0; step < 14 && highlighted != id; ++step) keys("Down");
    ASSERT_EQ(highlighted, id) << "the Tools entry was never highlighted";
    keys("Return");
  }
  template <class Window>
  Window* tool(ToolWindowKind kind) {
    return dynamic_cast<Window*>(window->getToolWindow(kind));
  }
  bool click(wxWindow* w, int dx = -1, int dy = -1) {
    const wxPoint o = w->GetScreenPosition();
    const wxSize s = w->GetSize();
    const int px = o.x + (dx < 0 ? s.x / 2 : dx), py = o.y + (dy < 0 ? s.y / 2 : dy);
    const bool ok = shell("xdotool mousemove " + std::to_string(px) + " " + std::to_string(py) +
                          " click 1") == 0;
    x->pump(300);
    return ok;
  }
  // A click on a toolkit control of a frame (view units at zoom 1).
  bool clickView(VSTGUI::CFrame* frame, const VSTGUI::CRect& r) {
    wxWindow* w = VSTGUI::wxWindowOf(frame);
    const double zoom = frame->getZoom() * frame->getPixelScale();
    const wxPoint o = w->GetScreenPosition();
    const int px = o.x + int((r.left + r.right) / 2 * zoom);
    const int py = o.y + int((r.top + r.bottom) / 2 * zoom);
    const bool ok = shell("xdotool mousemove " + std::to_string(px) + " " + std::to_string(py) +
                          " click 1") == 0;
    x->pump(300);
    return ok;
  }
  // What xclip reads from the clipboard, pumping events while it asks.
  std::string clipboard() {
    std::atomic<bool> done{false};
    std::string text;
    std::thread reader([&] {
      if (FILE* pipe = popen("xclip -o -selection clipboard 2>/dev/null", "r")) {
        char buffer[256];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        pclose(pipe);
      }
      done = true;
    });
    x->pumpUntil([&] { return done.load(); }, 5000);
    reader.join();
    return text;
  }
  void send(const std::string& args) {
    ASSERT_EQ(shell("oscsend 127.0.0.1 " + std::to_string(port) + " " + args +
                    " >/dev/null 2>&1"),
              0);
  }

  int port = 0;
  int highlighted = -1;
  std::vector<std::string> errors;
  korvane::AudioLevelMeter* meter = nullptr;
};

TEST_F(OSCWindowsTest, EachToolsEntryShowsItsWindowWhichTheCloseBoxOnlyHides) {
  struct Case {
    int id;
    ToolWindowKind kind;
    const char* title;
  };
  const Case cases[] = {
      {korvane::kCmdOSCServer, ToolWindowKind::OSCServer, "OSC Server"},
      {korvane::kCmdOSCClient, ToolWindowKind::OSCClient, "OSC Client Config"},
      {korvane::kCmdOSCMonitor, ToolWindowKind::OSCMonitor, "OSC Monitor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    wxFrame* made = window->getToolWindow(c.kind);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(window->GetMenuBar()->IsEnabled(c.id));
    EXPECT_FALSE(made->IsShown());
    ASSERT_NO_FATAL_FAILURE(chooseFromTools(c.id));
    ASSERT_TRUE(x->pumpUntil([&] { return made->IsShown(); }, 3000));
    EXPECT_EQ(made->GetTitle(), c.title);
    const std::string id = oscWindowsOutput(std::string("xdotool search --onlyvisible --name '^") +
                                            c.title + "$' | head -1");
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(testenv::closeWindowLikeTheUser(id));
    ASSERT_TRUE(x->pumpUntil([&] { return !made->IsShown(); }, 3000));
    ASSERT_NO_FATAL_FAILURE(chooseFromTools(c.id));
    EXPECT_TRUE(x->pumpUntil([&] { return made->IsShown(); }, 3000));
    EXPECT_EQ(window->getToolWindow(c.kind), made) << "not the same window";
    made->Show(false);
  }
}

TEST_F(OSCWindowsTest, OscsendFillsIncomingMessagesAndCopyGivesTheText) {
  auto* monitor = tool<korvane::OSCMonitorGUI>(ToolWindowKind::OSCMonitor);
  ASSERT_NE(monitor, nullptr);
  ASSERT_NO_FATAL_FAILURE(chooseFromTools(korvane::kCmdOSCMonitor));
  ASSERT_TRUE(x->pumpUntil([&] { return monitor->getFrame()->getPaintCount() > 0; }, 3000));
  EXPECT_FALSE(OSCMonitor::instance()->isEnabled());
  ASSERT_TRUE(clickView(monitor->getFrame(), monitor->enableButton()->getViewSize()));
  ASSERT_TRUE(OSCMonitor::instance()->isEnabled()) << "Enable Monitoring did not switch it on";
  ASSERT_TRUE(OSCServer::instance()->isReceiving());
  send("/Meter/ZIM_nothing_here i 7");
  ASSERT_TRUE(x->pumpUntil([&] { return monitor->sectionLines(2) > 0; }, 5000))
      << "no line under Non-processed messages";
  // A global command reaches a method: an incoming line.
  send("/allwindows_hide i 0");
  ASSERT_TRUE(x->pumpUntil([&] { return monitor->sectionLines(0) > 0; }, 5000))
      << "no line under Incoming messages";
  const std::string incoming = monitor->sectionText(0);
  EXPECT_NE(incoming.find("allwindows_hide"), std::string::npos) << incoming;
  ASSERT_TRUE(clickView(monitor->getFrame(), monitor->copyButton(0)->getViewSize()));
  EXPECT_EQ(clipboard(), incoming);
  ASSERT_TRUE(clickView(monitor->getFrame(), monitor->clearButton(0)->getViewSize()));
  EXPECT_EQ(monitor->sectionText(0), "");
  EXPECT_EQ(monitor->sectionLines(0), 0u);
}

TEST_F(OSCWindowsTest, ServerTreeShowsAModulesAddressAndHelpAndCopiesTheAddress) {
  auto* server = tool<korvane::OSCGUI>(ToolWindowKind::OSCServer);
  ASSERT_NE(server, nullptr);
  ASSERT_NO_FATAL_FAILURE(chooseFromTools(korvane::kCmdOSCServer));
  ASSERT_TRUE(x->pumpUntil([&] { return server->IsShown(); }, 3000));
  wxTreeCtrl* tree = server->getTree();
  // Stopped with the box: the tree keeps its root alone; started again: the global commands
  // first, then every module.
  wxCheckBox* enable = server->getEnableBox();
  ASSERT_TRUE(enable->GetValue());
  ASSERT_TRUE(click(enable));
  ASSERT_FALSE(OSCServer::instance()->isRunning());
  EXPECT_EQ(tree->GetChildrenCount(tree->GetRootItem(), false), 0u);
  ASSERT_TRUE(click(enable));
  ASSERT_TRUE(OSCServer::instance()->isReceiving());
  wxTreeItemIdValue cookie;
  const wxTreeItemId first = tree->GetFirstChild(tree->GetRootItem(), cookie);
  ASSERT_TRUE(first.IsOk());
  EXPECT_FALSE(tree->ItemHasChildren(first)) << "a global command leaf comes first";
  const wxTreeItemId node = server->itemOfKey(meter->getUID());
  ASSERT_TRUE(node.IsOk()) << "no node for the module";
  EXPECT_EQ(std::string(tree->GetItemText(node).utf8_str()), "Meter");
  tree->Expand(node);
  tree->EnsureVisible(node);
  x->pump(200);
  wxRect r;
  ASSERT_TRUE(tree->GetBoundingRect(node, r, true));
  ASSERT_TRUE(click(tree, r.x + r.width / 2, r.y + r.height / 2));
  ASSERT_TRUE(x->pumpUntil([&] { return tree->GetSelection() == node; }, 2000));
  const std::string address(server->getAddressText()->GetLabel().utf8_str());
  EXPECT_EQ(address, "/Meter/");
  wxWindow* copy = server->FindWindow(korvane::OSCGUI::kCopyId);
  ASSERT_NE(copy, nullptr);
  ASSERT_TRUE(click(copy));
  EXPECT_EQ(clipboard(), address);

  // A command leaf: its address and the module's help text.
  const wxTreeItemId leaf = server->itemOfMethod(meter->getUID(), "monitor");
  ASSERT_TRUE(leaf.IsOk());
  tree->EnsureVisible(leaf);
  x->pump(200);
  ASSERT_TRUE(tree->GetBoundingRect(leaf, r, true));
  ASSERT_TRUE(click(tree, r.x + r.width / 2, r.y + r.height / 2));
  ASSERT_TRUE(x->pumpUntil([&] { return tree->GetSelection() == leaf; }, 2000));
  EXPECT_EQ(std::string(server->getAddressText()->GetLabel().utf8_str()), "/Meter/monitor");
  std::string help;
  ASSERT_TRUE(OSCServer::instance()->help(meter->getUID(), "monitor", help));
  EXPECT_FALSE(help.empty());
  EXPECT_EQ(std::string(server->getHelpText()->GetLabel().utf8_str()), help);
}

TEST_F(OSCWindowsTest, TheServerWindowNeverOpenedFillsWhenOpenedAsIfItHadBeenOpenAllAlong) {
  auto* server = tool<korvane::OSCGUI>(ToolWindowKind::OSCServer);
  ASSERT_NE(server, nullptr);
  // The same window made at the same time and shown at once follows every change as it comes.
  auto* shown = new korvane::OSCGUI(window, wxDefaultPosition, wxSize(430, 600));
  shown->Show(true);
  x->pump(100);
  // Modules get their addresses as the parameter pool gives them (a container, then its
  // command): nodes go before the first greater node with children, a renamed node keeps its
  // place, a module that left is gone.
  OSCServer* osc = OSCServer::instance();
  auto addModule = [&](const std::string& name) {
    auto* m = place<korvane::AudioLevelMeter>(100, 100);
    m->setName(name);
    EXPECT_TRUE(osc->addModuleCommand(m->getUID(), "monitor", m));
    return m;
  };
  addModule("Delta");
  korvane::AudioLevelMeter* alpha = addModule("Alpha");
  alpha->setName("Zulu");
  addModule("Charlie");
  korvane::AudioLevelMeter* gone = addModule("Echo");
  osc->removeModuleAddresses(gone);
  x->pump(100);

  EXPECT_FALSE(server->IsShown());
  EXPECT_FALSE(server->treeFilled());
  EXPECT_EQ(server->getTree()->GetCount(), 1u) << "the control holds more than its root";

  ASSERT_NO_FATAL_FAILURE(chooseFromTools(korvane::kCmdOSCServer));
  ASSERT_TRUE(x->pumpUntil([&] { return server->IsShown(); }, 3000));
  EXPECT_TRUE(server->treeFilled());
  const std::vector<std::string> lines = treeLines(server->getTree());
  EXPECT_EQ(lines, treeLines(shown->getTree()));
  // The module nodes in the order they took.
  std::vector<std::string> modules;
  for (const std::string& line : lines)
    if (line == "Charlie" || line == "Zulu" || line == "Delta" || line == "Echo")
      modules.push_back(line);
  EXPECT_EQ(modules, (std::vector<std::string>{"Charlie", "Zulu", "Delta"}));
  EXPECT_EQ(std::string(server->getTree()->GetItemText(server->itemOfKey(alpha->getUID())).utf8_str()),
            "Zulu");

  // From then on it follows the board as the other one does.
  addModule("Bravo");
  x->pump(100);
  EXPECT_EQ(treeLines(server->getTree()), treeLines(shown->getTree()));
  shown->Destroy();
  x->pump(100);
}

// The server tells its windows on the thread that changed the address space: a notice from
// another thread reaches the tree on the GUI thread, with keys that outlive the caller's.
TEST_F(OSCWindowsTest, TreeNoticesFromAnotherThreadArePostedToTheWindow) {
  auto* server = tool<korvane::OSCGUI>(ToolWindowKind::OSCServer);
  ASSERT_NE(server, nullptr);
  // Its tree's items are made when it opens.
  ASSERT_NO_FATAL_FAILURE(chooseFromTools(korvane::kCmdOSCServer));
  ASSERT_TRUE(x->pumpUntil([&] { return server->IsShown(); }, 3000));
  ASSERT_TRUE(server->itemOfKey("/").IsOk());
  std::thread other([&] {
    std::string key = "/";
    std::string name = "posted_leaf";
    server->methodAdded(key, name);
    key.assign(key.size(), 'x');
    name.assign(name.size(), 'x');
  });
  other.join();
  EXPECT_FALSE(server->itemOfMethod("/", "posted_leaf").IsOk()) << "ran off the GUI thread";
  ASSERT_TRUE(
      x->pumpUntil([&] { return server->itemOfMethod("/", "posted_leaf").IsOk(); }, 2000));
  const wxTreeItemId leaf = server->itemOfMethod("/", "posted_leaf");
  EXPECT_EQ(server->getTree()->GetItemParent(leaf), server->getTree()->GetRootItem());
  EXPECT_EQ(std::string(server->getTree()->GetItemText(leaf).utf8_str()), "posted_leaf");
}

TEST_F(OSCWindowsTest, AnUnboundPortShowsTheErrorLineApplyRetriesAndPortsOutOfRangeAreRefused) {
  auto* server = tool<korvane::OSCGUI>(ToolWindowKind::OSCServer);
  ASSERT_NE(server, nullptr);
  ASSERT_NO_FATAL_FAILURE(chooseFromTools(korvane::kCmdOSCServer));
  ASSERT_TRUE(x->pumpUntil([&] { return server->IsShown(); }, 3000));
  wxTextCtrl* field = server->getPortField();
  wxWindow* apply = server->FindWindow(korvane::OSCGUI::kApplyId);
  ASSERT_NE(apply, nullptr);
  auto typePort = [&](const std::string& text) {
    ASSERT_TRUE(click(field));
    keys("ctrl+a BackSpace");
    ASSERT_EQ(shell("xdotool type --delay 30 '" + text + "'"), 0);
    x->pump(200);
  };

  // Another socket holds the next port: the server fails there and says why.
  const int taken = testenv::freeUdpPort();
  const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(uint16_t(taken));
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_NO_FATAL_FAILURE(typePort(std::to_string(taken)));
  ASSERT_TRUE(click(apply));
  EXPECT_TRUE(OSCServer::instance()->isRunning());
  EXPECT_FALSE(OSCServer::instance()->isReceiving());
  const std::string line(server->getStatusText()->GetLabel().utf8_str());
  EXPECT_NE(line.find("unable to bind OSCServer port: " + std::to_string(taken)),
            std::string::npos)
      << line;
  // Freed, the same port again: Apply (here Return in the field) tries again.
  ::close(holder);
  ASSERT_TRUE(click(field));
  keys("Return");
  EXPECT_TRUE(OSCServer::instance()->isReceiving());
  EXPECT_EQ(OSCServer::instance()->boundPort(), taken);
  EXPECT_EQ(std::string(server->getStatusText()->GetLabel().utf8_str()), "");

  // 70000 is refused with the error box; the port stays.
  ASSERT_NO_FATAL_FAILURE(typePort("70000"));
  ASSERT_TRUE(click(apply));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "70000\nPort out of range (1..65535)");
  EXPECT_EQ(korvane::registryIntOr(korvane::settingsRoot, korvane::OSC_serverPort, 0), taken);
  EXPECT_EQ(OSCServer::instance()->boundPort(), taken);

  // The client window refuses it too, for a new server.
  auto* client = tool<korvane::OSCClientGUI>(ToolWindowKind::OSCClient);
  ASSERT_NE(client, nullptr);
  ASSERT_NO_FATAL_FAILURE(chooseFromTools(korvane::kCmdOSCClient));
  ASSERT_TRUE(x->pumpUntil([&] { return client->IsShown(); }, 3000));
  ASSERT_TRUE(click(client->FindWindow(korvane::OSCClientGUI::kAddId)));
  ASSERT_EQ(client->getSelectedRow(), 0);
  EXPECT_EQ(std::string(client->nameField()->GetValue().utf8_str()), "New OSC Server");
  ASSERT_TRUE(click(client->portField()));
  keys("ctrl+a BackSpace");
  ASSERT_EQ(shell("xdotool type --delay 30 70000"), 0);
  x->pump(200);
  ASSERT_TRUE(click(client->FindWindow(korvane::OSCClientGUI::kApplyId)));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], "New OSC Server\nPort out of range (1..65535)");
  std::vector<int32_t> ids;
  OSCClient::instance()->getServerIds(ids);
  EXPECT_TRUE(ids.empty());
}

// The port field is applied when the focus leaves it, by Tab or by a click elsewhere, as by
// Enter: the server listens where the field says, and oscsend's datagram to that port reaches
// it. A port out of range gets the error box and text that is no number none; either way the
// field shows the port listened on again.
TEST_F(OSCWindowsTest, LeavingThePortFieldAppliesItOrShowsThePortListenedOnAgain) {
  auto* server = tool<korvane::OSCGUI>(ToolWindowKind::OSCServer);
  ASSERT_NE(server, nullptr);
  ASSERT_NO_FATAL_FAILURE(chooseFromTools(korvane::kCmdOSCServer));
  ASSERT_TRUE(x->pumpUntil([&] { return server->IsShown(); }, 3000));
  ASSERT_TRUE(OSCServer::instance()->isReceiving());
  wxTextCtrl* field = server->getPortField();
  auto fieldText = [&] { return std::string(field->GetValue().utf8_str()); };
  auto typeIntoField = [&](const std::string& text) {
    ASSERT_TRUE(click(field));
    ASSERT_TRUE(x->pumpUntil([&] { return field->HasFocus(); }, 3000)) << "the field has no focus";
    ASSERT_EQ(shell("xdotool key --clearmodifiers ctrl+a BackSpace"), 0);
    ASSERT_EQ(shell("xdotool type --delay 30 '" + text + "'"), 0);
    ASSERT_TRUE(x->pumpUntil([&] { return fieldText() == text; }, 3000)) << fieldText();
  };
  auto tab = [&] { ASSERT_EQ(shell("xdotool key --clearmodifiers Tab"), 0); };

  struct Leave {
    const char* how;
    std::function<void()> leave;
  };
  const Leave leaves[] = {
      {"Tab", tab},
      {"a click on the tree", [&] { ASSERT_TRUE(click(server->getTree())); }},
  };
  for (const Leave& way : leaves) {
    SCOPED_TRACE(way.how);
    const int next = testenv::freeUdpPort();
    ASSERT_NE(next, OSCServer::instance()->boundPort());
    ASSERT_NO_FATAL_FAILURE(typeIntoField(std::to_string(next)));
    way.leave();
    ASSERT_TRUE(x->pumpUntil(
        [&] {
          return OSCServer::instance()->boundPort() == next &&
                 OSCServer::instance()->isReceiving();
        },
        5000))
        << "still listening on " << OSCServer::instance()->boundPort();
    EXPECT_EQ(fieldText(), std::to_string(next));
    EXPECT_EQ(korvane::registryIntOr(korvane::settingsRoot, korvane::OSC_serverPort, 0), next);
    const uint64_t before = OSCServer::instance()->counters().datagrams.load();
    ASSERT_EQ(shell("oscsend 127.0.0.1 " + std::to_string(next) +
                    " /Meter/ZIM_nothing_here i 7 >/dev/null 2>&1"),
              0);
    EXPECT_TRUE(x->pumpUntil(
        [&] { return OSCServer::instance()->counters().datagrams.load() > before; }, 5000))
        << "nothing arrived on port " << next;
  }

  const int listened = OSCServer::instance()->boundPort();
  ASSERT_NO_FATAL_FAILURE(typeIntoField("70000"));
  ASSERT_NO_FATAL_FAILURE(tab());
  ASSERT_TRUE(x->pumpUntil([&] { return !errors.empty(); }, 5000)) << "no error box";
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "70000\nPort out of range (1..65535)");
  EXPECT_TRUE(x->pumpUntil([&] { return fieldText() == std::to_string(listened); }, 3000))
      << fieldText();
  EXPECT_EQ(OSCServer::instance()->boundPort(), listened);

  ASSERT_NO_FATAL_FAILURE(typeIntoField("80a"));
  ASSERT_NO_FATAL_FAILURE(tab());
  EXPECT_TRUE(x->pumpUntil([&] { return fieldText() == std::to_string(listened); }, 3000))
      << fieldText();
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(OSCServer::instance()->boundPort(), listened);
  EXPECT_TRUE(OSCServer::instance()->isReceiving());
}


// What the user typed into the client window's fields is the server "Add" adds: on the new row
// Add made, that row becomes the server; beside a stored server, a second one joins it and the
// first stays as it was. Add with nothing typed gives a fresh row with the defaults.
TEST_F(OSCWindowsTest, AddTakesTheServerTypedIntoTheFields) {
  auto* client = tool<korvane::OSCClientGUI>(ToolWindowKind::OSCClient);
  ASSERT_NE(client, nullptr);
  ASSERT_NO_FATAL_FAILURE(chooseFromTools(korvane::kCmdOSCClient));
  ASSERT_TRUE(x->pumpUntil([&] { return client->IsShown(); }, 3000));
  auto text = [](wxTextCtrl* field) { return std::string(field->GetValue().utf8_str()); };
  auto typeInto = [&](wxTextCtrl* field, const std::string& typed) {
    ASSERT_TRUE(click(field));
    ASSERT_TRUE(x->pumpUntil([&] { return field->HasFocus(); }, 3000));
    keys("ctrl+a BackSpace");
    ASSERT_EQ(shell("xdotool type --delay 30 '" + typed + "'"), 0);
    ASSERT_TRUE(x->pumpUntil([&] { return text(field) == typed; }, 3000)) << text(field);
  };
  auto servers = [] {
    std::vector<int32_t> ids;
    OSCClient::instance()->getServerIds(ids);
    std::vector<std::string> out;
    for (int32_t id : ids) {
      std::string name, host;
      uint32_t port = 0;
      if (OSCClient::instance()->getServer(id, name, host, port))
        out.push_back(name + " " + host + ":" + std::to_string(port));
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  auto rows = [&] {
    std::vector<std::string> out;
    for (long row = 0; row < client->getList()->GetItemCount(); ++row)
      out.push_back(std::string(client->getList()->GetItemText(row).utf8_str()));
    return out;
  };
  wxWindow* add = client->FindWindow(korvane::OSCClientGUI::kAddId);
  ASSERT_NE(add, nullptr);

  ASSERT_TRUE(click(add));
  ASSERT_EQ(client->getSelectedRow(), 0);
  ASSERT_NO_FATAL_FAILURE(typeInto(client->nameField(), "Desk"));
  ASSERT_NO_FATAL_FAILURE(typeInto(client->hostField(), "127.0.0.2"));
  ASSERT_NO_FATAL_FAILURE(typeInto(client->portField(), "9123"));
  ASSERT_TRUE(click(add));
  EXPECT_EQ(servers(), std::vector<std::string>{"Desk 127.0.0.2:9123"});
  EXPECT_EQ(rows(), std::vector<std::string>{"Desk"});
  EXPECT_EQ(text(client->nameField()), "Desk");
  EXPECT_EQ(text(client->hostField()), "127.0.0.2");
  EXPECT_EQ(text(client->portField()), "9123");

  // The stored server selected, edited and added: a second server, the first untouched.
  ASSERT_NO_FATAL_FAILURE(typeInto(client->nameField(), "Stage"));
  ASSERT_NO_FATAL_FAILURE(typeInto(client->portField(), "9124"));
  ASSERT_TRUE(click(add));
  EXPECT_EQ(servers(), (std::vector<std::string>{"Desk 127.0.0.2:9123", "Stage 127.0.0.2:9124"}));
  EXPECT_EQ(rows(), (std::vector<std::string>{"Desk", "Stage"}));
  EXPECT_EQ(client->getSelectedRow(), 1);
  EXPECT_EQ(text(client->nameField()), "Stage");
  EXPECT_EQ(text(client->portField()), "9124");

  // Nothing typed since: a fresh row with the defaults, no server yet.
  ASSERT_TRUE(click(add));
  EXPECT_EQ(rows(), (std::vector<std::string>{"Desk", "Stage", "New OSC Server"}));
  EXPECT_EQ(text(client->nameField()), "New OSC Server");
  EXPECT_EQ(text(client->portField()), "5000");
  EXPECT_EQ(servers().size(), 2u);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace apptest
