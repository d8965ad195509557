// Set-up, host callback and parameters of VST 2.x plug-in modules: the host opcode table as a
// plug-in sees it before and after its module holds it, speaker arrangements and pin answers,
// the mirrored parameters and programs, the latency change that adds "Latency in samples" with
// the cables kept, and boards saved and opened again (also while a plug-in cannot load).

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "model/hosted_plugin.h"
#include "model/parameter_pool.h"
#include "model/unknown_zimble.h"
#include "registry/factory.h"
#include "tests/hosts/vst_module_board_support.h"
#include "tests/hosts/vst_module_test_support.h"
#include "tests/modules/support/board_file_render.h"
#include "tests/support/plugin_factory.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

class VSTModuleSetup : public VSTModuleFixture {};

using Answer = long long (*)(int, int);
using Text = const char* (*)(int, int);

TEST_F(VSTModuleSetup, HostOpcodesAnswerAsTabledBeforeAndAfterTheModuleHoldsThePlugin) {
  const std::string path = moduleFixture("module_hostcalls");
  std::string log;
  ZimbleVST* vst = nullptr;
  {
    testenv::CapturedLog captured;
    vst = place("module_hostcalls", kModuleHostCallsId, 2, 2);
    log = captured.text();
  }
  auto answer = fixtureFunction<Answer>(path, "fixtureAnswer");
  auto text = fixtureFunction<Text>(path, "fixtureText");
  ASSERT_TRUE(answer && text);
  const long long id = static_cast<uint32_t>(kModuleHostCallsId);
  struct Row {
    int opcode;
    long long detached, attached;
  };
  // Round 1 runs inside effOpen, before the module knows its channels (IOChanged is then only
  // logged) and before its time information exists.
  const Row rows[] = {{0, 0, 0},      {1, 2400, 2400}, {2, id, id},     {3, 1, 1},
                      {4, 0, 0},      {5, 0, 0},       {6, 0, 0},       {7, 0, 0},
                      {8, 0, 0},      {9, 0, 0},       {10, 0, 0},      {11, 0, 0},
                      {12, 0, 0},     {13, 0, 0},      {14, 0, 0},      {15, 0, 1},
                      {16, 44100, 44100}, {17, 256, 64}, {18, 256, 64}, {19, 256, 64},
                      {20, 0, 0},     {21, 0, 0},      {22, 0, 0},      {23, 2, 2},
                      {24, 1, 1},     {25, 0, 0},      {31, 0, 0},      {32, 1, 1},
                      {33, 1, 1},     {34, 1, 1},      {35, 0, 0},      {36, 0, 0},
                      {37, 1, 1},     {38, 1, 1},      {39, 0, 0},      {40, 0, 0},
                      {42, 0, 1},     {43, 0, 0},      {44, 0, 0},      {45, 0, 0},
                      {46, 1, 1},     {47, 0, 0},      {48, 0, 0},      {49, 0, 0},
                      {50, 0, 0}};
  for (const Row& r : rows) {
    EXPECT_EQ(answer(0, r.opcode), r.detached) << "opcode " << r.opcode << " detached";
    EXPECT_EQ(answer(1, r.opcode), r.attached) << "opcode " << r.opcode << " attached";
  }
  for (int round = 0; round < 2; ++round) {
    EXPECT_STREQ(text(round, 0), kVST2HostVendor);
    EXPECT_EQ(std::string(text(round, 0)).size(), 31u);
    EXPECT_STREQ(text(round, 1), "Zimble");
    EXPECT_EQ(text(round, 2), path) << "the library being loaded, then the module's own";
  }
  size_t unknown = 0;
  for (size_t at = log.find("VST Opcode unknown:50"); at != std::string::npos;
       at = log.find("VST Opcode unknown:50", at + 1))
    ++unknown;
  EXPECT_EQ(unknown, 2u);
  EXPECT_NE(log.find("iochanged with diff i/o called before being ready!"), std::string::npos);

  // Not attached at all (a probe): the fixed defaults.
  vst2::AEffect bare{};
  EXPECT_EQ(ZimbleVST::audioMaster(&bare, vst2::audioMasterGetSampleRate, 0, 0, nullptr, 0), 44100);
  EXPECT_EQ(ZimbleVST::audioMaster(nullptr, vst2::audioMasterGetBlockSize, 0, 0, nullptr, 0), 256);
  struct CanDo {
    const char* text;
    long long answer;
  };
  for (const CanDo& c : {CanDo{"offline", 0}, CanDo{"offlineX", 0}, CanDo{"sizeWindow", 1},
                         CanDo{"receiveVstTimeInfo", 1}, CanDo{"supportShell", 0},
                         CanDo{"AudioMulch.dynamicAudioMasterPinConnected=true", 0}}) {
    EXPECT_EQ(ZimbleVST::audioMaster(nullptr, vst2::audioMasterCanDo, 0, 0,
                                     const_cast<char*>(c.text), 0),
              c.answer)
        << c.text;
  }
  EXPECT_EQ(ZimbleVST::audioMaster(vst->getEffect(), vst2::audioMasterCanDo, 0, 0,
                                   const_cast<char*>("AudioMulch.dynamicAudioMasterPinConnected=true"), 0),
            1);
  EXPECT_TRUE(vst->isDynamicPins());
}

