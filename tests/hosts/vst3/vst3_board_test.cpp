// Boards holding a VST3 module of the test bundles: the parameter values and the component's
// and the controller's state survive a save and a reload (a python3 reader after the public
// formats decodes the saved state); a saved state comes back exactly in component, controller
// and parameter, and renders as before the save; a state failing its checksum reaches neither
// component nor controller; a board whose bundle is gone keeps the saved values; a VST 2.x
// plug-in's saved chunk reaches the VST3 class replacing it; preset files written and read
// back; units name the parameters, and "Preset Number" offers the plug-in's programs, then its
// preset files; randomize and mutate leave the parameters the plug-in's MIDI mapping drives.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "hosts/vst3/zimble_vst3.h"
#include "model/unknown_zimble.h"
#include "model/parameter.h"
#include "registry/factory.h"
#include "runtime/state_block.h"
#include "tests/hosts/vst3/vst3_scan_support.h"
#include "tests/hosts/vst3/vst3_state_support.h"
#include "tests/modules/support/board_file_render.h"
#include "tests/support/command_output.h"
#include "tests/support/eventually.h"
#include "tests/support/plugin_factory.h"
#include "tests/support/source_path.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

const std::string kGainView = "{5A474E33-0000-0000-5A69-6D626C654733}";
const std::string kGainSingle = "{5A474E34-0000-0000-5A69-6D626C654734}";
const std::string kGainMapped = "{5A474E35-0000-0000-5A69-6D626C654735}";
const std::string kGainStateless = "{5A474E37-0000-0000-5A69-6D626C654737}";

// The VST 2.x gain fixture's unique id ("Zgan").
constexpr uint32_t kZganId = 0x5A67616E;

// The gain bundle's class, created from its type id as the VST3 factory creates it; "gone":
// the class of a bundle no longer on disk; "replaced": the class created in place of the VST
// 2.x gain fixture.
class FixtureVST3Kinds : public ZimbleFactory {
 public:
  void getInfos(std::vector<ZimbleInfo>& out) override {
    out.emplace_back(vst3test::kGain, "Fixture Gain", "VST3\tZimble Tests\tFixture Gain");
    out.emplace_back("gone", "Gone", "VST3\tZimble Tests\tGone");
    out.emplace_back("replaced", "Replaced", "VST3\tZimble Tests\tReplaced");
    out.emplace_back(kGainView, "Fixture Gain View", "VST3\tZimble Tests\tFixture Gain View");
    out.emplace_back(kGainSingle, "Fixture Gain Single", "VST3\tZimble Tests\tFixture Gain Single");
    out.emplace_back(kGainMapped, "Fixture Gain Mapped", "VST3\tZimble Tests\tFixture Gain Mapped");
    out.emplace_back(kGainStateless, "Fixture Gain Stateless",
                     "VST3\tZimble Tests\tFixture Gain Stateless");
  }
  Zimble* newInstance(ZimbleContext* context, const std::string& typeId) override {
    struct Kind {
      const std::string& id;
      const char* name;
      const char* bundle;
    };
    for (const Kind& k : {Kind{kGainView, "Fixture Gain View", "view/GainView.vst3"},
                          Kind{kGainSingle, "Fixture Gain Single", "single/GainSingle.vst3"},
                          Kind{kGainMapped, "Fixture Gain Mapped", "mapped/GainMapped.vst3"},
                          Kind{kGainStateless, "Fixture Gain Stateless",
                               "stateless/GainStateless.vst3"}}) {
      if (typeId != k.id) continue;
      auto* m = new ZimbleVST3(typeId, k.name, "Zimble Tests", vst3test::fixture(k.bundle), typeId);
      m->setContext(context);
      m->setName("Fixture Gain View_0");
      return m;
    }
    std::string bundle = vst3test::fixture("Gain.vst3");
    if (typeId == "gone") bundle = "/nonexistent/Gone.vst3";
    if (typeId != vst3test::kGain && typeId != "gone" && typeId != "replaced") return nullptr;
    auto* m = new ZimbleVST3(vst3test::kGain, "Fixture Gain", "Zimble Tests", bundle, typeId);
    if (typeId == "replaced") m->setReplacedVST2Id(kZganId);
    m->setContext(context);
    m->setName("Fixture Gain_0");
    return m;
  }
  void clear() override {}
};

