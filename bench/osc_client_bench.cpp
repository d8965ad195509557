// The OSC client's send on a processing thread: the parameter's value built into a bundle and
// handed to the send thread, for a module exported to 1 and to 8 servers. Target: under 2 us per
// send, nothing allocated.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "bench/allocation_counter.h"
#include "bench/bench_support.h"
#include "model/parameter.h"
#include "osc/osc_client.h"
#include "runtime/config_keys.h"
#include "runtime/processing_thread.h"
#include "runtime/settings.h"

namespace korvane::bench {
namespace {

class ExportedModule : public Zimble {
 public:
  ExportedModule() {
    setTypeId("com.korvane.bench.OSCExported");
    setName("Synth");
    cutoff = insertParameter(
        new Parameter(this, 0, "Cutoff", 0.5, 1, true, "", 2, 0.0, 1.0, 0.01, 0, ""));
  }
  void process() override {}
  Parameter* cutoff;
};

void sendParameterValue(benchmark::State& state) {
  usePrivateSettings();
  QuietLog quiet;
  writeRegistryString(settingsRoot, OSC_servers, "");
  writeRegistryInt(settingsRoot, OSC_client, 1);
  // A bound socket nobody reads: the datagrams are real, the kernel drops what overflows.
  const int sink = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(sink, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t length = sizeof a;
  ::getsockname(sink, reinterpret_cast<sockaddr*>(&a), &length);
  const uint32_t port = ntohs(a.sin_port);

  OSCClient* client = OSCClient::instance();
  ExportedModule module;
  for (int64_t i = 0; i < state.range(0); ++i) {
    int32_t id = -1;
    client->addServer("Target " + std::to_string(i), "127.0.0.1", port, id);
    client->addExport(module.getUID(), id);
  }
  uint64_t allocations = 0;
  {
    ProcessingThreadScope scope;
    client->sendParameterValue(module.cutoff);
    const uint64_t before = countedThreadAllocations();
    // Batches of 128 packets, each sent into an empty queue: every send takes a record
    // (no drop), as in a board's steady state.
    const int64_t batch = 128 / state.range(0);
    double value = 0.0;
    for (auto _ : state) {
      for (int64_t i = 0; i < batch; ++i) {
        value = value < 1.0 ? value + 0.001 : 0.0;
        module.cutoff->setValue(value);
        client->sendParameterValue(module.cutoff);
      }
      state.PauseTiming();
      while (!client->sendQueueIdle()) std::this_thread::yield();
      state.ResumeTiming();
    }
    allocations = countedThreadAllocations() - before;
    state.counters["per_send"] = benchmark::Counter(double(state.iterations() * batch),
                                                    benchmark::Counter::kIsRate |
                                                        benchmark::Counter::kInvert);
  }
  state.counters["allocations"] = double(allocations);
  state.counters["dropped"] = double(client->droppedCount());
  state.counters["sent"] = double(client->sentCount());
  OSCClient::destroy();
  ::close(sink);
}
BENCHMARK(sendParameterValue)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvane::bench

BENCHMARK_MAIN();
