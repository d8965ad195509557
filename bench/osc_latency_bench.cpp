// Loopback latency of a parameter change over OSC: a liblo client in this process sends
// "/Cutoff f <value>" to 127.0.0.1 with lo_send, as oscsend does, and the time runs until
// the module is told its parameter changed (its parameterChanged, on our server's receive
// thread). Reported in microseconds per message, against liblo's own server receiving the same
// message (lo_server_thread and a method handler) in the same run.

#include <benchmark/benchmark.h>
#include <lo/lo.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "bench/bench_support.h"
#include "model/parameter.h"
#include "osc/osc_server.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"

namespace korvane::bench {
namespace {

class SignalledModule : public Zimble {
 public:
  SignalledModule() {
    setTypeId("com.korvane.bench.OSCLatency");
    setName("Synth");
    cutoff = insertParameter(
        new Parameter(this, 0, "Cutoff", 0.0, 1, true, "", 2, 0.0, 1.0, 0.0, 0, ""));
  }
  void process() override {}
  void parameterChanged(int32_t id, Parameter* parameter) override {
    Zimble::parameterChanged(id, parameter);
    if (parameter == cutoff) changes.fetch_add(1, std::memory_order_release);
  }
  Parameter* cutoff;
  std::atomic<uint64_t> changes{0};
};

// A port nothing listens on right now (liblo picks it).
int freeUdpPort() {
  lo_server probe = lo_server_new(nullptr, nullptr);
  const int port = lo_server_get_port(probe);
  lo_server_free(probe);
  return port;
}

// Two values in turn, so every message is a change.
float valueOf(uint64_t i) { return (i & 1) != 0 ? 0.75f : 0.25f; }

// Spins until the counter passes `before`; false after a second (a datagram lost).
bool awaitChange(const std::atomic<uint64_t>& counter, uint64_t before) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (uint32_t spins = 0; counter.load(std::memory_order_acquire) == before; ++spins) {
    if ((spins & 1023) == 0 && std::chrono::steady_clock::now() > deadline) return false;
  }
  return true;
}

void BM_OscsendToParameterChange(benchmark::State& state) {
  usePrivateSettings();
  QuietLog quiet;
  const int port = freeUdpPort();
  writeRegistryInt(settingsRoot, OSC_serverPort, port);
  writeRegistryInt(settingsRoot, OSC_server, 1);
  OSCServer* server = OSCServer::instance();
  while (!server->isReceiving()) std::this_thread::yield();
  // A module in no group: its parameters sit at the root of the tree.
  auto module = std::make_unique<SignalledModule>();
  server->addParameterAddresses(module->cutoff);
  const std::string address = "/Cutoff";
  if (!server->addressSpace().root()->hasMethod("Cutoff")) {
    state.SkipWithError("the parameter has no address");
    OSCServer::destroy();
    return;
  }
  lo_address target = lo_address_new("127.0.0.1", std::to_string(port).c_str());
  uint64_t sent = 0;
  for (auto _ : state) {
    const uint64_t before = module->changes.load(std::memory_order_acquire);
    lo_send(target, address.c_str(), "f", valueOf(sent++));
    if (!awaitChange(module->changes, before)) {
      state.SkipWithError("no change within a second");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(address);
  lo_address_free(target);
  OSCServer::destroy();
  writeRegistryInt(settingsRoot, OSC_server, 0);
}
BENCHMARK(BM_OscsendToParameterChange)->Unit(benchmark::kMicrosecond)->UseRealTime();

std::atomic<uint64_t> gLibloReceived{0};
int countMessage(const char*, const char*, lo_arg**, int, lo_message, void*) {
  gLibloReceived.fetch_add(1, std::memory_order_release);
  return 0;
}

// The same message into liblo's own server thread, for comparison.
void BM_OscsendToLibloServer(benchmark::State& state) {
  const int port = freeUdpPort();
  lo_server_thread thread = lo_server_thread_new(std::to_string(port).c_str(), nullptr);
  lo_server_thread_add_method(thread, "/Cutoff", "f", countMessage, nullptr);
  lo_server_thread_start(thread);
  lo_address target = lo_address_new("127.0.0.1", std::to_string(port).c_str());
  uint64_t sent = 0;
  for (auto _ : state) {
    const uint64_t before = gLibloReceived.load(std::memory_order_acquire);
    lo_send(target, "/Cutoff", "f", valueOf(sent++));
    if (!awaitChange(gLibloReceived, before)) {
      state.SkipWithError("no message within a second");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  lo_address_free(target);
  lo_server_thread_stop(thread);
  lo_server_thread_free(thread);
}
BENCHMARK(BM_OscsendToLibloServer)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace korvane::bench

BENCHMARK_MAIN();
