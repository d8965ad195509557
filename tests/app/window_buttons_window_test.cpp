// The buttons of the program's tool windows and dialogs on a real main window and board under
// the private X server (no window manager): each window opened from its Tools or Edit entry (the
// exported group parameters with Ctrl+0 on a group) shows every button at least at its label's
// size, inside the window and clear of the others, and a real click at the centre of each
// enabled wx button gives its command. The window's own action runs for the clicks that set up
// the next buttons (Add in the OSC client and the exported parameters, whose OK at last ends the
// dialog with the new exports); the other commands are taken before they act. The toolkit-drawn
// buttons (Media Pool, OSC Monitor, palette, Preferences) are checked for their layout.

#include <gtest/gtest.h>
#include <wx/anybutton.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/toplevel.h>
#include <wx/treectrl.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/command_manager.h"
#include "app/program_window_parts.h"
#include "board/patchbay.h"
#include "board_dialog_window_fixture.h"
#include "controls/cz01_text_button.h"
#include "dialogs/catalog_gui.h"
#include "dialogs/media_pool_gui.h"
#include "dialogs/osc_windows.h"
#include "dialogs/parameter_pool_gui.h"
#include "dialogs/pref_dialog.h"
#include "dialogs/virtual_parameters_dialog.h"
#include "dialogs/zimbles_palette.h"
#include "engine/group_services.h"
#include "engine/zimble_group.h"
#include "modal_dialog_watch.h"
#include "model/parameter.h"
#include "model/parameter_pool.h"
#include "modules/audio/bind_generators.h"
#include "osc/osc_client.h"
#include "osc/osc_monitor.h"
#include "osc/osc_server.h"
#include "registry/factory.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/model/zimble_test_support.h"
#include "tests/support/free_port.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"
#include "toolkit/view_container.h"
#include "widgets/k_buttons.h"

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;

// The title as a whole-name pattern of xdotool search.
std::string titlePattern(const wxString& title) {
  std::string out = "^";
  for (const char c : title.utf8_string()) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c == '\'' ? '.' : c;
  }
  return out + "$";
}

std::string labelOf(wxWindow* button) { return wxStripMenuCodes(button->GetLabel()).utf8_string(); }

// The shown program and standard buttons below a window, in the order of the window tree.
void collectButtons(wxWindow* w, std::vector<wxWindow*>& out) {
  for (wxWindow* child : w->GetChildren()) {
    if (child->IsTopLevel() || !child->IsShown()) continue;
    if (dynamic_cast<ButtonPanel*>(child) != nullptr || dynamic_cast<wxAnyButton*>(child) != nullptr)
      out.push_back(child);
    collectButtons(child, out);
  }
}

// The shown text buttons of a toolkit frame.
void collectTextButtons(VSTGUI::CViewContainer* container,
                        std::vector<VSTGUI::CZ01TextButton*>& out) {
  for (int32_t i = 0; i < container->getNbViews(); ++i) {
    VSTGUI::CView* view = container->getView(i);
    if (view == nullptr || !view->isVisible()) continue;
    if (auto* button = dynamic_cast<VSTGUI::CZ01TextButton*>(view)) out.push_back(button);
    if (auto* inner = dynamic_cast<VSTGUI::CViewContainer*>(view)) collectTextButtons(inner, out);
  }
}

// Checks the layout of a window's buttons at once, then clicks the enabled ones one after
// another with xdotool, one step per call of step(): from a pump loop, or from a modal dialog's
// timer while the dialog runs.
class ButtonProbe {
 public:
  // acting: the ids whose command goes on to the window; awaited: the ids of buttons that the
  // clicks before them enable. Without clicks only the layout is checked.
  ButtonProbe(wxTopLevelWindow* top, VSTGUI::CFrame* frame, std::set<int> acting,
              std::set<int> awaited, bool clicks = true)
      : top_(top),
        frame_(frame),
        acting_(std::move(acting)),
        awaited_(std::move(awaited)),
        clicks_(clicks) {}
  ~ButtonProbe() { release(); }

  // Runs after the command of the button with the id arrived (and its action ran).
  std::function<void(int)> afterCommand;
  std::vector<std::string> clicked, disabled;

