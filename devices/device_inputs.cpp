/*
 * Collects, for one stamp, what the cables bring to one input of a module: samples are summed into
 * a buffer, MIDI events are appended to a list. Both entry points use gatherCables, which fetches
 * from sources on this thread at once and leaves those on workers for last. Sample pointers are
 * parked in each connection and added in a second pass, while MIDI events go straight to the list
 * as they are fetched.
 */
#include "devices/device_inputs.h"

#include "model/zimble.h"

namespace korvane {

namespace {

bool alignedTo32(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 31u) == 0; }

// Fetches every cable ending at (kind, index): sources on this thread first, then those on
// workers; fetch(c, wait) stores or appends what the cable carries.
template <typename Fetch>
void gatherCables(Zimble& module, PortKind kind, uint32_t index,
                  std::vector<InputConnection*>& deferred, Fetch fetch) {
  auto onPort = [kind, index](const InputConnection* c) {
    return c->upstream != nullptr && c->inputPort != nullptr && c->inputPort->kind == kind &&
           uint32_t(c->inputPort->kindIndex) == index;
  };
  deferred.clear();
  for (InputConnection* c : module.getInputConnections()) {
    if (c->upstream == nullptr || c->inputPort == nullptr) continue;
    // A cable from the module to itself is fetched at once and not waited for, even when the
    // module is processed off this thread.
    if (c->upstream != &module && c->upstream->isProcessedOffThread()) {
      // Kind and port are checked only when this list is walked, so the reserved room must cover
      // the worker cables of every port. Staying below the capacity keeps push_back from
      // allocating.
      if (deferred.size() < deferred.capacity()) deferred.push_back(c);
      continue;
    }
    if (onPort(c)) fetch(c, false);
  }
  for (InputConnection* c : deferred)
    if (onPort(c)) fetch(c, true);
}

}  // namespace

void gatherSampleInput(Zimble& module, uint32_t channel, uint64_t stamp, double* buffer,
                       uint32_t n, bool vector, std::vector<InputConnection*>& deferred) {
  vector = vector && (n % 4) == 0 && alignedTo32(buffer);
  auto add = [&](const double* source) {
    if (source == nullptr) return;
    if (vector && alignedTo32(source)) {
      for (uint32_t k = 0; k < n; k += 4) {
        buffer[k] += source[k];
        buffer[k + 1] += source[k + 1];
        buffer[k + 2] += source[k + 2];
        buffer[k + 3] += source[k + 3];
      }
    } else {
      for (uint32_t k = 0; k < n; ++k) buffer[k] += source[k];
    }
  };
  gatherCables(module, PortKind::Sample, channel, deferred, [stamp](InputConnection* c, bool wait) {
    double* source = nullptr;
    if (wait) {
      c->upstream->waitSampleOutput(c->upstreamPort, int64_t(stamp), &source);
    } else {
      c->upstream->getSampleOutput(c->upstreamPort, int64_t(stamp), &source);
    }
    c->gathered = source;
  });
  // Rounding depends on the order of a floating-point sum, so the adding waits until all pointers
  // are in: 1e16 + 1 - 1e16 gives 0, but 1e16 - 1e16 + 1 gives 1.
  for (InputConnection* c : module.getInputConnections()) {
    if (c->upstream == nullptr || c->inputPort == nullptr || c->inputPort->kind != PortKind::Sample ||
        uint32_t(c->inputPort->kindIndex) != channel)
      continue;
    add(c->gathered);
    c->gathered = nullptr;
  }
}

void gatherMIDIInput(Zimble& module, uint32_t port, uint64_t stamp, std::vector<MIDIEvent>& out,
                     std::vector<InputConnection*>& deferred) {
  gatherCables(module, PortKind::MIDI, port, deferred, [stamp, &out](InputConnection* c, bool wait) {
    if (wait) {
      c->upstream->waitMIDIOutput(c->upstreamPort, int64_t(stamp), out);
    } else {
      c->upstream->getMIDIOutput(c->upstreamPort, int64_t(stamp), out);
    }
  });
}

}  // namespace korvane
