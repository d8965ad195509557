// The routing matrices: cell numbering, names and commands of the base, the audio matrices'
// sums and fades, the MIDI matrices' closing of notes and pedals, and their catalogue rows.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "mixers_test_support.h"
#include "routing_matrices_test_support.h"
#include "modules/audio/audio_matrix.h"
#include "modules/audio/bind_matrices.h"
#include "modules/audio/midi_matrix.h"
#include "registry/builtin/binding.h"
#include "tests/modules/bind_test_support.h"

namespace korvane {
namespace {

using testing::AudioBoard;
using testing::setParam;
using testing::TestModule;
using testing::testSignal;

// Drives the matrices through parameters, OSC commands and named commands, then compares rendered
// samples, MIDI events or stored state exactly. Audio tests connect a source, set cells and
// render; MIDI tests queue events with play and hand them over with block. A change is made
// between blocks and judged by the next one, so the order of setting and rendering matters. In a
// matrix of size N the cells are parameters 0 to N * N - 1, and the options follow from N * N.
OSCCommandArgument oscInt(int32_t v) {
  OSCCommandArgument a;
  a.kind = OSCCommandArgument::kInt;
  a.intValue = v;
  return a;
}
OSCCommandArgument oscFloat(float v) {
  OSCCommandArgument a;
  a.kind = OSCCommandArgument::kFloat;
  a.floatValue = v;
  return a;
}
OSCCommandArgument oscText(const std::string& v) {
  OSCCommandArgument a;
  a.kind = OSCCommandArgument::kString;
  a.stringValue = v;
  return a;
}

// Reads the parameter's own value, while cellOn asks the matrix. The cell_set test compares both,
// so that a command cannot update one and leave the other behind.
bool cellParameterOn(Zimble& m, int32_t id) {
  bool on = false;
  m.getParameter(id)->getValue(on);
  return on;
}

// ---------------------------------------------------------------- base

TEST(RoutingMatrixBaseTest, CellIdsRunByInputThenOutput) {
  AudioBoard board;
  auto& matrix = board.add<AudioMatrix>();
  // An id splits into input id / 8 and output id % 8: id 10 is input 1, output 2.
  for (int32_t id = 0; id < 64; ++id) EXPECT_FALSE(matrix.cellOn(id / 8, id % 8)) << id;
  EXPECT_EQ(matrix.cellId(1, 2), 10);  // input 2, output 3 counting from 1
  EXPECT_EQ(matrix.getParameter(10)->getName(), " In 2 Out 3");
  EXPECT_EQ(matrix.getParameter(10)->getControlType(), 2);
  // The option sits directly after the 64 cells, so its id is the square of the matrix size.
  EXPECT_EQ(matrix.getParameter(64)->getName(), "Use fade windows");
  setParam(matrix, 10, 1.0);
  EXPECT_TRUE(matrix.cellOn(1, 2));
  // The mirrored cell has id 2 * 8 + 1 = 17; it would be on if input and output were swapped
  // somewhere.
  EXPECT_FALSE(matrix.cellOn(2, 1));
  EXPECT_EQ(matrix.matrixSize(), 8u);
}

TEST(RoutingMatrixBaseTest, CellSetTakesExactlyThreeIntegersInRange) {
  AudioBoard board;
  auto& matrix = board.add<AudioMatrix2>(16);
  const int32_t n = 16;
  struct Case {
    const char* what;
    std::vector<OSCCommandArgument> args;
    // The id of the one cell expected on after the command; as no id is negative, -1 matches none.
    int32_t cellOn;  // -1: nothing changes
  };
  // Only the first case is valid: input 1, output 2 gives 1 * 16 + 2 = 18, and state 5 counts as
  // on. Indexes count from 0, so 16 is already out of range.
  const std::vector<Case> cases = {
      {"1 2 5 turns on N + 2", {oscInt(1), oscInt(2), oscInt(5)}, n + 2},
      {"two arguments", {oscInt(1), oscInt(3)}, -1},
      {"a float", {oscInt(1), oscFloat(3.0f), oscInt(1)}, -1},
      {"a text state", {oscInt(1), oscInt(3), oscText("1")}, -1},
      {"input equal to N", {oscInt(n), oscInt(0), oscInt(1)}, -1},
      {"output equal to N", {oscInt(0), oscInt(n), oscInt(1)}, -1},
      {"negative index", {oscInt(-1), oscInt(0), oscInt(1)}, -1},
      {"four arguments", {oscInt(0), oscInt(0), oscInt(1), oscInt(1)}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cells are cleared first, so a cell left on by an earlier case cannot pass for a result
    // of this one.
    for (int32_t id = 0; id < n * n; ++id) setParam(matrix, id, 0.0);
    // Here the command comes at the end of a full address; further down the bare name is accepted
    // as well.
    matrix.executeOSCCommand("/zimble/matrix/cell_set", c.args);
    for (int32_t id = 0; id < n * n; ++id) {
      ASSERT_EQ(cellParameterOn(matrix, id), id == c.cellOn) << id;
      ASSERT_EQ(matrix.cellOn(id / n, id % n), id == c.cellOn) << id;
    }
  }
  // Any non-zero state is on; 0 turns it off again.
  matrix.executeOSCCommand("cell_set", {oscInt(3), oscInt(4), oscInt(-7)});
  EXPECT_TRUE(matrix.cellOn(3, 4));
  matrix.executeOSCCommand("cell_set", {oscInt(3), oscInt(4), oscInt(0)});
  EXPECT_FALSE(matrix.cellOn(3, 4));
  std::vector<std::string> commands;
  matrix.listOSCCommands(commands);
  // The positions below are counted from the end, because other commands may be listed before
  // these. With fewer than three entries the unsigned subtraction would wrap round.
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(commands[commands.size() - 1], "cell_set");
  EXPECT_EQ(commands[commands.size() - 3], "input_name_set");
  std::string help;
  EXPECT_TRUE(matrix.getOSCCommandHelp("output_name_set", help));
  EXPECT_EQ(help, "Set the name for an output:\n output number: [int] name: [string]");
}

TEST(RoutingMatrixBaseTest, OscNamesArePostedAsModuleCommands) {
  AudioBoard board;
  auto& matrix = board.add<AudioMatrix>();
  matrix.executeOSCCommand("/m/input_name_set", {oscInt(3), oscText("Kick")});
  matrix.executeOSCCommand("/m/output_name_set", {oscInt(8), oscText("Bad")});  // index N
  matrix.executeOSCCommand("/m/output_name_set", {oscFloat(1), oscText("Bad")});
  matrix.executeOSCCommand("/m/output_name_set", {oscInt(1)});
  const auto posted = board.context.ofKind(12);
  // Only the first of the four commands is valid, and it posts two entries: the rename and a
  // refresh. Index 8, a float index and a missing name post nothing.
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].uid, matrix.getUID());
  EXPECT_EQ(posted[0].name, "MATRIX_setInputName_3");
  EXPECT_EQ(posted[0].value, "Kick");
  EXPECT_EQ(posted[1].name, "UI_CONTAINED_MATRIXGUI_IONames_Refresh");
  // Nothing changed on the OSC thread; the GUI thread's command renames.
  EXPECT_EQ(matrix.getPorts(kSideInput)[3].name, "Input 4");
  // Runs the posted command with its own name and value, which shows that the text sent by the OSC
  // side is understood by the receiving side.
  EXPECT_TRUE(matrix.executeCommand(posted[0].name, posted[0].value));
  EXPECT_EQ(matrix.getPorts(kSideInput)[3].name, "Kick");
}

TEST(RoutingMatrixBaseTest, NamedCommandsWithBadNumbersChangeNothing) {
  AudioBoard board;
  auto& matrix = board.add<AudioMatrix>();
  struct Case {
    const char* command;
    // Handled means that the command name was recognised. A recognised name with an unusable index
    // still returns true but renames nothing.
    bool handled;
    int renamedOutput;  // -1 none
  };
  // The prefix must stand at the very start of the name. The 20-digit number is larger than 64
  // bits can hold and has to be refused, not wrapped to some valid index.
  const Case cases[] = {
      {"MATRIX_setOutputName_2", true, 2},
      {"XMATRIX_setOutputName_2", false, -1},
      {"MATRIX_setOutputName_", true, 0},  // no digits read as 0
      {"MATRIX_setOutputName_8", true, -1},
      {"MATRIX_setOutputName_-1", true, -1},
      {"MATRIX_setOutputName_99999999999999999999", true, -1},
      {"MATRIX_setOutputName_abc", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Each case gets its own matrix, so an output renamed by one case does not show up in the
    // next.
    AudioMatrix& fresh = board.add<AudioMatrix>();
    EXPECT_EQ(fresh.executeCommand(c.command, "Renamed"), c.handled);
    for (int o = 0; o < 8; ++o) {
      const std::string expected =
          o == c.renamedOutput ? "Renamed" : "Output " + std::to_string(o + 1);
      EXPECT_EQ(fresh.getPorts(kSideOutput)[o].name, expected) << o;
    }
  }
  (void)matrix;
}

TEST(RoutingMatrixBaseTest, StereoNamesCoverBothPortsAndAreSavedByIndex) {
  AudioBoard board;
  // Eight stereo pairs make 16 ports: pair p has its left channel at port 2p and its right at 2p +
  // 1. Names belong to pairs, so index 3 shows up at ports 6 and 7.
  auto& matrix = board.add<AudioMatrix2>(8, true);
  EXPECT_EQ(matrix.getPorts(kSideInput)[0].name, "Input 1 Left");
  EXPECT_EQ(matrix.getPorts(kSideInput)[1].name, "Input 1 Right");
  EXPECT_EQ(matrix.getPorts(kSideOutput)[15].name, "Output 8 Right");
  matrix.setIOName(0, true, "Drums");
  matrix.setIOName(3, false, "Bus");
  // Only pairs 0 to 7 exist. Index 8 is a valid port number but not a valid name index, and is
  // dropped.
  matrix.setIOName(8, true, "Ignored");
  EXPECT_EQ(matrix.getPorts(kSideInput)[0].name, "Drums Left");
  EXPECT_EQ(matrix.getPorts(kSideInput)[1].name, "Drums Right");
  EXPECT_EQ(matrix.getPorts(kSideOutput)[6].name, "Bus Left");
  // Names reach the attributes in preSave, so it has to run before they are read. They are stored
  // by pair index and without the channel suffix.
  matrix.preSave();
  EXPECT_EQ(matrix.getAttribute("InputIOName0"), "Drums");
  EXPECT_EQ(matrix.getAttribute("OutputIOName3"), "Bus");
  EXPECT_FALSE(matrix.hasAttribute("InputIOName8"));
  // The marker text shows that getIOName leaves its argument alone when it returns false.
  std::string name = "unchanged";
  EXPECT_TRUE(matrix.getIOName(0, true, name));
  EXPECT_EQ(name, "Drums");
  name = "unchanged";
  EXPECT_FALSE(matrix.getIOName(1, true, name));
  EXPECT_EQ(name, "unchanged");

  // A loaded matrix rebuilds its names from the named values; odd keys are ignored.
  auto& loaded = board.add<AudioMatrix2>(8, true);
  loaded.setAttribute("InputIOName0", "Drums");
  loaded.setAttribute("OutputIOName7", "Last");
  loaded.setAttribute("OutputIOName8", "Past the end");
  loaded.setAttribute("OutputIOName-1", "Negative");
  loaded.setAttribute("OutputIONamex", "Letters");
  // Setting attributes does not rename ports by itself; postLoad turns them into names. It must
  // skip the three keys whose index is 8, negative or not a number.
  loaded.postLoad();
  EXPECT_EQ(loaded.getPorts(kSideInput)[1].name, "Drums Right");
  EXPECT_EQ(loaded.getPorts(kSideOutput)[14].name, "Last Left");
  // Ports 0 to 13 belong to outputs 0 to 6. Their names must still begin with "Output", so none of
  // the odd keys landed on a neighbour, nor did the letters key fall back to index 0 as it does in
  // the named commands.
  for (uint32_t o = 0; o < 14; ++o) {
    EXPECT_EQ(loaded.getPorts(kSideOutput)[o].name.find("Output"), 0u) << o;
  }
}

TEST(RoutingMatrixBaseTest, PresetRecallRestoresDefaultNamesOnAudioAndKeepsMidiPortText) {
  AudioBoard board;
  auto& audio = board.add<AudioMatrix>();
  auto& midi = board.add<MIDIMatrix>();
  for (Matrix2* m : {static_cast<Matrix2*>(&audio), static_cast<Matrix2*>(&midi)}) {
    m->addPreset(true, false);  // stored without names
    m->setIOName(3, false, "Named");
    // The preset was stored before the rename and holds no names, so recalling it removes the name
    // that was set. getIOName then reports none on either matrix.
    m->recallPreset(0);
    std::string name = "none";
    EXPECT_FALSE(m->getIOName(3, false, name));
  }
  EXPECT_EQ(audio.getPorts(kSideOutput)[3].name, "Output 4");
  // The two kinds differ here: the MIDI port keeps the old text although the matrix no longer has
  // a set name for it.
  EXPECT_EQ(midi.getPorts(kSideOutput)[3].name, "Named");
  const auto posted = board.context.ofKind(12);
  // Both recalls together post two commands, and the last one is the refresh request.
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1].name, "UI_CONTAINED_MATRIXGUI_IONames_Refresh");
}