  // One step; true once every button was checked and clicked.
  bool step() {
    if (finished_) return true;
    if (!started_) {
      // On the server and its answers handled (one more step) before anything is measured.
      if (!mapped_) {
        mapped_ = top_->IsShownOnScreen() &&
                  apptest::shell("xdotool search --onlyvisible --name '" +
                                 titlePattern(top_->GetTitle()) +
                                 "' windowraise >/dev/null 2>&1") == 0;
        return false;
      }
      started_ = true;
      checkLayout();
      if (!clicks_) next_ = buttons_.size();
    }
    if (waiting_ != nullptr) {
      if (arrived_ < 0) {
        if (Clock::now() - since_ > std::chrono::seconds(5)) {
          ADD_FAILURE() << title() << ": no command from a click on \"" << labelOf(waiting_)
                        << "\"";
          release();
          ++next_;
        }
        return false;
      }
      clicked.push_back(labelOf(waiting_));
      const int id = arrived_;
      release();
      ++next_;
      if (afterCommand) afterCommand(id);
      since_ = Clock::now();
      return false;
    }
    if (next_ >= buttons_.size()) {
      finished_ = true;
      return true;
    }
    wxWindow* b = buttons_[next_];
    if (!b->IsEnabled()) {
      // A button the set-up enables is waited for; any other is left alone.
      if (awaited_.count(b->GetId()) != 0 && Clock::now() - since_ < std::chrono::seconds(5))
        return false;
      if (awaited_.count(b->GetId()) != 0)
        ADD_FAILURE() << title() << ": \"" << labelOf(b) << "\" never enabled";
      disabled.push_back(labelOf(b));
      ++next_;
      return false;
    }
    waiting_ = b;
    arrived_ = -1;
    b->Bind(wxEVT_MENU, &ButtonProbe::onCommand, this);
    b->Bind(wxEVT_BUTTON, &ButtonProbe::onCommand, this);
    const wxRect r = b->GetScreenRect();
    since_ = Clock::now();
    apptest::shell("xdotool mousemove --sync " + std::to_string(r.x + r.width / 2) + " " +
                   std::to_string(r.y + r.height / 2) + " click 1");
    return false;
  }

 private:
  std::string title() const { return top_->GetTitle().utf8_string(); }
  void onCommand(wxCommandEvent& e) {
    if (e.GetEventObject() != waiting_) {
      e.Skip();
      return;
    }
    arrived_ = e.GetId();
    if (acting_.count(e.GetId()) != 0) e.Skip();
  }
  void release() {
    if (waiting_ == nullptr) return;
    waiting_->Unbind(wxEVT_MENU, &ButtonProbe::onCommand, this);
    waiting_->Unbind(wxEVT_BUTTON, &ButtonProbe::onCommand, this);
    waiting_ = nullptr;
  }
  void checkLayout() {
    collectButtons(top_, buttons_);
    const wxRect window = top_->GetScreenRect();
    for (size_t i = 0; i < buttons_.size(); ++i) {
      wxWindow* b = buttons_[i];
      const wxRect r = b->GetScreenRect();
      const wxSize text = b->GetTextExtent(wxStripMenuCodes(b->GetLabel()));
      EXPECT_GE(r.width, text.x) << title() << ": \"" << labelOf(b) << "\" " << r.width << "x"
                                 << r.height;
      EXPECT_GE(r.height, text.y) << title() << ": \"" << labelOf(b) << "\" " << r.width << "x"
                                  << r.height;
      EXPECT_TRUE(window.Contains(r)) << title() << ": \"" << labelOf(b) << "\" outside";
      for (size_t j = 0; j < i; ++j)
        EXPECT_FALSE(r.Intersects(buttons_[j]->GetScreenRect()))
            << title() << ": \"" << labelOf(b) << "\" over \"" << labelOf(buttons_[j]) << "\"";
    }
    if (frame_ == nullptr) return;
    std::vector<VSTGUI::CZ01TextButton*> views;
    collectTextButtons(frame_, views);
    wxWindow* canvas = VSTGUI::wxWindowOf(frame_);
    // View rectangles are zoomed already; their records keep the sizes at zoom 1.
    const double scale = frame_->getPixelScale();
    for (VSTGUI::CZ01TextButton* v : views) {
      const VSTGUI::ButtonStyle& style = v->getStyle();
      const VSTGUI::CRect& size = v->getViewSize();
      VSTGUI::CPoint corner(size.left, size.top);
      v->localToFrame(corner);
      const wxRect r(canvas->GetScreenPosition() +
                         wxPoint(int(corner.x * scale), int(corner.y * scale)),
                     wxSize(int(size.getWidth() * scale), int(size.getHeight() * scale)));
      EXPECT_TRUE(window.Contains(r)) << title() << ": \"" << style.title << "\" outside";
      if (style.title.empty() || style.font == nullptr) continue;
      double w = 0, h = 0;
      style.font->getTextExtent(style.title.c_str(), w, h);
      EXPECT_GE(style.viewRect.getWidth(), w) << title() << ": \"" << style.title << "\"";
      EXPECT_GE(style.viewRect.getHeight(), h) << title() << ": \"" << style.title << "\"";
    }
  }

