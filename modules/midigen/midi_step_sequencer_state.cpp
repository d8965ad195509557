// The step sequencer's named values in board files and its ".zmsd" data files.

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "model/records.h"
#include "model/zimble_context.h"
#include "modules/midigen/midi_step_sequencer.h"
#include "runtime/log.h"
#include "runtime/random.h"
#include "runtime/state_block.h"
#include "runtime/strings.h"
#include "runtime/sysinfo.h"
#include "runtime/text.h"
#include "runtime/timebase.h"

namespace korvane {

namespace {

constexpr int32_t kModalPopupEvent = 5;

// strtol with base 10 and a 32-bit result: leading blanks and a sign, digits up to the first
// other character, 0 without digits, saturated at the 32-bit range.
int32_t signedReading(const std::string& text) {
  // The text is read in 64 bits first, so the clamp sees the real value: "4294967296" gives
  // 2147483647 instead of wrapping to 0.
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  return int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// strtoul with base 10 and a 32-bit result; a negative text saturates like a large one.
uint32_t unsignedReading(const std::string& text) {
  const char* p = text.c_str();
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  if (*p == '-') {
    // A negative text whose magnitude fits 32 bits wraps modulo 2^32, so "-5" reads as 4294967291;
    // only a larger magnitude gives UINT32_MAX.
    const unsigned long long magnitude = std::strtoull(p + 1, nullptr, 10);
    return magnitude == 0           ? 0u
           : magnitude > UINT32_MAX ? UINT32_MAX
                                    : uint32_t(-uint32_t(magnitude));
  }
  const unsigned long long v = std::strtoull(p, nullptr, 10);
  return v > UINT32_MAX ? UINT32_MAX : uint32_t(v);
}

// Decodes base64 text into at most `room` bytes of out; gives the number of bytes kept and the
// decoder's checksum of every decoded byte.
size_t decodeInto(const std::string& text, uint8_t* out, size_t room, int64_t& checksum) {
  // The decoder writes into a scratch buffer sized for the whole text, because the text may decode
  // to more than the caller's room. The copy below is then cut to that room, and a negative count
  // keeps nothing.
  std::vector<uint8_t> decoded(base64DecodedCapacity(text.size()));
  int64_t count = 0;
  checksum = 0;
  base64Decode(text, count, checksum, decoded.data());
  const size_t kept = std::min(size_t(std::max<int64_t>(count, 0)), room);
  std::copy_n(decoded.begin(), kept, out);
  return kept;
}

// The text of one comma-separated field; `rest` moves past the comma when there is one.
std::string nextField(std::string& rest) {
  const size_t comma = rest.find(',');
  // The last field leaves `rest` untouched, so a further call returns it again: "3,5" yields "3",
  // then "5" on every later call.
  if (comma == std::string::npos) return rest;
  std::string field = rest.substr(0, comma);
  rest.erase(0, comma + 1);
  return field;
}

// Whether a table was stored in the other byte order: some value, read unsigned, above limit.
bool swappedTable(const int32_t* values, uint32_t limit) {
  // An index in the wrong byte order becomes huge: 5 reads as 83886080. A negative value also
  // counts as above the limit, while 0 looks the same in both orders.
  for (int32_t c = 0; c < 16; ++c)
    if (uint32_t(values[c]) > limit) return true;
  return false;
}

void swapTable(int32_t* values) {
  for (int32_t c = 0; c < 16; ++c) values[c] = int32_t(byteSwap32(uint32_t(values[c])));
}

}  // namespace

// The log gets the whole text, the context event at most its first 511 characters. Without a
// context the message is only logged.
void MIDIStepSequencer::popup(const std::string& text) {
  logError(text);
  if (ZimbleContext* context = getContext()) {
    ContextEvent event(kModalPopupEvent, std::string_view(text).substr(0, 511));
    context->pushEvent(kModalPopupEvent, &event);
  }
}

// Writes the named values that postLoad reads back. Grid and table are first copied out of the
// live storage into local buffers, then encoded from those copies.
void MIDIStepSequencer::preSave() {
  std::vector<uint8_t> grid(kUserGridBytes);
  loadGridBytes(grid.data(), kUserGridBytes);
  // compressBound gives the worst-case stream size, so compress cannot run out of room.
  // packedLength goes in as that room and comes back as the length of the stream, which is all
  // that gets encoded.
  std::vector<uint8_t> packed(compressBound(uLong(kUserGridBytes)));
  uLongf packedLength = uLongf(packed.size());
  const int rc = compress(packed.data(), &packedLength, grid.data(), uLong(kUserGridBytes));
  if (rc != Z_OK) logErrorf("MIDIStepSequencer::preSave() compress error:%d", rc);

  double before = 0.0, after = 0.0;
  getTimeSeconds(before);
  std::string sequences;
  // This sum covers the compressed bytes, not the grid, and postLoad compares it with the sum of
  // the bytes it decodes before it inflates them.
  const int64_t sequencesSum = base64Encode(packed.data(), size_t(packedLength), sequences);
  getTimeSeconds(after);
  logInfof("Encoding sequences took %f seconds", after - before);

  // The 16 values are encoded as raw 32-bit words in this machine's byte order, which is why the
  // loader has to test for a swapped table.
  int32_t table[16];
  loadTable(table);
  getTimeSeconds(before);
  std::string playing;
  const int64_t playingSum =
      base64Encode(reinterpret_cast<const uint8_t*>(table), kTableBytes, playing);
  getTimeSeconds(after);
  logInfof("Encoding seqsPlaying took %f seconds", after - before);

  setAttribute("sequences", sequences);
  setAttribute("sequencesCompressed", "yes");
  setAttribute("sequencesCompressedSize", std::to_string(uint64_t(packedLength)));
  setAttribute("sequencesSum", std::to_string(sequencesSum));
  setAttribute("seqsPlaying", playing);
  setAttribute("seqsPlayingSum", std::to_string(playingSum));
  // Both indices are stored 0-based, one less than what playListStart() and playListEnd() return.
  setAttribute("playListStartEvent", uintToString(startIndex_.load(std::memory_order_relaxed)));
  setAttribute("playListEndEvent", uintToString(endIndex_.load(std::memory_order_relaxed)));
  setAttribute("playListSize", std::to_string(uint64_t(latest_->size())));
  std::string tempo;
  formatDouble(tempo, double(defaultTempo_), true);
  setAttribute("defaultBPM", tempo);
  setAttribute("defaultNumSteps", intToString(defaultSteps_));
  std::string list;
  // One line per entry: 16 sequence numbers, each followed by a comma, then the tempo, a comma and
  // the step count. postLoad splits the line in this same order.
  for (const PlayListEntry& e : *latest_) {
    for (int32_t c = 0; c < 16; ++c) list += intToString(e.sequences[c]) + ",";
    formatDouble(tempo, double(e.tempo), true);
    list += tempo + "," + intToString(e.steps) + "\n";
  }
  setAttribute("playList", list);
}

// Each value is optional, and a missing one keeps what the module already holds. Grid and table
// have separate try blocks, so an exception in one does not stop the other from loading. The list
// size has to be applied before the list lines are read.
void MIDIStepSequencer::postLoad() {
  Zimble::postLoad();
  if (hasAttribute("sequences")) {
    try {
      const std::string& text = getAttribute("sequences");
      std::vector<uint8_t> grid(kUserGridBytes);
      loadGridBytes(grid.data(), kUserGridBytes);
      int64_t checksum = 0;
      if (hasAttribute("sequencesCompressed") && getAttribute("sequencesCompressed") == "yes") {
        // The stream of a full grid never exceeds zlib's bound; a larger size is damage.
        const uint32_t bound = compressedSizeBound(uint32_t(kUserGridBytes));
        uint32_t size = unsignedReading(getAttribute("sequencesCompressedSize"));
        if (size > bound) {
          logErrorf("MIDIStepSequencer::postLoad sequencesCompressedSize %u above %u", size, bound);
          size = bound;
        }
        std::vector<uint8_t> packed(size);
        const size_t kept = decodeInto(text, packed.data(), packed.size(), checksum);
        // Goes in as the room in the grid buffer and comes back as the bytes written, so a stream
        // that inflates to more than a full grid ends in an error instead of running past the
        // buffer.
        uLongf produced = uLongf(kUserGridBytes);
        const int rc = uncompress(grid.data(), &produced, packed.data(), uLong(kept));
        if (rc != Z_OK || produced < kUserGridBytes) {
          logErrorf("MIDIStepSequencer::postLoad uncompress error:%d, %lu of %zu bytes", rc,
                    static_cast<unsigned long>(produced), kUserGridBytes);
        }
        // What was decoded stays: a damaged board keeps its readable sequences.
        storeGridBytes(grid.data(), std::min<size_t>(produced, kUserGridBytes));
      } else {
        const size_t kept = decodeInto(text, grid.data(), kUserGridBytes, checksum);
        storeGridBytes(grid.data(), kept);
      }
      const std::string sum = hasAttribute("sequencesSum") ? getAttribute("sequencesSum") : "";
      // The cells are already stored here, so a mismatch is reported but does not undo the load. A
      // missing sum reads as 0.
      if (int64_t(signedReading(sum)) != checksum)
        logError("ERROR! Checksum failed on sequences load!");
      // The flags are derived from the cells and must be rebuilt after these change.
      updateActiveNotes();
    } catch (const std::exception&) {
      logError("ERROR! Unhandled exception in sequences decoding!");
    }
  }
  if (hasAttribute("seqsPlaying")) {
    try {
      int32_t table[16];
      // Starting from the current table means that a text decoding to fewer than 64 bytes changes
      // only the leading channels.
      loadTable(table);
      int64_t checksum = 0;
      decodeInto(getAttribute("seqsPlaying"), reinterpret_cast<uint8_t*>(table), kTableBytes,
                 checksum);
      if (swappedTable(table, 63)) {
        logInfo("Inverting seqsPlaying endian-ness");
        swapTable(table);
      }
      storeTable(table);
      const std::string sum = hasAttribute("seqsPlayingSum") ? getAttribute("seqsPlayingSum") : "";
      if (int64_t(signedReading(sum)) != checksum)
        logError("ERROR! Checksum failed on seqsPlaying load!");
    } catch (const std::exception&) {
      logError("ERROR! Unhandled exception in seqsPlaying decoding!");
    }
  }
  // Both indices are stored as read; the check against the list length follows once the size has
  // been applied.
  if (hasAttribute("playListStartEvent"))
    startIndex_.store(unsignedReading(getAttribute("playListStartEvent")));
  if (hasAttribute("playListEndEvent"))
    endIndex_.store(unsignedReading(getAttribute("playListEndEvent")));
  if (hasAttribute("playListSize")) {
    const int32_t size = signedReading(getAttribute("playListSize"));
    if (size < 0 || size > kMaxPlayListSize) {
      logErrorf("MIDIStepSequencer::postLoad playListSize %d outside 0..%d, list kept", size,
                int32_t(kMaxPlayListSize));
    } else {
      resizePlayList(uint32_t(size));
    }
  }
  // Indices loaded without a size stay inside the list as it is.
  const uint32_t size = uint32_t(latest_->size());
  // An empty list is left out because size - 1 would wrap to 4294967295. With 8 entries, a start
  // of 9 becomes 0 and an end of 9 becomes 7.
  if (size > 0) {
    if (startIndex_.load() >= size) startIndex_.store(0);
    if (endIndex_.load() >= size) endIndex_.store(size - 1);
  }
  if (hasAttribute("defaultBPM")) {
    double tempo = 120.0;
    if (KStringToDouble(getAttribute("defaultBPM"), tempo)) {
      defaultTempo_ = float(tempo);
    } else {
      logError("Zimble MIDI SEquencer default bpm read error!!");
      defaultTempo_ = 120.0f;
    }
  }
  if (hasAttribute("defaultNumSteps")) {
    const int32_t steps = signedReading(getAttribute("defaultNumSteps"));
    if (steps < 1 || steps > kStepCount)
      logErrorf("MIDIStepSequencer::postLoad defaultNumSteps %d outside 1..32", steps);
    // An out-of-range count is logged and still used after clamping: 0 becomes 1 and 40 becomes
    // 32.
    defaultSteps_ = std::clamp(steps, 1, kStepCount);
  }
  if (hasAttribute("playList")) {
    std::vector<std::string> lines;
    splitLines(getAttribute("playList"), lines, true);
    // Lines beyond the list's length are dropped, and entries without a line keep their contents.
    const size_t count = std::min(lines.size(), latest_->size());
    for (size_t i = 0; i < count; ++i) {
      std::string rest = lines[i];
      PlayListEntry e{};
      for (int32_t& s : e.sequences) s = signedReading(nextField(rest));
      double tempo = 120.0;
      if (!KStringToDouble(nextField(rest), tempo)) logError("MIDIStepSequencer::postLoad bpm");
      e.tempo = float(tempo);
      // Sixteen sequences and the tempo have been cut off by now, so `rest` holds just the step
      // count.
      e.steps = signedReading(rest);
      setPlayListEntry(uint32_t(i), e);
    }
  } else {
    // A state without a play list leaves no named value behind: the module base offers no
    // removal, and a value left empty is neither written nor read as data again.
    std::vector<std::string> keys;
    // The keys are gathered before any is blanked, since setAttribute writes to the set being
    // listed. This has to come last, because the steps above read those same values.
    getAttributeKeys(keys);
    for (const std::string& key : keys) setAttribute(key, std::string());
  }
}

// The file has no header: 262,144 grid bytes, then the 64-byte channel table in this machine's
// byte order. An empty path returns without a message.
void MIDIStepSequencer::manualSave(const std::string& path) {
  if (path.empty()) return;
  std::vector<uint8_t> bytes(kDataFileBytes);
  loadGridBytes(bytes.data(), kUserGridBytes);
  int32_t table[16];
  loadTable(table);
  std::copy_n(reinterpret_cast<const uint8_t*>(table), kTableBytes, bytes.data() + kUserGridBytes);
  FILE* f = std::fopen(path.c_str(), "wb");
  bool written = false;
  if (f != nullptr) {
    written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a failed write.
    // Its result counts because buffered bytes may reach the disk only at this point.
    written = std::fclose(f) == 0 && written;
  }
  if (!written) popup("Step Sequencer saving error : Unable to save " + path);
}

void MIDIStepSequencer::manualLoad(const std::string& path) {
  if (path.empty()) return;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    popup("Step Sequencer loading error : Unable to load " + path);
    return;
  }
  // A shorter file fills what it holds; the rest keeps its contents.
  std::vector<uint8_t> grid(kUserGridBytes);
  loadGridBytes(grid.data(), kUserGridBytes);
  const size_t cells = std::fread(grid.data(), 1, kUserGridBytes, f);
  storeGridBytes(grid.data(), cells);
  int32_t table[16];
  loadTable(table);
  // The table follows a complete grid, so a file that ended inside the grid has none to read. A
  // partly present table replaces just the leading bytes.
  if (cells == kUserGridBytes) std::fread(table, 1, kTableBytes, f);
  std::fclose(f);
  // The limit of 64 lets the "none" sequence pass as a valid value.
  if (swappedTable(table, 64)) {
    logInfo("MIDIStepSequencer::manualLoad Inverting seqsPlaying endian-ness");
    swapTable(table);
  }
  storeTable(table);
  updateActiveNotes();
}

}  // namespace korvane