// ---------------------------------------------------------------- audio matrices

TEST(AudioMatrixTest, KindsPortsAndParameters) {
  AudioBoard board;
  struct Case {
    Matrix2* module;
    const char* typeId;
    uint32_t ports;
  };
  // The port count doubles for stereo, but the matrix size does not: the 64-pair kind has 128
  // ports a side and still 64 * 64 = 4096 cells.
  const Case cases[] = {
      {&board.add<AudioMatrix>(), "com.korvane.AudioMatrix", 8},
      {&board.add<AudioMatrix2>(8, true), "com.korvane.AudioMatrix2S_8", 16},
      {&board.add<AudioMatrix2>(16), "com.korvane.AudioMatrix2_16", 16},
      {&board.add<AudioMatrix2>(64, true), "com.korvane.AudioMatrix2S_64", 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeId);
    EXPECT_EQ(c.module->getTypeId(), c.typeId);
    EXPECT_EQ(c.module->getTypeName(), "Audio Matrix");
    EXPECT_TRUE(c.module->hasFlags(kFlagCombined));
    EXPECT_EQ(c.module->portCount(kSideInput, PortKind::Sample), c.ports);
    EXPECT_EQ(c.module->portCount(kSideOutput, PortKind::Sample), c.ports);
    const int32_t n = static_cast<int32_t>(c.module->matrixSize());
    ASSERT_NE(c.module->getParameter(n * n), nullptr);
    EXPECT_EQ(c.module->getParameter(n * n)->getName(), "Use fade windows");
    // Audio matrices have a single option after the cells, where the MIDI ones have two.
    EXPECT_EQ(c.module->getParameter(n * n + 1), nullptr);
  }
}

