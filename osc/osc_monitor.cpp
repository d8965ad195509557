#include "osc/osc_monitor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "runtime/log.h"

namespace korvane {
namespace {

void appendUnderLock(Mutex& lock, std::vector<std::string>& list, const std::string& line) {
  MutexLocker hold(lock);
  list.push_back(line);
}

std::vector<std::string> takeUnderLock(Mutex& lock, std::vector<std::string>& list) {
  std::vector<std::string> batch;
  MutexLocker hold(lock);
  batch.swap(list);
  return batch;
}

double monotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

OSCMonitor::OSCMonitor() {
  if (HostGUITimer* timer = HostGUITimer::instance()) {
    timer->addListener(this);
    listening_ = true;
  }
}

OSCMonitor::~OSCMonitor() {
  if (listening_ && HostGUITimer::exists()) HostGUITimer::instance()->removeListener(this);
}

void OSCMonitor::setEnabled(bool on, OSCMonitorWindow* except) {
  enabled_.store(on, std::memory_order_relaxed);
  for (OSCMonitorWindow* window : windows_) {
    if (window != except) window->setEnableBox(on);
  }
}

void OSCMonitor::addIncoming(const std::string& line) {
  if (isEnabled()) appendUnderLock(incomingLock_, incoming_, line);
}

void OSCMonitor::addNonProcessed(const std::string& line) {
  if (isEnabled()) appendUnderLock(nonProcessedLock_, nonProcessed_, line);
}

void OSCMonitor::addOutgoing(const std::string& line) {
  if (isEnabled()) appendUnderLock(outgoingLock_, outgoing_, line);
}

bool OSCMonitor::addOutgoingRecord(const OSCMonitorRecord& record) {
  if (!isEnabled()) return true;
  if (records_.push(record)) return true;
  droppedRecords_.fetch_add(1, std::memory_order_relaxed);
  return false;
}

void OSCMonitor::addWindow(OSCMonitorWindow* window) { windows_.push_back(window); }

void OSCMonitor::removeWindow(OSCMonitorWindow* window) {
  auto it = std::find(windows_.begin(), windows_.end(), window);
  if (it != windows_.end()) windows_.erase(it);
}

std::string OSCMonitor::formatRecord(const OSCMonitorRecord& record) {
  auto field = [](const char* text, size_t size) { return std::string(text, strnlen(text, size)); };
  std::string line = field(record.target, sizeof(record.target));
  if (!line.empty()) line += " : ";
  line += field(record.address, sizeof(record.address));
  const size_t count = std::min<size_t>(record.argumentCount, OSCMonitorRecord::kMaxArguments);
  for (size_t i = 0; i < count; ++i) {
    const OSCMonitorRecord::Argument& a = record.arguments[i];
    char number[64];
    line += ' ';
    if (a.kind == 0) {
      std::snprintf(number, sizeof number, "%d", a.intValue);
      line += number;
    } else if (a.kind == 1) {
      std::snprintf(number, sizeof number, "%f", static_cast<double>(a.floatValue));
      line += number;
    } else {
      line += field(a.text, sizeof(a.text));
    }
  }
  return line;
}

void OSCMonitor::onGuiIdle(double) {
  if (!isEnabled()) return;
  std::vector<std::string> batch = takeUnderLock(nonProcessedLock_, nonProcessed_);
  if (!batch.empty()) {
    for (OSCMonitorWindow* window : windows_) window->showNonProcessed(batch);
  }
  batch = takeUnderLock(incomingLock_, incoming_);
  if (!batch.empty()) {
    for (OSCMonitorWindow* window : windows_) window->showIncoming(batch);
  }
  batch = takeUnderLock(outgoingLock_, outgoing_);
  OSCMonitorRecord record;
  while (records_.pop(record)) batch.push_back(formatRecord(record));
  if (!batch.empty()) {
    for (OSCMonitorWindow* window : windows_) window->showOutgoing(batch);
  }
}

void OSCRateLimitedLog::error(const std::string& text) {
  const double now = monotonicSeconds();
  double last = last_.load();
  if (now - last < interval_ || !last_.compare_exchange_strong(last, now)) {
    heldBack_.fetch_add(1);
    return;
  }
  const size_t held = heldBack_.exchange(0);
  if (held == 0) {
    logError(text);
  } else {
    logError(text + " (" + std::to_string(held) + " more since the last line)");
  }
}

}  // namespace korvane
