#pragma once
// Boards holding VST 2.x modules of the test plug-ins: the VST2 kinds created from their type
// ids as the VST2 factory creates them, and board texts of one module "v1".

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "registry/factory.h"
#include "tests/hosts/vst_module_test_support.h"
#include "tests/modules/support/board_file_render.h"
#include "tests/support/plugin_factory.h"

namespace korvane::testing {

// The VST2 kinds of the module tests, created from their type ids as the VST2 factory does.
class FixtureVSTKinds : public ZimbleFactory {
 public:
  static std::map<std::string, std::string>& paths() {
    static std::map<std::string, std::string> table;  // type id -> library path
    return table;
  }
  void getInfos(std::vector<ZimbleInfo>& out) override {
    for (const auto& [type, path] : paths()) out.emplace_back(type, type, "VST\t" + type);
  }
  Zimble* newInstance(ZimbleContext* context, const std::string& typeId) override {
    auto it = paths().find(typeId);
    if (it == paths().end()) return nullptr;
    auto* m = new ZimbleVST(typeId, "Fixture " + typeId, "Zimble Fixtures", it->second);
    m->setCachedChannelCounts(-1, -1);
    m->setContext(context);
    m->setName("Fixture");
    return m;
  }
  void clear() override {}
};

class VSTModuleBoards : public BoardFileRenderTest {
 protected:
  void SetUp() override {
    BoardFileRenderTest::SetUp();
    testenv::usePluginFactory<FixtureVSTKinds>();
  }
  void TearDown() override {
    FixtureVSTKinds::paths().clear();
    Factory::destroy();
    BoardFileRenderTest::TearDown();
  }
  static std::string zimbleText(const std::string& type, const std::string& params) {
    return "\t\t<Zimble id=\"v1\" type=\"" + type +
           "\" displayName=\"Plug\" processingMode=\"process\">\r\n" + params +
           "\t\t</Zimble>\r\n";
  }
  static std::string customDataText(const std::string& key, const std::string& value) {
    return "\t\t\t<CustomData name=\"" + key + "\">" + value + "</CustomData>\r\n";
  }
  static std::string parameterText(int id, const std::string& value) {
    return "\t\t\t<Parameter id=\"" + std::to_string(id) + "\">" + value + "</Parameter>\r\n";
  }
  // The text of parameter `id` of the module "v1" in a saved board, or "" when absent.
  static std::string savedValue(const std::string& file, int id) {
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string tag = "<Parameter id=\"" + std::to_string(id) + "\"";
    size_t at = text.find(tag);
    if (at == std::string::npos) return "";
    at = text.find('>', at) + 1;
    return text.substr(at, text.find('<', at) - at);
  }
  // Opens the saved board `name` and gives its VST module.
  ZimbleVST* reopenBoard(const std::string& name) {
    EXPECT_TRUE(instance->getDocument()->open(dir / name, nullptr));
    return dynamic_cast<ZimbleVST*>(onlyModule(instance->getDocument()->getMainGroup()));
  }
  Zimble* onlyModule(ZimbleGroup* group) {
    for (const auto& [uid, m] : group->getChildren())
      if (dynamic_cast<ZimbleVST*>(m) != nullptr) return m;
    return nullptr;
  }
};

}  // namespace korvane::testing