// The fixture's state of a gain: a tag and the gain as a little-endian double.
std::vector<uint8_t> fixtureState(const char* tag, double gain) {
  std::vector<uint8_t> bytes(tag, tag + 4);
  const auto* g = reinterpret_cast<const uint8_t*>(&gain);
  bytes.insert(bytes.end(), g, g + 8);
  return bytes;
}

std::string customData(const std::string& name, const std::string& value) {
  return "\t\t\t<CustomData name=\"" + name + "\">" + value + "</CustomData>\r\n";
}

// A module of the board with the gain's text `gain`.
std::string moduleText(const std::string& type, const std::string& inner,
                       const std::string& gain = "0.25") {
  return "\t\t<Zimble id=\"v1\" type=\"" + type +
         "\" displayName=\"Plug\" processingMode=\"process\">\r\n"
         "\t\t\t<Parameter id=\"1\">" + gain + "</Parameter>\r\n" +
         inner + "\t\t</Zimble>\r\n";
}

class VST3Boards : public BoardFileRenderTest {
 protected:
  void SetUp() override {
    BoardFileRenderTest::SetUp();
    testenv::usePluginFactory<FixtureVST3Kinds>();
  }
  void TearDown() override {
    Factory::destroy();
    BoardFileRenderTest::TearDown();
  }
  ZimbleVST3* module() {
    for (const auto& [uid, m] : instance->getDocument()->getMainGroup()->getChildren())
      if (auto* v = dynamic_cast<ZimbleVST3*>(m)) return v;
    return nullptr;
  }
  double gain() {
    double value = -1;
    if (ZimbleVST3* m = module(); m != nullptr && m->getParameter(1) != nullptr)
      m->getParameter(1)->getValue(value);
    return value;
  }
  // What the python3 reader makes of a saved board or preset file.
  static std::string readBack(const std::string& kind, const std::string& path) {
    return testenv::trimmedCommandOutput(
        "python3 " + testenv::sourceFolder(__FILE__) + "/read_vst3_state.py " + kind + " '" + path + "'");
  }
};

TEST_F(VST3Boards, ParameterValuesAndStateValuesSurviveSaveAndReload) {
  ASSERT_NE(openBoardFile("board.zimble", boardFileText(moduleText(vst3test::kGain, ""), "")),
            nullptr);
  ZimbleVST3* vst3 = module();
  ASSERT_NE(vst3, nullptr);
  ASSERT_TRUE(vst3->isLoaded());
  EXPECT_EQ(gain(), 0.25) << "the saved value reaches the parameter made at init";

  const std::string first = saveBoardAs("first.zimble");
  EXPECT_NE(first.find("<Parameter id=\"1\""), std::string::npos) << first;
  // The controller took the board's value; the component has not processed it yet.
  EXPECT_EQ(readBack("board", (dir / "first.zimble")),
            "v1 VST3ComponentState 12 ZGST 000000000000e03f\n"
            "v1 VST3ControllerState 12 ZGCT 000000000000d03f");
  ASSERT_TRUE(instance->getDocument()->open(dir / "first.zimble", nullptr));
  EXPECT_EQ(gain(), 0.25);
  EXPECT_EQ(saveBoardAs("second.zimble"), first);
  // The board's value is newer than the component's state it was saved with: it follows the
  // state to the processor.
  module()->start();
  module()->process();
  module()->stop();
  module()->preSave();
  EXPECT_EQ(vst3test::savedGain(*module(), "VST3ComponentState"), 0.25);
}