  wxTopLevelWindow* top_;
  VSTGUI::CFrame* frame_;
  std::set<int> acting_, awaited_;
  std::vector<wxWindow*> buttons_;
  size_t next_ = 0;
  bool clicks_;
  bool mapped_ = false, started_ = false, finished_ = false;
  wxWindow* waiting_ = nullptr;
  int arrived_ = -1;
  Clock::time_point since_ = Clock::now();
};

class WindowButtonsWindowTest : public apptest::BoardDialogWindowFixture {
 protected:
  void SetUp() override {
    apptest::BoardDialogWindowFixture::SetUp();
    if (IsSkipped()) return;
    if (apptest::shell("command -v xdotool >/dev/null 2>&1") != 0)
      SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
    testing::useTemporarySettings();
    static const int bound = bindGeneratorKinds();
    (void)bound;
    writeRegistryInt(settingsRoot, OSC_server, 1);
    writeRegistryInt(settingsRoot, OSC_serverPort, testenv::freeUdpPort());
    writeRegistryString(settingsRoot, OSC_servers, "");
    OSCServer::instance();
    OSCMonitor::instance();
    OSCClient::instance();
    setOSCWindowMessage([this](wxWindow*, const std::string& text) { messages.push_back(text); });
    installGroupPoolBoard();
    installProgramWindowParts();
  }
  void TearDown() override {
    if (x) {
      for (const ParameterLink& l : ParameterPool::instance()->getLinks())
        ParameterPool::instance()->unlink(l.start, l.follower, nullptr);
    }
    apptest::BoardDialogWindowFixture::TearDown();
    if (!x) return;
    setOSCWindowMessage(nullptr);
    OSCClient::destroy();
    OSCMonitor::destroy();
    OSCServer::destroy();
    ParameterPool::setBoard(nullptr);
    writeRegistryInt(settingsRoot, OSC_server, 0);
  }
  Zimble* oscillator(ZimbleGroup* into, float x0, float y0) {
    Zimble* m = Factory::instance()->newInstance(instance.get(), "com.korvane.Oscillator", "");
    EXPECT_NE(m, nullptr);
    if (m == nullptr) return nullptr;
    EXPECT_TRUE(m->init(instance.get(), instance->getDSPInfo()));
    m->setViewRect(0, WindowRect(x0, y0, 0, 0));
    into->addZimble(m);
    return m;
  }
  // The menu from the keyboard, down to the entry with the id, then Return.
  void choose(const std::string& menuKey, int id) {
    ASSERT_NO_FATAL_FAILURE(focusFrame());
    int highlighted = -1;
    auto onHighlight = [&highlighted](wxMenuEvent& e) {
      highlighted = e.GetMenuId();
      e.Skip();
    };
    window->Bind(wxEVT_MENU_HIGHLIGHT, onHighlight);
    keys("alt+" + menuKey);
    for (int step = 0; step < 24 && highlighted != id; ++step) keys("Down");
    window->Unbind(wxEVT_MENU_HIGHLIGHT, onHighlight);
    ASSERT_EQ(highlighted, id) << "the entry was never highlighted";
    keys("Return");
  }
  // A tool window opened from its Tools entry, its buttons probed.
  void probeToolWindow(int command, wxTopLevelWindow* top, ButtonProbe& probe) {
    SCOPED_TRACE(top->GetTitle().utf8_string());
    ASSERT_NO_FATAL_FAILURE(choose("t", command));
    ASSERT_TRUE(x->pumpUntil([&] { return top->IsShownOnScreen(); }, 3000)) << "not shown";
    EXPECT_TRUE(x->pumpUntil([&] { return probe.step(); }, 60000)) << "probe unfinished";
    top->Show(false);
  }
  // The modal dialog of type D that the menu entry opens: its buttons probed while it runs,
  // then it is cancelled. Answers the labels of the buttons whose click gave their command.
  template <class D>
  std::vector<std::string> probeModalDialog(
      const std::string& menuKey, int command,
      const std::function<VSTGUI::CFrame*(D&)>& frameOf = nullptr) {
    std::unique_ptr<ButtonProbe> probe;
    bool done = false;
    apptest::ModalDialogWatch<D> watch([&](D& d) {
      if (!probe)
        probe = std::make_unique<ButtonProbe>(&d, frameOf ? frameOf(d) : nullptr,
                                              std::set<int>{}, std::set<int>{});
      if (!done && probe->step()) {
        done = true;
        d.EndModal(wxID_CANCEL);
      }
    });
    choose(menuKey, command);
    EXPECT_TRUE(x->pumpUntil([&] { return done; }, 20000)) << "the dialog was not probed";
    return probe ? probe->clicked : std::vector<std::string>();
  }
  // A real click on the row of a list.
  static void clickRow(wxListCtrl* list, long row) {
    wxRect r;
    ASSERT_TRUE(list->GetItemRect(row, r));
    const wxPoint at = list->ClientToScreen(wxPoint(r.x + 20, r.y + r.height / 2));
    apptest::shell("xdotool mousemove --sync " + std::to_string(at.x) + " " +
                   std::to_string(at.y) + " click 1");
  }

