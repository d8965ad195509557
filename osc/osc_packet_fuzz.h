#pragma once
// The body of the OSC packet fuzz target: any bytes go through the packet reader and are
// dispatched into a fixture tree (wildcard-rich names, parameters of every value kind and
// scaling, a command listener, the unmatched hook), so every handler decodes what arrives.
// Nothing may crash, read outside the bytes or leak. Driven by a test that replays a corpus with
// seeded mutations, and by a libFuzzer target when built with clang (-DZIMBLE_FUZZ=ON).

#include <cstddef>
#include <cstdint>

namespace korvane {

// Returns the number of callbacks that ran.
size_t fuzzOSCPacket(const uint8_t* data, size_t size);

}  // namespace korvane
