#pragma once
// The library's options, read from the program's settings file (the library only reads), the
// params file that tells a starting program to run as the device, and the program's start.

#include <cstdint>
#include <string>

namespace korvane::devlib {

// The 32-bit value, -1 when absent (so a stored -1 counts as absent).
int32_t readSettingInt(const char* name);
// The text value, "" when absent.
std::string readSettingString(const char* name);

// Writes "rewire\n<rate>\n<block>\n" to paramsFilePath(): a new file of mode 0600, never
// through a link; a file of another user or a link in its place is refused. True on success.
bool writeParamsFile(int32_t sampleRate, int32_t blockSize);
// Removes the params file; true when it was there and was removed.
bool removeParamsFile();

// Starts <base folder>/zimble ("Application.baseDir_x64", else "Application.baseDir"); false
// (with a log line) without a base folder or an executable there.
bool startProgram();

}  // namespace korvane::devlib