// A saved component state holding a gain that the board's six decimals cannot carry: the
// component takes it and the controller too, through setComponentState (the stateless one has no
// state of its own that could give it the gain); the module's parameter reads it back, and the
// board's rounded text never reaches the processor after it. A render after a save and a
// reopen equals the render before, and the two saves are the same text. Without a saved state
// the board's parameter value is what plays.
TEST_F(VST3Boards, ThePluginsSavedStateComesBackExactlyInComponentControllerAndParameter) {
  constexpr double kExact = 0.123456789012345;
  struct Case {
    const std::string& type;
    bool withState;
    double gain;  // what the component, the controller and the parameter hold
  };
  for (const Case& c : {Case{vst3test::kGain, true, kExact}, Case{kGainStateless, true, kExact},
                        Case{kGainStateless, false, 0.25}}) {
    SCOPED_TRACE(c.type + (c.withState ? " with a state" : " without a state"));
    std::string inner;
    if (c.withState) {
      const std::vector<uint8_t> state = fixtureState("ZGST", kExact);
      StateBlockText block;
      ASSERT_TRUE(encodeStateBlock(state.data(), state.size(), block));
      inner = customData("VST3ComponentState", block.data) +
              customData("VST3ComponentStateCheckSum", block.checksum) +
              customData("VST3ComponentStateSize", block.size);
    }
    // The gain's text as a save writes it with the state.
    const std::string text = c.withState ? "0.123457" : "0.25";
    ASSERT_NE(openBoardFile("board.zimble", boardFileText(moduleText(c.type, inner, text), "")),
              nullptr);
    EXPECT_EQ(gain(), c.gain) << "read back from the controller";
    const std::vector<double> before = renderModule("v1", 4);
    ASSERT_FALSE(before.empty());
    const std::string first = saveBoardAs("first.zimble");
    EXPECT_EQ(vst3test::savedGain(*module(), "VST3ComponentState"), c.gain) << "the processor's";

    ASSERT_TRUE(instance->getDocument()->open(dir / "first.zimble", nullptr));
    EXPECT_EQ(gain(), c.gain) << "after the reopen";
    EXPECT_EQ(renderModule("v1", 4), before);
    EXPECT_EQ(saveBoardAs("second.zimble"), first);
    EXPECT_EQ(vst3test::savedGain(*module(), "VST3ComponentState"), c.gain);
  }
}

TEST_F(VST3Boards, AControllerThatIsItsComponentSavesOneStateAndReadsItsValuesBack) {
  ASSERT_NE(openBoardFile("single.zimble", boardFileText(moduleText(kGainSingle, ""), "")),
            nullptr);
  ZimbleVST3* vst3 = module();
  ASSERT_NE(vst3, nullptr);
  ASSERT_TRUE(vst3->isLoaded());
  EXPECT_TRUE(vst3->controllerIsComponent());
  // A cycle of the started board: the processor takes the board's 0.25.
  vst3->start();
  vst3->process();
  vst3->stop();
  const std::string first = saveBoardAs("first.zimble");
  EXPECT_EQ(first.find("VST3ControllerState"), std::string::npos) << first;
  EXPECT_EQ(readBack("board", (dir / "first.zimble")),
            "v1 VST3ComponentState 12 ZGST 000000000000d03f");
  ASSERT_TRUE(instance->getDocument()->open(dir / "first.zimble", nullptr));
  EXPECT_EQ(gain(), 0.25) << "read back from the controller after the component's state";
  EXPECT_EQ(saveBoardAs("second.zimble"), first);
}

