// The plug-in's state in the module's named values: saved whole above the first buffer, loaded
// back, refused when damaged, and kept for a module whose plug-in did not load.

#include <gtest/gtest.h>

#include <memory>

#include "hosts/clap/zimble_clap.h"
#include "model/dsp_info.h"
#include "tests/hosts/clap/clap_test_support.h"

namespace {

using korvane::ZimbleCLAP;

struct CLAPState : ::testing::Test {
  claptest::RecordingContext context;
  korvane::DSPInfo dsp{44100, 64, 1024, 4, 0, false};
  claptest::HeldProbe probe{claptest::fixture("Gain.clap")};

  std::unique_ptr<ZimbleCLAP> make(const std::string& file = "Gain.clap") {
    auto m = std::make_unique<ZimbleCLAP>(claptest::kGain, "Fixture", "Zimble Tests",
                                          claptest::fixture(file), claptest::kGain);
    m->setName("clap_0");
    return m;
  }
  static void copyValues(ZimbleCLAP& from, ZimbleCLAP& to) {
    for (const char* key : {"CLAPState", "CLAPStateCheckSum", "CLAPStateSize"})
      to.setAttribute(key, from.getAttribute(key));
  }
};

TEST_F(CLAPState, AStateWrittenInSmallPiecesIsSavedWholeAndLoadedBack) {
  auto saved = make();
  ASSERT_TRUE(saved->init(&context, &dsp));
  probe->emitParamId = -1;
  // The plug-in's first bytes are its values: "Gain" 0.5 by default.
  saved->preSave();
  EXPECT_EQ(saved->getAttribute("CLAPStateSize"), "300000");
  EXPECT_FALSE(saved->getAttribute("CLAPState").empty());

  auto loaded = make();
  ASSERT_TRUE(loaded->init(&context, &dsp));
  copyValues(*saved, *loaded);
  loaded->setAttribute("Other", "x");
  const int loads = probe->stateLoads;
  loaded->postLoad();
  EXPECT_EQ(probe->stateLoads, loads + 1);
  // Every named value is taken once the plug-in has had them.
  EXPECT_TRUE(loaded->getAttribute("CLAPState").empty());
  EXPECT_TRUE(loaded->getAttribute("Other").empty());
}

TEST_F(CLAPState, AValueChangedJustBeforeASaveIsInThePluginsState) {
  auto m = make();
  ASSERT_TRUE(m->init(&context, &dsp));
  m->setParameterDouble(m->getParameter(0), 0.125);
  m->fireParameterUpdate(m->getParameter(0), true);
  // No idle tick between the change and the save: the plug-in takes the value before it writes.
  m->preSave();
  EXPECT_EQ(probe->values[0].load(), 0.125);
  EXPECT_FALSE(m->getAttribute("CLAPState").empty());
}

TEST_F(CLAPState, DamagedValuesAreRefusedWithTheirLine) {
  auto saved = make();
  ASSERT_TRUE(saved->init(&context, &dsp));
  saved->preSave();
  struct Row {
    const char* what;
    const char* key;
    std::string value;
    const char* line;  // null: no line
  } rows[] = {
      {"size", "CLAPStateSize", "299999", "CLAP state of another size"},
      {"huge size", "CLAPStateSize", "999999999999", "E:"},
      {"text", "CLAPState", "!!!!", "E:"},
      {"checksum", "CLAPStateCheckSum", "12", nullptr},
  };
  for (const Row& row : rows) {
    auto loaded = make();
    ASSERT_TRUE(loaded->init(&context, &dsp));
    copyValues(*saved, *loaded);
    loaded->setAttribute(row.key, row.value);
    const int loads = probe->stateLoads;
    testing::internal::CaptureStdout();
    loaded->postLoad();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(probe->stateLoads, loads) << row.what;
    if (row.line) {
      EXPECT_NE(log.find(row.line), std::string::npos) << row.what << "\n" << log;
    } else {
      EXPECT_EQ(log.find("E:"), std::string::npos) << row.what << "\n" << log;
    }
  }
}

TEST_F(CLAPState, AModuleWithoutItsPluginKeepsTheValuesForTheNextSave) {
  auto saved = make();
  ASSERT_TRUE(saved->init(&context, &dsp));
  saved->preSave();
  auto orphan = make("gone/Gain.clap");
  EXPECT_FALSE(orphan->init(&context, &dsp));
  copyValues(*saved, *orphan);
  orphan->postLoad();
  orphan->preSave();
  for (const char* key : {"CLAPState", "CLAPStateCheckSum", "CLAPStateSize"})
    EXPECT_EQ(orphan->getAttribute(key), saved->getAttribute(key)) << key;
}

}  // namespace
