/*
 * Builds a preset file's bytes in memory and parses them back. The writer appends front to back,
 * then patches the chunk list's offset into the header. The reader starts from that offset and
 * follows the list's entries to the chunks, checking each range before touching it.
 */
#include "hosts/vst3/abi/vst3_preset_file.h"

#include <cstring>

namespace korvane::vst3 {

namespace {

constexpr size_t kHeaderSize = 48;
constexpr size_t kClassIdSize = 32;
constexpr size_t kListOffsetAt = 40;
constexpr size_t kListEntrySize = 20;

void put(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// Checks no bounds itself, so callers first make sure that at + bytes fits the input.
uint64_t get(const std::vector<uint8_t>& in, size_t at, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | in[at + size_t(i)];
  return value;
}

}  // namespace

std::vector<uint8_t> presetFileBytes(const PresetFileContents& contents) {
  std::vector<uint8_t> out;
  out.insert(out.end(), {'V', 'S', 'T', '3'});
  put(out, 1, 4);
  std::string id = contents.classId;
  // Pads or cuts the id to 32 characters, so that the offset field lands at byte 40.
  id.resize(kClassIdSize, '0');
  out.insert(out.end(), id.begin(), id.end());
  put(out, 0, 8);  // the chunk list's offset, once known
  struct Entry {
    const char* id;
    uint64_t offset, size;
  };
  std::vector<Entry> entries;
  // A state that is present but empty still gets an entry of size 0, so it reads back as empty
  // rather than absent.
  const auto chunk = [&](const char* name, const std::optional<std::vector<uint8_t>>& state) {
    if (!state) return;
    entries.push_back({name, out.size(), state->size()});
    out.insert(out.end(), state->begin(), state->end());
  };
  chunk("Comp", contents.componentState);
  chunk("Cont", contents.controllerState);
  const uint64_t list = out.size();
  for (int i = 0; i < 8; ++i) out[kListOffsetAt + size_t(i)] = uint8_t(list >> (8 * i));
  out.insert(out.end(), {'L', 'i', 's', 't'});
  put(out, entries.size(), 4);
  for (const Entry& e : entries) {
    out.insert(out.end(), e.id, e.id + 4);
    put(out, e.offset, 8);
    put(out, e.size, 8);
  }
  return out;
}

bool readPresetFileBytes(const std::vector<uint8_t>& bytes, PresetFileContents& contents) {
  if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), "VST3", 4) != 0) return false;
  const uint64_t list = get(bytes, kListOffsetAt, 8);
  if (list < kHeaderSize || list > bytes.size() - 8 ||
      std::memcmp(bytes.data() + list, "List", 4) != 0)
    return false;
  const uint64_t count = get(bytes, size_t(list) + 4, 4);
  // Dividing keeps a huge count from overflowing a product. With 79 bytes and the list at 51, (79
  // - 51 - 8) / 20 allows one entry.
  if (count > (bytes.size() - list - 8) / kListEntrySize) return false;
  PresetFileContents read;
  read.classId.assign(reinterpret_cast<const char*>(bytes.data()) + 8, kClassIdSize);
  for (uint64_t i = 0; i < count; ++i) {
    const size_t at = size_t(list + 8 + i * kListEntrySize);
    const uint64_t offset = get(bytes, at + 4, 8);
    const uint64_t size = get(bytes, at + 12, 8);
    // Compared in two steps because offset + size could wrap around and seem to fit.
    if (offset > bytes.size() || size > bytes.size() - offset) return false;
    std::vector<uint8_t> data(bytes.begin() + std::ptrdiff_t(offset),
                              bytes.begin() + std::ptrdiff_t(offset + size));
    // Other ids are skipped, and of repeated ids the last one wins.
    if (std::memcmp(bytes.data() + at, "Comp", 4) == 0) read.componentState = std::move(data);
    else if (std::memcmp(bytes.data() + at, "Cont", 4) == 0) read.controllerState = std::move(data);
  }
  // Assigned only here, so a false return leaves the caller's contents as they were.
  contents = std::move(read);
  return true;
}

}  // namespace korvane::vst3