TEST_F(VSTModuleSetup, TimeInformationAskedWithoutTheCapabilityMakesTheModuleSyncableOnce) {
  ZimbleVST* vst = place("module_gain", kModuleGainId, 2, 2);
  ASSERT_FALSE(vst->hasFlags(kFlagSyncFollower));
  std::string log;
  {
    testenv::CapturedLog captured;
    for (int i = 0; i < 2; ++i) {
      EXPECT_NE(ZimbleVST::audioMaster(vst->getEffect(), vst2::audioMasterGetTime, 0, 0, nullptr,
                                       0),
                0);
    }
    log = captured.text();
  }
  EXPECT_TRUE(vst->hasFlags(kFlagSyncFollower));
  EXPECT_EQ(log.find("wants vstTimeInfo"), log.rfind("wants vstTimeInfo"));
  EXPECT_NE(log.find("wants vstTimeInfo"), std::string::npos);
}

TEST_F(VSTModuleSetup, CachedCountsAreNegotiatedAndPinsAnsweredFromThem) {
  struct Case {
    int cachedIn, cachedOut;
    uint32_t inputs, outputs;
    const char* line;
  };
  for (const Case& c : {Case{2, 6, 2, 6, "ioConfig successful with 2 ins 6 outs"},
                        Case{1, 1, 2, 8, "ioConfig failed reverting to 2 ins 8 outs"},
                        Case{-1, -1, 2, 8, "No io config using 2 ins 8 outs"}}) {
    SCOPED_TRACE(c.line);
    std::string log;
    ZimbleVST* vst = nullptr;
    {
      testenv::CapturedLog captured;
      vst = place("module_picky", kModulePickyId, 2, 8, c.cachedIn, c.cachedOut);
      log = captured.text();
    }
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_EQ(vst->portCount(kSideInput, PortKind::Sample), c.inputs);
    EXPECT_EQ(vst->portCount(kSideOutput, PortKind::Sample), c.outputs);
    EXPECT_EQ(vst->getPorts(kSideOutput)[1].name, "Pin 1");
    if (c.cachedIn == 2) {
      EXPECT_EQ(vst->pinConnected(0, 0), 0);
      EXPECT_EQ(vst->pinConnected(2, 0), 1);
      EXPECT_EQ(vst->pinConnected(5, 1), 0);
      EXPECT_EQ(vst->pinConnected(6, 1), 1);
    } else {
      EXPECT_EQ(vst->pinConnected(7, 1), 0) << "every pin connected";
    }
  }
}