// Output o of a block rendered from signals testSignal.
TEST(AudioMatrixTest, SumsCellsInOrderAndSilencesUnfedOutputs) {
  for (bool sized : {false, true}) {
    SCOPED_TRACE(sized ? "sized" : "fixed");
    AudioBoard board(44100, 64);
    // Both kinds are used through their common base, so the same checks cover the fixed and the
    // sized matrix. The cast gives both branches of the conditional one type.
    AudioMatrixCore& matrix = sized ? static_cast<AudioMatrixCore&>(board.add<AudioMatrix2>(8))
                                    : board.add<AudioMatrix>();
    board.feed(matrix, board.source(8));
    setParam(matrix, matrix.cellId(0, 5), 1.0);
    setParam(matrix, matrix.cellId(3, 5), 1.0);
    // Two blocks of 64 samples use up times 0 to 127, which is why the next render is compared
    // from 128 on.
    auto out = board.render(matrix, 2);
    for (size_t s = 0; s < out[5].size(); ++s) {
      const int64_t t = static_cast<int64_t>(s);
      // Compared exactly, without a tolerance: the expected value is added up from zero in input
      // order, so an extra gain or rounding step would show.
      ASSERT_EQ(out[5][s], 0.0 + testSignal(0, t) + testSignal(3, t)) << s;
      for (uint32_t o = 0; o < 8; ++o) {
        if (o != 5) {
          ASSERT_EQ(out[o][s], 0.0) << o;
        }
      }
    }
    // Switched off: its contribution stops with the next block; with none left the output
    // is silent (the sized kind clears it once, by its written flag).
    setParam(matrix, matrix.cellId(3, 5), 0.0);
    out = board.render(matrix, 1);
    for (size_t s = 0; s < 64; ++s) ASSERT_EQ(out[5][s], 0.0 + testSignal(0, 128 + s));
    setParam(matrix, matrix.cellId(0, 5), 0.0);
    // Two blocks, because silence has to last: the second must not bring back what the buffer held
    // before the output was cleared.
    out = board.render(matrix, 2);
    for (double v : out[5]) ASSERT_EQ(v, 0.0);
    if (sized) {
      EXPECT_FALSE(matrix.outputWritten(5));
    }
  }
}

