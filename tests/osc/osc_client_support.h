#pragma once
// The OSC client's tests: a module kind with a parameter of each kind the client sends, a UDP
// listener on 127.0.0.1 standing for a target, liblo reading what arrives, and a board fixture
// whose client reads its settings from the test's own settings file.

#include <arpa/inet.h>
#include <lo/lo.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

#include "osc/osc_client.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/files/board_files_test_support.h"

namespace korvane::osctest {

// Parameters: 0 "x" real 0..10, 1 "Gain" real on the first decibel curve, 2 "Count" int 0..16,
// 3 "Wave" choice.
class Sender : public Zimble {
 public:
  Sender() {
    setTypeId("com.korvane.test.OSCSender");
    setTypeName("Sender");
    x = insertParameter(new Parameter(this, 0, "x", 0.5, 1, true, "", 2, 0.0, 10.0, 0.1, 0, ""));
    gain = insertParameter(new Parameter(this, 1, "Gain", 1.0, 1, true, "", 2, 0.0, 2.0, 0.0, 4, ""));
    count = insertParameter(new Parameter(this, 2, "Count", int32_t(4), 1, true, "", 0, 16, 0));
    wave = insertParameter(
        new Parameter(this, 3, "Wave", 0.0, 3, true, "", 0, 0.0, 2.0, 1.0, 0, ""));
    wave->addChoices({"Sine", "Saw", "Square"});
  }
  void process() override {}
  Parameter* x;
  Parameter* gain;
  Parameter* count;
  Parameter* wave;
};

// A bound UDP socket on 127.0.0.1 that collects datagrams.
class UdpListener {
 public:
  UdpListener() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
  }
  // Binds a given port (a board's kept server); port() is 0 when it is taken.
  explicit UdpListener(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    port_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? port : 0;
  }
  ~UdpListener() { ::close(fd_); }
  uint16_t port() const { return port_; }

  // The next datagram, or empty after timeoutMs.
  std::vector<uint8_t> receive(int timeoutMs = 2000) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return {};
    std::vector<uint8_t> bytes(65536);
    const ssize_t n = ::recv(fd_, bytes.data(), bytes.size(), 0);
    bytes.resize(n > 0 ? size_t(n) : 0);
    return bytes;
  }
  // Every datagram until none comes for quietMs.
  // What was sent, `count` datagrams at least: each waited for as long as receive waits (the
  // client's send thread may start late on a loaded machine), then any that follow within
  // quietMs, which the caller's count then shows as too many.
  std::vector<std::vector<uint8_t>> receiveAll(size_t count, int quietMs = 300) {
    std::vector<std::vector<uint8_t>> all;
    while (all.size() < count) {
      auto d = receive();
      if (d.empty()) break;
      all.push_back(std::move(d));
    }
    for (auto d = receive(quietMs); !d.empty(); d = receive(quietMs)) all.push_back(std::move(d));
    return all;
  }
  std::vector<std::vector<uint8_t>> drain(int quietMs = 300) {
    std::vector<std::vector<uint8_t>> all;
    for (auto d = receive(quietMs); !d.empty(); d = receive(quietMs)) all.push_back(std::move(d));
    return all;
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// One message as liblo reads it out of a packet.
struct LoMessage {
  std::string path;
  std::string types;
  std::vector<float> floats;
  std::vector<int32_t> ints;
  std::vector<std::string> texts;
  lo_timetag bundleTime{0xffffffffu, 0xffffffffu};  // unchanged: not in a bundle
};

// What liblo's own dispatch makes of the bytes (bundles included).
inline std::vector<LoMessage> readWithLiblo(const std::vector<uint8_t>& bytes) {
  struct State {
    std::vector<LoMessage> messages;
    lo_timetag time{0xffffffffu, 0xffffffffu};
  } state;
  lo_server server = lo_server_new_with_proto(nullptr, LO_UDP, nullptr);
  if (server == nullptr) return {};
  lo_server_add_bundle_handlers(
      server,
      [](lo_timetag time, void* user) {
        static_cast<State*>(user)->time = time;
        return 0;
      },
      [](void*) { return 0; }, &state);
  lo_server_add_method(
      server, nullptr, nullptr,
      [](const char* path, const char* types, lo_arg** argv, int argc, lo_message, void* user) {
        auto* s = static_cast<State*>(user);
        LoMessage m;
        m.path = path;
        m.types = types;
        m.bundleTime = s->time;
        for (int i = 0; i < argc; ++i) {
          if (types[i] == 'f') m.floats.push_back(argv[i]->f);
          if (types[i] == 'i') m.ints.push_back(argv[i]->i);
          if (types[i] == 's') m.texts.push_back(&argv[i]->s);
        }
        s->messages.push_back(m);
        return 0;
      },
      &state);
  std::vector<uint8_t> copy = bytes;
  lo_server_dispatch_data(server, copy.data(), copy.size());
  lo_server_free(server);
  return state.messages;
}

// The monitor's side as a processing thread needs it: the first lines in fixed records, a count
// of all of them.
class FixedSink : public OSCOutgoingSink {
 public:
  static constexpr size_t kKept = 8;
  bool monitoring() const override { return true; }
  void outgoingLine(std::string_view line) override {
    const int at = count.fetch_add(1);
    char* record = kept[size_t(at) % kKept];
    const size_t n = std::min(line.size(), sizeof kept[0] - 1);
    std::memcpy(record, line.data(), n);
    record[n] = '\0';
  }
  std::string line(int index) const { return kept[size_t(index) % kKept]; }
  char kept[kKept][256] = {};
  std::atomic<int> count{0};
};

// A board whose OSC client is made by the test after its settings were written.
class OSCClientTest : public filetest::BoardFilesTest {
 protected:
  void SetUp() override {
    filetest::BoardFilesTest::SetUp();
    writeRegistryString(settingsRoot, OSC_servers, "");
  }
  void TearDown() override {
    OSCClient::destroy();
    filetest::BoardFilesTest::TearDown();
  }
  // "OSC.client" and the output settings, then the client.
  OSCClient& startClient(bool normalize = false, bool alternate = false, bool on = true) {
    writeRegistryInt(settingsRoot, OSC_client, on ? 1 : 0);
    writeRegistryInt(settingsRoot, OSC_normalizeParameterValuesOut, normalize ? 1 : 0);
    writeRegistryInt(settingsRoot, OSC_alternateTimestamps, alternate ? 1 : 0);
    return *OSCClient::instance();
  }
  Sender& sender(ZimbleGroup& parent, const std::string& name) {
    auto* s = new Sender;
    s->setName(name);
    EXPECT_TRUE(s->init(instance.get(), parent.getDSPInfo()));
    parent.addZimble(s);
    return *s;
  }
  ZimbleGroup& subgroup(ZimbleGroup& parent, const std::string& name) {
    auto* g = new ZimbleGroup(&parent);
    g->setName(name);
    g->init(instance.get(), parent.getDSPInfo());
    parent.addZimble(g);
    return *g;
  }
  // The user changing a parameter: its owner stores the value, the fire sends it.
  static void change(Parameter* p, double value) {
    p->getSource()->setParameterDouble(p, value);
    p->getSource()->fireParameterUpdate(p, true);
  }
  static void changeInt(Parameter* p, int32_t value) {
    p->getSource()->setParameterInt(p, value);
    p->getSource()->fireParameterUpdate(p, true);
  }
  int32_t target(OSCClient& client, const std::string& name, const UdpListener& listener) {
    int32_t id = -1;
    EXPECT_TRUE(client.addServer(name, "127.0.0.1", listener.port(), id));
    return id;
  }
};

}  // namespace korvane::osctest