TEST_F(VSTModuleSetup, PluginParametersAreModuleParametersAndProgramsThePresetNumber) {
  auto* vst = new ZimbleVST(vstTypeId(kModuleGainId, 2, 2), "module_gain", "Zimble Fixtures",
                            moduleFixture("module_gain"));
  vst->setContext(instance.get());
  EXPECT_TRUE(vst->setParameterTextById(0, "0.25"));  // before the plug-in exists
  EXPECT_TRUE(vst->setParameterTextById(kParamMode, "0"));
  ASSERT_TRUE(vst->init(instance.get(), dsp()));
  root->addZimble(vst);
  EXPECT_FLOAT_EQ(vst->getPluginParameter(0), 0.25f);
  struct Row {
    int32_t id;
    const char* name;
    bool exposed;
  };
  for (const Row& r : {Row{0, "Gain", true}, Row{1, "n/a", false}, Row{2, "", false}}) {
    Parameter* p = vst->getParameter(r.id);
    ASSERT_NE(p, nullptr) << r.id;
    EXPECT_EQ(p->getName(), r.name);
    EXPECT_EQ(p->isExposed(), r.exposed) << r.id;
    // The pool lists what can be linked and addressed: the exposed parameters only.
    EXPECT_EQ(ParameterPool::instance()->isRegistered(p), r.exposed) << r.id;
  }
  std::string text;
  vst->formatValue(vst->getParameter(0), text);
  EXPECT_EQ(text, "0.25 (x)");
  // Module side to plug-in and back.
  setValue(*vst, 0, 0.8);
  EXPECT_FLOAT_EQ(vst->getPluginParameter(0), 0.8f);
  // The plug-in's own editor moves it while the module is not processed: the module takes it
  // and the board is marked changed.
  vst2::AEffect* e = vst->getEffect();
  instance->modifiedFlag.store(0);
  ZimbleVST::audioMaster(e, vst2::audioMasterAutomate, 0, 0, nullptr, 0.125f);
  double value = 0.0;
  vst->getParameter(0)->getValue(value);
  EXPECT_DOUBLE_EQ(value, 0.125);
  EXPECT_EQ(instance->modifiedFlag.load(), 1);
  // Programs behind "Preset Number".
  Parameter* number = vst->getParameter(kParamPresetNumber);
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->getChoices(), (std::vector<std::string>{"Unity", "Half", "Silence"}));
  EXPECT_TRUE(number->isExposed());
  setValue(*vst, kParamPresetNumber, 1);
  vst->getParameter(0)->getValue(value);
  EXPECT_DOUBLE_EQ(value, 0.5);
  // A list change announced by the plug-in: ids above 0 go, new ones come.
  int32_t removeTwo[2] = {0, -3};
  ZimbleVST::audioMaster(e, vst2::audioMasterVendorSpecific, int32_t(0xdeadbeef), 0, removeTwo, 0);
  EXPECT_NE(vst->getParameter(0), nullptr);
  EXPECT_EQ(vst->getParameter(1), nullptr);
  EXPECT_EQ(vst->getParameter(2), nullptr);
  int32_t addOne[2] = {2, 1};
  EXPECT_EQ(ZimbleVST::audioMaster(e, vst2::audioMasterVendorSpecific, int32_t(0xdeadbeef), 0,
                                   addOne, 0),
            1);
  EXPECT_NE(vst->getParameter(2), nullptr);
}

TEST_F(VSTModuleSetup, ModulesOfOneLibraryShareItAndTheLastOneUnloadsIt) {
  const std::string path = moduleFixture("module_gain");
  ZimbleVST* first = place("module_gain", kModuleGainId, 2, 2);
  ZimbleVST* second = place("module_gain", kModuleGainId, 2, 2);
  EXPECT_EQ(VSTDLLCache::instance()->referenceCount(path), 2);
  EXPECT_NE(first->getEffect(), second->getEffect());
  delete root->removeZimble(first->getUID(), true, true, false);
  EXPECT_EQ(VSTDLLCache::instance()->referenceCount(path), 1);
  EXPECT_NE(VSTDLLCache::instance()->handle(path), nullptr);
  delete root->removeZimble(second->getUID(), true, true, false);
  EXPECT_EQ(VSTDLLCache::instance()->referenceCount(path), 0);
}

