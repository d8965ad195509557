#pragma once
// The boards of the JACK MIDI tests without a server: the same catalogue modules and cables at
// 48 kHz, block 256, between a MIDI input and a MIDI output device module on drivers of the
// test's own, and the cycles run one block at a time on the test's thread by the timer driver's
// own cycle (frames counted, no clock). What the test sends goes into the input's driver before
// the cycle of its frame, with the time of that frame; what reaches the output device module is
// read with its frame (the block's first frame plus the event's offset, where a JACK output
// writes it) and sent through its driver as the generic worker sends it.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "devices/midi_device.h"
#include "devices/midi_driver.h"
#include "engine/timers.h"
#include "engine/zimble_group.h"
#include "model/parameter_pool.h"
#include "model/worker_pool.h"
#include "modules/midi/bind_midi.h"
#include "registry/factory.h"
#include "tests/devices/midi_test_support.h"
#include "tests/engine/engine_test_support.h"

namespace korvane::testing {

class SteppedMIDIBoardTest : public EngineFixture {
 protected:
  static constexpr int kBlock = 256;
  static constexpr double kRate = 48000.0;
  // The kinds that stand for the device modules in makeBoard's list.
  static constexpr const char* kInput = "input device";
  static constexpr const char* kOutput = "output device";
  struct BoardCable {
    size_t from;
    uint32_t output;
    size_t to;
    uint32_t input;
  };
  struct Framed {
    int64_t frame;
    Bytes bytes;
    bool operator==(const Framed&) const = default;
    friend void PrintTo(const Framed& f, std::ostream* os) {
      *os << f.frame << ":";
      for (uint8_t b : f.bytes) *os << ' ' << std::hex << int(b) << std::dec;
    }
  };

  static void SetUpTestSuite() { DSPWorkerThreadPool::instance()->createWorkers(0); }
  void SetUp() override {
    EngineFixture::SetUp();
    instance = std::make_unique<ZimbleInstance>();
    instance->setShell(&shell);
    instance->init(int(kRate), kBlock);
    bindMIDIProcessingKinds();
  }
  void TearDown() override {
    if (started_) instance->stop();
    if (instance) instance->setRootModule(nullptr);
    board_ = ZimbleGroupPtr();
    EngineFixture::TearDown();
  }

  // A board of these kinds (catalogue ids, kInput, kOutput) and cables, set as the instance's
  // board and started as a play starts it; null on a failure.
  ZimbleGroup* makeBoard(const std::vector<std::string>& kinds,
                         const std::vector<BoardCable>& cables) {
    board_ = ZimbleGroupPtr(new ZimbleGroup(nullptr));
    board_->init(instance.get(), instance->getDSPInfo());
    std::vector<Zimble*> made;
    for (const std::string& kind : kinds) {
      Zimble* m = nullptr;
      if (kind == kInput || kind == kOutput) {
        const bool input = kind == kInput;
        auto driver = input ? std::make_unique<MIDIDriver>(true, nullptr)
                            : std::make_unique<MIDIDriver>(false, sent_.sink());
        (input ? in_ : out_) = driver.get();
        auto* device = new MIDIDevice(input ? "MIDIInput_t" : "MIDIOutput_t", std::move(driver),
                                      input ? 0 : 1);
        device->setReduceJitter(false);  // in arrival order from the block's first frame
        (input ? inDevice_ : outDevice_) = device;
        m = device;
        if (!m->init(instance.get(), instance->getDSPInfo())) return nullptr;
      } else {
        m = Factory::instance()->newInstance(instance.get(), kind, "");
        EXPECT_NE(m, nullptr) << kind;
        if (m == nullptr || !m->init(instance.get(), instance->getDSPInfo())) return nullptr;
      }
      board_->addZimble(m);
      m->acquire();
      ParameterPool::instance()->addParameterSource(m);
      made.push_back(m);
    }
    for (const BoardCable& c : cables) {
      EXPECT_TRUE(board_->linkZimbles(
          ZimbleLink(made[c.from]->getUID(), c.output, made[c.to]->getUID(), c.input), true));
    }
    instance->setMainGroup(board_.get());
    return board_.get();
  }
  // Starts the board's modules as a play does (after the test has set the modules up).
  void play() {
    instance->start();
    started_ = true;
  }

  // The message goes into the input at the frame given (counted from the first cycle; a
  // fraction of a frame counts in its receive time).
  void send(double frame, Bytes bytes) { pending_.emplace(frame, std::move(bytes)); }
  // Runs the cycles up to the frame given (the block holding it included).
  void runTo(int64_t frame) {
    while (frame_ <= frame) step();
  }
  // One cycle: what is due in it into the input, the cycle, and the output's messages.
  void step() {
    for (auto it = pending_.begin(); it != pending_.end() && it->first < double(frame_ + kBlock);) {
      const uint64_t ns = uint64_t(1'000'000'000) + uint64_t(it->first * 1e9 / kRate);
      if (in_ != nullptr) deliver(*in_, it->second, ns);
      it = pending_.erase(it);
    }
    SysTimer::runCycle(instance.get());
    if (outDevice_ != nullptr) {
      for (const MIDIEvent& e : outDevice_->midiInput(0)) {
        Bytes b{e.status, e.data1, e.data2};
        b.resize(shortMessageLength(e.status));
        out.push_back({frame_ + e.offset, b});
      }
      flushOutput(out_);
    }
    frame_ += kBlock;
  }
  int64_t frame() const { return frame_; }
  // What the output's driver sent, in order.
  const std::vector<Bytes>& sent() const { return sent_.messages; }
  // The output's messages in order without their frames: what its driver must have sent.
  std::vector<Bytes> outBytes() const {
    std::vector<Bytes> b;
    for (const Framed& f : out) b.push_back(f.bytes);
    return b;
  }
  std::vector<Framed> outWhere(bool (*kind)(const Bytes&)) const {
    std::vector<Framed> got;
    for (const Framed& f : out)
      if (kind(f.bytes)) got.push_back(f);
    return got;
  }
  // Where a module puts an event due at frame `due` of its time line: it lays a block's span onto
  // the offsets 0 to 255 and truncates, so the event comes at that frame or up to two before,
  // never after.
  static bool placedAt(int64_t got, int64_t due) { return got <= due && got >= due - 2; }
  static bool noteOn(const Bytes& b) { return b.size() == 3 && (b[0] & 0xF0) == 0x90 && b[2] > 0; }
  static bool noteOff(const Bytes& b) {
    return b.size() == 3 && ((b[0] & 0xF0) == 0x80 || ((b[0] & 0xF0) == 0x90 && b[2] == 0));
  }

  template <class M>
  M* memberOf() {
    for (const auto& [uid, m] : board_->getChildren())
      if (auto* typed = dynamic_cast<M*>(m)) return typed;
    return nullptr;
  }

  std::vector<Framed> out;  // every message that reached the output device module
  MIDIDevice* inDevice_ = nullptr;
  MIDIDevice* outDevice_ = nullptr;

 private:
  ZimbleGroupPtr board_;
  MIDIDriver* in_ = nullptr;
  MIDIDriver* out_ = nullptr;
  Sent sent_;
  std::multimap<double, Bytes> pending_;
  int64_t frame_ = 0;
  bool started_ = false;
};

}  // namespace korvane::testing
