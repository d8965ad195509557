// The parameter links window hears of pool changes on the thread that makes them: a link made
// from another thread is logged as an error line and left out of the window (which is only
// touched on the GUI thread); the same link made on the GUI thread shows its row.

#include <gtest/gtest.h>
#include <wx/listctrl.h>

#include <string>
#include <thread>

#include "dialogs/parameter_pool_gui.h"
#include "model/parameter_pool.h"
#include "tests/engine/group_test_support.h"
#include "tests/support/expected_peer.h"
#include "tests/support/test_env.h"
#include "tests/toolkit/xvfb_session.h"

namespace korvane::testing {
namespace {

class PairModule : public TestModule {
 public:
  PairModule() : TestModule(Ports{1, 1}) {
    a = insertParameter(new Parameter(this, 0, "A", 0.0, 1, true, "", 2, 0.0, 1.0, 0.01,
                                      kScalingLinear, ""));
    b = insertParameter(new Parameter(this, 1, "B", 0.0, 1, true, "", 2, 0.0, 1.0, 0.01,
                                      kScalingLinear, ""));
  }
  Parameter* a;
  Parameter* b;
};

class ParameterPoolGUIThreadTest : public GroupFixture {};

TEST_F(ParameterPoolGUIThreadTest, ALinkMadeOffTheGuiThreadIsLoggedAndSkipped) {
  toolkit_test::XvfbSession* x = toolkit_test::XvfbSession::get();
  if (x == nullptr) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
  PairModule* m = &member<PairModule>(*root);
  m->setName("Pair");
  ParameterPool* pool = ParameterPool::instance();
  pool->addParameterSource(m);
  auto* window = new ParameterPoolGUI(nullptr, wxDefaultPosition, wxSize(600, 600));
  window->Show(true);  // its list follows the pool from here on
  {
    testenv::CapturedLog log;
    std::thread other([&] { EXPECT_TRUE(pool->link(m->a, m->b, nullptr, true)); });
    other.join();
    EXPECT_NE(log.text().find("ParameterPoolGUI::linkAdded called off the GUI thread, skipped"),
              std::string::npos)
        << log.text();
  }
  EXPECT_EQ(window->getLinkList()->GetItemCount(), 0);
  pool->unlink(m->a, m->b, nullptr);
  ASSERT_TRUE(pool->link(m->a, m->b, nullptr, true));
  EXPECT_EQ(window->getLinkList()->GetItemCount(), 1);
  pool->unlink(m->a, m->b, nullptr);
  delete window;
  x->pump(50);
  pool->removeZimble(m, false);
}

}  // namespace
}  // namespace korvane::testing