TEST_F(VSTModuleSetup, APluginClaimingThirtyTwoThousandParametersEndsUpWithNone) {
  std::string log;
  ZimbleVST* vst = nullptr;
  {
    testenv::CapturedLog captured;
    vst = place("module_gain_many", kModuleGainId, 2, 2);
    log = captured.text();
  }
  EXPECT_EQ(vst->getParameter(0), nullptr);
  const std::string report = "doesnt initialize variables and expect it to works?!";
  EXPECT_NE(log.find(report), std::string::npos);
  EXPECT_EQ(log.find(report), log.rfind(report));
}

TEST_F(VSTModuleSetup, LatencyAnnouncedAfterSetUpAddsItsOutputAndKeepsTheCablesAndTheMode) {
  InstanceServices services;  // the program's binding: the running board without a window
  instance->setServices(&services);
  auto& src = member<TestModule>(*root, TestModule::Ports{0, 2});
  for (const int32_t mode : {kModeProcessing, kModeMute, kModeBypass}) {
    SCOPED_TRACE(mode);
    ZimbleVST* vst = place("module_gain_late", kModuleGainId, 2, 2);
    auto& rec = member<Recorder>(*root, 2u);
    for (uint32_t ch = 0; ch < 2; ++ch) {
      ASSERT_TRUE(root->linkZimbles(cable(src, ch, *vst, ch), true));
      ASSERT_TRUE(root->linkZimbles(cable(*vst, ch, rec, ch), true));
    }
    vst->setMode(mode, false);
    ASSERT_EQ(vst->portCount(kSideOutput, PortKind::Sample), 2u);
    setValue(*vst, 1, 1.0);  // the fixture raises its delay to 64 and announces it
    EXPECT_EQ(vst->getLatency(), 64.0f);
    instance->OnIdle(20.0);  // the GUI thread applies event 13 (at once when announced on it)
    EXPECT_EQ(vst->portCount(kSideOutput, PortKind::Sample), 3u);
    EXPECT_EQ(vst->getPorts(kSideOutput)[2].name, kLatencyOutputName);
    std::vector<ZimbleLink> links;
    root->getLinksOf(vst->getUID(), links);
    EXPECT_EQ(links.size(), 4u);
    EXPECT_EQ(vst->getMode(), mode);  // the user's mode stays
  }
  instance->setServices(nullptr);
}

// ---- boards ----

TEST_F(VSTModuleBoards, ParametersSurviveASaveAndReload) {
  const std::string type = vstTypeId(kModuleGainId, 2, 2);
  FixtureVSTKinds::paths()[type] = moduleFixture("module_gain");
  ZimbleGroup* main = openBoardFile(
      "first.zimble", boardFileText(zimbleText(type, parameterText(0, "0.3") +
                                                          parameterText(1, "0.6")),
                                    ""));
  ASSERT_NE(main, nullptr);
  auto* vst = dynamic_cast<ZimbleVST*>(onlyModule(main));
  ASSERT_NE(vst, nullptr);
  ASSERT_TRUE(vst->getEffect() != nullptr);
  EXPECT_FLOAT_EQ(vst->getPluginParameter(0), 0.3f);
  setValue(*vst, 0, 0.45);
  const std::string saved = dir / "saved.zimble";
  ASSERT_TRUE(instance->getDocument()->save(saved, nullptr, false, false, false, true));
  ZimbleDocument* document = instance->getDocument();
  ASSERT_TRUE(document->open(saved, nullptr));
  vst = dynamic_cast<ZimbleVST*>(onlyModule(document->getMainGroup()));
  ASSERT_NE(vst, nullptr);
  EXPECT_FLOAT_EQ(vst->getPluginParameter(0), 0.45f);
  EXPECT_FLOAT_EQ(vst->getPluginParameter(1), 0.6f);
}

