#pragma once
// The body of the board reader fuzz target: any bytes go through the board reader, the
// selection reader and back through the writer; nothing may crash or leak. Driven by a test that
// replays a corpus with seeded mutations, and by a libFuzzer target when built with clang.

#include <cstddef>
#include <cstdint>

namespace korvane {

class ZimbleContext;

// Reads data as a board and as a selection (into a scratch group) in context and saves what was
// built. Returns the number of modules the board reader built.
size_t fuzzBoardReader(ZimbleContext* context, const uint8_t* data, size_t size);

}  // namespace korvane
