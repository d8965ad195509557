#pragma once
// The per-user folder where the device library and the program meet: the params file
// ("zimble.params") and the bridge socket live in it.
//
// Self-contained (libc and platform/folders only): the device library builds the same file, so
// both sides always agree on the folder.

#include <cstdint>
#include <string>

namespace korvane {

// $XDG_RUNTIME_DIR when it is an absolute folder, else the private temporary folder.
std::string paramsFileFolder();
// paramsFileFolder() + "/zimble.params".
std::string paramsFilePath();

// The modification time recorded at start-up (0 when there was no file) and its setter.
int64_t paramsFileTime();
void setParamsFileTime(int64_t time);
// The file's current modification time; 0 when it is not there.
int64_t currentParamsFileTime();

}  // namespace korvane