TEST(AudioMatrixTest, StereoPairCellRoutesBothChannels) {
  AudioBoard board(44100, 64);
  auto& matrix = board.add<AudioMatrix2>(8, true);
  board.feed(matrix, board.source(16));
  // One cell moves two ports: with pair p at ports 2p and 2p + 1, inputs 0 and 1 arrive at outputs
  // 2 and 3 without crossing.
  setParam(matrix, matrix.cellId(0, 1), 1.0);  // pair 0 -> pair 1
  auto out = board.render(matrix, 1);
  for (size_t s = 0; s < 64; ++s) {
    ASSERT_EQ(out[2][s], 0.0 + testSignal(0, s));
    ASSERT_EQ(out[3][s], 0.0 + testSignal(1, s));
    ASSERT_EQ(out[0][s], 0.0);
  }
  // outputWritten takes a port number, not a pair number, so both channels are asked for
  // separately.
  EXPECT_TRUE(matrix.outputWritten(2));
  EXPECT_TRUE(matrix.outputWritten(3));
  EXPECT_FALSE(matrix.outputWritten(4));
}

// Gains a cell switched on (or off) at sample 0 gives its input over the first blocks.
TEST(AudioMatrixTest, FadeWeightsAt44100) {
  struct Case {
    uint32_t block;
    bool fadeIn;
  };
  // The fade takes 263 samples. Blocks of 256 make it cross a block boundary, while in blocks of
  // 512 it ends inside the first one; the gains must be the same.
  for (const Case c : {Case{256, true}, Case{512, true}, Case{256, false}, Case{512, false}}) {
    SCOPED_TRACE("block " + std::to_string(c.block) + (c.fadeIn ? " in" : " out"));
    AudioBoard board(44100, c.block);
    auto& matrix = board.add<AudioMatrix2>(16);
    // With a constant input of 1, each output sample is the gain itself.
    board.feed(matrix, board.source(16, [](uint32_t, int64_t) { return 1.0; }));
    setParam(matrix, 256, 1.0);  // "Use fade windows"
    if (!c.fadeIn) {
      setParam(matrix, matrix.cellId(2, 7), 1.0);
      // 512 or 1024 samples outlast the 263 of the fade-in. Without them the fade-out would start
      // from a gain below 1 and not match the table.
      board.render(matrix, 2);  // faded in and settled
    }
    setParam(matrix, matrix.cellId(2, 7), c.fadeIn ? 1.0 : 0.0);
    const uint32_t L = board.dsp().fadeLength;
    ASSERT_EQ(L, 264u);
    const double* table = board.dsp().fadeTable;
    // The two blocks cover the whole fade and the settled part after it, even at block size 256.
    auto out = board.render(matrix, 2);
    // The fade covers T[0 .. L - 2]; from position L - 1 on the cell is at full gain (or off).
    for (size_t s = 0; s < out[7].size(); ++s) {
      double expected = 0.0;
      // With L = 264 the last table value used is T[262] at sample 262, and sample 263 is the
      // first at the final gain. A fade-out uses 1 - T[s], not the table read backwards.
      if (s < L - 1) {
        expected = c.fadeIn ? table[s] : 1.0 - table[s];
      } else {
        expected = c.fadeIn ? 1.0 : 0.0;
      }
      ASSERT_EQ(out[7][s], 0.0 + expected) << s;
    }
    // Direction 0 means no fade is running; a fade that stayed marked would go on in later blocks.
    EXPECT_EQ(matrix.fadeDirection(2, 7), 0);
  }
}

TEST(AudioMatrixTest, FadeInSpansBlocksAsTheTableSays) {
  AudioBoard board(44100, 256);
  auto& matrix = board.add<AudioMatrix>();
  board.feed(matrix, board.source(8, [](uint32_t, int64_t) { return 1.0; }));
  setParam(matrix, 64, 1.0);
  setParam(matrix, 0, 1.0);
  board.render(matrix, 1);
  EXPECT_EQ(matrix.fadeDirection(0, 0), 1);
  // The position is the next table index to use, so it equals the samples already faded. It must
  // survive the end of the block for the fade to go on without a jump.
  EXPECT_EQ(matrix.fadePosition(0, 0), 256u);  // T[0 .. 255] used
  auto out = board.render(matrix, 1);
  // T[256 .. 262] on the first 7 samples, then 249 at full gain.
  for (size_t s = 0; s < 7; ++s) ASSERT_EQ(out[0][s], board.dsp().fadeTable[256 + s]);
  // The fade uses 263 table values: 256 went into the first block, so 7 are left and full gain
  // starts at sample 7.
  for (size_t s = 7; s < 256; ++s) ASSERT_EQ(out[0][s], 1.0);
  EXPECT_EQ(matrix.fadeDirection(0, 0), 0);
}

