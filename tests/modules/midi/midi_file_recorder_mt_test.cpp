// The MIDI file recorder and buffers under threads: a processing thread ticks the recorder
// block after block while the GUI thread starts and ends takes (the end writes the file) and the
// idle thread tops the pool up; a start from the processing thread itself is carried out by the
// tick, and shows its take number while another thread holds the parameter lock. The buffer
// saves while its processing thread captures. Run under ThreadSanitizer too.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "model/control_types.h"
#include "modules/midi/midi_buffers.h"
#include "runtime/processing_thread.h"
#include "tests/model/support/parameter_lock_busy.h"
#include "tests/modules/midi/midi_capture_test_support.h"
#include "tests/modules/midi/midi_file_recorder_support.h"

namespace korvane {
namespace {

using testing::CaptureFolder;
using testing::timeRigNote;
using Rec = MIDIFileRecorder;

// Posts from any thread; the rig's context keeps them for the GUI thread.
class ThreadedRecorderContext : public testing::ClockedContext {
 public:
  void pushEvent(int32_t kind, const ContextEvent* event) override {
    std::lock_guard<std::mutex> guard(mutex);
    if (kind == 12 && event != nullptr) commands.push_back(event->name);
  }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> guard(mutex);
    std::vector<std::string> out;
    out.swap(commands);
    return out;
  }
  std::mutex mutex;
  std::vector<std::string> commands;
};

TEST(MIDIFileRecorderThreadsTest, TakesStartAndEndWhileTheProcessingThreadCaptures) {
  CaptureFolder folder;
  testing::SwitchRig rig(256, 48000);
  ThreadedRecorderContext context;
  auto recorder = std::make_unique<MIDIFileRecorder>();
  ASSERT_TRUE(recorder->init(&context, &rig.dsp()));
  recorder->parameterChanged(kParamAll, nullptr);
  rig.connect(rig.source(), testing::kTimeRigMidiOut, *recorder, 0);
  constexpr int kBlocks = 2000;
  for (int b = 0; b < kBlocks; ++b) {
    rig.events[0][size_t(b)] = {timeRigNote(0x90, uint8_t(b % 128), 100, 3),
                                timeRigNote(0x80, uint8_t(b % 128), 0, 200)};
  }
  auto setRecording = [&](double v) {
    Parameter* p = recorder->getParameter(Rec::kRecording);
    p->setValue(v);
    recorder->parameterChanged(Rec::kRecording, p);
  };
  Parameter* file = recorder->getParameter(Rec::kFile);
  file->setValue(folder.file("threaded.mid"));
  recorder->parameterChanged(Rec::kFile, file);
  Parameter* numbered = recorder->getParameter(Rec::kNewFile);
  numbered->setValue(true);
  recorder->parameterChanged(Rec::kNewFile, numbered);

  std::atomic<int> blocksDone{0};
  std::atomic<bool> stop{false};
  std::thread processing([&] {
    ProcessingThreadScope scope;
    for (int b = 0; b < kBlocks && !stop.load(); ++b) {
      recorder->tick(uint64_t(rig.blockIndex()) * rig.block(), false);
      rig.skip(1);
      // A linked "Recording" switched on from the processing thread: a request for the tick.
      if (b == 10) recorder->startRecording();
      blocksDone.store(b + 1, std::memory_order_release);
      // A block every 0.3 ms: many blocks per idle tick, as in the program, but a bounded lead.
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  std::thread idle([&] {
    while (!stop.load()) {
      recorder->onNonGuiIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  int ended = 0;
  std::vector<std::string> written;
  while (blocksDone.load(std::memory_order_acquire) < kBlocks) {
    setRecording(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    setRecording(0);
    for (const std::string& command : context.take()) {
      recorder->executeCommand(command, "");
      ++ended;
      EXPECT_TRUE(recorder->lastWriteSucceeded());
      written.push_back(recorder->lastWrittenFile());
    }
  }
  processing.join();
  stop.store(true);
  idle.join();
  EXPECT_GT(ended, 2);
  EXPECT_EQ(recorder->pool().dropped(), 0u);
  // Every end wrote a numbered file of its own (a start from the processing thread in the
  // middle of a take begins the next number).
  for (size_t k = 0; k < written.size(); ++k) {
    EXPECT_TRUE(testing::captureFileExists(written[k])) << written[k];
    if (k > 0) {
      EXPECT_NE(written[k], written[k - 1]);
    }
  }
  recorder.reset();
}

// A text linked to the recorder's "Current take": what the take's notices hand on.
class TakeDisplay : public Zimble {
 public:
  TakeDisplay() {
    shown = insertParameter(
        new Parameter(this, 0, "Take", std::string(), 0, false, "", kScalingLinear));
  }
  void process() override {}
  std::string text() const {
    std::string v;
    shown->getValue(v);
    return v;
  }
  Parameter* shown = nullptr;
};

// A take that the tick starts (asked for on the processing thread, as a linked "Recording"
// does) shows its number in "Current take", and hands it on to the links, although another
// thread (an edit on the GUI thread) holds the parameter lock during the tick; the changes wait
// in the hand-off for the GUI's idle.
TEST(MIDIFileRecorderThreadsTest, ATakeTheTickStartsShowsItsNumberWhileTheParameterLockIsBusy) {
  CaptureFolder folder;
  testing::RecorderRig r(256, 48000);
  TakeDisplay& display = r.rig.add<TakeDisplay>();
  r.recorder.addLink(Rec::kTake, display.shown);
  r.set(Rec::kNewFile, 1);
  r.setFile(folder.file("take.mid"));
  for (const char* number : {"0001", "0002"}) {
    SCOPED_TRACE(number);
    testing::onProcessingThreadWhileParameterLockBusy([&] {
      r.recorder.startRecording();
      r.cycle(2);
    });
    EXPECT_TRUE(r.recorder.isRecording());
    drainParameterChanges();  // the GUI's idle
    EXPECT_EQ(r.text(Rec::kTake), number);
    EXPECT_EQ(display.text(), number);
    r.recorder.endRecording();
    EXPECT_TRUE(r.recorder.lastWriteSucceeded());
  }
}

TEST(MIDIBufferThreadsTest, SavesCopyTheBufferWhileTheProcessingThreadCaptures) {
  CaptureFolder folder;
  testing::SwitchRig rig(256, 48000);
  auto& buffer = rig.add<MIDIBuffer>();
  rig.connect(rig.source(), testing::kTimeRigMidiOut, buffer, 0);
  constexpr int kBlocks = 1500;
  for (int b = 0; b < kBlocks; ++b) {
    rig.events[0][size_t(b)] = {timeRigNote(0x90, uint8_t(b % 128), 100, 3),
                                timeRigNote(0x80, uint8_t(b % 128), 0, 100)};
  }
  auto set = [&](int32_t id, double v) {
    Parameter* p = buffer.getParameter(id);
    p->setValue(v);
    buffer.parameterChanged(id, p);
  };
  set(buffer.ids().mode, 1);
  set(buffer.ids().newFile, 1);
  Parameter* file = buffer.getParameter(buffer.ids().file);
  file->setValue(folder.file("buffer.mid"));
  buffer.parameterChanged(buffer.ids().file, file);
  std::atomic<bool> done{false};
  std::thread processing([&] {
    ProcessingThreadScope scope;
    for (int b = 0; b < kBlocks; ++b) {
      rig.run(buffer);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    done.store(true);
  });
  int saves = 0;
  while (!done.load()) {
    set(buffer.ids().save, 1);
    buffer.onNonGuiIdle();  // tops the pools up, then saves
    EXPECT_TRUE(buffer.lastSaveWritten());
    ++saves;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  processing.join();
  EXPECT_EQ(buffer.takeNumber(), saves);
  EXPECT_EQ(buffer.pool().dropped(), 0u);
}

}  // namespace
}  // namespace korvane
