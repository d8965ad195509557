#pragma once
// The texts and field widths of the main window's four-field status bar:
// field 0 hover texts and menu help, 1 processing load (or the offline
// render clock), 2 disk load, 3 play state and short messages. The main
// window's togglePlay, updatePlayStatus and updateLoadStatus use them.

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane {

inline constexpr int kStatusFieldCount = 4;
inline constexpr int kStatusHoverField = 0;
inline constexpr int kStatusLoadField = 1;
inline constexpr int kStatusDiskField = 2;
inline constexpr int kStatusPlayField = 3;
// At most this many load values are shown (the main thread and 15 workers).
inline constexpr int kMaxLoadValues = 16;

// The relative widths of the four fields for a pool of the given workers.
void statusFieldWidths(uint32_t workers, int widths[kStatusFieldCount]);

// Pixel widths of the fields over total pixels: each field its share of the relative widths
// (negative, as statusFieldWidths gives them), but never less than its needed width; what the
// fields held at their needed width take is shared out among the others. When the needed
// widths exceed total, field 0 and then field 1 are narrowed below theirs.
void fitStatusFieldWidths(int total, const int relative[kStatusFieldCount],
                          const int needed[kStatusFieldCount], int out[kStatusFieldCount]);

// The load values (fractions of the block time, workers + 1 of them, capped
// at kMaxLoadValues) each x 100 as "%5.2f", joined by " - " up to 7 workers
// and by "-" from 8 on, then " %". Written into out (always terminated);
// returns the length.
size_t formatLoadText(const float* values, uint32_t workers, char* out, size_t size);

// "Playing : <rate>/<block>" with the (translated) word "Playing".
std::string playingText(int sampleRate, int blockSize);
// The status bar's tool tip while playing: "Driver: " and the devices' names or "the timer" (for
// the device manager's drivingName "timer"); empty when nothing drives.
std::string driverToolTipText(const std::string& driver);
// The message of a play request that started no driver, naming why.
std::string playFailureText(const std::string& reason);
// "hh:mm:ss" of whole seconds rendered since the start.
std::string offlineClockText(int seconds);
// "<disk>: " + the load x 100 as "%5.2f %".
std::string diskLoadText(float load);

// The translated status words.
std::string stoppedWord();
std::string playingWord();
std::string diskWord();

}  // namespace korvane
