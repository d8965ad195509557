// The block adapter between the host's blocks and the program's server blocks: how often the
// program runs, the delay of its audio and MIDI, the transport it sees, and the ACGM rule.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "device_library/slave_adapter.h"
#include "tests/support/test_env.h"

namespace korvane::devlib {
namespace {

// The program: server frame j of channel c comes out as (c + 1) * 1000 + j + 1, and every event
// it gets goes back at its offset.
class Program : public SlaveAdapterListener {
 public:
  void slaveCallback(float* const* in, float* const* out, int32_t frames, MIDIList& toProgram,
                     MIDIList& fromProgram, TransportInfo& transport) override {
    (void)in;
    for (int c = 0; c < 2; ++c)
      for (int32_t k = 0; k < frames; ++k) out[c][k] = float((c + 1) * 1000 + served + k + 1);
    for (const bridge::BridgeMIDIEvent& e : toProgram) {
      received.push_back({served + e.offset, e.offset});
      fromProgram.push_back(e);
    }
    transports.push_back(transport);
    served += frames;
    ++calls;
  }
  struct Received {
    int32_t frame;   // in server frames since the start
    int32_t offset;  // inside its server block
  };
  int32_t served = 0;
  int calls = 0;
  std::vector<Received> received;
  std::vector<TransportInfo> transports;
};

struct Host {
  explicit Host(int32_t maxBlock) : left(size_t(maxBlock)), right(size_t(maxBlock)) {}
  std::vector<float> left, right;
  float* out[2] = {left.data(), right.data()};
  MIDIList fromHost, toHost;
  TransportInfo transport;
  std::vector<float> heard;  // channel 0, every frame handed back
  int32_t frames = 0;        // host frames so far
  std::vector<int32_t> toHostFrames;

