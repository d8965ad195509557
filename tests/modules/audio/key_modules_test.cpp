// Key Stroke (keys typed into its editor become key number and trigger signals) and Key Sender
// (triggers become key strokes sent to the focused window), the senders' keys caught by the
// recording sink, and once for real: xev under Xvfb sees the keys.

#include "modules/audio/key_modules.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "modules/audio/bind_keys.h"
#include "platform/key_injection.h"
#include "registry/builtin/binding.h"
#include "tests/modules/audio/mixers_test_support.h"
#include "tests/modules/module_roundtrip_support.h"
#include "tests/support/expected_peer.h"
#include "tests/support/test_env.h"
#include "tests/support/xvfb_display.h"
#include "tests/modules/bind_test_support.h"

namespace korvane {
namespace {

using platform::RecordingKeySink;
using Key = RecordingKeySink::Key;
using testing::AudioBoard;

// ---- Key Stroke ----

// A Key Stroke on a board of `block` samples, its three outputs rendered one block at a time.
struct KeyStrokeRig {
  explicit KeyStrokeRig(uint32_t block = 64) : board(44100, block), stroke(board.add<KeyStroke>()) {}
  // One block: [output][sample].
  std::vector<std::vector<double>> block() { return board.render(stroke, 1); }

  AudioBoard board;
  KeyStroke& stroke;
};

// The pulses of a block as (sample, key, down) with every other sample checked to be silent.
struct StrokePulse {
  uint32_t sample;
  int key;
  bool down;
  bool operator==(const StrokePulse&) const = default;
};
std::vector<StrokePulse> strokePulses(const std::vector<std::vector<double>>& out) {
  std::vector<StrokePulse> pulses;
  for (uint32_t s = 0; s < out[0].size(); ++s) {
    const bool down = out[1][s] == 1.0, up = out[2][s] == 1.0;
    EXPECT_FALSE(down && up) << "sample " << s;
    if (down || up) {
      pulses.push_back({s, int(out[0][s]), down});
    } else {
      EXPECT_EQ(out[0][s], 0.0) << "sample " << s;
      EXPECT_EQ(out[1][s], 0.0) << "sample " << s;
      EXPECT_EQ(out[2][s], 0.0) << "sample " << s;
    }
  }
  return pulses;
}

TEST(KeyStrokeTest, PortsAndFlags) {
  KeyStrokeRig rig;
  rig.stroke.describePorts();
  const std::vector<PortDescriptor>& outs = rig.stroke.getPorts(kSideOutput);
  ASSERT_EQ(outs.size(), 3u);
  EXPECT_EQ(outs[0].name, "Key Number");
  EXPECT_EQ(outs[1].name, "Key Down Trigger");
  EXPECT_EQ(outs[2].name, "Key Up Trigger");
  EXPECT_TRUE(rig.stroke.getPorts(kSideInput).empty());
  EXPECT_FALSE(rig.stroke.hasFlags(kFlagRandomize));
  EXPECT_FALSE(rig.stroke.hasFlags(kFlagPresets));
}

TEST(KeyStrokeTest, HeldKeyGivesOneDownPulseAndOneUpPulse) {
  KeyStrokeRig rig;
  rig.stroke.keyEvent(65, true, 65);
  EXPECT_EQ(strokePulses(rig.block()), (std::vector<StrokePulse>{{0, 65, true}}));
  for (int repeat = 0; repeat < 5; ++repeat) {
    rig.stroke.keyEvent(65, true, 65);  // the keyboard repeating
    EXPECT_TRUE(strokePulses(rig.block()).empty()) << repeat;
  }
  rig.stroke.keyEvent(65, false, 65);
  EXPECT_EQ(strokePulses(rig.block()), (std::vector<StrokePulse>{{0, 65, false}}));
  EXPECT_TRUE(strokePulses(rig.block()).empty());
  // Released, the key goes down again.
  rig.stroke.keyEvent(65, true, 65);
  EXPECT_EQ(strokePulses(rig.block()), (std::vector<StrokePulse>{{0, 65, true}}));
}

TEST(KeyStrokeTest, KeysOfOneBlockComeInKeyOrder) {
  KeyStrokeRig rig;
  rig.stroke.keyEvent(70, true, 70);
  rig.stroke.keyEvent(65, true, 65);
  EXPECT_EQ(strokePulses(rig.block()), (std::vector<StrokePulse>{{0, 65, true}, {1, 70, true}}));
  // Pressed and released within one block: only the up pulse.
  rig.stroke.keyEvent(32, true, 32);
  rig.stroke.keyEvent(32, false, 32);
  rig.stroke.keyEvent(70, false, 70);
  EXPECT_EQ(strokePulses(rig.block()), (std::vector<StrokePulse>{{0, 32, false}, {1, 70, false}}));
  // Special keys reach the module as key 0 (the editor maps codes of 300 and up to 0).
  rig.stroke.keyEvent(0, true, 314);
  EXPECT_EQ(strokePulses(rig.block()), (std::vector<StrokePulse>{{0, 0, true}}));
}

TEST(KeyStrokeTest, KeysBeyondTheBlockWaitForTheNextBlock) {
  KeyStrokeRig rig(4);
  for (int key : {90, 10, 50, 30, 70, 60}) rig.stroke.keyEvent(key, true, key);
  EXPECT_EQ(strokePulses(rig.block()), (std::vector<StrokePulse>{
                                           {0, 10, true}, {1, 30, true}, {2, 50, true}, {3, 60, true}}));
  // A key pressed meanwhile joins the rest in key order.
  rig.stroke.keyEvent(20, true, 20);
  EXPECT_EQ(strokePulses(rig.block()),
            (std::vector<StrokePulse>{{0, 20, true}, {1, 70, true}, {2, 90, true}}));
  EXPECT_TRUE(strokePulses(rig.block()).empty());
}

TEST(KeyStrokeTest, KeyNumbersOutsideTheRangeAreRefusedWithAnErrorLine) {
  KeyStrokeRig rig;
  testenv::CapturedLog log;
  rig.stroke.keyEvent(300, true, 300);
  rig.stroke.keyEvent(-5, false, -5);
  rig.stroke.keyEvent(299, true, 299);
  EXPECT_EQ(strokePulses(rig.block()), (std::vector<StrokePulse>{{0, 299, true}}));
  const std::string text = log.text();
  EXPECT_NE(text.find("Key Stroke: key number 300 (key code 300) is outside 0 to 299; ignored"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Key Stroke: key number -5 (key code -5) is outside 0 to 299; ignored"),
            std::string::npos)
      << text;
}

// ---- Key Sender ----

// A Key Sender fed by a source whose two outputs (down, up) carry the values set per absolute
// sample; cycles run the post-clock tick, the GUI idle tick sends.
struct KeySenderRig {
  // recordKeys: the keys go to a recording sink, else to the X server.
  explicit KeySenderRig(uint32_t block = 64, bool recordKeys = true) : board(44100, block) {
    if (recordKeys) sink.emplace();
    source = &board.source(2, [this](uint32_t output, int64_t sample) {
      auto it = triggers.find({output, sample});
      return it == triggers.end() ? 0.0 : it->second;
    });
    sender = &board.add<KeySender>();
    AudioBoard::connect(*source, 0, *sender, 0);
    AudioBoard::connect(*source, 1, *sender, 1);
  }
  void down(int64_t sample, double value = 1.0) { triggers[{0u, sample}] = value; }
  void up(int64_t sample, double value = 1.0) { triggers[{1u, sample}] = value; }
  void choose(double modifier, double key) {
    testing::setParam(*sender, 0, modifier);
    testing::setParam(*sender, 1, key);
  }
  // Runs the post-clock tick of one cycle, as the clock does after the cycle.
  void cycle() {
    sender->tick(uint64_t(board.stamp()), false);
    board.render(*sender, 1);
  }
  void guiIdle() {
    for (GuiIdleListener* l : board.context.idle) l->onGuiIdle(28.0);
  }
  std::vector<Key> cycleAndSend() {
    sink->clear();
    cycle();
    guiIdle();
    return sink->keys();
  }
  int64_t stamp() { return board.stamp(); }

  std::optional<RecordingKeySink> sink;
  AudioBoard board;
  std::map<std::pair<uint32_t, int64_t>, double> triggers;
  testing::TestModule* source = nullptr;
  KeySender* sender = nullptr;
};

constexpr uint32_t kVkA = 0x41, kVkShift = 0x10, kVkControl = 0x11;

TEST(KeySenderTest, ParametersAndPorts) {
  KeySenderRig rig;
  rig.sender->describePorts();
  const std::vector<PortDescriptor>& ins = rig.sender->getPorts(kSideInput);
  ASSERT_EQ(ins.size(), 2u);
  EXPECT_EQ(ins[0].name, "Key Down Trigger");
  EXPECT_EQ(ins[1].name, "Key Up Trigger");
  EXPECT_TRUE(rig.sender->getPorts(kSideOutput).empty());
  Parameter* modifier = rig.sender->getParameter(0);
  Parameter* key = rig.sender->getParameter(1);
  ASSERT_TRUE(modifier && key);
  EXPECT_EQ(modifier->getName(), "Modifier");
  EXPECT_EQ(modifier->getChoices(),
            (std::vector<std::string>{"None", "ALT", "CTRL", "SHIFT", "COMMAND"}));
  EXPECT_EQ(key->getName(), "Key");
  const std::vector<std::string> keys = key->getChoices();
  ASSERT_EQ(keys.size(), 81u);
  EXPECT_EQ(keys[1], "a");
  EXPECT_EQ(keys[26], "z");
  EXPECT_EQ(keys[27], "0");
  EXPECT_EQ(keys[37], "ARROW-LEFT");
  EXPECT_EQ(keys[52], "TAB");
  EXPECT_EQ(keys[53], "NUM-0");
  EXPECT_EQ(keys[67], "NUM-ENTER");
  EXPECT_EQ(keys[80], "F13");
  EXPECT_EQ(key->getMax(), 80.0);
  EXPECT_EQ(modifier->getMax(), 4.0);
  // Registered for the GUI idle tick through its context.
  EXPECT_EQ(rig.board.context.idle.size(), 1u);
}

TEST(KeySenderTest, KeyChoicesGiveTheirVirtualKeyCodes) {
  const std::map<int32_t, int32_t> spots = {
      {0, 0},     {1, 0x41},  {26, 0x5A}, {27, 0x30}, {36, 0x39}, {37, 0x25}, {38, 0x27},
      {39, 0x28}, {40, 0x26}, {41, 0x08}, {42, 0x2E}, {43, 0x23}, {44, 0x0D}, {45, 0x1B},
      {46, 0x24}, {47, 0x2D}, {48, 0x22}, {49, 0x21}, {50, 0x0D}, {51, 0x20}, {52, 0x09},
      {53, 0x60}, {62, 0x69}, {63, 0x6F}, {64, 0x6A}, {65, 0x6D}, {66, 0x6B}, {67, 0x0D},
      {68, 0x70}, {80, 0x7C}, {81, -1},   {-1, -1}};
  for (const auto& [choice, code] : spots)
    EXPECT_EQ(KeySender::keyCodeForChoice(choice), code) << choice;
  // Every key of the list is one the platform sends.
  for (int32_t choice = 1; choice <= 80; ++choice)
    EXPECT_NE(platform::keysymForVirtualKey(uint32_t(KeySender::keyCodeForChoice(choice))), 0ul)
        << choice;
  const std::vector<int32_t> modifiers = {0, 0x12, 0x11, 0x10, 0x11};
  for (int32_t m = 0; m < 5; ++m) EXPECT_EQ(KeySender::modifierCodeForChoice(m), modifiers[m]);
  EXPECT_EQ(KeySender::modifierCodeForChoice(5), -1);
}

TEST(KeySenderTest, OnlyTriggersOfExactlyOneSend) {
  KeySenderRig rig;
  rig.choose(0, 1);  // "a"
  for (double value : {0.99, 2.0, 1.0000001, -1.0}) {
    rig.down(rig.stamp() + 7, value);
    rig.up(rig.stamp() + 9, value);
    EXPECT_TRUE(rig.cycleAndSend().empty()) << value;
  }
  rig.down(rig.stamp() + 7);
  EXPECT_EQ(rig.cycleAndSend(), (std::vector<Key>{{kVkA, true}}));
  rig.up(rig.stamp() + 63);
  EXPECT_EQ(rig.cycleAndSend(), (std::vector<Key>{{kVkA, false}}));
}

TEST(KeySenderTest, ModifierWrapsTheKey) {
  KeySenderRig rig;
  rig.choose(3, 1);  // SHIFT and "a"
  rig.down(rig.stamp() + 3);
  EXPECT_EQ(rig.cycleAndSend(), (std::vector<Key>{{kVkShift, true}, {kVkA, true}}));
  rig.up(rig.stamp() + 3);
  EXPECT_EQ(rig.cycleAndSend(), (std::vector<Key>{{kVkA, false}, {kVkShift, false}}));
  // Down and up at one sample: down first. COMMAND sends CTRL.
  rig.choose(4, 1);
  rig.down(rig.stamp() + 5);
  rig.up(rig.stamp() + 5);
  EXPECT_EQ(rig.cycleAndSend(), (std::vector<Key>{{kVkControl, true},
                                                  {kVkA, true},
                                                  {kVkA, false},
                                                  {kVkControl, false}}));
  // Key "None": the modifier alone.
  rig.choose(2, 0);
  rig.down(rig.stamp() + 1);
  rig.up(rig.stamp() + 2);
  EXPECT_EQ(rig.cycleAndSend(), (std::vector<Key>{{kVkControl, true}, {kVkControl, false}}));
}

TEST(KeySenderTest, NothingIsCollectedOutsideProcessingMode) {
  KeySenderRig rig;
  rig.choose(0, 1);
  for (int32_t mode : {kModeMute, kModeBypass}) {
    rig.sender->setMode(mode, false);
    rig.down(rig.stamp() + 1);
    EXPECT_TRUE(rig.cycleAndSend().empty()) << mode;
  }
  rig.sender->setMode(kModeProcessing, false);
  rig.down(rig.stamp() + 1);
  EXPECT_EQ(rig.cycleAndSend(), (std::vector<Key>{{kVkA, true}}));
}

// Codes wait in order while the GUI side does not run; the idle tick's top-up keeps room for
// them as the clock keeps running.
TEST(KeySenderTest, CodesCollectedOverManyCyclesAreAllSentInOrder) {
  KeySenderRig rig(64);
  rig.choose(0, 1);
  constexpr int kCycles = 2000;  // 4000 codes, far beyond the first reserve
  for (int c = 0; c < kCycles; ++c) {
    const int64_t at = rig.stamp();
    rig.down(at + (c % 60));
    rig.up(at + (c % 60) + 2);
    rig.cycle();
    if (c % 69 == 68) rig.sender->onNonGuiIdle();  // 100 ms at 64 samples per block
  }
  rig.sink->clear();
  rig.guiIdle();
  const std::vector<Key> keys = rig.sink->keys();
  ASSERT_EQ(keys.size(), size_t(2 * kCycles));
  for (size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(keys[i], (Key{kVkA, i % 2 == 0})) << i;
  EXPECT_EQ(rig.sender->droppedCodes(), 0u);
}

// Without the idle tick's top-up the storage fills: the codes beyond it are counted and reported.
TEST(KeySenderTest, CodesBeyondTheStorageAreCountedWithAnErrorLine) {
  KeySenderRig rig(64);
  rig.choose(0, 1);
  for (int c = 0; c < 400; ++c) {
    for (int64_t s = 0; s < 64; ++s) rig.down(rig.stamp() + s);
    rig.cycle();
  }
  const uint64_t dropped = rig.sender->droppedCodes();
  EXPECT_GT(dropped, 0u);
  testenv::CapturedLog log;
  rig.sender->onNonGuiIdle();
  EXPECT_NE(log.text().find("Key Sender: " + std::to_string(dropped) +
                            " key codes dropped, more came than its storage held"),
            std::string::npos)
      << log.text();
  // What was kept is sent: the queue now, the rest of the collection after the next cycle.
  rig.sink->clear();
  rig.guiIdle();
  rig.cycle();
  rig.guiIdle();
  EXPECT_EQ(rig.sink->keys().size() + dropped, size_t(400 * 64));
  EXPECT_EQ(rig.sender->droppedCodes(), dropped);
}

TEST(KeySenderTest, ChoicesOutsideTheListGiveAnErrorLineAndSendNothing) {
  KeySenderRig rig;
  testenv::CapturedLog log;
  Parameter* key = rig.sender->getParameter(1);
  rig.sender->setParameterDouble(key, 99.0);  // as a damaged board would set it
  rig.sender->parameterChanged(1, key);
  rig.down(rig.stamp() + 1);
  EXPECT_TRUE(rig.cycleAndSend().empty());
  EXPECT_NE(log.text().find("Key Sender: key choice 99 is not in its list; 1 key strokes not sent"),
            std::string::npos)
      << log.text();
  rig.sender->setParameterDouble(key, std::nan(""));
  rig.sender->parameterChanged(1, key);
  rig.down(rig.stamp() + 1);
  EXPECT_TRUE(rig.cycleAndSend().empty());
  rig.choose(7, 1);
  rig.down(rig.stamp() + 1);
  EXPECT_TRUE(rig.cycleAndSend().empty());
  EXPECT_NE(log.text().find("Key Sender: modifier choice 7 is not in its list"), std::string::npos)
      << log.text();
}

TEST(KeyInjectionTest, CodesOutsideTheTableAreRefused) {
  RecordingKeySink sink;
  std::string error;
  for (uint32_t code : {0x00u, 0x07u, 0x13u, 0x5Bu, 0x6Cu, 0x7Du, 0xFFu, 0x10041u}) {
    EXPECT_FALSE(platform::sendVirtualKey(code, true, error)) << code;
    EXPECT_NE(error.find("is not a key it sends"), std::string::npos) << error;
  }
  EXPECT_TRUE(sink.keys().empty());
  EXPECT_TRUE(platform::sendVirtualKey(0x0D, true, error));
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(sink.keys(), (std::vector<Key>{{0x0D, true}}));
}

// Without a display the first send says so once; later sends are silent; nothing is sent. Run
// in a child process: the X connection is tried once per process.
// Two sends without a display, in the death test's child: exits 0 when neither was sent and
// only the first gave a line (written to stderr for the check).
[[noreturn]] void sendTwiceWithoutDisplay() {
  ::unsetenv("DISPLAY");
  std::string first;
  std::string second;
  const bool sent = platform::sendVirtualKey(0x41, true, first) ||
                    platform::sendVirtualKey(0x41, false, second);
  std::fprintf(stderr, "[%s][%s]\n", first.c_str(), second.c_str());
  std::exit(!sent && second.empty() ? 0 : 1);
}

TEST(KeyInjectionTest, WithoutADisplayTheFirstSendSaysSoOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(sendTwiceWithoutDisplay(), ::testing::ExitedWithCode(0),
              "\\[Key injection: no X display \\(DISPLAY is not set\\); keys are not "
              "sent\\]\\[\\]");
}

// ---- catalogue ----

TEST(BindKeysTest, BothRowsMakeTheirKinds) {
  testing::useTemporarySettings();
  bindKeyKinds();
  const std::vector<std::string> ids =
      testing::rowsOfClasses({"korvane::KeyStroke", "korvane::KeySender"});
  EXPECT_EQ(ids.size(), 2u);
  testing::expectEveryKindMadeAsItself(ids);
}

}  // namespace

namespace filetest {
namespace {

TEST_F(ModuleRoundTrip, EveryKeyKindReloadsAsSaved) {
  roundTripAll(kindsBoundBy([] { return bindKeyKinds(); }));
}

}  // namespace
}  // namespace filetest

namespace {

// ---- the real X server ----

// xev's key events as "KeyPress Shift_L" / "KeyRelease A", in order.
std::vector<std::string> xevKeyEvents(const std::string& output) {
  std::vector<std::string> events;
  std::istringstream in(output);
  std::string line, pending;
  while (std::getline(in, line)) {
    if (line.rfind("KeyPress event", 0) == 0) pending = "KeyPress";
    if (line.rfind("KeyRelease event", 0) == 0) pending = "KeyRelease";
    const size_t at = line.find("(keysym 0x");
    if (at != std::string::npos && !pending.empty()) {
      const size_t comma = line.find(", ", at);
      const size_t close = line.find(')', at);
      if (comma != std::string::npos && close != std::string::npos && comma < close)
        events.push_back(pending + " " + line.substr(comma + 2, close - comma - 2));
      pending.clear();
    }
  }
  return events;
}

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(KeySenderXTest, ShiftAndAReachTheFocusedXevWindow) {
  testenv::XvfbDisplay display;
  if (!display.ok()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb");
  char dir[] = "/tmp/zimble-keysender-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string outputPath = std::string(dir) + "/xev.txt";
  const pid_t xev = fork();
  ASSERT_GE(xev, 0);
  if (xev == 0) {
    const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) ::dup2(out, 1);
    // Line-buffered, so each event is in the file as soon as xev prints it.
    ::execlp("stdbuf", "stdbuf", "-oL", "xev", "-event", "keyboard", "-name", "zimble-keysender",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  struct XevStopper {
    pid_t pid;
    ~XevStopper() {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  } stopper{xev};
  // xev maps its window under the name given; focus it.
  const bool focused =
      std::system("timeout 20 xdotool search --sync --onlyvisible --name '^zimble-keysender$' "
                  "windowfocus --sync >/dev/null 2>&1") == 0;
  if (!focused) {
    if (::waitpid(xev, nullptr, WNOHANG) != 0) SKIP_OR_FAIL_WITHOUT_PEER("xev");
    SKIP_OR_FAIL_WITHOUT_PEER("xdotool") << "the xev window was not found or focused";
  }

  KeySenderRig rig(64, false);
  rig.choose(3, 1);  // SHIFT and "a"
  rig.down(rig.stamp() + 10);
  rig.up(rig.stamp() + 40);
  testenv::CapturedLog log;
  rig.cycle();
  rig.guiIdle();

  const std::vector<std::string> expected = {"KeyPress Shift_L", "KeyPress A", "KeyRelease A",
                                             "KeyRelease Shift_L"};
  std::vector<std::string> events;
  for (int i = 0; i < 100 && events.size() < expected.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    events = xevKeyEvents(readWholeFile(outputPath));
  }
  EXPECT_EQ(events, expected) << readWholeFile(outputPath) << log.text();
  EXPECT_EQ(log.text().find("Key injection"), std::string::npos) << log.text();
  std::remove(outputPath.c_str());
  ::rmdir(dir);
}

}  // namespace
}  // namespace korvane
