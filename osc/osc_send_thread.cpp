#include "osc/osc_send_thread.h"

#include <sys/socket.h>

#include <cstring>
#include <string>

#include "runtime/log.h"

namespace korvane {

namespace {
constexpr auto kDropReportInterval = std::chrono::seconds(1);
}  // namespace

OSCClientThread::OSCClientThread() : records_(new Record[kPoolSize]) {
  for (size_t i = 0; i < kPoolSize; ++i) free_.push(static_cast<uint16_t>(i));
}

OSCClientThread::~OSCClientThread() {
  stop();
  delete[] records_;
}

void OSCClientThread::start(int socket) {
  if (thread_.joinable()) return;
  socket_ = socket;
  die_.store(false, std::memory_order_relaxed);
  logInfo("OSCClientThread::OSCClientThread()");
  thread_ = std::thread([this] { run(); });
}

void OSCClientThread::stop() {
  if (!thread_.joinable()) return;
  logInfo("OSCClientThread::die() in");
  die_.store(true, std::memory_order_release);
  wake_.release();
  thread_.join();
  logInfo("OSCClientThread::die() out");
  // Requests left when the thread ended go back unsent.
  uint16_t index = 0;
  while (queued_.pop(index)) free_.push(index);
  while (wake_.try_acquire()) {
  }
}

void OSCClientThread::countDrop() {
  droppedTotal_.fetch_add(1, std::memory_order_relaxed);
  droppedUnreported_.fetch_add(1, std::memory_order_relaxed);
  wake_.release();  // the thread reports the drop
}

bool OSCClientThread::submit(const osc::PacketWriter& packet, const sockaddr_in& target) {
  uint16_t index = 0;
  if (!free_.pop(index)) {
    countDrop();
    return false;
  }
  Record& record = records_[index];
  std::memcpy(record.bytes, packet.data(), packet.size());
  record.size = static_cast<uint32_t>(packet.size());
  record.target = target;
  // As many records as queue slots: a record taken always finds a slot.
  queued_.push(index);
  wake_.release();
  return true;
}

void OSCClientThread::sendQueued() {
  uint16_t index = 0;
  while (queued_.pop(index)) {
    const Record& record = records_[index];
    // A datagram the system does not take is lost, as UDP is; later sends go on.
    const ssize_t n = ::sendto(socket_, record.bytes, record.size, MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&record.target),
                               sizeof record.target);
    if (n >= 0) sent_.fetch_add(1, std::memory_order_relaxed);
    free_.push(index);
  }
}

void OSCClientThread::reportDrops(std::chrono::steady_clock::time_point now) {
  if (droppedUnreported_.load(std::memory_order_relaxed) == 0) return;
  if (lastReport_ != std::chrono::steady_clock::time_point{} &&
      now - lastReport_ < kDropReportInterval)
    return;
  const uint64_t dropped = droppedUnreported_.exchange(0, std::memory_order_relaxed);
  lastReport_ = now;
  logError("OSCClient: send queue full, " + std::to_string(dropped) + " messages dropped");
}

void OSCClientThread::run() {
  logInfo("OSCClientThread::entry()");
  for (;;) {
    if (droppedUnreported_.load(std::memory_order_relaxed) != 0) {
      // A drop waits for its report no longer than the report interval.
      wake_.try_acquire_for(kDropReportInterval);
    } else {
      wake_.acquire();
    }
    // One pass takes everything queued: wake-ups counted for it are spent here.
    while (wake_.try_acquire()) {
    }
    if (die_.load(std::memory_order_acquire)) {
      logInfo("OSCClientThread::Entry() intercepted die signal");
      break;
    }
    sendQueued();
    reportDrops(std::chrono::steady_clock::now());
    if (die_.load(std::memory_order_acquire)) break;
  }
  logInfo("OSCClientThread exited");
}

}  // namespace korvane