  void call(SlaveAdapter& adapter, int32_t n) {
    toHost.clear();
    adapter.process(nullptr, out, n, fromHost, toHost, transport, nullptr);
    for (int32_t k = 0; k < n; ++k) heard.push_back(left[size_t(k)]);
    for (const bridge::BridgeMIDIEvent& e : toHost) toHostFrames.push_back(frames + e.offset);
    fromHost.clear();
    frames += n;
  }
};

TEST(SlaveAdapterTest, TheProgramRunsOncePerServerBlockAndIsHeardOneServerBlockLater) {
  struct Case {
    int32_t S, hostBlock, calls;
    std::vector<int> runsAfterCall;  // program runs in all after each call
  } cases[] = {
      {256, 300, 4, {1, 2, 3, 4}},   // 300 + what waits: one or two server blocks a call
      {256, 100, 11, {0, 0, 1, 1, 1, 2, 2, 3, 3, 3, 4}},  // on the 3rd, 6th, 8th, 11th call
      {256, 256, 3, {1, 2, 3}},      // equal sizes: once a call, still one block late
      {256, 200, 8, {0, 1, 2, 3, 3, 4, 5, 6}},
      {32, 16, 4, {0, 1, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("S " + std::to_string(c.S) + ", host " + std::to_string(c.hostBlock));
    Program program;
    SlaveAdapter adapter(0, 2, c.S, c.hostBlock, false, &program);
    Host host(c.hostBlock);
    for (int i = 0; i < c.calls; ++i) {
      host.call(adapter, c.hostBlock);
      EXPECT_EQ(program.calls, c.runsAfterCall[size_t(i)]) << "call " << i + 1;
    }
    // Silence for S frames, then the program's frames in order.
    for (size_t t = 0; t < host.heard.size(); ++t) {
      const float expected = t < size_t(c.S) ? 0.0f : float(1000 + int(t) - c.S + 1);
      ASSERT_EQ(host.heard[t], expected) << "frame " << t;
    }
    EXPECT_EQ(adapter.latency(), c.S);
  }
}

TEST(SlaveAdapterTest, EventsReachTheProgramInTheirServerBlockAndComeBackOneBlockLate) {
  Program program;
  SlaveAdapter adapter(0, 2, 256, 300, false, &program);
  Host host(300);
  // At the last frame of the first host block, and at frame 10 of the second.
  host.fromHost.push_back({0x90, 60, 100, 0, 299, 0.0f});
  host.call(adapter, 300);
  host.fromHost.push_back({0x90, 61, 100, 0, 10, 0.0f});
  for (int i = 0; i < 4; ++i) host.call(adapter, 300);
  ASSERT_EQ(program.received.size(), 2u);
  EXPECT_EQ(program.received[0].frame, 299);
  EXPECT_EQ(program.received[0].offset, 299 - 256);  // in the second server block
  EXPECT_EQ(program.received[1].frame, 310);
  EXPECT_EQ(program.received[1].offset, 310 - 256);
  // Back to the host S frames after they were sent, like the audio.
  EXPECT_EQ(host.toHostFrames, (std::vector<int32_t>{299 + 256, 310 + 256}));
}

TEST(SlaveAdapterTest, TheTransportOfAServerBlockIsWeightedByFrames) {
  Program program;
  SlaveAdapter adapter(0, 2, 256, 128, false, &program);
  Host host(128);
  auto playing = [&](double tempo) {
    host.transport.reset();
    host.transport.playing = 1;
    host.transport.tempo = tempo;
    host.transport.validate(128, 44100.0, "test");
  };
  playing(120.0);
  host.call(adapter, 128);
  playing(90.0);
  host.call(adapter, 128);
  ASSERT_EQ(program.transports.size(), 1u);
  EXPECT_EQ(program.transports[0].playing, 1);
  const double weighted = std::floor((120.0 + 90.0) / 2.0 * 100000.0 + 0.5) * 0.00001;
  EXPECT_NEAR(program.transports[0].tempo, weighted, 1e-9);
  // Stopped: not playing, at the host's tempo.
  host.transport.reset();
  host.transport.tempo = 77.0;
  host.call(adapter, 128);
  host.call(adapter, 128);
  ASSERT_EQ(program.transports.size(), 2u);
  EXPECT_EQ(program.transports[1].playing, 0);
  EXPECT_EQ(program.transports[1].tempo, 77.0);
}

TEST(SlaveAdapterTest, ServerSizeChangesNeverAllocateAndTheSameSizeChangesNothing) {
  Program program;
  SlaveAdapter adapter(0, 2, 256, 200, false, &program);
  EXPECT_EQ(adapter.capacity(), 3 * 512);  // room for every server size up front
  Host host(200);
  host.call(adapter, 200);
  host.call(adapter, 200);
  adapter.resetServerSize(256);  // the same: nothing happens
  EXPECT_EQ(adapter.latency(), 256);
  host.call(adapter, 200);
  EXPECT_EQ(program.calls, 2);
  adapter.resetServerSize(512);
  EXPECT_EQ(adapter.capacity(), 3 * 512);
  host.call(adapter, 200);
  EXPECT_EQ(adapter.latency(), 512);
  // The first 512 frames after the reset are silence.
  for (size_t t = 600; t < host.heard.size(); ++t) ASSERT_EQ(host.heard[t], 0.0f);
}

TEST(SlaveAdapterTest, ACGMAnswersWithoutDelayUntilABlockIsNoWholeMultiple) {
  Program program;
  SlaveAdapter adapter(0, 2, 512, 1024, true, &program);
  Host host(1024);
  host.call(adapter, 1024);
  host.call(adapter, 1024);
  EXPECT_EQ(adapter.latency(), 0);
  for (size_t t = 0; t < host.heard.size(); ++t) ASSERT_EQ(host.heard[t], float(1000 + t + 1));
  testenv::CapturedLog log;
  host.call(adapter, 1000);
  EXPECT_FALSE(adapter.acgm());
  EXPECT_EQ(adapter.latency(), 512);
  EXPECT_NE(log.text().find("SlaveAdapter ACGM off: a block of 1000 frames"), std::string::npos);
  // The reset starts with S frames of silence; every frame stays inside the buffers.
  for (size_t t = 2048; t < 2048 + 512; ++t) ASSERT_EQ(host.heard[t], 0.0f) << t;
  host.call(adapter, 1000);
  EXPECT_EQ(host.heard.size(), 2048u + 2000u);
}

}  // namespace
}  // namespace korvane::devlib
