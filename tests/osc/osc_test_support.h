#pragma once
// Helpers of the OSC tests: free ports, UDP senders, hand-made packets, a board of test knobs
// loaded through the real document, and a command sink that records what the global commands
// post.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <lo/lo.h>
#include <lo/lo_lowlevel.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "engine/group_services.h"
#include "osc/osc_server.h"
#include "osc/osc_wire.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/files/document_test_support.h"
#include "tests/support/eventually.h"
#include "tests/support/free_port.h"
#include "tests/support/source_path.h"

namespace korvane::osctest {

using Bytes = std::vector<uint8_t>;

using testenv::sourceFolder;

// A UDP port nothing listens on right now.
inline int freePort() { return testenv::freeUdpPort(); }

// A socket that holds a UDP port on all interfaces (as another program would).
struct PortHolder {
  explicit PortHolder(int port) {
    fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~PortHolder() { release(); }
  void release() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int fd = -1;
  bool bound = false;
};

inline void sendDatagram(int port, const Bytes& packet) {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  ::sendto(s, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::close(s);
}

inline void putString(Bytes& out, const std::string& s) {
  out.insert(out.end(), s.begin(), s.end());
  out.resize(out.size() + osc::paddedStringBytes(s.size()) - s.size(), 0);
}
inline void putWord(Bytes& out, uint32_t v) {
  uint8_t w[4];
  osc::writeU32(w, v);
  out.insert(out.end(), w, w + 4);
}

// One message through liblo: tags "i", "f" or "s" with the values given.
inline Bytes loMessage(const std::string& address, lo_message m) {
  size_t size = 0;
  void* data = lo_message_serialise(m, address.c_str(), nullptr, &size);
  Bytes out(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  free(data);
  lo_message_free(m);
  return out;
}
inline Bytes floatMessage(const std::string& address, float v) {
  lo_message m = lo_message_new();
  lo_message_add_float(m, v);
  return loMessage(address, m);
}
inline Bytes intMessage(const std::string& address, int32_t v) {
  lo_message m = lo_message_new();
  lo_message_add_int32(m, v);
  return loMessage(address, m);
}
inline Bytes textMessage(const std::string& address, const std::string& v) {
  lo_message m = lo_message_new();
  lo_message_add_string(m, v.c_str());
  return loMessage(address, m);
}
inline Bytes emptyMessage(const std::string& address) { return loMessage(address, lo_message_new()); }

// Records the global commands' posts; the pending count is what the test sets.
class RecordingSink : public OSCCommandSink {
 public:
  struct Post {
    int32_t kind;
    std::string text;
    int32_t value;
  };
  size_t pendingCount() override { return pending; }
  void post(int32_t kind, const std::string& text, int32_t value) override {
    std::lock_guard<std::mutex> hold(lock);
    posts.push_back({kind, text, value});
  }
  std::vector<Post> taken() {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<Post> out;
    out.swap(posts);
    return out;
  }
  std::atomic<size_t> pending{0};
  std::mutex lock;
  std::vector<Post> posts;
};

// A document with a board of test knobs and the OSC server singleton on a free port, created as
// the program creates it ("OSC.server" 1).
class ServerBoard : public filetest::DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    // The program's pool registers a board's members through the group services.
    installGroupPoolBoard();
    port = freePort();
    writeRegistryInt(settingsRoot, OSC_server, 1);
    writeRegistryInt(settingsRoot, OSC_serverPort, port);
    OSCServer::setCommandSink(&sink);
    server = OSCServer::instance();
    ASSERT_NE(server, nullptr);
  }
  void TearDown() override {
    OSCServer::destroy();
    OSCServer::setCommandSink(nullptr);
    if (OSCMonitor::exists()) OSCMonitor::destroy();
    writeRegistryInt(settingsRoot, OSC_server, 0);
    ParameterPool::setBoard(nullptr);
    DocumentTest::TearDown();
  }

  // Saves the board as built and opens it again through the document (the pool registers it).
  void reopen() {
    const std::string path = dir / "osc.zimble";
    ASSERT_TRUE(doc->save(path, nullptr, true, true, false, true));
    ASSERT_TRUE(doc->open(path, nullptr));
  }
  filetest::Knob* knobNamed(ZimbleGroup& group, const std::string& name) {
    for (auto& [uid, module] : group.getChildren()) {
      if (module->getName() == name) return dynamic_cast<filetest::Knob*>(module);
    }
    return nullptr;
  }
  ZimbleGroup* groupNamed(ZimbleGroup& group, const std::string& name) {
    for (auto& [uid, module] : group.getChildren()) {
      if (module->getName() == name) return dynamic_cast<ZimbleGroup*>(module);
    }
    return nullptr;
  }
  double level(filetest::Knob* k) {
    double v = 0;
    k->level->getValue(v);
    return v;
  }

  int port = 0;
  OSCServer* server = nullptr;
  RecordingSink sink;
};

}  // namespace korvane::osctest
