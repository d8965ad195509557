/*
 * Runs arbitrary bytes through reading, layout, event encoding and one bar lookup at mid-length;
 * the MIDIFile is local, so its destructor releases the events on every return path.
 */
#include "media/midi_file_fuzz.h"

#include "media/midi_file.h"

namespace korvane {

size_t fuzzMIDIFileReader(const uint8_t* data, size_t size) {
  MIDIFile file("fuzz input.mid");
  if (!file.readBytes(data, size) || !file.init()) return 0;
  size_t events = 0;
  for (const auto& [position, event] : file.merged.events) {
    uint8_t status = 0, data1 = 0, data2 = 0;
    event->getBytes(status, data1, data2);
    ++events;
  }
  size_t index = 0;
  MIDIFileBar bar;
  file.findSegmentAt(index, file.length / 2, bar, true);
  return events;
}

}  // namespace korvane
