// The OSC client's sending from other threads: processing threads send without allocating and
// without waiting for the exports lock, a full hand-off drops and counts, and sends from several
// threads meet export changes and stops of the send thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/allocation_counter.h"
#include "model/parameter_lock.h"
#include "runtime/processing_thread.h"
#include "tests/osc/osc_client_support.h"
#include "tests/support/log_lines.h"

namespace korvane::osctest {
namespace {

// The tests send parameter values from threads that open a ProcessingThreadScope and judge the
// result by the datagrams at a loopback listener, the lines in a monitoring sink or the sender's
// own counters. Tests that go through the client add a server and an export first, since a module
// without an export is not sent. One test leaves the client out and fills an OSCClientThread
// directly before starting it. Sending is asynchronous, so outcomes are read after a receive with
// a timeout or by polling up to a deadline.
class OSCClientThreads : public OSCClientTest {};

TEST_F(OSCClientThreads, ProcessingThreadSendsAllocateNothingWithMonitoringOffAndOn) {
  UdpListener listener;
  Sender& s = sender(*root, "Osc");
  OSCClient& client = startClient();
  ASSERT_TRUE(client.addExport(s.getUID(), target(client, "Desk", listener)));
  FixedSink sink;
  for (bool monitoring : {false, true}) {
    SCOPED_TRACE(monitoring ? "monitoring on" : "monitoring off");
    setOSCOutgoingSink(monitoring ? &sink : nullptr);
    uint64_t allocated = 0;
    // Each pass runs on a new thread, so per-thread state is built again and the send before the
    // count absorbs that cost.
    std::thread audio([&] {
      ProcessingThreadScope scope;
      client.sendParameterValue(s.x);  // the thread's first use of its own state
      const uint64_t before = bench::countedThreadAllocations();
      for (int i = 0; i < 20; ++i) {
        s.x->setValue(double(i) / 4);
        client.sendParameterValue(s.x);
        client.sendParameterValue(s.wave);  // a choice: main and "_str" under "PPMutex"
        client.sendParameterValue(s.gain);
      }
      allocated = bench::countedThreadAllocations() - before;
    });
    audio.join();
    EXPECT_EQ(allocated, 0u);
    // One send before the count plus 20 rounds of four datagrams gives 81. receiveAll then listens
    // for a quiet spell, so a surplus datagram raises the size instead of going unseen.
    EXPECT_EQ(listener.receiveAll(1 + 20 * 4).size(), 1u + 20u * 4u);
  }
  setOSCOutgoingSink(nullptr);
  // The sink was installed for the second pass only, so it holds 81 lines, not 162.
  EXPECT_EQ(sink.count.load(), 1 + 20 * 4);
  // Index 80 is the last line, kept in slot 80 % 8 = 0. Each round ends with Gain, whose value 1.0
  // is 0 on the decibel curve.
  EXPECT_EQ(sink.line(1 + 20 * 4 - 1), "Desk : /Osc/Gain 0.000000");
}

TEST_F(OSCClientThreads, SendWhileAnotherThreadHoldsTheExportsLockUsesThePublishedSnapshot) {
  UdpListener listener;
  Sender& s = sender(*root, "Osc");
  OSCClient& client = startClient();
  ASSERT_TRUE(client.addExport(s.getUID(), target(client, "Desk", listener)));
  std::promise<void> held;
  std::promise<void> release;
  std::thread holder([&] {
    std::lock_guard<std::mutex> lock(client.exportsLock());
    // Signalled with the lock already taken, so the send below cannot run before there is
    // contention.
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  auto sent = std::async(std::launch::async, [&] {
    ProcessingThreadScope scope;
    client.sendParameterValue(s.count);
  });
  const bool finished = sent.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  EXPECT_TRUE(finished) << "the send waited for the exports lock";
  // Read before the release: the datagram has to leave while the lock is still held, so the send
  // thread must not need it either.
  const auto messages = readWithLiblo(listener.receive());
  // Release and join precede the ASSERT, which returns on failure; destroying a std::thread that
  // is still joinable would terminate the process.
  release.set_value();
  holder.join();
  sent.wait();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].path, "/Osc/Count");
  EXPECT_EQ(messages[0].ints, std::vector<int32_t>{4});
}

TEST(OSCSendThread, FullHandOffDropsAndCountsThenSendsWhatItHeldWithOneErrorLine) {
  UdpListener listener;
  const int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(listener.port());
  osc::PacketWriter packet;
  const OSCArgument one = OSCArgument::ofInt(1);
  ASSERT_TRUE(osc::buildBundle(packet, 0, "/n", &one, 1));
  testenv::CapturedLog log;
  {
    OSCClientThread sender;
    // Not started: nothing drains, so the pool runs out.
    const size_t attempts = OSCClientThread::kPoolSize + 44;
    size_t accepted = 0;
    // No record comes back yet, so the first kPoolSize submits succeed and the remaining 44 are
    // refused.
    for (size_t i = 0; i < attempts; ++i) accepted += sender.submit(packet, to) ? 1 : 0;
    EXPECT_EQ(accepted, OSCClientThread::kPoolSize);
    EXPECT_EQ(sender.droppedCount(), 44u);
    sender.start(socket);
    sender.wake();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (sender.sentCount() < accepted && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(sender.sentCount(), accepted);
    // Records came back: the next sends are taken again.
    EXPECT_TRUE(sender.submit(packet, to));
    // The thread sends on this descriptor, so it is stopped before the socket is closed.
    sender.stop();
  }
  ::close(socket);
  size_t lines = 0;
  for (const auto& line : testenv::parseLogLines(log.text())) {
    if (line.text.find("send queue full") != std::string::npos) {
      EXPECT_EQ(line.kind, 'E');
      EXPECT_EQ(line.text, "OSCClient: send queue full, 44 messages dropped");
      ++lines;
    }
  }
  // The 44 refusals share one line carrying their total.
  EXPECT_EQ(lines, 1u);
}

TEST_F(OSCClientThreads, SendsFromSeveralThreadsMeetExportChangesAndStops) {
  UdpListener listener;
  Sender& s = sender(*root, "Osc");
  Sender& other = sender(*root, "Other");
  OSCClient& client = startClient();
  const int32_t desk = target(client, "Desk", listener);
  ASSERT_TRUE(client.addExport(s.getUID(), desk));
  constexpr int kThreads = 4;
  constexpr int kSends = 400;
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      ProcessingThreadScope scope;
      for (int i = 0; i < kSends; ++i) {
        // Both parameters belong to the module whose export stays throughout; the other module's
        // export comes and goes.
        client.sendParameterValue(t % 2 == 0 ? s.x : s.count);
        client.sendParameterValue(other.x);
      }
    });
  }
  // The senders spin until now, so they overlap the changes below instead of finishing while later
  // threads are being created.
  go.store(true);
  // Meanwhile the GUI thread binds and unbinds the other module and adds servers.
  for (int i = 0; i < 50; ++i) {
    client.addExport(other.getUID(), desk);
    int32_t id = -1;
    client.addServer("Extra", "127.0.0.1", listener.port(), id);
    client.removeExport(other.getUID(), desk);
    client.removeServer(id);
  }
  for (std::thread& t : threads) t.join();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!client.sendQueueIdle() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The permanently exported module alone accounts for 4 * 400 = 1600 messages. The other module
  // adds a number that depends on timing, hence a lower bound.
  EXPECT_GE(client.sentCount() + client.droppedCount(), uint64_t(kThreads * kSends));

  // Stopping and starting the thread while the senders go on.
  go.store(false);
  threads.clear();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      ProcessingThreadScope scope;
      for (int i = 0; i < kSends; ++i) client.sendParameterValue(s.x);
    });
  }
  for (int i = 0; i < 20; ++i) {
    client.stopThread();
    // Checked while senders are still running: sends made between stop and restart must not stay
    // queued.
    EXPECT_TRUE(client.sendQueueIdle());
    client.startThread();
  }
  for (std::thread& t : threads) t.join();
  client.stopThread();
  EXPECT_TRUE(client.sendQueueIdle());
  EXPECT_FALSE(client.isRunning());
  listener.drain(50);
}

}  // namespace
}  // namespace korvane::osctest
