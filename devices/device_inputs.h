#pragma once
// What the board sends to a device module's inputs, gathered on the driving thread for one
// stamp. Cables from modules evaluated on DSP workers are waited for after this thread's own
// work; the result then takes every cable in cable order, so it is the same whatever runs on
// workers. `deferred` is scratch room reserved by the caller (never grown here).

#include <cstdint>
#include <vector>

#include "model/records.h"

namespace korvane {

class Zimble;

// Adds the signal of every cable ending at sample input `channel` into buffer (n frames);
// vector: 4-wide sums (n a multiple of 4, buffers 32-byte aligned).
void gatherSampleInput(Zimble& module, uint32_t channel, uint64_t stamp, double* buffer,
                       uint32_t n, bool vector, std::vector<InputConnection*>& deferred);

// Appends the events of every cable ending at MIDI input `port` to out.
void gatherMIDIInput(Zimble& module, uint32_t port, uint64_t stamp, std::vector<MIDIEvent>& out,
                     std::vector<InputConnection*>& deferred);

}  // namespace korvane
