#pragma once
// The body of the MIDI file reader fuzz target: any bytes go through the
// reader and the bar layout, and every event read is turned into bytes;
// nothing may crash, hang or leak. Driven by a test that replays a corpus
// with seeded mutations, and by a libFuzzer target when built with clang.

#include <cstddef>
#include <cstdint>

namespace korvane {

// Reads data as a MIDI file. Returns the number of events read (0 when the
// bytes were refused).
size_t fuzzMIDIFileReader(const uint8_t* data, size_t size);

}  // namespace korvane
