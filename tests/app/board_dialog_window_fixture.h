#pragma once
// The main window over a real board with the program's board dialogs installed, for the tests
// that open those dialogs from the board's keys and entries under the private X server.

#include <string>

#include "board/patchbay.h"
#include "dialogs/program_board_dialogs.h"
#include "main_window_fixture.h"

namespace apptest {

class BoardDialogWindowFixture : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    if (IsSkipped()) return;
    korvane::installBoardDialogs();
  }
  void TearDown() override {
    MainWindowFixture::TearDown();
    korvane::clearBoardDialogs();
  }
  // The main window with the board, the keyboard on the board window.
  korvane::Patchbay* openBoard() {
    open();
    window->SetSize(0, 0, 800, 600);
    korvane::Patchbay* board = window->getBoardWindow();
    board->refresh();
    x->pump(200);
    focusFrame();
    board->SetFocus();
    x->pump(100);
    return board;
  }
  // An empty group of that name on the board at (x0, y0); null when it did not start.
  korvane::ZimbleGroup* addGroup(const std::string& name, float x0, float y0) {
    auto* made = new korvane::ZimbleGroup(group.get());
    made->setName(name);
    const bool ready = made->init(instance.get(), instance->getDSPInfo());
    made->setViewRect(0, korvane::WindowRect(x0, y0, 0, 0));
    group->addZimble(made);
    return ready ? made : nullptr;
  }
  // xdotool's keys into the window titled `title`, in the background (the modal loop runs).
  static void keysInto(const std::string& title, const std::string& list) {
    // The window may not be on the server yet while its dialog starts: look for it a while.
    shell("(for i in $(seq 100); do id=$(xdotool search --name '^" + title +
          "$' | head -1); [ -n \"$id\" ] && break; sleep 0.05; done; "
          "xdotool windowfocus --sync $id; sleep 0.2; xdotool key --delay 120 " + list +
          ") >/dev/null 2>&1 &");
  }
};

}  // namespace apptest
