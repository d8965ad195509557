/*
 * Holds the table of named speaker arrangements and answers two questions about a mask: how many
 * speakers it has and what it is called. The probe walks the table in order, so the position of an
 * entry affects which variant of a class is found first.
 */
#include "hosts/vst3/host/vst3_speakers.h"

#include <bit>

namespace korvane {

// Each set bit of a mask is one speaker. 0x3F has six bits for "5.1", so the LFE counts as a
// channel like the others.
const SpeakerArrangementEntry kStandardArrangements[kStandardArrangementCount] = {
    {0x80000, "Mono"},
    {0x3, "Stereo"},
    {0x30, "Stereo (Ls Rs)"},
    {0xC0, "Stereo (Lc Rc)"},
    {0x600, "Stereo (Sl Sr)"},
    {0xC, "Stereo (C LFE)"},
    {0x5000, "Stereo (Tfl Tfr)"},
    {0x3000000, "Stereo (Tsl Tsr)"},
    {0x28000, "Stereo (Trl Trr)"},
    {0x50000000, "Stereo (Bfl Bfr)"},
    {0xC7, "Cine Front"},
    {0x7, "LRC"},
    {0xF, "LRC+LFE"},
    {0x103, "LRS"},
    {0x10B, "LRS+LFE"},
    {0x107, "LRCS"},
    {0x10F, "LRCS+LFE"},
    {0x33, "Quadro"},
    {0x3B, "Quadro+LFE"},
    {0x37, "5.0"},
    {0x3F, "5.1"},
    {0x137, "6.0 Cine"},
    {0x13F, "6.1 Cine"},
    {0x633, "6.0 Music"},
    {0x63B, "6.1 Music"},
    {0xF7, "7.0 SDDS"},
    {0xFF, "7.1 SDDS"},
    {0x637, "7.0 Music"},
    {0x63F, "7.1 Music"},
    {0xC00003F, "7.1 Cine Full Rear"},
    {0x18000003F, "7.1 Cine Side Fill"},
    {0x1F7, "8.0 Cine"},
    {0x1FF, "8.1 Cine"},
    {0x737, "8.0 Music"},
    {0x73F, "8.1 Music"},
    {0x6F7, "9.0 Cine"},
    {0x6FF, "9.1 Cine"},
    {0x7F7, "10.0 Cine"},
    {0x7FF, "10.1 Cine"},
    {0xF00000, "1st Order Ambisonics"},
    {0x7C000F00000, "2nd Order Ambisonics"},
    {0x3FFC000F00000, "3rd Order Ambisonics"},
    {0x2D033, "8.0 Cube"},
    {0x93F, "7.1 Cine Top Center"},
    {0x213F, "7.1 Cine Center High"},
    {0x503F, "7.1 Cine Front High"},
    {0x300003F, "7.1 Cine Side High"},
    {0x2000703B, "7.1 MPEG3D"},
    {0x2D037, "9.0"},
    {0x2D03F, "9.1"},
    {0x3000637, "7.0.2"},
    {0x300063F, "7.1.2"},
    {0x2D637, "7.0.4"},
    {0x2D63F, "7.1.4"},
    {0x302D637, "7.0.6"},
    {0x302D63F, "7.1.6"},
    {0x2D6F7, "9.0.4"},
    {0x2D6FF, "9.1.4"},
    {0x302D6F7, "9.0.6"},
    {0x302D6FF, "9.1.6"},
    {0x2D837, "10.0"},
    {0x2D83F, "10.1"},
    {0x6F03F, "10.2"},
    {0x2F837, "11.0"},
    {0x2F83F, "11.1"},
    {0x6F0FF, "12.2"},
    {0x2FE37, "13.0"},
    {0x2FE3F, "13.1"},
    {0x285002D633, "14.0"},
    {0x7307FFFF, "22.2"},
};

// The channel count is the number of set bits: 0x3 gives 2, 0x7307FFFF ("22.2") gives 24, and 0
// gives 0.
int speakerCount(uint64_t arrangement) { return std::popcount(arrangement); }

std::string speakerArrangementName(uint64_t arrangement) {
  // Only an exact mask matches. The wide arrangements aren't in the table, so they come out as an
  // empty name.
  for (const SpeakerArrangementEntry& entry : kStandardArrangements) {
    if (entry.mask == arrangement) return entry.name;
  }
  return "";
}

}  // namespace korvane
