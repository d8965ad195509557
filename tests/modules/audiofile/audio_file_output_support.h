#pragma once
// The Audio File Recorder's rig: a source whose four audio outputs the test describes per sample,
// wired to the recorder's inputs, and the recorder ticked after each block as the running
// board's post-clock list does. The posted "AFR_setFilename" runs as the GUI thread runs it.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "model/dsp_info.h"
#include "modules/audiofile/audio_file_output.h"
#include "tests/model/zimble_test_support.h"

namespace korvane::testing {

class RecorderFileRig {
 public:
  static constexpr uint32_t kSourceOutputs = 4;

  RecorderFileRig(int channels, uint32_t block = 64, int32_t rate = 48000, bool direct = true)
      : dsp_(std::make_unique<DSPInfo>(rate, block, 1024, 4, 0, false, CpuFeatureFlags{})) {
    useTemporarySettings();
    dsp_->offline.store(direct ? 1 : 0);
    TestModule::Ports ports;
    ports.sampleOut = kSourceOutputs;
    source_ = std::make_unique<TestModule>(ports);
    source_->body = [this](TestModule& m) {
      for (uint32_t o = 0; o < kSourceOutputs; ++o)
        for (uint32_t s = 0; s < dsp_->bufferSize; ++s)
          m.sampleOutput(o)[s] = signal(o, stamp_ + s);
    };
    EXPECT_TRUE(source_->init(&context, dsp_.get()));
    recorder = std::make_unique<AudioFileOutput>(channels);
    EXPECT_TRUE(recorder->init(&context, dsp_.get()));
    for (int i = 0; i < channels; ++i) {
      ConnectionInfo info(source_->getUID(), i % int(kSourceOutputs), recorder->getUID(), i);
      recorder->addInputConnection(source_.get(), info);
      recorder->channelConnectionOperation(kSideInput, uint32_t(i), 0);
      source_->channelConnectionOperation(kSideOutput, uint32_t(i) % kSourceOutputs, 0);
    }
  }

  void cycle(uint32_t blocks = 1) {
    for (uint32_t b = 0; b < blocks; ++b) {
      recorder->tick(uint64_t(stamp_), false);
      stamp_ += dsp_->bufferSize;
    }
  }
  void set(int32_t id, double value) {
    Parameter* p = recorder->getParameter(id);
    p->setValue(value);
    recorder->parameterChanged(id, p);
  }
  // "File" chosen as the editor does, then the posted command run.
  void setFile(const std::string& path) {
    Parameter* p = recorder->getParameter(AudioFileOutput::kFile);
    p->setValue(path);
    recorder->parameterChanged(AudioFileOutput::kFile, p);
    runPostedCommands();
  }
  std::string text(int32_t id) {
    std::string v;
    recorder->getParameter(id)->getValue(v);
    return v;
  }
  int runPostedCommands() {
    int ran = 0;
    for (const EventContext::Posted& p : context.ofKind(12)) {
      if (p.uid != recorder->getUID()) continue;
      recorder->executeCommand(p.name, p.value);
      ++ran;
    }
    std::erase_if(context.posted, [](const EventContext::Posted& p) { return p.kind == 12; });
    return ran;
  }
  // The modal messages posted so far.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const EventContext::Posted& p : context.ofKind(5)) out.push_back(p.text);
    return out;
  }
  // One recording of `blocks` blocks.
  void record(uint32_t blocks) {
    set(AudioFileOutput::kRecording, 1);
    cycle(blocks);
    set(AudioFileOutput::kRecording, 0);
  }
  uint32_t block() const { return dsp_->bufferSize; }
  DSPInfo& dsp() { return *dsp_; }

  // Source output o at absolute sample position s.
  std::function<double(uint32_t, int64_t)> signal = [](uint32_t o, int64_t s) {
    return 0.1 * double(o + 1) * (double(s % 50) / 50.0 - 0.5);
  };

 private:
  std::unique_ptr<DSPInfo> dsp_;
  std::unique_ptr<TestModule> source_;
  int64_t stamp_ = 0;

 public:
  EventContext context;
  std::unique_ptr<AudioFileOutput> recorder;  // destroyed first
};

}  // namespace korvane::testing
