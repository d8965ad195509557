#pragma once
// The standard speaker arrangements tried on a plug-in's buses (70 entries, in the order the
// bus configuration search and the probe use), their speaker counts and display names.

#include <cstdint>
#include <string>

namespace korvane {

struct SpeakerArrangementEntry {
  uint64_t mask;
  const char* name;  // display name; "" for one without
};

inline constexpr int kStandardArrangementCount = 70;
extern const SpeakerArrangementEntry kStandardArrangements[kStandardArrangementCount];

// The 32, 48 and 64 lowest speaker bits.
inline constexpr uint64_t kWideArrangements[3] = {0xFFFFFFFFull, 0xFFFFFFFFFFFFull,
                                                  0xFFFFFFFFFFFFFFFFull};

int speakerCount(uint64_t arrangement);
// The display name of an arrangement of the list; "" for any other.
std::string speakerArrangementName(uint64_t arrangement);

}  // namespace korvane