TEST(AudioMatrixTest, FadeWindowsOffMidFadeOutSilencesAtOnce) {
  AudioBoard board(44100, 64);
  auto& matrix = board.add<AudioMatrix>();
  board.feed(matrix, board.source(8, [](uint32_t, int64_t) { return 1.0; }));
  setParam(matrix, 64, 1.0);
  // Id 9 is input 1, output 1, since 1 * 8 + 1 = 9.
  setParam(matrix, 9, 1.0);
  // Six blocks are 384 samples, more than the 263 of the fade-in, so the fade-out starts from full
  // gain.
  board.render(matrix, 6);
  setParam(matrix, 9, 0.0);
  auto out = board.render(matrix, 1);
  EXPECT_GT(out[1].back(), 0.0);  // fading out
  // Only 64 of the 263 fade steps are done. Turning the option off drops the remaining 199, and
  // the next block must be silent from its first sample.
  setParam(matrix, 64, 0.0);
  out = board.render(matrix, 1);
  for (double v : out[1]) ASSERT_EQ(v, 0.0);
  EXPECT_EQ(matrix.fadeDirection(1, 1), 0);
}

TEST(AudioMatrixTest, OneValueStepEqualsTheBlockPath) {
  for (bool fades : {false, true}) {
    SCOPED_TRACE(fades ? "fades" : "plain");
    // A block length of 1 makes the block path advance one sample per call, which can be compared
    // step by step with the one-value path.
    AudioBoard blockBoard(44100, 1);
    AudioBoard valueBoard(44100, 64);
    auto& blocks = blockBoard.add<AudioMatrix2>(8, true);
    auto& values = valueBoard.add<AudioMatrix2>(8, true);
    blockBoard.feed(blocks, blockBoard.source(16));
    TestModule& valueSource = valueBoard.source(16);
    valueBoard.feed(values, valueSource);
    for (AudioMatrix2* m : {&blocks, &values}) {
      // Id 64 is the fade option here too: stereo doubles the ports, not the cells.
      setParam(*m, 64, fades ? 1.0 : 0.0);
      setParam(*m, m->cellId(0, 0), 1.0);
      // Input pair 5 joins pair 0 on output pair 0 and also feeds output pair 6, so both summing
      // and splitting are compared.
      setParam(*m, m->cellId(5, 0), 1.0);
      setParam(*m, m->cellId(5, 6), 1.0);
    }
    // 400 samples run past the 263 of a fade, so the comparison covers the fade, its end and the
    // settled gain.
    auto a = blockBoard.render(blocks, 400);
    auto b = testing::renderOneValue(values, valueSource, 400);
    for (uint32_t o = 0; o < 16; ++o) {
      for (size_t s = 0; s < 400; ++s) ASSERT_EQ(a[o][s], b[o][s]) << o << " " << s;
    }
  }
}

TEST(AudioMatrixTest, VectorSumsEqualScalarSums) {
  // Declared before the renders so that it lives until both are done.
  testing::VectorSwitch on(true);
  auto renderWith = [](bool avx) {
    AudioBoard board(48000, 64, avx);
    auto& matrix = board.add<AudioMatrix2>(16);
    board.feed(matrix, board.source(16));
    for (uint32_t i = 0; i < 16; ++i) {
      for (uint32_t j = 0; j < 16; ++j) {
        // This holds where input and output leave the same remainder by 5. Outputs 0, 5, 10 and 15
        // get four inputs and the others three, so each output is a real sum.
        if ((i * 7 + j * 3) % 5 == 0) setParam(matrix, matrix.cellId(i, j), 1.0);
      }
    }
    return board.render(matrix, 4);
  };
  const auto scalar = renderWith(false);
  const auto vector = renderWith(true);
  for (uint32_t o = 0; o < 16; ++o) {
    // Exact equality demands the same order of additions in both paths, as adding doubles in
    // another order can round differently.
    for (size_t s = 0; s < scalar[o].size(); ++s) ASSERT_EQ(scalar[o][s], vector[o][s]) << o;
  }
}

TEST(AudioMatrixTest, OutputsNoCellFeedsAreSilentAfterBypass) {
  for (bool useFades : {false, true}) {
    SCOPED_TRACE(useFades ? "mode fades" : "no mode fades");
    AudioBoard board(44100, 64);
    auto& matrix = board.add<AudioMatrix2>(8);
    // These are the fades between modes, not the matrix's own "Use fade windows" option, which is
    // not touched here.
    matrix.setUseFades(useFades);
    board.feed(matrix, board.source(8, [](uint32_t, int64_t) { return 0.5; }));
    setParam(matrix, matrix.cellId(0, 1), 1.0);
    board.render(matrix, 2);
    setParam(matrix, kParamMode, kModeBypass);
    // Ten blocks give a mode fade time to finish; only the last sample is looked at, so the course
    // of the fade does not matter.
    auto out = board.render(matrix, 10);
    EXPECT_EQ(out[4].back(), 0.5);  // the bypass copy
    setParam(matrix, kParamMode, kModeProcessing);
    out = board.render(matrix, 12);
    // During bypass the outputs carried 0.5. Back in processing, seven of them have no cell to
    // overwrite that value, so they must be cleared; output 1 is fed by cell (0, 1) and stays at
    // 0.5.
    for (uint32_t o = 0; o < 8; ++o) {
      EXPECT_EQ(out[o].back(), o == 1 ? 0.5 : 0.0) << o;
    }
  }
}

// ---------------------------------------------------------------- MIDI matrices

using testing::isEvent;
using testing::MIDIMatrixBoard;

