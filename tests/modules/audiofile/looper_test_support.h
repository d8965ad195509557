#pragma once
// The Looper's rig: the audio file board with sox-made pool files, the file choice as the
// editor makes it, and a sync source's transport advanced block by block (position, bar start,
// time signature, tempo) as a source hands it on.

#include <cmath>
#include <string>
#include <vector>

#include "model/sync.h"
#include "modules/audiofile/audio_file_looper2.h"
#include "tests/modules/audiofile/audiofile_buffers_test_support.h"

namespace korvane::testing {

// A transport the module follows: every block starts where the last one ended.
struct LooperTransport {
  SyncSource source;
  TransportInfo record{};
  double tempo = 120.0;
  int32_t numerator = 4, denominator = 4;
  bool playing = true;
  int64_t sample = 0;

  void follow(Zimble& m) {
    m.setSyncSource(&source);
    m.syncUpdate(&record);
  }
  // The record of the block that starts at the current sample.
  void prepare(uint32_t block, double rate) {
    record.samplePos = double(sample);
    record.tempo = tempo;
    record.timeSigNumerator = numerator;
    record.timeSigDenominator = denominator;
    record.playing = playing ? 1 : 0;
    record.ppqPos = double(sample) * tempo / 60.0 / rate;
    const double bar = 4.0 * numerator / denominator;
    record.barStartPpq = std::floor(record.ppqPos / bar + 1e-9) * bar;
    record.validate(block, rate, "test");
    sample += block;
  }
};

class LooperRig {
 public:
  explicit LooperRig(int rate = 48000, uint32_t block = 64) : board(rate, block) {}
  ~LooperRig() {
    board.modules.clear();
    files.unloadAll();
  }

  // A pool file of f(k) in every channel (channel c scaled by 1 - 2c: the right is negated).
  std::string file(const std::string& name, int rate, size_t frames, float (*f)(size_t),
                   size_t channels = 1) {
    std::vector<std::vector<float>> data(frames);
    for (size_t k = 0; k < frames; ++k) {
      data[k] = {f(k)};
      if (channels == 2) data[k].push_back(-f(k));
    }
    return files.load(files.make(name, rate, data, "-e floating-point -b 32"));
  }
  static void choose(AudioFileLooper2& l, const std::string& name) {
    Parameter* choice = l.getParameter(AudioFileLooper2::kAudioFile);
    l.setParameterText(choice, name);
    l.parameterChanged(AudioFileLooper2::kAudioFile, choice);
  }
  // Both outputs of `blocks` cycles, the transport (when given) advanced before each.
  void run(AudioFileLooper2& l, int blocks, std::vector<double>& left, std::vector<double>& right,
           LooperTransport* transport = nullptr) {
    for (int b = 0; b < blocks; ++b) {
      if (transport != nullptr) transport->prepare(board.dsp.bufferSize, board.dsp.sampleRate);
      board.cycle(l);
      const std::vector<double> lb = board.output(l, 0), rb = board.output(l, 1);
      left.insert(left.end(), lb.begin(), lb.end());
      right.insert(right.end(), rb.begin(), rb.end());
    }
  }
  std::vector<double> runLeft(AudioFileLooper2& l, int blocks,
                              LooperTransport* transport = nullptr) {
    std::vector<double> left, right;
    run(l, blocks, left, right, transport);
    return left;
  }

  AudioFileBoard board;
  SoxPoolFiles files;
};

}  // namespace korvane::testing