TEST_F(VSTModuleBoards, ThePluginIsResumedAndSuspendedInTurnThroughPlaysSettingsAndClose) {
  // The fixture counts a resume of a resumed plug-in, a suspend of a suspended one, processing
  // while suspended and a close while resumed; the library stays loaded to keep the count.
  const std::string library = moduleFixture("module_gain");
  void* held = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(held, nullptr);
  using Count = int (*)();
  auto faults = reinterpret_cast<Count>(::dlsym(held, "fixtureLifeCycleFaults"));
  ASSERT_NE(faults, nullptr);
  const int before = faults();
  const std::string type = vstTypeId(kModuleGainId, 2, 2);
  FixtureVSTKinds::paths()[type] = library;
  const std::string path = dir / "plays.zimble";
  std::ofstream(path, std::ios::binary) << boardFileText(zimbleText(type, ""), "");
  ASSERT_TRUE(instance->getDocument()->open(path, path.c_str()));
  auto renderBoard = [&] {
    ZimbleGroup* main = instance->getDocument()->getMainGroup();
    ASSERT_NE(main, nullptr);
    Zimble* vst = onlyModule(main);
    ASSERT_NE(vst, nullptr);
    auto& src = member<ConstantSource>(*main, [](int64_t s) { return 0.25 + 1e-4 * double(s % 64); });
    auto& rec = member<Recorder>(*main, 2u);
    for (uint32_t c = 0; c < 2; ++c) {
      ASSERT_TRUE(main->linkZimbles(cable(src, 0, *vst, c), true));
      ASSERT_TRUE(main->linkZimbles(cable(*vst, c, rec, c), true));
    }
    EXPECT_EQ(renderOffline(rec, 8).size(), 8u);
    setValue(*vst, kParamMode, kModeBypass);
    EXPECT_GE(renderOffline(rec, 16).size(), 16u);
    setValue(*vst, kParamMode, kModeProcessing);
    EXPECT_GE(renderOffline(rec, 24).size(), 24u);
    delete main->removeZimble(rec.getUID(), true, true, false);
    delete main->removeZimble(src.getUID(), true, true, false);
  };
  renderBoard();
  // New engine settings reload the board from its file.
  instance->resetStaticDSP(48000, 128, 0, 0, -1, true);
  renderBoard();
  instance->getDocument()->close();
  EXPECT_EQ(faults() - before, 0);
  ::dlclose(held);
}

TEST_F(VSTModuleBoards, AModuleWhosePluginCannotLoadKeepsTheBoardsValues) {
  // A library removed since the scan, one the loader refuses, one whose entry function throws.
  const std::string removed = dir / "gone.so";
  std::filesystem::copy_file(moduleFixture("module_gain"), removed);
  const std::string broken = dir / "broken.so";
  std::ofstream(broken) << "no library";
  for (const std::string& library : {removed, broken, moduleFixture("module_gain_throw_entry")}) {
    SCOPED_TRACE(library);
    const std::string type = vstTypeId(kModuleGainId, 2, 2);
    FixtureVSTKinds::paths()[type] = library;
    if (library == removed) std::filesystem::remove(removed);
    ZimbleGroup* main = openBoardFile(
        "kept.zimble", boardFileText(zimbleText(type, parameterText(0, "0.3") +
                                                           parameterText(2, "0.75")),
                                     ""));
    ASSERT_NE(main, nullptr);
    // The module stands in as a placeholder that keeps the board's element.
    ASSERT_EQ(main->getChildren().size(), 1u);
    EXPECT_NE(dynamic_cast<UnknownZimble*>(main->getChildren().begin()->second), nullptr);
    const std::string saved = dir / "kept-again.zimble";
    ASSERT_TRUE(instance->getDocument()->save(saved, nullptr, false, false, false, true));
    EXPECT_EQ(savedValue(saved, 0), "0.3");
    EXPECT_EQ(savedValue(saved, 2), "0.75");
  }
}

TEST_F(VSTModuleSetup, AModuleNamesTheFileOfItsPluginWhileItExists) {
  const std::string path = moduleFixture("module_gain");
  auto* vst = new ZimbleVST(vstTypeId(kModuleGainId, 2, 2), "module_gain", "Zimble Fixtures", path);
  EXPECT_EQ(hostedPluginFile(vst), path);
  delete vst;
  EXPECT_EQ(hostedPluginFile(vst), "");
}

}  // namespace
}  // namespace korvane::testing

