// Received one-message packets: our reader, tree lookup and argument decoding into a parameter
// method, against liblo's lo_message_deserialise of the same packets (target: not slower). Run
// with --benchmark_enable_random_interleaving=true on a shared machine.

#include <benchmark/benchmark.h>
#include <lo/lo.h>
#include <lo/lo_lowlevel.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "model/parameter.h"
#include "model/parameter_range.h"
#include "model/parameter_source.h"
#include "osc/osc_address_space.h"
#include "osc/osc_decoding.h"
#include "osc/osc_packet_reader.h"
#include "osc/osc_server.h"

namespace {

using namespace korvane;

class BenchSource : public ParameterSource {
 public:
  BenchSource() { storeName("bench"); }
  const std::string& getUID() const override { return uid_; }
  void parameterChanged(int32_t, Parameter*) override {}
  Parameter* add(Parameter* p) { return insertParameter(p); }

 private:
  std::string uid_ = "bench";
};

const char* const kOscParameters[] = {"Amplitude", "Detune", "Phase", "Shape", "Sync", "Frequency"};

// 64 packets of /Group_1/Osc_1/Frequency f <value>, values all different; with `mixed`, each
// packet to the next of the six parameters, so no two messages in a row share an address.
std::vector<std::vector<uint8_t>> packets(bool mixed = false) {
  std::vector<std::vector<uint8_t>> out;
  for (int i = 0; i < 64; ++i) {
    lo_message m = lo_message_new();
    lo_message_add_float(m, 100.0f + float(i));
    size_t size = 0;
    const std::string address =
        std::string("/Group_1/Osc_1/") + (mixed ? kOscParameters[i % 6] : "Frequency");
    void* data = lo_message_serialise(m, address.c_str(), nullptr, &size);
    out.emplace_back(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    free(data);
    lo_message_free(m);
  }
  return out;
}

struct Tree {
  Tree() {
    OSCContainer* root = space.createRoot();
    for (const char* name : {"play", "open", "file_save", "mediapool_load"}) {
      root->addMethod(name, nullptr, nullptr);
    }
    OSCContainer* group = root->addChild("Group_1");
    root->addChild("Mixer_1")->addMethod("Volume", nullptr, nullptr);
    OSCContainer* osc = group->addChild("Osc_1");
    frequency = source.add(new Parameter(&source, 0, "Frequency", 440.0, 1, true, "", 2, 20.0,
                                         20000.0, 1.0, kScalingFrequency, ""));
    for (const char* name : {"Amplitude", "Detune", "Phase", "Shape", "Sync"}) {
      osc->addMethod(name, &OSCServer::onParameterMessage, nullptr);
    }
    osc->addMethod("Frequency", &OSCServer::onParameterMessage, frequency);
  }
  BenchSource source;
  Parameter* frequency = nullptr;
  OSCAddressSpace space;
  osc::PacketIndex index;
  OSCCallbackList list;
};

void BM_OurReadLookupAndParameterSet(benchmark::State& state) {
  Tree tree;
  const auto all = packets();
  size_t i = 0;
  for (auto _ : state) {
    const auto& p = all[i++ & 63];
    benchmark::DoNotOptimize(
        osc::dispatchPacket(p.data(), p.size(), tree.space, nullptr, nullptr, tree.index, tree.list));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OurReadLookupAndParameterSet);

float gDecoded = 0;
void decodeFirst(const char*, void*, int count, const uint8_t* bytes, uint64_t,
                 const OSCSenderRecord*) {
  OSCReceivedArgument arg;
  if (parseFirstOSCArgument(count, bytes, arg)) gDecoded = arg.floatValue;
}

// The same without the parameter's setter: reading, lookup and decoding only, what liblo's
// deserialise also does.
void BM_OurReadLookupAndDecode(benchmark::State& state) {
  Tree tree;
  tree.space.root()->findChild("Group_1")->findChild("Osc_1")->addMethod("Frequency", decodeFirst,
                                                                         nullptr);
  const auto all = packets();
  size_t i = 0;
  for (auto _ : state) {
    const auto& p = all[i++ & 63];
    osc::dispatchPacket(p.data(), p.size(), tree.space, nullptr, nullptr, tree.index, tree.list);
    benchmark::DoNotOptimize(gDecoded);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OurReadLookupAndDecode);

// The same with the address changing from one message to the next: every message walks the
// tree (nothing reused from the message before).
void BM_OurReadLookupAndDecodeChangingAddress(benchmark::State& state) {
  Tree tree;
  OSCContainer* osc = tree.space.root()->findChild("Group_1")->findChild("Osc_1");
  for (const char* name : kOscParameters) osc->addMethod(name, decodeFirst, nullptr);
  const auto all = packets(true);
  size_t i = 0;
  for (auto _ : state) {
    const auto& p = all[i++ & 63];
    osc::dispatchPacket(p.data(), p.size(), tree.space, nullptr, nullptr, tree.index, tree.list);
    benchmark::DoNotOptimize(gDecoded);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OurReadLookupAndDecodeChangingAddress);

void BM_LibloDeserialiseChangingAddress(benchmark::State& state) {
  auto all = packets(true);
  size_t i = 0;
  for (auto _ : state) {
    auto& p = all[i++ & 63];
    int result = 0;
    lo_message m = lo_message_deserialise(p.data(), p.size(), &result);
    lo_arg** argv = lo_message_get_argv(m);
    benchmark::DoNotOptimize(argv[0]->f);
    lo_message_free(m);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LibloDeserialiseChangingAddress);

void BM_LibloDeserialise(benchmark::State& state) {
  auto all = packets();
  size_t i = 0;
  for (auto _ : state) {
    auto& p = all[i++ & 63];
    int result = 0;
    lo_message m = lo_message_deserialise(p.data(), p.size(), &result);
    lo_arg** argv = lo_message_get_argv(m);
    benchmark::DoNotOptimize(argv[0]->f);
    lo_message_free(m);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LibloDeserialise);

}  // namespace

BENCHMARK_MAIN();
