/*
 * Holds one process-wide serializer pointer in an atomic; installing one swaps it in and returns
 * the one before.
 */
#include "engine/board_io.h"

#include <atomic>

namespace korvane {

namespace {
std::atomic<BoardSerializer*> installed{nullptr};
}  // namespace

BoardSerializer* getBoardSerializer() { return installed.load(std::memory_order_acquire); }

BoardSerializer* setBoardSerializer(BoardSerializer* serializer) {
  return installed.exchange(serializer, std::memory_order_acq_rel);
}

}  // namespace korvane
