// The real program on a board holding the state of a fault test plug-in of each format (VST2,
// VST3, CLAP) that the plug-in will not take when the board opens (its state load refuses or
// throws, switched through the file ZIMBLE_FAULTS_FILE names): a message box tells the user which
// module and plug-in refused it, and Ctrl+S, with the plug-in able to give its own state again,
// writes the board's state back as the file held it, byte for byte.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/state_block.h"
#include "tests/app/fault_plugin_board.h"
#include "tests/support/board_custom_data.h"

namespace realprogram::refused_state_program_test {

namespace fs = std::filesystem;
using startup_test::Process;
using startup_test::readFile;

struct StateCase {
  const FaultPlugin* plugin;
  const char* fault;     // the fault switch (tests/hosts/fault_switch.h)
  const char* key;       // the state's named value; its checksum and size keys follow
  const char* sumKey;
  const char* sizeKey;
  size_t gainAt;         // where the state holds the plug-in's "Gain"
  bool gainIsFloat;      // a 32-bit float there, else a 64-bit one
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.plugin->format << " " << c.fault; }

// The board's text with a named value replaced (the first one of that key).
std::string withCustomData(std::string board, const std::string& key, const std::string& value) {
  const std::string tag = "<CustomData name=\"" + key + "\">";
  const size_t at = board.find(tag);
  if (at == std::string::npos) return "";
  const size_t from = at + tag.size();
  board.replace(from, board.find('<', from) - from, value);
  return board;
}

class RefusedStateProgram : public FaultPluginBoard,
                            public ::testing::WithParamInterface<StateCase> {
 protected:
  // Ctrl+S (the file removed first) and the file written.
  std::string saved(const std::string& board) {
    fs::remove(board);
    keysTo(mainId, "ctrl+s");
    EXPECT_TRUE(waitFor([&] { return readFile(board).find("</BoardLayout>") != std::string::npos; },
                        30000))
        << "not saved:\n" << log();
    return readFile(board);
  }
};

TEST_P(RefusedStateProgram, AStateThePluginWillNotTakeIsToldAndSavedAsTheBoardHeldIt) {
  const StateCase& c = GetParam();
  const FaultPlugin& p = *c.plugin;
  install(p);
  ASSERT_FALSE(HasFailure());
  const std::string type = typeOf(p);
  ASSERT_FALSE(type.empty());
  const std::string board = boards + "/refused.zimble";
  const std::string text = boardWith(type);
  ASSERT_FALSE(text.empty());
  std::ofstream(board) << text;

  // A save of the plug-in's own state.
  std::unique_ptr<Process> zimble;
  ASSERT_NO_FATAL_FAILURE(startOn(board, "refused.zimble", zimble));
  const std::string first = saved(board);
  ASSERT_NO_FATAL_FAILURE(quitEnds(*zimble));
  ASSERT_FALSE(testenv::boardCustomData(first, c.key).empty()) << first;

  // The board's state holds a "Gain" of 0.125, which neither the board's values nor the
  // plug-in's defaults give: a state of the plug-in's own after the refusal is another one.
  std::vector<uint8_t> state;
  ASSERT_EQ(korvane::decodeStateBlock(testenv::boardCustomData(first, c.key),
                                      testenv::boardCustomData(first, c.sizeKey),
                                      testenv::boardCustomData(first, c.sumKey), state),
            korvane::StateBlockStatus::Ok);
  ASSERT_GE(state.size(), c.gainAt + 8);
  if (c.gainIsFloat) {
    const float gain = 0.125f;
    std::memcpy(state.data() + c.gainAt, &gain, sizeof gain);
  } else {
    const double gain = 0.125;
    std::memcpy(state.data() + c.gainAt, &gain, sizeof gain);
  }
  korvane::StateBlockText block;
  ASSERT_TRUE(korvane::encodeStateBlock(state.data(), state.size(), block));
  std::string held = withCustomData(first, c.key, block.data);
  held = withCustomData(held, c.sumKey, block.checksum);
  held = withCustomData(held, c.sizeKey, block.size);
  ASSERT_FALSE(held.empty());
  std::ofstream(board, std::ios::binary | std::ios::trunc) << held;

  // The plug-in will not take it as the board opens: the user is told which module and plug-in.
  setFaults(c.fault);
  fs::remove(logPath());
  ASSERT_NO_FATAL_FAILURE(startOn(board, "refused.zimble", zimble));
  const std::string told = "\"Faulty\" (" + std::string(p.format == std::string("VST2") ? "VST" : p.format) +
                           ": " + p.name + ") would not take its state from the board";
  EXPECT_TRUE(startup_test::waitForText(logPath(), told, 30000)) << log();
  const std::string box = messageBox(30000);
  EXPECT_FALSE(box.empty()) << "no box told the user; windows: " << visibleWindows();
  if (!box.empty()) {
    EXPECT_TRUE(dismissMessageBox(box));
  }

  // The plug-in could give its own state now; the save writes the board's, as the file held it.
  setFaults("");
  for (int save = 0; save < 2; ++save) {
    const std::string again = saved(board);
    EXPECT_TRUE(testenv::boardCustomData(again, c.key) == block.data)
        << "save " << save << " wrote another state";
    EXPECT_EQ(testenv::boardCustomData(again, c.sumKey), block.checksum);
    EXPECT_EQ(testenv::boardCustomData(again, c.sizeKey), block.size);
  }
  // Told once: the saves show no box.
  EXPECT_TRUE(messageBox(0).empty()) << "another box after the saves";
  ASSERT_NO_FATAL_FAILURE(quitEnds(*zimble));
}

INSTANTIATE_TEST_SUITE_P(
    Plugin, RefusedStateProgram,
    ::testing::Values(
        StateCase{&kFaultCLAP, "state_load=fail", "CLAPState", "CLAPStateCheckSum", "CLAPStateSize", 0, false},
        StateCase{&kFaultCLAP, "state_load=throw", "CLAPState", "CLAPStateCheckSum", "CLAPStateSize", 0, false},
        StateCase{&kFaultVST3, "state_load=fail", "VST3ComponentState", "VST3ComponentStateCheckSum",
                  "VST3ComponentStateSize", 4, false},
        // The controller takes the component's first state as the module is made.
        StateCase{&kFaultVST3, "state_load=throw@1", "VST3ComponentState", "VST3ComponentStateCheckSum",
                  "VST3ComponentStateSize", 4, false},
        StateCase{&kFaultVST2, "state_load=throw", "VSTChunk", "VSTChunkSum", "VSTChunkSize", 0, true}),
    [](const auto& info) {
      std::string name = std::string(info.param.plugin->format) + "_" + info.param.fault;
      for (char& ch : name)
        if (ch == '=' || ch == '@') ch = '_';
      return name;
    });

}  // namespace realprogram::refused_state_program_test