TEST_F(VST3Boards, AComponentStateFailingItsChecksumReachesNeitherComponentNorController) {
  struct Case {
    int64_t checksumChange;
    double parameter;          // read back from the controller after the load
    const char* savedComponent;  // the component's gain in the next save
  };
  // The board's gain text is the parameter's (as a save writes it with the state).
  for (const Case& c : {Case{0, 0.125, "000000000000c03f"}, Case{1, 0.25, "000000000000e03f"}}) {
    const std::vector<uint8_t> state = fixtureState("ZGST", 0.125);
    StateBlockText block;
    ASSERT_TRUE(encodeStateBlock(state.data(), state.size(), block));
    const std::string checksum = std::to_string(std::stoll(block.checksum) + c.checksumChange);
    const std::string inner = customData("VST3ComponentState", block.data) +
                              customData("VST3ComponentStateCheckSum", checksum) +
                              customData("VST3ComponentStateSize", block.size);
    testenv::CapturedLog log;
    const std::string gainText = c.parameter == 0.125 ? "0.125" : "0.25";
    ASSERT_NE(openBoardFile("sum.zimble",
                            boardFileText(moduleText(vst3test::kGain, inner, gainText), "")),
              nullptr);
    EXPECT_EQ(gain(), c.parameter) << c.checksumChange;
    EXPECT_EQ(log.text().find("Plug has a chunk checksum failure") != std::string::npos,
              c.checksumChange != 0);
    saveBoardAs("saved.zimble");
    EXPECT_NE(readBack("board", (dir / "saved.zimble"))
                  .find(std::string("VST3ComponentState 12 ZGST ") + c.savedComponent),
              std::string::npos)
        << c.checksumChange;
  }
}

TEST_F(VST3Boards, ABoardWhoseBundleIsGoneKeepsTheSavedValues) {
  const std::string inner = customData("VST3ComponentState", "AAAA") +
                            customData("VST3ComponentStateCheckSum", "0") +
                            customData("VST3ComponentStateSize", "3") +
                            customData("VSTChunk", "AAAA");
  ZimbleGroup* main = openBoardFile("gone.zimble", boardFileText(moduleText("gone", inner), ""));
  ASSERT_NE(main, nullptr);
  // The module stands in as a placeholder that keeps the board's element.
  EXPECT_EQ(module(), nullptr);
  ASSERT_EQ(main->getChildren().size(), 1u);
  EXPECT_NE(dynamic_cast<UnknownZimble*>(main->getChildren().begin()->second), nullptr);
  const std::string saved = saveBoardAs("saved.zimble");
  for (const char* kept : {"<CustomData name=\"VST3ComponentState\">AAAA</CustomData>",
                           "<CustomData name=\"VST3ComponentStateSize\">3</CustomData>",
                           "<CustomData name=\"VSTChunk\">AAAA</CustomData>"})
    EXPECT_NE(saved.find(kept), std::string::npos) << kept << "\n" << saved;
}

TEST_F(VST3Boards, TheReplacedVST2PluginsChunkReachesTheComponentInAWrappedBank) {
  const std::vector<uint8_t> chunk = fixtureState("ZGST", 0.125);
  std::string text;
  const int64_t sum = base64Encode(chunk.data(), chunk.size(), text);
  const std::string inner = customData("VSTChunk", text) +
                            customData("VSTChunkSize", std::to_string(chunk.size())) +
                            customData("VSTChunkSum", std::to_string(sum));
  ASSERT_NE(openBoardFile("vst2.zimble", boardFileText(moduleText("replaced", inner), "")),
            nullptr);
  EXPECT_EQ(gain(), 0.125) << "the component and the controller took the chunk";
  const std::string saved = saveBoardAs("saved.zimble");
  EXPECT_EQ(saved.find("VSTChunk"), std::string::npos) << "the VST 2.x keys are consumed";
  EXPECT_NE(readBack("board", (dir / "saved.zimble"))
                .find("VST3ComponentState 12 ZGST 000000000000c03f"),
            std::string::npos);
}