  std::vector<std::string> messages;
};

TEST_F(WindowButtonsWindowTest, ToolsWindowsShowEveryButtonAtItsLabelsSizeAndAClickOnItActs) {
  Zimble* a = oscillator(group.get(), 100, 100);
  Zimble* b = oscillator(group.get(), 300, 100);
  ASSERT_TRUE(a && b);
  // A link, so that the Parameters window has a row for its row buttons.
  ASSERT_TRUE(ParameterPool::instance()->link(a->getParameter(0), b->getParameter(0), nullptr,
                                               true));
  openBoard();

  auto* links = dynamic_cast<ParameterPoolGUI*>(window->getToolWindow(ToolWindowKind::ParameterPool));
  ASSERT_NE(links, nullptr);
  {
    ButtonProbe probe(links, nullptr, {},
                      {ParameterPoolGUI::kUnlinkId, ParameterPoolGUI::kReplaceSourceId,
                       ParameterPoolGUI::kReplaceTargetId});
    SCOPED_TRACE("Parameters");
    ASSERT_NO_FATAL_FAILURE(choose("t", kCmdParameterPool));
    ASSERT_TRUE(x->pumpUntil([&] { return links->IsShownOnScreen(); }, 3000));
    ASSERT_EQ(links->getLinkList()->GetItemCount(), 1);
    // The row selected by a click enables the row buttons.
    ASSERT_NO_FATAL_FAILURE(clickRow(links->getLinkList(), 0));
    EXPECT_TRUE(x->pumpUntil([&] { return probe.step(); }, 60000));
    EXPECT_EQ(probe.clicked, std::vector<std::string>({"Link", "Unlink", "Replace Link Source",
                                                      "Replace Link Target"}));
    links->Show(false);
  }

  auto* client = dynamic_cast<OSCClientGUI*>(window->getToolWindow(ToolWindowKind::OSCClient));
  ASSERT_NE(client, nullptr);
  {
    // Add acts: its new row enables Delete and Apply.
    ButtonProbe probe(client, nullptr, {OSCClientGUI::kAddId},
                      {OSCClientGUI::kDeleteId, OSCClientGUI::kApplyId});
    probeToolWindow(kCmdOSCClient, client, probe);
    EXPECT_EQ(probe.clicked, std::vector<std::string>({"Add", "Delete", "Apply"}));
    EXPECT_EQ(client->getList()->GetItemCount(), 1);
  }

  auto* server = dynamic_cast<OSCGUI*>(window->getToolWindow(ToolWindowKind::OSCServer));
  ASSERT_NE(server, nullptr);
  {
    ButtonProbe probe(server, nullptr, {}, {});
    probeToolWindow(kCmdOSCServer, server, probe);
    EXPECT_EQ(probe.clicked, std::vector<std::string>({"Apply", "Copy to Clipboard"}));
  }

  auto* manager = dynamic_cast<CatalogGUI*>(window->getToolWindow(ToolWindowKind::GroupManager));
  ASSERT_NE(manager, nullptr);
  {
    ButtonProbe probe(manager, nullptr, {}, {});
    probeToolWindow(kCmdGroupManager, manager, probe);
    EXPECT_EQ(probe.clicked.front(), "Set remote catalog");
  }

  auto* monitor = dynamic_cast<OSCMonitorGUI*>(window->getToolWindow(ToolWindowKind::OSCMonitor));
  ASSERT_NE(monitor, nullptr);
  {
    ButtonProbe probe(monitor, monitor->getFrame(), {}, {});
    probeToolWindow(kCmdOSCMonitor, monitor, probe);
  }

  auto* media = dynamic_cast<MediaPoolGUI*>(window->getToolWindow(ToolWindowKind::MediaPool));
  ASSERT_NE(media, nullptr);
  {
    ButtonProbe probe(media, media->getFrame(), {}, {});
    probeToolWindow(kCmdMediaPool, media, probe);
  }

  // The palette lives in the main window: its toolkit buttons and the toolbar's, laid out only
  // (the toolbar's commands would act on the board).
  auto* palette = dynamic_cast<ZimblesPalette*>(window->getPalette());
  ASSERT_NE(palette, nullptr);
  if (!palette->IsShown()) { ASSERT_NO_FATAL_FAILURE(choose("t", kCmdPalette)); }
  ASSERT_TRUE(x->pumpUntil([&] { return palette->IsShownOnScreen(); }, 3000));
  {
    ButtonProbe probe(window, palette->getFrame(), {}, {}, false);
    EXPECT_TRUE(x->pumpUntil([&] { return probe.step(); }, 10000));
  }
  EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(WindowButtonsWindowTest, EditDialogsAndExportedParametersShowEveryButtonAndAClickActs) {
  ZimbleGroup* inner = addGroup("Strip", 100, 100);
  ASSERT_NE(inner, nullptr);
  ASSERT_NE(oscillator(inner, 50, 50), nullptr);
  Patchbay* board = openBoard();

  // Tools > Find/Highlight: the name dialog's OK and Cancel.
  EXPECT_EQ(probeModalDialog<wxDialog>("t", kCmdFind),
            std::vector<std::string>({"OK", "Cancel"}));

  // Ctrl+0 on the group: Add acts on the module's parameters chosen in the tree, the middle of
  // the three rows clicked enables the row buttons, and OK at last ends the dialog with them.
  board->selectAll();
  {
    std::unique_ptr<ButtonProbe> probe;
    bool probed = false;
    apptest::ModalDialogWatch<VirtualParametersDialog> watch([&](VirtualParametersDialog& d) {
      if (!probe) {
        wxTreeItemIdValue c1, c2;
        const wxTreeItemId module = d.tree()->GetFirstChild(d.tree()->GetRootItem(), c1);
        d.tree()->Expand(module);
        int n = 0;
        for (wxTreeItemId p = d.tree()->GetFirstChild(module, c2); p.IsOk() && n < 3;
             p = d.tree()->GetNextChild(module, c2), ++n)
          d.tree()->SelectItem(p);
        probe = std::make_unique<ButtonProbe>(
            &d, nullptr, std::set<int>{VirtualParametersDialog::kAddId},
            std::set<int>{VirtualParametersDialog::kAddId, VirtualParametersDialog::kRemoveId,
                          VirtualParametersDialog::kUpId, VirtualParametersDialog::kDownId,
                          VirtualParametersDialog::kRenameId,
                          VirtualParametersDialog::kGUIControlId});
        probe->afterCommand = [&d](int id) {
          if (id == VirtualParametersDialog::kAddId && d.list()->GetItemCount() == 3)
            clickRow(d.list(), 1);
        };
      }
      if (!probed && probe->step()) {
        probed = true;
        // OK acts.
        const wxRect r = d.FindWindow(wxID_OK)->GetScreenRect();
        apptest::shell("xdotool mousemove --sync " + std::to_string(r.x + r.width / 2) + " " +
                       std::to_string(r.y + r.height / 2) + " click 1");
      }
    });
    keys("ctrl+0");
    ASSERT_TRUE(x->pumpUntil([&] { return inner->getExport(2) != nullptr; }, 60000));
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->clicked, std::vector<std::string>({"Add", "Remove", "Up", "Down", "Rename",
                                                       "GUI Control", "OK", "Cancel"}));
  }

  // Edit > Preferences: its toolkit buttons.
  probeModalDialog<PrefDialog>("e", kCmdPreferences,
                               [](PrefDialog& d) { return d.toolkitFrame(); });
}

}  // namespace
}  // namespace korvane