TEST(MIDIMatrixTest, KindsAndParameters) {
  MIDIMatrixBoard board(8);
  auto& fixed = board.matrix<MIDIMatrix>();
  EXPECT_EQ(fixed.getTypeId(), "com.korvane.MIDIMatrix");
  EXPECT_EQ(fixed.getTypeName(), "MIDI Matrix");
  // Unlike the audio matrices, the MIDI kind is not flagged as combined.
  EXPECT_FALSE(fixed.hasFlags(kFlagCombined));
  EXPECT_EQ(fixed.portCount(kSideInput, PortKind::MIDI), 8u);
  EXPECT_EQ(fixed.portCount(kSideInput, PortKind::Sample), 0u);
  // Two options follow the cells: closing notes at N * N and closing the pedal at N * N + 1. The
  // tests below set them by these ids.
  EXPECT_EQ(fixed.getParameter(64)->getName(), "Close MIDI Notes");
  EXPECT_EQ(fixed.getParameter(65)->getName(), "Close Sustain Pedal");
  for (int n : {16, 32, 64}) {
    auto& sized = board.board().add<MIDIMatrix2>(n);
    EXPECT_EQ(sized.getTypeId(), "com.korvane.MIDIMatrix2_" + std::to_string(n));
    EXPECT_EQ(sized.getParameter(n * n + 1)->getName(), "Close Sustain Pedal");
  }
}

TEST(MIDIMatrixTest, ClosesHeldNotesOfTheSwitchedCellOnly) {
  for (bool sized : {false, true}) {
    SCOPED_TRACE(sized ? "sized" : "fixed");
    MIDIMatrixBoard board(16);
    MIDIMatrixCore& m = sized ? static_cast<MIDIMatrixCore&>(board.matrix<MIDIMatrix2>(16))
                              : board.matrix<MIDIMatrix>();
    // The fixed kind has 8 inputs and the sized one 16, so the option ids are worked out from the
    // size: 64 or 256.
    const int32_t n = static_cast<int32_t>(m.matrixSize());
    setParam(m, n * n, 1.0);           // Close MIDI Notes
    setParam(m, m.cellId(0, 2), 1.0);  // input 0 -> output 2
    setParam(m, m.cellId(0, 4), 1.0);  // and -> output 4
    board.play(0, 0x90, 60, 100);      // note 60, channel 1
    board.play(0, 0x91, 62, 90);       // note 62, channel 2
    board.play(0, 0x91, 64, 90);
    board.play(0, 0x81, 64, 0);  // released in the same block
    auto out = board.block(m);
    // All four events pass through, the release included, but only notes 60 and 62 are still held
    // at the end of the block.
    ASSERT_EQ(out[2].size(), 4u);
    ASSERT_EQ(out[4].size(), 4u);
    ASSERT_EQ(m.heldNotes(0, 2).size(), 2u);
    setParam(m, m.cellId(0, 2), 0.0);
    out = board.block(m);
    ASSERT_EQ(out[2].size(), 2u);
    // A held note is closed by a note-on with velocity 0, which MIDI treats as a note-off. It goes
    // out at the start of the block and on the channel the note was played on.
    EXPECT_TRUE(isEvent(out[2][0], 0x90, 60, 0, 0));
    EXPECT_TRUE(isEvent(out[2][1], 0x91, 62, 0, 0));
    EXPECT_TRUE(out[4].empty());  // the other cell keeps its notes
    // Notes are tracked per cell, so the same notes sent to output 4 remain held there.
    EXPECT_EQ(m.heldNotes(0, 4).size(), 2u);
    // On and off again without new notes: nothing more.
    setParam(m, m.cellId(0, 2), 1.0);
    // Without this block the cell would not be on during processing, and the check below would
    // prove nothing.
    board.block(m);
    setParam(m, m.cellId(0, 2), 0.0);
    out = board.block(m);
    EXPECT_TRUE(out[2].empty());
  }
}

TEST(MIDIMatrixTest, WithoutCloseNotesTheNoteKeepsSounding) {
  MIDIMatrixBoard board(8);
  auto& m = board.matrix<MIDIMatrix>();
  setParam(m, m.cellId(1, 1), 1.0);
  board.play(1, 0x90, 60, 100);
  board.block(m);
  setParam(m, m.cellId(1, 1), 0.0);
  auto out = board.block(m);
  // With both options left off, switching the cell off sends nothing, so whatever received the
  // note-on still has it sounding.
  EXPECT_TRUE(out[1].empty());
  EXPECT_TRUE(m.heldNotes(1, 1).empty());
}

TEST(MIDIMatrixTest, PedalReleaseFollowsTheLastPedalMessage) {
  struct Case {
    uint8_t lastValue;
    bool released;
  };
  for (bool sized : {false, true}) {
    // Controller 64 is the sustain pedal, and MIDI counts values from 64 up as pressed. After 127
    // there is a pedal to release; after 63 it is up already and nothing must be sent.
    for (const Case c : {Case{127, true}, Case{63, false}}) {
      SCOPED_TRACE(std::string(sized ? "sized " : "fixed ") + std::to_string(c.lastValue));
      MIDIMatrixBoard board(16);
      MIDIMatrixCore& m = sized ? static_cast<MIDIMatrixCore&>(board.matrix<MIDIMatrix2>(16))
                                : board.matrix<MIDIMatrix>();
      const int32_t n = static_cast<int32_t>(m.matrixSize());
      setParam(m, n * n + 1, 1.0);  // Close Sustain Pedal
      setParam(m, m.cellId(1, 1), 1.0);
      board.play(1, 0xB2, 64, 127);  // channel 3
      // Offset 9 puts this message after the first one within the same block, so it decides the
      // pedal state.
      if (c.lastValue != 127) board.play(1, 0xB2, 64, c.lastValue, 9);
      board.block(m);
      setParam(m, m.cellId(1, 1), 0.0);
      auto out = board.block(m);
      ASSERT_EQ(out[1].size(), c.released ? 1u : 0u);
      if (c.released) {
        // The release goes out on channel 3, where the pedal was pressed, with value 0 at the
        // start of the block.
        EXPECT_TRUE(isEvent(out[1][0], 0xB2, 64, 0, 0));
        EXPECT_EQ(out[1][0].tag, 0.0f);
      }
    }
  }
}

