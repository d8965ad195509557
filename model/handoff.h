#pragma once
// Hand-off from threads that must not block to the next holder of a lock.
//
// A processing thread (audio callback, DSP worker, offline render) never waits
// for a lock that an ordinary thread (GUI, OSC, MIDI driver) may hold. When it
// cannot take such a lock at once it describes the change it wanted to make in
// a fixed record and pushes it into a HandOffQueue; whoever takes the lock next
// through the owner's drain call replays the records in order.
//
// HandOffQueue (runtime/handoff_queue.h) never allocates or blocks; a full
// queue counts what it refuses. The drain runs under the lock the records
// stand in for, which serialises the consumers. Whether the calling thread is
// a processing thread is kept in runtime/processing_thread.h.

#include "runtime/handoff_queue.h"
#include "runtime/processing_thread.h"

namespace korvane::handoff_detail {
using processing_thread_detail::processingDepth;
}
