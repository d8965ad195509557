// The OSC modules on a board loaded from its file with the OSC server on: oscsend feeds the
// extractors and OSC MIDI at their addresses, oscdump receives what the creators and OSC MIDI
// send through the client. The blocks are the driver's cycles (post-clock ticks included) on the
// test thread, while the server's receive thread delivers.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "engine/device_manager.h"
#include "modules/utility/bind_utility.h"
#include "modules/utility/osc_modules.h"
#include "osc/osc_client.h"
#include "registry/factory.h"
#include "tests/osc/osc_test_support.h"
#include "tests/support/expected_peer.h"
#include "tests/support/log_lines.h"

namespace korvane::osctest {
namespace {

bool havePeers() {
  return std::filesystem::exists("/usr/bin/oscsend") && std::filesystem::exists("/usr/bin/oscdump");
}

// oscdump on a free port, its lines in a file.
class Oscdump {
 public:
  explicit Oscdump(const std::string& file) : file_(file) {
    port = freePort();
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::execl("/usr/bin/oscdump", "oscdump", "-L", std::to_string(port).c_str(), (char*)nullptr);
      ::_exit(127);
    }
    // Messages sent before it has bound its port are lost: wait until the system lists the port.
    testenv::eventually([&] { return !running() || portBound(port); });
  }
  // Whether a UDP socket of this machine is bound to `port` (IPv4 or IPv6).
  static bool portBound(int port) {
    char hex[8];
    std::snprintf(hex, sizeof hex, ":%04X", port);
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
      std::ifstream in(table);
      std::string line;
      std::getline(in, line);  // the heading
      while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local;
        fields >> slot >> local;
        if (local.size() > 5 && local.compare(local.size() - 5, 5, hex) == 0) return true;
      }
    }
    return false;
  }
  ~Oscdump() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  std::string text() const {
    std::ifstream in(file_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Waits until the text holds every piece.
  bool waitFor(const std::vector<std::string>& pieces) const {
    return testenv::eventually([&] {
      const std::string t = text();
      for (const std::string& p : pieces)
        if (t.find(p) == std::string::npos) return false;
      return true;
    });
  }
  int port = 0;

 private:
  std::string file_;
  pid_t pid_ = -1;
};

class OSCModuleBoard : public ServerBoard {
 protected:
  void SetUp() override {
    ServerBoard::SetUp();
    if (!havePeers()) SKIP_OR_FAIL_WITHOUT_PEER("oscsend and oscdump (liblo-tools)");
    static const int bound = bindOSCModuleKinds();  // once per process
    (void)bound;
  }
  void TearDown() override {
    if (instance) instance->stop();
    OSCClient::destroy();
    writeRegistryString(settingsRoot, OSC_servers, "");
    writeRegistryInt(settingsRoot, OSC_client, 0);
    ServerBoard::TearDown();
  }

  Zimble& make(const std::string& typeId, const std::string& name) {
    Zimble* m = Factory::instance()->newInstance(instance.get(), typeId, "");
    EXPECT_NE(m, nullptr) << typeId;
    m->setName(name);
    EXPECT_TRUE(m->init(instance.get(), dsp()));
    board().addZimble(m);
    return *m;
  }
  Zimble* loaded(const std::string& name) {
    for (auto& [uid, m] : board().getChildren())
      if (m->getName() == name) return m;
    return nullptr;
  }
  static void setText(Zimble& m, int32_t id, const std::string& text) {
    Parameter* p = m.getParameter(id);
    m.setParameterText(p, text);
    m.fireParameterUpdate(p, true);
  }
  static void setNumber(Zimble& m, int32_t id, double value) {
    Parameter* p = m.getParameter(id);
    m.setParameterDouble(p, value);
    m.fireParameterUpdate(p, true);
  }
  // Saved, opened again through the document, started, and the posted address commands run.
  void reopenAndStart() {
    reopen();
    instance->OnIdle(0);
    instance->onNonGuiIdle();
    instance->start();
  }
  void oscsend(const std::string& args) {
    const std::string command = "/usr/bin/oscsend 127.0.0.1 " + std::to_string(port) + " " + args;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  // The OSC client on, sending to oscdump; the modules exported to it (the board editor's menu).
  void exportTo(const Oscdump& dump, std::initializer_list<Zimble*> modules) {
    writeRegistryInt(settingsRoot, OSC_client, 1);
    OSCClient* client = OSCClient::instance();
    int32_t id = -1;
    ASSERT_TRUE(client->addServer("Dump", "127.0.0.1", uint32_t(dump.port), id));
    for (Zimble* m : modules) ASSERT_TRUE(client->addExport(m->getUID(), id));
  }

  // One driver cycle: the pulled module's outputs (samples per output, or discrete events per
  // output, or its MIDI events), then the post-clock ticks.
  struct Block {
    std::vector<std::vector<double>> samples;
    std::vector<std::vector<DiscreteEvent>> discrete;
    std::vector<MIDIEvent> midi;
  };
  Block cycle(Zimble* pulled = nullptr) {
    Block b;
    DeviceManager& dm = *DeviceManager::instance();
    EXPECT_TRUE(instance->tryLockGraph());
    dm.beginCycle(instance.get());
    const int64_t stamp = int64_t(dm.getCycleStamp(instance.get()));
    if (pulled != nullptr) {
      for (PortDescriptor& port : pulled->getPorts(kSideOutput)) {
        if (port.kind == PortKind::Sample) {
          double* data = nullptr;
          pulled->getSampleOutput(&port, stamp, &data);
          b.samples.emplace_back(data, data + dsp()->bufferSize);
        } else if (port.kind == PortKind::Discrete) {
          pulled->getDiscreteOutput(&port, stamp, b.discrete.emplace_back());
        } else if (port.kind == PortKind::MIDI) {
          pulled->getMIDIOutput(&port, stamp, b.midi);
        }
      }
    }
    dm.endCycle(instance.get());
    instance->unlockGraph();
    return b;
  }
  // Cycles until the last output (the trigger) fires, at most five seconds.
  Block untilTriggered(Zimble& m) {
    Block b;
    testenv::eventually([&] {
      b = cycle(&m);
      if (!b.samples.empty()) {
        for (double v : b.samples.back())
          if (v == 1.0) return true;
        return false;
      }
      return !b.discrete.empty() && !b.discrete.back().empty();
    }, std::chrono::seconds(5));
    return b;
  }
  DSPInfo* dsp() { return instance->getDSPInfo(); }
};

TEST_F(OSCModuleBoard, ExtractorTakesMessagesAtItsOwnAddressOnly) {
  Zimble& made = make("com.korvane.OSCExtractor_2", "Faders");
  setText(made, 0, "ctl/fader");
  reopenAndStart();
  Zimble* m = loaded("Faders");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->getTypeId(), "com.korvane.OSCExtractor_2");
  EXPECT_EQ(static_cast<OSCExtractor*>(m)->dataAddress(), "/ctl/fader");

  // A text argument uses up no channel; the values hold over the block, the trigger fires once.
  oscsend("/ctl/fader isf 1 skipped 2.5");
  Block b = untilTriggered(*m);
  ASSERT_EQ(b.samples.size(), 3u);
  EXPECT_EQ(b.samples[0].front(), 1.0);
  EXPECT_EQ(b.samples[1].back(), 2.5);
  EXPECT_EQ(b.samples[2][0], 1.0);
  EXPECT_EQ(b.samples[2][1], 0.0);
  b = cycle(m);
  EXPECT_EQ(b.samples[1].front(), 2.5);
  EXPECT_EQ(b.samples[2].front(), 0.0);

  // A pattern that matches the address is not data: the next trigger is the later message's.
  oscsend("'/ctl/fade?' f 9");
  oscsend("/ctl/fader i 7");
  b = untilTriggered(*m);
  EXPECT_EQ(b.samples[0].front(), 7.0);
  EXPECT_EQ(b.samples[1].front(), 0.0);  // not set by the message: 0
  int fired = 0;
  for (double v : b.samples[2]) fired += v == 1.0;
  EXPECT_EQ(fired, 1);

  // address_set at the module's own address moves it: the old address is gone.
  oscsend(osc::makeAddress(m, "address_set") + " s /other/place");
  ASSERT_TRUE(testenv::eventually([&] {
    instance->OnIdle(0);
    instance->onNonGuiIdle();
    return static_cast<OSCExtractor*>(m)->dataAddress() == "/other/place";
  }));
  oscsend("/ctl/fader i 5");
  oscsend("/other/place i 6");
  b = untilTriggered(*m);
  EXPECT_EQ(b.samples[0].front(), 6.0);

  // A server started again builds its address space anew: the extractor listens again, once,
  // also when the space is built over a tree that has it already.
  server->stop();
  server->start();
  ASSERT_TRUE(server->isReceiving());
  server->addAllAddresses();
  oscsend("/other/place i 8");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  b = untilTriggered(*m);
  EXPECT_EQ(b.samples[0].front(), 8.0);
  fired = 0;
  for (double v : b.samples[2]) fired += v == 1.0;
  EXPECT_EQ(fired, 1);
}

// Two messages in one block: the second at sample 1 (sample 2 with "Force distinct triggers").
TEST_F(OSCModuleBoard, ExtractorAppliesOneMessagePerSample) {
  Zimble& made = make("com.korvane.OSCExtractor_1", "One");
  setText(made, 0, "/one");
  setNumber(made, 1, 1.0);  // Force distinct triggers
  reopenAndStart();
  Zimble* m = loaded("One");
  ASSERT_NE(m, nullptr);
  oscsend("/one i 1");
  oscsend("/one i 2");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // both are queued
  const Block b = untilTriggered(*m);
  ASSERT_EQ(b.samples.size(), 2u);
  EXPECT_EQ((std::vector<double>(b.samples[1].begin(), b.samples[1].begin() + 4)),
            (std::vector<double>{1, 0, 1, 0}));
  EXPECT_EQ((std::vector<double>(b.samples[0].begin(), b.samples[0].begin() + 4)),
            (std::vector<double>{1, 1, 2, 2}));
}

// The per-channel rules of the OSC Extractor 2, one message through the discrete variant.
TEST_F(OSCModuleBoard, Extractor2ConvertsEachArgumentByItsChannel) {
  Zimble& made = make("com.korvane.discrete.OSCExtractor2", "Rules");
  setText(made, 0, "rules");
  struct Channel {
    int32_t type;
    std::string value;
  } channels[] = {
      {0, ""},                       // as is
      {1, "gain=%f"},                // float from a format
      {2, "n: %3d"},                 // int, white space and a width
      {3, " red;green;;blue; "},     // index in the list
      {3, " red;green;;blue; "},     // the empty entry
      {1, "%s"},                     // a refused format gives 0
      {2, "%d%d"},                   // two conversions: refused
      {0, ""},                       // a text "as is" gives 0
  };
  for (int32_t c = 0; c < 8; ++c) {
    setNumber(made, 2 * (c + 1), channels[c].type);
    setText(made, 2 * (c + 1) + 1, channels[c].value);
  }
  testenv::CapturedLog log;
  reopenAndStart();
  Zimble* m = loaded("Rules");
  ASSERT_NE(m, nullptr);
  EXPECT_NE(log.text().find("\"%s\" of OSC Parameter 6 is refused"), std::string::npos);
  EXPECT_NE(log.text().find("\"%d%d\" of OSC Parameter 7 is refused"), std::string::npos);
  oscsend("/rules issssssss 3 gain=0.25 'n:   42x' green '' abc 12 text extra");
  const Block b = untilTriggered(*m);
  ASSERT_EQ(b.discrete.size(), 9u);
  const double expected[8] = {3, 0.25, 42, 1, 2, 0, 0, 0};
  for (int c = 0; c < 8; ++c) {
    SCOPED_TRACE(c);
    ASSERT_EQ(b.discrete[c].size(), 1u);
    EXPECT_EQ(b.discrete[c][0].offset, 0);
    EXPECT_EQ(b.discrete[c][0].value, expected[c]);
  }
  ASSERT_EQ(b.discrete[8].size(), 1u);
  EXPECT_EQ(b.discrete[8][0].value, 1.0);
  // A message without arguments emits nothing in the discrete variant, a text not in the list -1.
  oscsend("/rules");
  oscsend("/rules ssss 0 0 0 purple");
  const Block next = untilTriggered(*m);
  ASSERT_EQ(next.discrete[3].size(), 1u);
  EXPECT_EQ(next.discrete[3][0].value, -1.0);
  EXPECT_EQ(next.discrete[8].size(), 1u);
}

// A creator sends at each trigger sample, with the values at that sample, to oscdump.
TEST_F(OSCModuleBoard, CreatorSendsTypedMessagesAtEachTrigger) {
  Oscdump dump(dir / "dump.txt");
  ASSERT_TRUE(dump.running());
  Zimble& made = make("com.korvane.OSCCreator2_4", "Sender");
  setText(made, 0, "synth/voice");  // a "/" is put in front
  const struct {
    int32_t type;
    std::string value;
  } channels[] = {{4, "n=%+03d"}, {2, "hello"}, {5, "a;b;c"}, {3, "%n"}};
  for (int32_t c = 0; c < 4; ++c) {
    setNumber(made, 2 * c + 1, channels[c].type);
    setText(made, 2 * c + 2, channels[c].value);
  }
  reopenAndStart();
  Zimble* m = loaded("Sender");
  ASSERT_NE(m, nullptr);
  // Inputs 1, 3 and 4 and the trigger from a test module; input 2 (a fixed text) has no cable.
  korvane::testing::TestModule::Ports ports;
  ports.sampleOut = 4;
  auto* feed = new korvane::testing::TestModule(ports);
  feed->body = [](korvane::testing::TestModule& f) {
    const uint32_t n = uint32_t(f.getDSPInfo()->bufferSize);
    for (uint32_t s = 0; s < n; ++s) {
      f.sampleOutput(0)[s] = s < 8 ? 2.7 : -2.7;
      f.sampleOutput(1)[s] = s < 8 ? 1.9 : 7.0;  // index 1, then past the list
      f.sampleOutput(2)[s] = 0.5;
      f.sampleOutput(3)[s] = s == 3 || s == 10 ? 1.0 : (s == 5 ? 0.999 : (s == 6 ? 2.0 : 0.0));
    }
  };
  ASSERT_TRUE(feed->init(instance.get(), dsp()));
  board().addZimble(feed);
  connectModules(*feed, 0, *m, 0);
  connectModules(*feed, 1, *m, 2);
  connectModules(*feed, 2, *m, 3);
  connectModules(*feed, 3, *m, 4);
  exportTo(dump, {m});
  cycle();
  // The refused "%n" sends the number text instead.
  ASSERT_TRUE(dump.waitFor({"/synth/voice ssss \"n=+02\" \"hello\" \"b\" \"0.500000\"",
                            "/synth/voice sss \"n=-02\" \"hello\" \"0.500000\""}))
      << dump.text();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto messages = [&] {
    const std::string text = dump.text();
    size_t lines = 0;
    for (size_t at = text.find("/synth/voice"); at != std::string::npos;
         at = text.find("/synth/voice", at + 1))
      ++lines;
    return lines;
  };
  EXPECT_EQ(messages(), 2u) << dump.text();  // 0.999 and 2.0 do not trigger

  // Muted: nothing is sent (the exported mode change itself goes out).
  m->setMode(kModeMute, true);
  cycle();
  cycle();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(messages(), 2u) << dump.text();
}

// "osc_parameter_set" sets a channel's Value text from a text, an int or a float; a channel
// outside 1..N or a missing value changes nothing.
TEST_F(OSCModuleBoard, CreatorParameterSetCommand) {
  make("com.korvane.OSCCreator2_4", "Cmd");
  reopenAndStart();
  Zimble* m = loaded("Cmd");
  ASSERT_NE(m, nullptr);
  const std::string at = osc::makeAddress(m, "osc_parameter_set");
  oscsend(at + " is 0 zero");
  oscsend(at + " is 5 five");
  oscsend(at + " i 1");
  oscsend(at + " ii 3 -12");
  oscsend(at + " is 4 text");
  oscsend(at + " if 2 3.0");
  auto value = [&](int32_t channel) {
    std::string text;
    m->getParameter(2 * channel)->getValue(text);
    return text;
  };
  ASSERT_TRUE(testenv::eventually([&] { return value(2) == "3.0"; })) << value(2);
  EXPECT_EQ(value(1), "");
  EXPECT_EQ(value(3), "-12");
  EXPECT_EQ(value(4), "text");
}

// The plain creator: only inputs with a cable give arguments, in input order; "Force int
// parameters" truncates toward zero.
TEST_F(OSCModuleBoard, CreatorSendsItsConnectedInputsAsFloatsOrTruncatedInts) {
  Oscdump dump(dir / "dump.txt");
  ASSERT_TRUE(dump.running());
  Zimble& made = make("com.korvane.OSCCreator_4", "Plain");
  setText(made, 0, "/plain");
  setNumber(made, 1, 1.0);
  reopenAndStart();
  Zimble* m = loaded("Plain");
  ASSERT_NE(m, nullptr);
  korvane::testing::TestModule::Ports ports;
  ports.sampleOut = 3;
  auto* feed = new korvane::testing::TestModule(ports);
  feed->body = [](korvane::testing::TestModule& f) {
    const uint32_t n = uint32_t(f.getDSPInfo()->bufferSize);
    for (uint32_t s = 0; s < n; ++s) {
      f.sampleOutput(0)[s] = 2.7;
      f.sampleOutput(1)[s] = -2.7;
      f.sampleOutput(2)[s] = s == 0 ? 1.0 : 0.0;
    }
  };
  ASSERT_TRUE(feed->init(instance.get(), dsp()));
  board().addZimble(feed);
  connectModules(*feed, 0, *m, 0);
  connectModules(*feed, 1, *m, 2);
  connectModules(*feed, 2, *m, 4);
  exportTo(dump, {m});
  cycle();
  ASSERT_TRUE(dump.waitFor({"/plain ii 2 -2"})) << dump.text();
  setNumber(*m, 1, 0.0);
  cycle();
  ASSERT_TRUE(dump.waitFor({"/plain ff 2.700000 -2.700000"})) << dump.text();
}

// A discrete creator with 65 inputs: every input's events are merged by offset. A trigger sends
// the values held at its offset; a value that comes later waits for the next trigger.
TEST_F(OSCModuleBoard, WideDiscreteCreatorMergesEveryInputByOffset) {
  Oscdump dump(dir / "dump.txt");
  ASSERT_TRUE(dump.running());
  Zimble& made = make("com.korvane.discrete.OSCCreator_64", "Wide");
  setText(made, 0, "/wide");
  reopenAndStart();
  Zimble* m = loaded("Wide");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->getPorts(kSideInput).size(), 65u);
  korvane::testing::TestModule::Ports ports;
  ports.discreteOut = 3;
  auto* feed = new korvane::testing::TestModule(ports);
  std::atomic<int> blocks{0};
  feed->body = [&](korvane::testing::TestModule& f) {
    if (blocks.fetch_add(1) != 0) return;
    f.discreteOutput(0) = {DiscreteEvent::makeReal(0, 1.0)};
    f.discreteOutput(1) = {DiscreteEvent::makeReal(10, 64.0)};
    f.discreteOutput(2) = {DiscreteEvent::makeReal(5, 1.0), DiscreteEvent::makeReal(20, 1.5),
                           DiscreteEvent::makeReal(30, 0.5), DiscreteEvent::makeReal(31, 2.0)};
  };
  ASSERT_TRUE(feed->init(instance.get(), dsp()));
  board().addZimble(feed);
  connectModules(*feed, 0, *m, 0);
  connectModules(*feed, 1, *m, 63);
  connectModules(*feed, 2, *m, 64);
  exportTo(dump, {m});
  cycle();
  ASSERT_TRUE(dump.waitFor({"/wide f 1.000000", "/wide ff 1.000000 64.000000"})) << dump.text();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string text = dump.text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;  // 0.5 and 2.0 do not send
}

