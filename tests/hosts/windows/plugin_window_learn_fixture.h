#pragma once
// A board under a private X server for the tests of a plug-in window's bars: the fake editor
// dialogs, xdotool clicks on a bar's controls, and the Sync choice's check against two of the
// board's transports.

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/frame.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "model/sync.h"
#include "modules/audio/sync_transport.h"
#include "tests/editors/fake_editor_dialogs.h"
#include "tests/engine/group_test_support.h"
#include "tests/hosts/windows/plugin_window_bars_support.h"
#include "tests/support/expected_peer.h"
#include "tests/toolkit/xvfb_session.h"

namespace korvane::testing {

class PluginWindowLearnFixture : public GroupFixture {
 protected:
  void SetUp() override {
    if (toolkit_test::XvfbSession::get() == nullptr)
      SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
      SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
    GroupFixture::SetUp();
    setEditorDialogs(&dialogs);
  }
  // After the test's window is closed.
  void TearDown() override {
    if (auto* s = toolkit_test::XvfbSession::get()) s->pump(20);
    setEditorDialogs(nullptr);
    GroupFixture::TearDown();
  }

  // xdotool clicks the bar's control; done when the condition holds.
  template <class Done>
  void click(wxFrame* window, int id, Done done, int timeoutMs = 3000) {
    wxWindow* control = window->FindWindow(id);
    ASSERT_NE(control, nullptr) << id;
    auto* session = toolkit_test::XvfbSession::get();
    window->Raise();
    session->pump(100);
    ASSERT_TRUE(clickCentreOf(control));
    EXPECT_TRUE(session->pumpUntil(done, timeoutMs))
        << "the click on control " << id << " did not arrive";
  }

  // With transports "Transport A" and "Transport B" on the board, the window that open() gives
  // lists them in its Sync choice, attaches the module to the one chosen and follows the removal
  // of that transport.
  template <class Open>
  void checkSyncChoiceFollowsTransports(SyncListener& module, Open open) {
    SyncTransport& first = member<SyncTransport>(*root);
    SyncTransport& second = member<SyncTransport>(*root);
    first.setName("Transport A");
    second.setName("Transport B");
    wxFrame* window = open();
    ASSERT_NE(window, nullptr);
    auto* sync = dynamic_cast<wxChoice*>(window->FindWindow(205));
    ASSERT_NE(sync, nullptr);
    EXPECT_TRUE(sync->IsShown()) << "the module follows sync sources";
    EXPECT_EQ(syncEntries(sync), (std::vector<std::string>{"None", "Transport A", "Transport B"}));
    EXPECT_EQ(sync->GetSelection(), 0);

    chooseSyncEntry(sync, sync->FindString("Transport B"));
    EXPECT_EQ(module.getSyncSource(), static_cast<SyncSource*>(&second));

    instance->getSyncSourceManager()->removeSource(&second);
    EXPECT_EQ(syncEntries(sync), (std::vector<std::string>{"None", "Transport A"}));
    EXPECT_EQ(sync->GetSelection(), 0);
    instance->getSyncSourceManager()->addSource(&second);
    module.setSyncSource(nullptr);
  }

  FakeEditorDialogs dialogs;
};

}  // namespace korvane::testing