TEST(MIDIMatrixTest, BothOptionsSendNoteOffsBeforeThePedalRelease) {
  for (bool sized : {false, true}) {
    SCOPED_TRACE(sized ? "sized" : "fixed");
    MIDIMatrixBoard board(16);
    MIDIMatrixCore& m = sized ? static_cast<MIDIMatrixCore&>(board.matrix<MIDIMatrix2>(16))
                              : board.matrix<MIDIMatrix>();
    const int32_t n = static_cast<int32_t>(m.matrixSize());
    setParam(m, n * n, 1.0);
    setParam(m, n * n + 1, 1.0);
    setParam(m, m.cellId(3, 0), 1.0);
    // The pedal comes in before the notes but has to be released after them: the closing order
    // does not follow the playing order.
    board.play(3, 0xB0, 64, 100);
    board.play(3, 0x90, 48, 100);
    board.play(3, 0x95, 50, 100);
    board.block(m);
    setParam(m, m.cellId(3, 0), 0.0);
    auto out = board.block(m);
    ASSERT_EQ(out[0].size(), 3u);
    // Notes go first, here channel 1 and then channel 6, and the pedal release closes the list.
    EXPECT_TRUE(isEvent(out[0][0], 0x90, 48, 0, 0));
    EXPECT_TRUE(isEvent(out[0][1], 0x95, 50, 0, 0));
    EXPECT_TRUE(isEvent(out[0][2], 0xB0, 64, 0, 0));
  }
}

TEST(MIDIMatrixTest, SizedKindFollowsPedalsWhileClosingNotes) {
  // With only "Close MIDI Notes" on, the sized kind keeps the pedal mask; the fixed one not.
  for (bool sized : {false, true}) {
    MIDIMatrixBoard board(16);
    MIDIMatrixCore& m = sized ? static_cast<MIDIMatrixCore&>(board.matrix<MIDIMatrix2>(16))
                              : board.matrix<MIDIMatrix>();
    const int32_t n = static_cast<int32_t>(m.matrixSize());
    setParam(m, n * n, 1.0);
    setParam(m, m.cellId(0, 0), 1.0);
    board.play(0, 0xB4, 64, 127);
    board.block(m);
    // The mask has one bit per channel: 0xB4 is channel 5, so bit 4 is set, giving 16. The pedal
    // option is off here, and the fixed kind therefore keeps nothing.
    EXPECT_EQ(m.pedalMask(0, 0), sized ? 1u << 4 : 0u) << sized;
  }
}

TEST(MIDIMatrixTest, OptionOffEmptiesMonitorsAtTheNextBlock) {
  MIDIMatrixBoard board(16);
  auto& m = board.matrix<MIDIMatrix2>(16);
  setParam(m, 256, 1.0);
  setParam(m, 257, 1.0);
  setParam(m, m.cellId(0, 0), 1.0);
  board.play(0, 0x90, 60, 100);
  board.play(0, 0xB0, 64, 127);
  board.block(m);
  setParam(m, 256, 0.0);
  setParam(m, 257, 0.0);
  // Posted, not done on the setter's thread.
  EXPECT_EQ(m.heldNotes(0, 0).size(), 1u);
  // Bit 0 stands for channel 1. Both values are still there because the monitors are emptied by
  // the block that follows, not by the call that turns the option off.
  EXPECT_EQ(m.pedalMask(0, 0), 1u);
  board.block(m);
  EXPECT_TRUE(m.heldNotes(0, 0).empty());
  EXPECT_EQ(m.pedalMask(0, 0), 0u);
  // Switched on again the monitors start empty: nothing closes later.
  setParam(m, 256, 1.0);
  // Note 60 was played and not released, but the matrix forgot it when the option went off.
  // Switching its cell off now must not send a closing event for it.
  setParam(m, m.cellId(0, 0), 0.0);
  auto out = board.block(m);
  EXPECT_TRUE(out[0].empty());
}

TEST(MIDIMatrixTest, RequestsPostedWhileStoppedAllArrive) {
  // Far more option changes than the request queue holds, with no block between them (as while
  // processing is stopped): the last ones, which empty the pedal masks and the held notes, are
  // carried out by the next block all the same.
  MIDIMatrixBoard board(16);
  auto& m = board.matrix<MIDIMatrix2>(16);
  setParam(m, 256, 1.0);
  setParam(m, 257, 1.0);
  setParam(m, m.cellId(0, 0), 1.0);
  board.play(0, 0x90, 60, 100);
  board.play(0, 0xB0, 64, 127);
  board.block(m);
  // Each round changes the pedal option twice, which makes 80 option changes with no block in
  // between to take them up.
  for (int k = 0; k < 40; ++k) {
    setParam(m, m.cellId(3, 3), double(k % 2));  // posts nothing
    setParam(m, 257, 1.0);
    setParam(m, 257, 0.0);  // clear the pedal masks
  }
  // The option goes off and on again before the next block. Its final value alone would not tell
  // that the notes were to be forgotten, so the request itself must not be lost.
  setParam(m, 256, 0.0);  // forget the held notes
  setParam(m, 256, 1.0);
  setParam(m, 257, 1.0);
  // Nothing has been processed yet, so the note is still listed; the next block does the emptying.
  EXPECT_EQ(m.heldNotes(0, 0).size(), 1u);
  board.block(m);
  EXPECT_TRUE(m.heldNotes(0, 0).empty());
  EXPECT_EQ(m.pedalMask(0, 0), 0u);
  setParam(m, m.cellId(0, 0), 0.0);
  // Both options are on again and the cell goes off, yet nothing is sent, because the monitors
  // were emptied by the block before.
  EXPECT_TRUE(board.block(m)[0].empty());
}

