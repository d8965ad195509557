// A Debian plug-in's own editor (lsp-plugins-vst, the first with an editor) in the editor window
// under a private X server: after a few idle ticks a screenshot of the editor area is not blank,
// and closing the window closes the editor (the address checker's leak check covers it).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "hosts/vst2/vst2_editor_gui.h"
#include "tests/hosts/vst_module_test_support.h"
#include "tests/support/command_output.h"
#include "tests/support/expected_peer.h"
#include "tests/toolkit/xvfb_session.h"

namespace korvane::testing {
namespace {

constexpr const char* kLspFolder = "/usr/lib/vst/lsp-plugins";

class VSTRealEditorTest : public VSTModuleFixture {};

TEST_F(VSTRealEditorTest, AnLspEditorDrawsIntoTheEditorAreaAndClosesWithTheWindow) {
  auto* session = toolkit_test::XvfbSession::get();
  if (session == nullptr) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
  if (std::system("command -v import >/dev/null 2>&1") != 0)
    SKIP_OR_FAIL_WITHOUT_PEER("imagemagick");
  std::vector<std::string> candidates;
  if (std::filesystem::is_directory(kLspFolder)) {
    for (const auto& e : std::filesystem::directory_iterator(kLspFolder))
      if (e.path().extension() == ".so") candidates.push_back(e.path().string());
  }
  std::sort(candidates.begin(), candidates.end());
  ZimbleVST* module = nullptr;
  for (size_t i = 0; i < candidates.size() && i < 6 && module == nullptr; ++i) {
    ZimbleVST* tried = placeLibrary(candidates[i], "LSP", 0, 2, 2, -1, -1, true);
    if (tried != nullptr && tried->getEffect() != nullptr &&
        (tried->getEffect()->flags & vst2::effFlagsHasEditor) != 0)
      module = tried;
  }
  if (module == nullptr) SKIP_OR_FAIL_WITHOUT_PEER("lsp-plugins-vst (a plug-in with an editor)");

  module->openGUI(nullptr);
  VSTGui* window = module->getEditorWindow();
  ASSERT_NE(window, nullptr);
  const unsigned long area = window->editorAreaWindowId();
  ASSERT_NE(area, 0ul);
  for (int tick = 0; tick < 40; ++tick) {
    session->pump(25);
    module->onGuiIdle(25.0);
  }
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", area);
  const std::string png = ::testing::TempDir() + "/vst2_lsp_editor.png";
  // The number of distinct colours in the area: a blank area has one.
  const std::string colours = testenv::trimmedCommandOutput(
      std::string("import -window ") + id + " " + png + " && convert " + png +
      " -format '%k' info:");
  EXPECT_GT(std::atoi(colours.c_str()), 8) << colours;

  module->closeGUI();
  EXPECT_EQ(module->getEditorWindow(), nullptr);
  bool open = true;
  module->getParameter(kParamOpenUI)->getValue(open);
  EXPECT_FALSE(open);
  // Opened again after the close, the editor comes back.
  module->openGUI(nullptr);
  ASSERT_NE(module->getEditorWindow(), nullptr);
  for (int tick = 0; tick < 40; ++tick) {
    session->pump(25);
    module->onGuiIdle(25.0);
  }
  module->closeGUI();
}

}  // namespace
}  // namespace korvane::testing
