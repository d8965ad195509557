// The receive thread against other threads: a stop during a flood, addresses changed while
// packets are dispatched, and the short copy of the load run.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/osc/osc_load_support.h"

namespace korvane::osctest {
namespace {

// Floods the port from its own thread until stopped.
class Flood {
 public:
  Flood(int port, std::vector<Bytes> packets) : packets_(std::move(packets)) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    target_.sin_family = AF_INET;
    target_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target_.sin_port = htons(static_cast<uint16_t>(port));
    thread_ = std::thread([this] {
      size_t i = 0;
      while (!stop_.load()) {
        const Bytes& p = packets_[i++ % packets_.size()];
        ::sendto(fd_, p.data(), p.size(), 0, reinterpret_cast<sockaddr*>(&target_), sizeof target_);
        sent_.fetch_add(1);
      }
    });
  }
  ~Flood() {
    stop_.store(true);
    thread_.join();
    ::close(fd_);
  }
  uint64_t sent() const { return sent_.load(); }

 private:
  std::vector<Bytes> packets_;
  int fd_ = -1;
  sockaddr_in target_{};
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> sent_{0};
  std::thread thread_;
};

// An extractor-like listener on an address of its own.
class CountingListener : public OSCCallback {
 public:
  void executeOSCCommand(const std::string&, const std::vector<OSCCommandArgument>&) override {
    calls.fetch_add(1);
  }
  std::atomic<int> calls{0};
};

class OSCServerThreads : public ServerBoard {};

TEST_F(OSCServerThreads, StopDuringAFloodReturnsAndTheServerStartsAgain) {
  korvane::testing::TestSource source("flood");
  Parameter* p = source.add(new Parameter(&source, 0, "Level", 0.0, 1, true, "", 2, 0.0, 1000.0,
                                          1.0, 0, ""));
  server->addParameterAddresses(p);
  std::vector<Bytes> packets;
  for (int i = 0; i < 64; ++i) packets.push_back(floatMessage("/Level", float(i)));
  packets.push_back(Bytes{'/', 'x', 0, 0, 0, 0});
  Flood flood(port, packets);
  ASSERT_TRUE(testenv::eventually([&] { return server->counters().messages.load() > 100; }));
  for (int round = 0; round < 5; ++round) {
    const auto begin = std::chrono::steady_clock::now();
    server->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
    EXPECT_FALSE(server->isRunning());
    server->start();
    ASSERT_TRUE(server->isReceiving());
    server->addParameterAddresses(p);
    const uint64_t seen = server->counters().messages.load();
    ASSERT_TRUE(testenv::eventually([&] { return server->counters().messages.load() > seen + 50; }));
  }
  server->stop();
}

TEST_F(OSCServerThreads, AddressesChangeWhileTheReceiveThreadDispatches) {
  korvane::testing::TestSource source("changes");
  std::vector<Parameter*> parameters;
  for (int k = 0; k < 8; ++k) {
    parameters.push_back(source.add(new Parameter(&source, k, "P_" + std::to_string(k), 0.0, 1,
                                                  true, "", 2, 0.0, 1000.0, 1.0, 0, "")));
  }
  CountingListener listener;
  std::vector<Bytes> packets;
  for (int k = 0; k < 8; ++k) packets.push_back(floatMessage("/P_" + std::to_string(k), float(k)));
  packets.push_back(floatMessage("/P_*", 3.0f));
  packets.push_back(intMessage("/a/b/c", 1));
  packets.push_back(intMessage("/a/*/c", 2));
  Flood flood(port, packets);
  // At least 300 rounds, and on until the receive thread has dispatched some of the flood while
  // they change the tree (the flood's thread may start late on a loaded machine).
  for (int round = 0; round < 300 || server->counters().messages.load() == 0; ++round) {
    ASSERT_LT(round, 3'000'000) << "the flood never reached the server";
    for (Parameter* p : parameters) server->addParameterAddresses(p);
    server->addAddressCallback("a/b/c", &listener);
    server->addAddressCallback("P_3", &listener);
    std::this_thread::yield();
    server->removeAddressCallback("a/b/c", &listener);
    server->removeAddressCallback("P_3", &listener);
    for (Parameter* p : parameters) server->removeParameterAddress(p);
  }
  EXPECT_GT(server->counters().messages.load(), 0u);
  // The tree is back to the global commands.
  std::map<std::string, std::string> children;
  server->listChildren("/", children);
  EXPECT_TRUE(children.empty());
  server->stop();
}

TEST_F(OSCServerThreads, FiveThousandDatagramsAreAllAccountedFor) { runLoad(*server, port, 5000); }

}  // namespace
}  // namespace korvane::osctest