TEST(MIDIMatrixTest, BoardStartingWithCellsOnSendsNoClosingEvents) {
  MIDIMatrixBoard board(8);
  auto& m = board.matrix<MIDIMatrix>();
  // Values are written straight into the parameters and announced once by kParamAll, so the matrix
  // meets the whole state in one go, not cell by cell.
  m.getParameter(64)->setValue(true);
  m.getParameter(65)->setValue(true);
  // Ids 0, 9 and 18 are the diagonal cells (0, 0), (1, 1) and (2, 2).
  for (int32_t c : {0, 9, 18}) m.getParameter(c)->setValue(true);
  m.parameterChanged(kParamAll, nullptr);
  auto out = board.block(m);
  // No cell went from on to off and no note was played, so the first block has nothing to close.
  for (const auto& o : out) EXPECT_TRUE(o.empty());
  EXPECT_TRUE(m.cellOn(1, 1));
}

TEST(MIDIMatrixTest, PoolGrowsFromTheIdleTickAndCountsUntrackedNotes) {
  MIDIMatrixBoard board(16);
  auto& m = board.matrix<MIDIMatrix2>(16);
  setParam(m, 256, 1.0);
  setParam(m, m.cellId(0, 0), 1.0);
  setParam(m, m.cellId(1, 3), 1.0);
  MIDIMatrixNoteOwners& owners = *m.noteOwners();
  const size_t start = owners.freeEntries();
  // Every note of every channel held on input 0, 64 per block with an idle tick after each:
  // far more than the pool holds at first, all tracked.
  for (uint32_t k = 0; k < 2048; ++k) {
    // k / 128 gives the channel and k % 128 the note: k = 300 is channel index 2, note 44. The
    // 2048 values cover 16 channels of 128 notes once each.
    board.play(0, static_cast<uint8_t>(0x90 | (k / 128)), static_cast<uint8_t>(k % 128), 100);
    if (k % 64 == 63) {
      // The block takes entries from the pool and the idle tick after it refills the pool, so
      // growing is kept out of processing. Played in one block, the notes could outrun the pool.
      board.block(m);
      m.onNonGuiIdle();
    }
  }
  // The pool began with fewer entries than the notes now held, so it must have grown.
  EXPECT_LT(start, 2048u);
  EXPECT_EQ(m.heldNotes(0, 0).size(), 2048u);
  EXPECT_EQ(owners.untracked(), 0u);
  // Without memory for more, notes beyond the pool are left untracked and counted.
  owners.failAllocations(true);
  // These 2048 notes arrive in a single block on input 1, with no growth possible.
  for (uint32_t k = 0; k < 2048; ++k) {
    board.play(1, static_cast<uint8_t>(0x90 | (k / 128)), static_cast<uint8_t>(k % 128), 100);
  }
  board.block(m);
  m.onNonGuiIdle();
  EXPECT_GT(owners.untracked(), 0u);
  // Each note is either tracked for the cell or counted as untracked; none may vanish without a
  // trace.
  EXPECT_EQ(m.heldNotes(1, 3).size() + owners.untracked(), 2048u);
  // Closing still works for what is tracked, in channel and note order.
  setParam(m, m.cellId(0, 0), 0.0);
  auto out = board.block(m);
  // Running out of entries for cell (1, 3) must not cost cell (0, 0) its notes: all 2048 are
  // closed.
  ASSERT_EQ(out[0].size(), 2048u);
  EXPECT_TRUE(isEvent(out[0][0], 0x90, 0, 0, 0));
  EXPECT_TRUE(isEvent(out[0][2047], 0x9F, 127, 0, 0));
}

TEST(MIDIMatrixTest, LargestKindStaysSmall) {
  MIDIMatrixBoard board(1);
  auto& m = board.board().add<MIDIMatrix2>(64);
  // Per-cell state: previous grid (1 byte), pedal mask (2 bytes); the shared note pool.
  const size_t perCell = 64 * 64 * (1 + 2);
  // The cells take 4096 * 3 = 12288 bytes, leaving the pool a little under the rest of 1 MiB. The
  // per-cell figure is worked out here and not measured, so it has to follow changes to the state
  // kept per cell.
  EXPECT_LT(perCell + m.noteOwners()->bytes(), size_t{1} << 20);
}

// ---------------------------------------------------------------- catalogue

TEST(BindMatricesTest, EveryRowMakesItsKind) {
  testing::useTemporarySettings();
  bindMatrixKinds();  // a second call binds nothing new
  std::vector<std::string> ids = {"com.korvane.AudioMatrix", "com.korvane.MIDIMatrix"};
  for (int n : {16, 32, 64}) ids.push_back("com.korvane.AudioMatrix2_" + std::to_string(n));
  // Only the stereo audio kind is listed at size 8; the other sized kinds start at 16. That makes
  // twelve ids in all.
  for (int n : {8, 16, 32, 64}) ids.push_back("com.korvane.AudioMatrix2S_" + std::to_string(n));
  for (int n : {16, 32, 64}) ids.push_back("com.korvane.MIDIMatrix2_" + std::to_string(n));
  testing::expectEveryKindMadeAsItself(ids);
  BuiltinBindings& bindings = BuiltinBindings::instance();
  for (const char* cls : {"korvane::AudioMatrix", "korvane::AudioMatrix2", "korvane::MIDIMatrix",
                          "korvane::MIDIMatrix2"}) {
    // Goes the other way round, from the catalogue to the bindings: a row added for one of these
    // classes without a binding fails here even if the list above was not extended.
    for (const BuiltinRowBinding& row : builtinRowsOfClass(cls)) {
      EXPECT_TRUE(bindings.isBound(row.typeId)) << row.typeId;
    }
  }
}

}  // namespace
}  // namespace korvane