// OSC MIDI both ways: input events to oscdump at "<module address>/MIDI", oscsend into the
// module's "MIDI" command out of its output at offset 0 with valid bytes only.
TEST_F(OSCModuleBoard, OSCMIDIRoundTrip) {
  Oscdump dump(dir / "dump.txt");
  ASSERT_TRUE(dump.running());
  make(OSCMIDI::kTypeId, "Bridge");
  reopenAndStart();
  Zimble* m = loaded("Bridge");
  ASSERT_NE(m, nullptr);
  korvane::testing::TestModule::Ports ports;
  ports.midiOut = 1;
  auto* feed = new korvane::testing::TestModule(ports);
  std::atomic<int> blocks{0};
  feed->body = [&](korvane::testing::TestModule& f) {
    if (blocks.fetch_add(1) != 0) return;
    MIDIEvent on = MIDIEvent::make(0x90, 60, 100, 4);
    on.tag = 0.5f;
    f.midiOutput(0) = {on, MIDIEvent::make(0x80, 60, 0, 9)};
  };
  ASSERT_TRUE(feed->init(instance.get(), dsp()));
  board().addZimble(feed);
  connectModules(*feed, 0, *m, 0);
  exportTo(dump, {m});
  cycle();  // the output has no cable: the post-clock tick sends
  ASSERT_TRUE(dump.waitFor({"/Bridge/MIDI iiif 144 60 100 0.500000",
                            "/Bridge/MIDI iiif 128 60 0 0.000000"}))
      << dump.text();

  // Received, pulled as a cable from the output would: a note-on with detune; int 400 is 144; a float status, two or five arguments and
  // a data byte above 127 give nothing.
  korvane::testing::TestModule::Ports sinkPorts;
  sinkPorts.midiIn = 1;
  auto* sink = new korvane::testing::TestModule(sinkPorts);
  ASSERT_TRUE(sink->init(instance.get(), dsp()));
  board().addZimble(sink);
  connectModules(*m, 0, *sink, 0);
  oscsend("/Bridge/MIDI fii 144.0 61 100");
  oscsend("/Bridge/MIDI ii 144 62");
  oscsend("/Bridge/MIDI iiiii 144 63 1 1 1");
  oscsend("/Bridge/MIDI iii 144 64 200");
  oscsend("/Bridge/MIDI iiif 144 65 100 0.25");
  oscsend("/Bridge/MIDI iii 400 66 1");
  std::vector<MIDIEvent> events;
  testenv::eventually([&] {
    const Block b = cycle(m);
    events.insert(events.end(), b.midi.begin(), b.midi.end());
    return events.size() >= 2;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const Block last = cycle(m);
  events.insert(events.end(), last.midi.begin(), last.midi.end());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].status, 0x90);
  EXPECT_EQ(events[0].data1, 65);
  EXPECT_EQ(events[0].tag, 0.25f);
  EXPECT_NE(events[0].timeStamp, 0u);
  EXPECT_EQ(events[1].status, 0x90);
  EXPECT_EQ(events[1].data1, 66);
  for (const MIDIEvent& e : events) EXPECT_EQ(e.offset, 0);

  // Stopped: received messages are dropped, not queued.
  instance->stop();
  oscsend("/Bridge/MIDI iii 144 67 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  instance->start();
  EXPECT_TRUE(cycle(m).midi.empty());
}

// Every bound OSC kind is made by the catalogue, named as its row says, and comes back from the
// board file with its parameters.
TEST_F(OSCModuleBoard, EveryKindSurvivesABoardRoundTrip) {
  const std::vector<std::string> kinds = {
      "com.korvane.OSCExtractor_1",          "com.korvane.OSCExtractor_128",
      "com.korvane.discrete.OSCExtractor",   "com.korvane.OSCExtractor2_32",
      "com.korvane.discrete.OSCExtractor2_16", "com.korvane.OSCCreator",
      "com.korvane.discrete.OSCCreator_128", "com.korvane.OSCCreator2_2",
      "com.korvane.discrete.OSCCreator2_32", OSCMIDI::kTypeId};
  for (size_t i = 0; i < kinds.size(); ++i) {
    Zimble& m = make(kinds[i], "K" + std::to_string(i));
    if (kinds[i] != OSCMIDI::kTypeId) setText(m, 0, "/a" + std::to_string(i));
  }
  reopenAndStart();
  for (size_t i = 0; i < kinds.size(); ++i) {
    SCOPED_TRACE(kinds[i]);
    Zimble* m = loaded("K" + std::to_string(i));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getTypeId(), kinds[i]);
    std::string text;
    m->getParameter(0)->getValue(text);
    if (kinds[i] != OSCMIDI::kTypeId) { EXPECT_EQ(text, "/a" + std::to_string(i)); }
  }
}

}  // namespace
}  // namespace korvane::osctest
