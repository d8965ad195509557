#pragma once
// The OSC client's sender: packets are written on the caller's thread (a processing thread among
// them) into records of a preallocated pool and handed over through a bounded HandOffQueue; one
// owned thread does the datagram sends through the client's single UDP socket, each to the
// address its record carries.
//
// submit never blocks and never allocates: it takes a free record (none left: the message is
// dropped and counted), copies the packet in, queues it and, when the thread sleeps, wakes it
// through a semaphore (a busy thread costs the sender one atomic exchange). The thread drains
// everything queued in one pass, in queue order, and gives the records back. stop wakes it at
// once and joins it; what is still queued is given back unsent.
// Drops are reported by the thread as one error line at most once a second.

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <semaphore.h>
#include <thread>

#include "osc/osc_packet_writer.h"
#include "runtime/handoff_queue.h"

namespace korvane {

class OSCClientThread {
 public:
  static constexpr size_t kPoolSize = 256;

  // Records and queues are made here, the thread by start.
  OSCClientThread();
  ~OSCClientThread();
  OSCClientThread(const OSCClientThread&) = delete;
  OSCClientThread& operator=(const OSCClientThread&) = delete;

  // Starts the thread sending through socket (not owned); nothing when it runs.
  void start(int socket);
  // Wakes the thread, joins it and gives back every record still queued.
  void stop();
  bool running() const { return thread_.joinable(); }

  // Any thread, never blocks: hands one packet over for target. False when no record was free
  // (dropped and counted). The thread sends it after the next wake.
  bool submit(const osc::PacketWriter& packet, const sockaddr_in& target);
  // Wakes the thread for what was submitted (one wake for the packets of one message).
  void wake();

  // Counts a message the caller could not hand over (reported like a full queue's).
  void countDrop();
  // Messages dropped because every record was in use, since construction.
  uint64_t droppedCount() const { return droppedTotal_.load(std::memory_order_relaxed); }
  // Datagrams handed to the socket, since construction.
  uint64_t sentCount() const { return sent_.load(std::memory_order_relaxed); }
  // Records queued and not yet sent.
  bool idle() const { return queued_.empty(); }

 private:
  struct Record {
    uint8_t bytes[osc::kSendPacketBytes];
    uint32_t size = 0;
    sockaddr_in target{};
  };

  void run();
  void post();
  // Waits for a post; false when the time ran out first.
  bool waitFor(std::chrono::milliseconds timeout);
  void waitForPost();
  void sendQueued();
  void reportDrops(std::chrono::steady_clock::time_point now);

  Record* records_;
  HandOffQueue<uint16_t, kPoolSize> free_;
  HandOffQueue<uint16_t, kPoolSize> queued_;
  sem_t wake_;  // POSIX: posting never blocks (and libstdc++ 12's semaphore can lose wake-ups)
  std::atomic<bool> die_{false};
  std::atomic<bool> sleeping_{false};
  std::atomic<uint64_t> droppedTotal_{0};
  std::atomic<uint64_t> droppedUnreported_{0};
  std::atomic<uint64_t> sent_{0};
  std::chrono::steady_clock::time_point lastReport_{};
  int socket_ = -1;
  std::thread thread_;
};

}  // namespace korvane