TEST_F(VST3Boards, APresetFileHoldsBothStatesAndLoadsBack) {
  testenv::ScopedEnv env;
  env.set("HOME", dir.str());
  ASSERT_NE(openBoardFile("board.zimble", boardFileText(moduleText(vst3test::kGain, ""), "")),
            nullptr);
  ZimbleVST3* vst3 = module();
  ASSERT_TRUE(vst3->savePresetFile("Quarter"));
  const std::string path = dir.str() + "/.vst3/presets/Zimble Tests/Fixture Gain/Quarter.vstpreset";
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(readBack("preset", path),
            "class 5A474E31000000005A696D626C654731\n"
            "Comp 12 ZGST 000000000000e03f\n"
            "Cont 12 ZGCT 000000000000d03f");
  std::vector<std::string> listed;
  vst3->listPresetFiles(listed);
  EXPECT_EQ(listed, std::vector<std::string>{path});

  vst3->setParameterDouble(vst3->getParameter(1), 0.75);
  vst3->onGuiIdle(0);
  EXPECT_TRUE(vst3->executeCommand("VST3_LoadPreset", path));
  EXPECT_EQ(gain(), 0.25) << "the file's controller state, after its component state";
  for (const char* bad : {"", "a/b", ".."}) EXPECT_FALSE(vst3->savePresetFile(bad)) << bad;
}

TEST_F(VST3Boards, UnitsNameTheParametersAndPresetNumberOffersProgramsThenPresetFiles) {
  testenv::ScopedEnv env;
  env.set("HOME", dir.str());
  const std::string board = boardFileText(moduleText(kGainView, ""), "");
  ASSERT_NE(openBoardFile("first.zimble", board), nullptr);
  ZimbleVST3* vst3 = module();
  ASSERT_NE(vst3, nullptr);
  EXPECT_EQ(vst3->getParameter(1)->getName(), "Main - Level - Gain");
  // A program-change parameter of id 2^31 or above: a negative module id, not automatable.
  Parameter* program = vst3->getParameter(int32_t(3000000000u));
  ASSERT_NE(program, nullptr);
  EXPECT_FALSE(program->isExposed());
  EXPECT_EQ(program->getStep(), 0.5);
  vst3->setParameterDouble(vst3->getParameter(1), 0.75);
  vst3->fireParameterUpdate(vst3->getParameter(1), true);
  vst3->onGuiIdle(0);
  ASSERT_TRUE(vst3->savePresetFile("Mine"));

  // Opened again, the preset file joins the programs.
  ASSERT_NE(openBoardFile("second.zimble", board), nullptr);
  vst3 = module();
  Parameter* number = vst3->getParameter(kParamPresetNumber);
  ASSERT_NE(number, nullptr);
  EXPECT_TRUE(number->isExposed());
  EXPECT_EQ(number->getChoices(), (std::vector<std::string>{"Soft", "Half", "Full", "Mine"}));
  struct Case {
    int32_t preset;
    double processed;  // the processor's gain after the next cycle
  };
  for (const Case& c : {Case{2, 1.0}, Case{1, 0.5}}) {
    vst3->setParameterDouble(number, c.preset);
    vst3->fireParameterUpdate(number, true);
    vst3->start();
    vst3->process();
    vst3->stop();
    vst3->preSave();
    EXPECT_EQ(vst3test::savedGain(*vst3, "VST3ComponentState"), c.processed)
        << "program " << c.preset;
  }
  // The file preset is loaded on the GUI thread: its controller state's gain.
  vst3->setParameterDouble(number, 3);
  vst3->fireParameterUpdate(number, true);
  EXPECT_TRUE(testenv::eventually([&] { return gain() == 0.75; })) << gain();
}

// The same draw for every parameter of a randomize or mutate pass.
class SameDraw : public Zimble::RandomSource {
 public:
  explicit SameDraw(double r) : r_(r) {}
  double next01() override { return r_; }

 private:
  double r_;
};

