// Grouping a selection changes no sound: a board rendered offline through the offline driver's
// cycle gives the same samples before grouping, after grouping and after the grouping's Undo.
// The modules are real catalogue kinds, so they travel through the selection text.

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "board/board_dialogs.h"
#include "board/commands/group_commands.h"
#include "engine/timers.h"
#include "engine/zimble_instance.h"
#include "support/board_test_instance.h"
#include "tests/support/plugin_factory.h"

namespace korvane::boardtest {
namespace {

using korvane::testing::ConstantSource;
using korvane::testing::GainModule;
using korvane::testing::kGroupBlock;
using korvane::testing::Recorder;

constexpr char kRampType[] = "com.korvane.test.Ramp";
constexpr char kScaleType[] = "com.korvane.test.Scale";
constexpr char kTapType[] = "com.korvane.test.Tap";

// Block n carries 1 + n on every sample.
double rampAt(int64_t stamp) { return 1.0 + double(stamp / kGroupBlock); }

class Ramp : public ConstantSource {
 public:
  Ramp() : ConstantSource(rampAt) { setTypeId(kRampType); }
};

class Scale : public GainModule {
 public:
  Scale() : GainModule(1.0) { setTypeId(kScaleType); }
};

// What every tap gathered, by its name, across the tap objects that come and go with the edits.
std::map<std::string, std::vector<std::pair<uint64_t, std::vector<double>>>>& taps() {
  static std::map<std::string, std::vector<std::pair<uint64_t, std::vector<double>>>> all;
  return all;
}

// Listens after every cycle while it is initialised, wherever it is on the board.
class Tap : public Recorder {
 public:
  Tap() : Recorder(1) { setTypeId(kTapType); }
  ~Tap() override {
    if (owner != nullptr) owner->removePostClockListener(this);
  }
  bool init(ZimbleContext* context, DSPInfo* dsp) override {
    if (!Recorder::init(context, dsp)) return false;
    owner = dynamic_cast<ZimbleInstance*>(context);
    if (owner != nullptr) owner->addPostClockListener(this);
    return true;
  }
  void tick(uint64_t stamp, bool isPre) override {
    if (isPre) return;
    runCycle(int64_t(stamp), true);
    const double* in = sampleInput(0);
    taps()[getName()].push_back({stamp, std::vector<double>(in, in + getDSPInfo()->bufferSize)});
  }
  ZimbleInstance* owner = nullptr;
};

class RenderKinds : public filetest::KnobFactory {
 public:
  void getInfos(std::vector<ZimbleInfo>& out) override {
    filetest::KnobFactory::getInfos(out);
    out.push_back(ZimbleInfo(kRampType, "Ramp", "Test\t", "", 0));
    out.push_back(ZimbleInfo(kScaleType, "Scale", "Test\t", "", 0));
    out.push_back(ZimbleInfo(kTapType, "Tap", "Test\t", "", 0));
  }
  Zimble* newInstance(ZimbleContext* context, const std::string& typeId) override {
    Zimble* made = nullptr;
    if (typeId == kRampType) made = new Ramp;
    if (typeId == kScaleType) made = new Scale;
    if (typeId == kTapType) made = new Tap;
    if (made == nullptr) return filetest::KnobFactory::newInstance(context, typeId);
    made->setContext(context);
    return made;
  }
};

class AnswerGroup : public BoardDialogs {
 public:
  GroupPropertiesChoice askGroupProperties(wxWindow*, ZimbleGroup*) override {
    GroupPropertiesChoice c;
    c.result = kDialogConfirmed;
    c.name = "Sound";
    return c;
  }
  PolyphonyChoice askPolyphony(wxWindow*, Zimble*) override { return {}; }
  int chooseMIDIDevice(wxWindow*, const std::vector<std::string>&) override { return -1; }
  void learnParameter(wxWindow*, Parameter*, MIDIParamsSource*) override {}
  void editExportedParameters(wxWindow*, ZimbleGroup*) override {}
};

class GroupRenderTest : public BoardCommandTest {
 protected:
  void SetUp() override {
    BoardCommandTest::SetUp();
    testenv::usePluginFactory<RenderKinds>();
    setBoardDialogs(&dialogs);
    taps().clear();
    instance->setOffline(true);
  }
  void TearDown() override {
    setBoardDialogs(nullptr);
    BoardCommandTest::TearDown();
    taps().clear();
  }

  Zimble& made(const char* type, const std::string& name, float x) {
    Zimble* m = Factory::instance()->newInstance(instance.get(), type, "");
    EXPECT_NE(m, nullptr);
    m->setName(name);
    EXPECT_TRUE(m->init(instance.get(), root->getDSPInfo()));
    root->addZimble(m);
    m->setViewRect(0, WindowRect{x, 0.0f, 0.0f, 0.0f});
    createBodies(&scene(), m, 100.0, 20.0, BoardPoint{x, 0.0});
    return *m;
  }

  // Renders some blocks and checks that every tap heard gain x ramp for each stamp.
  void renderAndCheck(const char* when, double gain) {
    SCOPED_TRACE(when);
    taps().clear();
    for (int i = 0; i < 4; ++i) OfflineTimer::runCycle(instance.get());
    ASSERT_EQ(taps()["Tap"].size(), 4u);
    for (const auto& [stamp, block] : taps()["Tap"]) {
      ASSERT_EQ(block.size(), kGroupBlock);
      for (double v : block) ASSERT_DOUBLE_EQ(v, gain * rampAt(int64_t(stamp))) << stamp;
    }
  }

  AnswerGroup dialogs;
};

TEST_F(GroupRenderTest, GroupingAndItsUndoRenderTheSameSamples) {
  Zimble& ramp = made(kRampType, "Ramp", -100);
  auto& scale = static_cast<Scale&>(made(kScaleType, "Scale", 0));
  Zimble& tap = made(kTapType, "Tap", 100);
  scale.gain->setValue(0.75);
  ASSERT_TRUE(root->linkZimbles(ZimbleLink(ramp.getUID(), 0, scale.getUID(), 0), true));
  ASSERT_TRUE(root->linkZimbles(ZimbleLink(scale.getUID(), 0, tap.getUID(), 0), true));
  renderAndCheck("before grouping", 0.75);

  std::vector<GLObject*> selection;
  for (GLObject* child : scene().getChildren())
    if (dynamic_cast<Body*>(child) != nullptr) selection.push_back(child);
  ASSERT_EQ(selection.size(), 3u);
  ASSERT_TRUE(submitCommand(
      instance.get(), new GroupSelectionCommand(root, selection, instance.get(), WindowRect{})));
  ASSERT_EQ(root->getChildren().size(), 1u);
  auto* sound = dynamic_cast<ZimbleGroup*>(root->getChildren().begin()->second);
  ASSERT_NE(sound, nullptr);
  ASSERT_EQ(sound->getChildren().size(), 3u);
  EXPECT_EQ(sound->getLinks().size(), 2u);
  renderAndCheck("after grouping", 0.75);

  ASSERT_TRUE(history().Undo());
  ASSERT_EQ(root->getChildren().size(), 3u);
  EXPECT_EQ(root->getLinks().size(), 2u);
  renderAndCheck("after undo", 0.75);

  ASSERT_TRUE(history().Redo());
  renderAndCheck("after redo", 0.75);
}

}  // namespace
}  // namespace korvane::boardtest
