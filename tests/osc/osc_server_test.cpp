// The server over real UDP with a board loaded through the document: addresses follow the
// board, the server's states, the parameter handlers, the global commands and refused packets.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "model/parameter_pool.h"
#include "osc/osc_monitor.h"
#include "runtime/user_paths.h"
#include "tests/model/param_test_support.h"
#include "tests/osc/osc_test_support.h"

namespace korvane::osctest {
namespace {

using testenv::eventually;

// Keeps what the monitor hands over.
class RecordingMonitorWindow : public OSCMonitorWindow {
 public:
  void showNonProcessed(const std::vector<std::string>& lines) override { append(nonProcessed, lines); }
  void showIncoming(const std::vector<std::string>& lines) override { append(incoming, lines); }
  void showOutgoing(const std::vector<std::string>& lines) override { append(outgoing, lines); }
  void setEnableBox(bool) override {}
  static void append(std::vector<std::string>& to, const std::vector<std::string>& lines) {
    to.insert(to.end(), lines.begin(), lines.end());
  }
  std::vector<std::string> nonProcessed, incoming, outgoing;
};

class OSCServerBoard : public ServerBoard {
 protected:
  void SetUp() override {
    ServerBoard::SetUp();
    monitor = OSCMonitor::instance();
    monitor->addWindow(&window);
    monitor->setEnabled(true);
  }
  void TearDown() override {
    monitor->removeWindow(&window);
    ServerBoard::TearDown();
  }
  // Lines the monitor collected since the last call.
  void collect() {
    window.incoming.clear();
    window.nonProcessed.clear();
    monitor->onGuiIdle(0);
  }
  osc::DispatchResult accept(const Bytes& packet) {
    return server->acceptPacket(packet.data(), packet.size(), nullptr);
  }