// The mapped bundle: pitch bend, channel pressure and controller 1 of channel 0 drive "Bend"
// (4), "Pressure" (5) and "Width" (7) through the plug-in's MIDI mapping; the board locks "Mix"
// (6) and gives "Tone" (3) the user range 0.25 to 0.75 and the mutation amount 0.75 before the
// plug-in's parameters exist. Randomize and mutate, from the module's trigger parameters or
// with a given draw, move the gain and "Tone" only; the program-change parameter (ParamID 2^31
// or above, a negative module id) stays as well. The new gain reaches processor and controller.
TEST_F(VST3Boards, RandomizeAndMutateLeaveTheMIDIMappedLockedAndProgramParameters) {
  const std::string inner =
      "\t\t\t<Parameter id=\"3\" userMin=\"0.25\" userMax=\"0.75\" mutationFactor=\"0.75\">0.5"
      "</Parameter>\r\n"
      "\t\t\t<Parameter id=\"6\" lockedForRandom=\"true\">0.5</Parameter>\r\n";
  const std::string board = boardFileText(moduleText(kGainMapped, inner), "");
  const int32_t program = int32_t(3000000000u);
  auto trigger = [](int32_t id) {
    return [id](ZimbleVST3& m) {
      m.setParameterDouble(m.getParameter(id), 1.0);
      m.fireParameterUpdate(m.getParameter(id), true);
    };
  };
  auto drawing = [](bool mutating, double r) {
    return [mutating, r](ZimbleVST3& m) {
      SameDraw draw(r);
      if (mutating) {
        m.mutateWith(draw);
      } else {
        m.randomizeWith(draw);
      }
    };
  };
  constexpr double kNew = -1;  // any value other than the board's, within the user range
  struct Case {
    const char* what;
    std::function<void(ZimbleVST3&)> run;
    double gain;  // from 0.25, range 0 to 1, amount 0.1
    double tone;  // from 0.5, range 0.25 to 0.75, amount 0.75
  };
  for (const Case& c : {Case{"Randomize", trigger(kParamRandomize), kNew, kNew},
                        Case{"Mutate", trigger(kParamMutate), kNew, kNew},
                        Case{"randomize drawing 0.75", drawing(false, 0.75), 0.75, 0.625},
                        Case{"mutate drawing 0.25", drawing(true, 0.25), 0.2, 0.3125},
                        Case{"mutate drawing 1, clamped", drawing(true, 1.0), 0.35, 0.75}}) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(openBoardFile("mapped.zimble", board), nullptr);
    ZimbleVST3* vst3 = module();
    ASSERT_NE(vst3, nullptr);
    ASSERT_TRUE(vst3->isLoaded());
    Parameter* tone = vst3->getParameter(3);
    ASSERT_NE(tone, nullptr);
    // The board's texts, as its number reader makes them.
    EXPECT_DOUBLE_EQ(tone->getRangeMin(), 0.25);
    EXPECT_DOUBLE_EQ(tone->getRangeMax(), 0.75);
    EXPECT_DOUBLE_EQ(tone->getMutateAmount(), 0.75);
    EXPECT_TRUE(vst3->getParameter(6)->isLocked());
    auto value = [&](int32_t id) {
      double v = -1;
      if (Parameter* p = vst3->getParameter(id)) p->getValue(v);
      return v;
    };
    ASSERT_EQ(value(1), 0.25);
    ASSERT_EQ(value(3), 0.5);
    const double programBefore = value(program);

    c.run(*vst3);
    if (c.gain == kNew) {
      EXPECT_NE(value(1), 0.25);
      EXPECT_GE(value(1), 0.0);
      EXPECT_LE(value(1), 1.0);
      EXPECT_NE(value(3), 0.5);
      EXPECT_GE(value(3), tone->getRangeMin());
      EXPECT_LE(value(3), tone->getRangeMax());
    } else {
      EXPECT_DOUBLE_EQ(value(1), c.gain);
      EXPECT_DOUBLE_EQ(value(3), c.tone);
    }
    for (int32_t id : {4, 5, 6, 7}) EXPECT_EQ(value(id), 0.5) << id;
    EXPECT_EQ(value(program), programBefore);

    vst3->start();
    vst3->process();
    vst3->stop();
    vst3->onGuiIdle(0);
    vst3->preSave();
    EXPECT_EQ(vst3test::savedGain(*vst3, "VST3ComponentState"), value(1)) << "the processor's";
    EXPECT_EQ(vst3test::savedGain(*vst3, "VST3ControllerState"), value(1)) << "the controller's";
  }
}

}  // namespace
}  // namespace korvane::testing
