#include "app/osc_services.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "app/dispatch_queue.h"
#include "app/services.h"
#include "osc/osc_client.h"
#include "osc/osc_monitor.h"
#include "osc/osc_server.h"
#include "runtime/processing_thread.h"

namespace korvane {
namespace {

class DispatchQueueSink : public OSCCommandSink {
 public:
  // The server's global commands are the queue's only posters, so its pending records are theirs.
  size_t pendingCount() override { return MainDispatchQueue::instance()->pendingCount(); }
  void post(int32_t kind, const std::string& text, int32_t value) override {
    MainDispatchQueue::instance()->post(DispatchEvent::make(kind, text, value));
  }
};
static_assert(DispatchEvent::kPlayOn == OSCCommandSink::kPlayAskedOn &&
              DispatchEvent::kPlayOff == OSCCommandSink::kPlayAskedOff);

DispatchQueueSink& sink() {
  static DispatchQueueSink* made = new DispatchQueueSink;  // outlives the receive thread
  return *made;
}

// The client's outgoing lines into the monitor: from processing threads as a fixed record (the
// line cut to the record's address field), from other threads as text.
class MonitorOutgoingSink final : public OSCOutgoingSink {
 public:
  bool monitoring() const override {
    return OSCMonitor::exists() && OSCMonitor::instance()->isEnabled();
  }
  void outgoingLine(std::string_view line) override {
    if (!OSCMonitor::exists()) return;
    OSCMonitor* monitor = OSCMonitor::instance();
    if (!onProcessingThread()) {
      monitor->addOutgoing(std::string(line));
      return;
    }
    OSCMonitorRecord record;
    const size_t length = std::min(line.size(), sizeof(record.address) - 1);
    std::memcpy(record.address, line.data(), length);
    monitor->addOutgoingRecord(record);
  }
};

MonitorOutgoingSink& outgoingSink() {
  static MonitorOutgoingSink* made = new MonitorOutgoingSink;  // outlives the send paths
  return *made;
}

}  // namespace

void installOSCServices() {
  OSCServer::setCommandSink(&sink());
  LaterServiceHooks server;
  server.create = [] { OSCServer::instance(); };
  server.release = [] { OSCServer::destroy(); };
  installLaterService(LaterService::OSCServer, std::move(server));
  LaterServiceHooks monitor;
  monitor.create = [] {
    OSCMonitor::instance();
    setOSCOutgoingSink(&outgoingSink());
  };
  monitor.release = [] {
    setOSCOutgoingSink(nullptr);
    OSCMonitor::destroy();
  };
  installLaterService(LaterService::OSCMonitor, std::move(monitor));
}

}  // namespace korvane
