// Cost of a log line on a processing thread: queued as a fixed record, never
// written by the caller. The queue is written out (to a stream that discards)
// outside the timed part, before it fills.

#include <benchmark/benchmark.h>

#include <iostream>
#include <streambuf>

#include "runtime/log.h"
#include "runtime/processing_thread.h"

namespace {

class Discard : public std::streambuf {
 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

template <class Write>
void queueLines(benchmark::State& state, Write write) {
  Discard discard;
  std::streambuf* old = std::cout.rdbuf(&discard);
  size_t queued = 0;
  for (auto _ : state) {
    {
      korvane::ProcessingThreadScope processing;
      write();
    }
    if (++queued == korvane::kQueuedLogLines / 2) {
      state.PauseTiming();
      korvane::writeQueuedLogLines();
      queued = 0;
      state.ResumeTiming();
    }
  }
  korvane::writeQueuedLogLines();
  std::cout.rdbuf(old);
}

void BM_QueueSkippedBlockLine(benchmark::State& state) {
  queueLines(state, [] {
    korvane::logError("AudioOutput_system(JACK) GraphTryLock() FAILED!! BIG graph operation "
                      "taking place");
  });
}
BENCHMARK(BM_QueueSkippedBlockLine);

void BM_QueueFormattedLine(benchmark::State& state) {
  unsigned long long count = 0;
  queueLines(state, [&count] {
    korvane::logErrorf("MIDIDriver: input queue full, %llu messages refused", ++count);
  });
}
BENCHMARK(BM_QueueFormattedLine);

}  // namespace

BENCHMARK_MAIN();
