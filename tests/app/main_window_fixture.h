#pragma once
// A main window over a real running instance (44100 Hz, 256 samples, an empty main group) under
// the private X server, with real keys through xdotool. Tests derive from the fixture and call
// open(); TearDown closes the window and releases the services.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/command_manager.h"
#include "app/main_window.h"
#include "board/body.h"
#include "board/patchbay.h"
#include "board/scene.h"
#include "engine/device_manager.h"
#include "engine/timers.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "main_test_env.h"
#include "model/gui_timer.h"
#include "model/records.h"
#include "tests/support/expected_peer.h"

namespace apptest {

inline int shell(const std::string& command) { return std::system(command.c_str()); }

// A module of kind T made, initialised and placed on the group's board at (left, top).
template <class T, class... A>
T* placeOnBoard(korvane::ZimbleInstance* instance, korvane::ZimbleGroup* group, int left, int top,
                A&&... args) {
  auto* m = new T(std::forward<A>(args)...);
  EXPECT_TRUE(m->init(instance, instance->getDSPInfo()));
  m->setViewRect(0, korvane::WindowRect(left, top, 0, 0));
  group->addZimble(m);
  return m;
}

class MainWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    x = session();
    if (!x) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
    korvane::Timer::setSettleMilliseconds(0);
    korvane::HostGUITimer::instance()->start();
    instance = std::make_unique<korvane::ZimbleInstance>();
    instance->init(44100, 256);
    group = korvane::ZimbleGroup::create();
    group->init(instance.get(), instance->getDSPInfo());
    instance->setMainGroup(group.get());
  }
  void TearDown() override {
    if (!x) return;
    closeWindow();
    korvane::ZimbleMainWindow::setParts(nullptr);
    korvane::DeviceManager* dm = korvane::DeviceManager::instance();
    if (instance && dm->isPlaying(instance.get(), true)) dm->playStopRequest(instance.get(), false);
    if (instance) instance->setMainGroup(static_cast<korvane::ZimbleGroup*>(nullptr));
    group.reset(nullptr);
    instance.reset();
    korvane::CommandManager::destroy();
    korvane::HostGUITimer::destroy();
    korvane::DeviceManager::destroy();
  }

  // The main window at that place, built, titled and shown.
  korvane::ZimbleMainWindow* open(wxPoint at = wxPoint(0, 0)) {
    window = new korvane::ZimbleMainWindow(nullptr, wxID_ANY, "Korvane Zimble", at,
                                           wxDefaultSize, wxDEFAULT_FRAME_STYLE, instance.get());
    window->buildGUI();
    window->updateTitle();
    window->Show();
    x->pump(100);
    return window;
  }
  // A new module of kind T on the main group at (left, top) of the board.
  template <class T, class... A>
  T* place(int left, int top, A&&... args) {
    return placeOnBoard<T>(instance.get(), group.get(), left, top, std::forward<A>(args)...);
  }
  // Before the window closes (handlers pushed by the test come off here).
  virtual void beforeClose() {}
  void closeWindow() {
    if (!window) return;
    beforeClose();
    // No question about unsaved changes.
    instance->modifiedFlag.store(0);
    window->Close(true);
    x->pumpUntil([] { return korvane::ZimbleMainWindow::current() == nullptr; }, 2000);
    window = nullptr;
  }
  // The X window of the (untitled) frame gets the keyboard.
  // It is looked for until the X server shows it: a loaded machine maps it late.
  void focusFrame() {
    std::string id;
    auto shown = [&] {
      id.clear();
      const char* search = "xdotool search --onlyvisible --name 'Untitled' 2>/dev/null | head -1";
      if (FILE* p = popen(search, "r")) {
        char buf[64] = {};
        if (fgets(buf, sizeof buf, p)) id = buf;
        pclose(p);
      }
      while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
      return !id.empty();
    };
    x->pumpUntil(shown, 20000);
    ASSERT_FALSE(id.empty()) << "no window titled Untitled";
    ASSERT_EQ(shell("xdotool windowfocus --sync " + id + " >/dev/null 2>&1"), 0);
    x->pump(100);
  }
  // The module's (first) body selected alone on the board window.
  void selectOnBoard(korvane::Zimble* module) {
    korvane::Scene* scene = window->getBoardWindow()->getScene();
    scene->unselectAll();
    std::vector<korvane::Body*> bodies;
    scene->bodiesOf(module, bodies);
    ASSERT_FALSE(bodies.empty());
    bodies.front()->setSelected(true);
  }
  // Keys through the X server (xdotool's names), then events for a while.
  void keys(const std::string& list) {
    ASSERT_EQ(shell("xdotool key --clearmodifiers --delay 40 " + list), 0);
    x->pump(300);
  }

  toolkit_test::XvfbSession* x = nullptr;
  std::unique_ptr<korvane::ZimbleInstance> instance;
  korvane::ZimbleGroupPtr group;
  korvane::ZimbleMainWindow* window = nullptr;
};

}  // namespace apptest
