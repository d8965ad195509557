#pragma once
// "zimble.params": three lines ("rewire", the sample rate, the block size) that the ReWire device
// library writes before it starts the program, switching it into device mode.
//
// Any local user could plant a file in a shared temporary folder, so the file lives in
// $XDG_RUNTIME_DIR (else the private temporary folder), is opened without following links and
// is read only when it is a regular file the user owns that others cannot write.

#include <cstdint>
#include <string>

#include "runtime/params_folder.h"

namespace korvane {

struct ParamsFileResult {
  bool found = false;       // a file is there (whether or not it was trusted)
  bool trusted = false;     // it was read
  bool deviceMode = false;  // line 1 is "rewire"
  bool hasSampleRate = false;
  bool hasBlockSize = false;
  int sampleRate = -1;  // -1 for a line whose number overflows 32 bits
  int blockSize = -1;
  int64_t modificationTime = 0;  // nanoseconds since the epoch
};

// Reads path with the checks above and writes the log lines of the start-up step
// ("looking for: ", "found!", "NOT found, running as ReWire Mixer!", "param line ...").
ParamsFileResult readParamsFile(const std::string& path);

// The decimal reading of a params line: leading blanks, optional sign, digits; no number gives
// 0; a value that does not fit 32 bits gives -1.
int parseParamsLine(const std::string& line);

// Deletes the params file; false when it is not there or cannot be deleted.
bool removeParamsFile();

}  // namespace korvane