  OSCMonitor* monitor = nullptr;
  RecordingMonitorWindow window;
};

TEST_F(OSCServerBoard, ParameterAddressesFollowTheBoardOverUDP) {
  knob(board(), "Osc");
  knob(board(), "Osc");
  ZimbleGroup& g = group(board(), {}, "Group 1");
  knob(g, "Osc 1");
  reopen();
  ASSERT_TRUE(server->isReceiving());
  ZimbleGroup* loadedGroup = groupNamed(board(), "Group 1");
  ASSERT_NE(loadedGroup, nullptr);
  filetest::Knob* inner = knobNamed(*loadedGroup, "Osc 1");
  ASSERT_NE(inner, nullptr);

  sendDatagram(port, floatMessage("/Group_1/Osc_1/Level", 4.0f));
  EXPECT_TRUE(eventually([&] { return level(inner) == 4.0; }));

  // Two modules named Osc at the root: Osc and Osc_1.
  std::vector<std::string> addresses;
  for (auto& [uid, module] : board().getChildren()) {
    std::string address;
    server->addressOf(uid, "Level", address);
    addresses.push_back(address);
  }
  std::sort(addresses.begin(), addresses.end());
  EXPECT_EQ(addresses, (std::vector<std::string>{"/Group_1/Level", "/Osc/Level", "/Osc_1/Level"}));

  // A rename moves the addresses of everything inside.
  inner->setName("Synth");
  EXPECT_EQ(accept(floatMessage("/Group_1/Synth/Level", 6.0f)).unmatched, 0u);
  EXPECT_EQ(level(inner), 6.0);
  EXPECT_EQ(accept(floatMessage("/Group_1/Osc_1/Level", 7.0f)).unmatched, 1u);

  // A pattern reaches both root knobs.
  EXPECT_EQ(accept(floatMessage("/Osc*/Level", 2.5f)).callbacks, 2u);
  for (auto& [uid, module] : board().getChildren()) {
    if (auto* k = dynamic_cast<filetest::Knob*>(module)) {
      EXPECT_EQ(level(k), 2.5);
    }
  }

  // A module leaving the board takes its addresses along.
  ParameterPool::instance()->removeZimble(inner, false);
  EXPECT_EQ(accept(floatMessage("/Group_1/Synth/Level", 1.0f)).unmatched, 1u);
  EXPECT_EQ(level(inner), 6.0);
}

TEST_F(OSCServerBoard, StartStopRestartAndAPortInUse) {
  knob(board(), "Osc");
  reopen();
  filetest::Knob* k = knobNamed(board(), "Osc");
  ASSERT_TRUE(server->isReceiving());
  EXPECT_EQ(server->boundPort(), port);

  server->stop();
  EXPECT_FALSE(server->isRunning());
  EXPECT_TRUE(PortHolder(port).bound);
  // Stopped: the pool's changes are ignored; a start rebuilds every address.
  server->start();
  ASSERT_TRUE(server->isReceiving());
  sendDatagram(port, floatMessage("/Osc/Level", 3.0f));
  EXPECT_TRUE(eventually([&] { return level(k) == 3.0; }));

  // Another program holds the next port: failed, still "running".
  const int second = freePort();
  PortHolder holder(second);
  ASSERT_TRUE(holder.bound);
  writeRegistryInt(settingsRoot, OSC_serverPort, second);
  {
    testenv::CapturedLog log;
    server->restart();
    EXPECT_TRUE(server->isRunning());
    EXPECT_FALSE(server->isReceiving());
    EXPECT_NE(log.text().find("unable to bind OSCServer port: " + std::to_string(second)),
              std::string::npos);
    EXPECT_NE(log.text().find("OSCThread died"), std::string::npos);
  }
  // Addresses still follow the board while failed.
  EXPECT_EQ(accept(floatMessage("/Osc/Level", 5.0f)).unmatched, 0u);
  // Once the port is free, restart listens there with the same addresses.
  holder.release();
  server->restart();
  ASSERT_TRUE(server->isReceiving());
  EXPECT_EQ(server->boundPort(), second);
  sendDatagram(second, floatMessage("/Osc/Level", 8.0f));
  EXPECT_TRUE(eventually([&] { return level(k) == 8.0; }));

  // A start from the failed state stops fully first, then binds again.
  PortHolder again(port);
  writeRegistryInt(settingsRoot, OSC_serverPort, port);
  server->restart();
  ASSERT_FALSE(server->isReceiving());
  again.release();
  server->start();
  ASSERT_TRUE(server->isReceiving());
  sendDatagram(port, floatMessage("/Osc/Level", 9.0f));
  EXPECT_TRUE(eventually([&] { return level(k) == 9.0; }));
}

TEST_F(OSCServerBoard, RefusedPacketsAreCountedByReasonAndTheServerReadsOn) {
  knob(board(), "Osc");
  reopen();
  filetest::Knob* k = knobNamed(board(), "Osc");
  sendDatagram(port, Bytes{'/', 'a', 0, 0, 0, 0});   // 6 bytes
  sendDatagram(port, Bytes(10004, 0));               // longer than 10000 bytes
  sendDatagram(port, Bytes{'/', 'O', 's', 'c'});     // address without terminator
  sendDatagram(port, floatMessage("/Osc/Level", 1.5f));
  ASSERT_TRUE(eventually([&] { return level(k) == 1.5; }));
  const OSCServerCounters& c = server->counters();
  EXPECT_EQ(c.refused[size_t(osc::PacketFault::Length)].load(), 1u);
  EXPECT_EQ(c.refused[size_t(osc::PacketFault::Address)].load(), 1u);
  EXPECT_EQ(c.oversize.load(), 1u);
  collect();
  ASSERT_EQ(window.nonProcessed.size(), 3u);
  EXPECT_NE(window.nonProcessed[0].find("127.0.0.1 : packet of 6 bytes refused (length)"),
            std::string::npos);
  // An unmatched message appears with its decoded arguments.
  accept(intMessage("/nothing/here", 42));
  collect();
  EXPECT_EQ(window.nonProcessed, std::vector<std::string>{"/nothing/here 42"});
}

// A listener on an address of its own, as an OSC Extractor module keeps one.
class ListenerModule : public OSCCallback {
 public:
  void executeOSCCommand(const std::string& address,
                         const std::vector<OSCCommandArgument>& arguments) override {
    heard.push_back(address + (arguments.empty() ? "" : " " + std::to_string(arguments[0].intValue)));
  }
  std::vector<std::string> heard;
};

TEST_F(OSCServerBoard, ListenersOnTheirOwnAddressesAndOnAParameterMethod) {
  knob(board(), "Osc");
  reopen();
  filetest::Knob* k = knobNamed(board(), "Osc");
  ListenerModule listener;
  ASSERT_TRUE(server->addAddressCallback("a/b/c", &listener));
  accept(intMessage("/a/b/c", 3));
  EXPECT_EQ(listener.heard, std::vector<std::string>{"/a/b/c 3"});
  // Removing it removes c, then b and a, now empty.
  ASSERT_TRUE(server->removeAddressCallback("a/b/c", &listener));
  std::map<std::string, std::string> children;
  server->listChildren("/", children);
  EXPECT_EQ(children.size(), 1u);  // the knob's container only
  EXPECT_EQ(accept(intMessage("/a/b/c", 3)).unmatched, 1u);

  // On the parameter's method: the listener, added later, runs first; the parameter's address
  // going away leaves the listener listening.
  ASSERT_TRUE(server->addAddressCallback("Osc/Level", &listener));
  listener.heard.clear();
  accept(intMessage("/Osc/Level", 2));
  EXPECT_EQ(listener.heard, std::vector<std::string>{"/Osc/Level 2"});
  EXPECT_EQ(level(k), 2.0);
  server->removeParameterAddress(k->level);
  accept(intMessage("/Osc/Level", 5));
  EXPECT_EQ(level(k), 2.0);
  EXPECT_EQ(listener.heard.size(), 2u);
  // With the server stopped nothing is added; a start adds the board's addresses again.
  server->stop();
  EXPECT_FALSE(server->addAddressCallback("x", &listener));
  server->start();
  EXPECT_EQ(accept(intMessage("/Osc/Level", 7)).unmatched, 0u);
  EXPECT_EQ(level(k), 7.0);
}

class OSCParameterMessages : public OSCServerBoard {
 protected:
  void SetUp() override {
    OSCServerBoard::SetUp();
    ASSERT_TRUE(server->isRunning());
    setUserFolderProvider([this] { return std::vector<std::string>{dir.str()}; });
  }
  void TearDown() override {
    setUserFolderProvider({});
    OSCServerBoard::TearDown();
  }
  Parameter* add(Parameter* p) {
    source.add(p);
    server->addParameterAddresses(p);
    return p;
  }
  static double value(Parameter* p) {
    double v = 0;
    p->getValue(v);
    return v;
  }
  korvane::testing::TestSource source{"osc-test-source"};
};

TEST_F(OSCParameterMessages, PlainDecibelChoiceAndTextValues) {
  Parameter* freq = add(new Parameter(&source, 1, "Freq/Hz [log]", 100.0, 1, true, "", 2, 20.0,
                                      20000.0, 1.0, kScalingLinear, ""));
  Parameter* trig = add(new Parameter(&source, 2, "Go", 1.0, 1, true, "", 2, 0.0, 10.0, 1.0,
                                      kScalingLinear, ""));
  trig->setStrictThreshold(true);
  Parameter* gain = add(new Parameter(&source, 3, "Gain", 1.0, 1, true, "", 2, 0.0, 4.0, 0.01,
                                      kScalingGain, ""));
  Parameter* gain5 = add(new Parameter(&source, 4, "Gain5", 1.0, 1, true, "", 2, 0.0, 1e6, 0.01,
                                       kScalingGainAlt, ""));
  Parameter* wave = add(new Parameter(&source, 5, "Wave", std::string("Sine"), 3, true, "", 0));
  wave->addChoices({"Sine", "Square"});
  Parameter* label = add(new Parameter(&source, 6, "Label", std::string("a"), 4, true, "", 0));
  EXPECT_EQ(freq->getName(), "Freq/Hz [log]");

  struct Step {
    const char* what;
    Bytes packet;
    Parameter* parameter;
    double expected;
  };
  const Step steps[] = {
      {"in range", floatMessage("/Freq_Hz__log_", 440.0f), freq, 440.0},
      {"out of range ignored", floatMessage("/Freq_Hz__log_", 50000.0f), freq, 440.0},
      {"integer through the int setter", intMessage("/Freq_Hz__log_", 1000), freq, 1000.0},
      {"not finite changes nothing", floatMessage("/Freq_Hz__log_", NAN), freq, 1000.0},
      {"infinity changes nothing", floatMessage("/Freq_Hz__log_", INFINITY), freq, 1000.0},
      {"-6 dB", floatMessage("/Gain", -6.0f), gain, std::pow(10.0, -0.3)},
      {"12 dB over the curve's top ignored", floatMessage("/Gain", 12.0f), gain,
       std::pow(10.0, -0.3)},
      {"below -9999 dB is zero", floatMessage("/Gain", -10000.0f), gain, 0.0},
      {"integer dB", intMessage("/Gain", 0), gain, 1.0},
      {"scaling 5 takes 40 dB", floatMessage("/Gain5", 40.0f), gain5, 100.0},
      {"choice by text", textMessage("/Wave", "Square"), wave, 1.0},
      {"choice texts compare exactly", textMessage("/Wave", "Sine "), wave, 1.0},
  };
  for (const Step& s : steps) {
    accept(s.packet);
    EXPECT_NEAR(value(s.parameter), s.expected, 1e-4) << s.what;
  }
  accept(textMessage("/Label", "hello"));
  EXPECT_EQ(label->getText(), "hello");

  // The same value again: a plain parameter is not set, a trigger is.
  accept(floatMessage("/Go", 5.0f));
  const size_t before = source.changed.size();
  accept(floatMessage("/Go", 5.0f));
  EXPECT_GT(source.changed.size(), before);
  const size_t plainBefore = source.changed.size();
  accept(intMessage("/Freq_Hz__log_", 1000));
  EXPECT_EQ(source.changed.size(), plainBefore);

  // No argument: " no args?!" in the monitor, nothing set.
  collect();
  accept(emptyMessage("/Freq_Hz__log_"));
  collect();
  EXPECT_EQ(window.incoming, std::vector<std::string>{"/Freq_Hz__log_ no args?!"});
}

TEST_F(OSCParameterMessages, NormalizedValuesAreClampedAndFilePathsChecked) {
  Parameter* range = add(new Parameter(&source, 1, "Range", 0.0, 1, true, "", 2, 0.0, 10.0, 0.1,
                                       kScalingLinear, ""));
  Parameter* file = add(new Parameter(&source, 2, "File", std::string(""), 7, true, "", 0));
  server->setNormalizeParameterValuesIn(true);
  accept(floatMessage("/Range", 0.5f));
  EXPECT_NEAR(value(range), 5.0, 1e-9);
  accept(floatMessage("/Range", 3.0f));
  EXPECT_NEAR(value(range), 10.0, 1e-9);
  accept(floatMessage("/Range", -2.0f));
  EXPECT_NEAR(value(range), 0.0, 1e-9);
  accept(floatMessage("/Range", NAN));
  EXPECT_NEAR(value(range), 0.0, 1e-9);
  server->setNormalizeParameterValuesIn(false);

  const std::string inside = dir / "loop.wav";
  std::ofstream(inside) << "x";
  accept(textMessage("/File", "/etc/passwd"));
  EXPECT_EQ(file->getText(), "");
  accept(textMessage("/File", inside));
  EXPECT_EQ(file->getText(), std::filesystem::canonical(inside).string());
}

class OSCGlobalCommands : public OSCServerBoard {
 protected:
  void SetUp() override {
    OSCServerBoard::SetUp();
    setUserFolderProvider([this] { return std::vector<std::string>{dir.str()}; });
  }
  void TearDown() override {
    setUserFolderProvider({});
    OSCServerBoard::TearDown();
  }
  // What one message posted, and its monitor line.
  std::vector<RecordingSink::Post> run(const Bytes& packet, std::string* line = nullptr) {
    collect();
    EXPECT_EQ(accept(packet).unmatched, 0u);
    collect();
    if (line != nullptr) *line = window.incoming.empty() ? "" : window.incoming.back();
    return sink.taken();
  }
};

TEST_F(OSCGlobalCommands, PostsByTheTableAndRefusesPathsOutsideTheUserFolders) {
  const std::string board = dir / "song.zimble";
  std::ofstream(board) << "x";
  const std::string resolved = std::filesystem::canonical(board).string();
  struct Case {
    const char* what;
    Bytes packet;
    std::vector<int32_t> kinds;  // posted kinds
    int32_t value;               // value of the post, if any
    const char* lineEnd;         // end of the monitor line
  };
  // A play command posts the state it asks for, whatever the present state: the GUI thread
  // compares when it comes to the record.
  constexpr int32_t on = OSCCommandSink::kPlayAskedOn;
  constexpr int32_t off = OSCCommandSink::kPlayAskedOff;
  const Case cases[] = {
      {"play 1", intMessage("/play", 1), {3}, on, "/play 1"},
      {"play 0", intMessage("/play", 0), {3}, off, "/play 0"},
      {"play True is off", textMessage("/play", "True"), {3}, off, "/play True"},
      {"play true is on", textMessage("/play", "true"), {3}, on, "/play true"},
      {"play 1.0 is on", floatMessage("/play", 1.0f), {3}, on, "/play 1.000000"},
      {"play 0.999 is off", floatMessage("/play", 0.999f), {3}, off, "/play 0.999000"},
      {"play without argument", emptyMessage("/play"), {}, 0, "/play no args?!"},
      {"open an integer", intMessage("/open", 3), {}, 0, "/open 3 argument type error!"},
      {"file_save without argument", emptyMessage("/file_save"), {5}, 0, "/file_save"},
      {"offline_set TRUE", textMessage("/offline_set", "TRUE"), {8}, 1, "/offline_set TRUE"},
      {"allwindows_hide 0", intMessage("/allwindows_hide", 0), {9}, 0, "/allwindows_hide 0"},
      {"open outside the user folders", textMessage("/open", "/etc/passwd.zimble"), {}, 0,
       "/open /etc/passwd.zimble path refused"},
      {"save as outside", textMessage("/file_saveas", "/tmp/../etc/x.zimble"), {}, 0,
       "path refused"},
      {"media load outside", textMessage("/mediapool_load", "/etc/hosts"), {}, 0,
       "path refused"},
  };
  for (const Case& c : cases) {
    std::string line;
    const std::vector<RecordingSink::Post> posts = run(c.packet, &line);
    std::vector<int32_t> kinds;
    for (const auto& p : posts) kinds.push_back(p.kind);
    EXPECT_EQ(kinds, c.kinds) << c.what;
    if (!posts.empty()) {
      EXPECT_EQ(posts[0].value, c.value) << c.what;
    }
    const std::string end = c.lineEnd;
    EXPECT_TRUE(line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0)
        << c.what << ": " << line;
  }
  // A path inside the user folders is posted resolved.
  for (const char* command : {"/open", "/file_import", "/file_savecopy"}) {
    const auto posts = run(textMessage(command, board));
    ASSERT_EQ(posts.size(), 1u) << command;
    EXPECT_EQ(posts[0].text, resolved);
  }
}

TEST_F(OSCGlobalCommands, AtMostSixtyFourPostsWaitAndHelpTexts) {
  sink.pending = OSCServer::kMaxPendingCommands;
  EXPECT_TRUE(run(emptyMessage("/file_save")).empty());
  EXPECT_EQ(server->counters().commandsDropped.load(), 1u);
  sink.pending = OSCServer::kMaxPendingCommands - 1;
  EXPECT_EQ(run(emptyMessage("/file_save")).size(), 1u);

  std::string help;
  ASSERT_TRUE(server->help("/", "play", help));
  EXPECT_EQ(help,
            "Starts/stops the audio engine.\n Parameters: \n play : integer, float or string - "
            "1/\"true\" to start audio, 0/\"false\" to stop it.");
  EXPECT_FALSE(server->help("/", "stop", help));
  std::vector<std::string> methods;
  server->listMethods("/", methods);
  // The ten commands first, in their order (the root group's own commands follow).
  ASSERT_GE(methods.size(), 10u);
  EXPECT_EQ(methods[0], "play");
  EXPECT_EQ(methods[9], "mediapool_unload");
}

}  // namespace
}  // namespace korvane::osctest
