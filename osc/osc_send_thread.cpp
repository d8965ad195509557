#include "osc/osc_send_thread.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "runtime/log.h"

namespace korvane {

namespace {
constexpr std::chrono::milliseconds kDropReportInterval{1000};
}  // namespace

OSCClientThread::OSCClientThread() : records_(new Record[kPoolSize]) {
  ::sem_init(&wake_, 0, 0);
  for (size_t i = 0; i < kPoolSize; ++i) free_.push(static_cast<uint16_t>(i));
}

OSCClientThread::~OSCClientThread() {
  stop();
  ::sem_destroy(&wake_);
  delete[] records_;
}

void OSCClientThread::post() { ::sem_post(&wake_); }

void OSCClientThread::waitForPost() {
  while (::sem_wait(&wake_) != 0 && errno == EINTR) {
  }
}

bool OSCClientThread::waitFor(std::chrono::milliseconds timeout) {
  timespec until{};
  ::clock_gettime(CLOCK_MONOTONIC, &until);
  const long long ns = until.tv_nsec + static_cast<long long>(timeout.count()) * 1000000LL;
  until.tv_sec += static_cast<time_t>(ns / 1000000000LL);
  until.tv_nsec = static_cast<long>(ns % 1000000000LL);
  for (;;) {
    if (::sem_clockwait(&wake_, CLOCK_MONOTONIC, &until) == 0) return true;
    if (errno != EINTR) return false;
  }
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
  die_.store(true);
  sleeping_.store(false);
  post();
  thread_.join();
  logInfo("OSCClientThread::die() out");
  // Requests left when the thread ended go back unsent.
  uint16_t index = 0;
  while (queued_.pop(index)) free_.push(index);
  while (::sem_trywait(&wake_) == 0) {
  }
}

void OSCClientThread::countDrop() {
  droppedTotal_.fetch_add(1, std::memory_order_relaxed);
  droppedUnreported_.fetch_add(1, std::memory_order_relaxed);
  wake();  // the thread reports the drop
}

void OSCClientThread::wake() {
  // Only a sleeping thread needs the semaphore: a busy one sees the queue on its next look.
  if (sleeping_.exchange(false)) post();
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
    // Asleep only when nothing is queued after saying so: a producer that pushed before it saw
    // the flag is found here, one that pushed after it releases the semaphore.
    sleeping_.store(true);
    if (queued_.empty() && !die_.load()) {
      if (droppedUnreported_.load(std::memory_order_relaxed) != 0) {
        // A drop waits for its report no longer than the report interval.
        if (!waitFor(kDropReportInterval)) sleeping_.store(false);
      } else {
        waitForPost();
      }
    } else if (!sleeping_.exchange(false)) {
      waitForPost();  // a producer saw the flag and posts: take its post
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
