#pragma once
// The override file: "key = value" lines beside the executable that win over the settings
// store for this program (the log calls them instance overrides). Read once at start-up into a
// process-wide table, emptied at shutdown.
//
// The file is the executable's file name + ".ini" in the folder that "Application.baseDir_x64"
// named when start-up began (the folder recorded by the previous start). Keys compare byte by
// byte (case-sensitive); a later line for the same key replaces an earlier one. Lines that are
// empty, start with "#" or hold no "=" are skipped; key and value lose white space at both ends;
// later "=" belong to the value.
//
// The table is guarded by a lock, so any thread may ask; start-up and shutdown fill and empty it
// on the GUI thread.
//
// The functions live in korvane::app: runtime/config_keys.h has a general "key=value" reader of
// its own under the same names with other rules (letter case ignored, ";" comments, sections).

#include <istream>
#include <map>
#include <string>

namespace korvane {
namespace app {

using IniOverrideTable = std::map<std::string, std::string>;

// The override file's path for a folder and an executable path: folder + "/" + the
// executable's file name + ".ini". Empty when the folder is empty or the executable path has no
// "/" (nothing to look for).
std::string overrideFilePath(const std::string& folder, const std::string& executablePath);

// Adds the lines of in to table (the reading rules above).
void parseIniOverrides(std::istream& in, IniOverrideTable& table);

// Reads the override file of the running executable from the folder in
// "Application.baseDir_x64" into the table. True when a file was found and read.
bool readIniOverrides();
// The same for a given folder and executable path (tests, other front ends).
bool readIniOverridesFrom(const std::string& folder, const std::string& executablePath);

// When the table holds key: its value as a decimal 32-bit integer (leading white space, an
// optional sign, digits up to the first other character; no digits give 0; out of range gives
// the nearest limit) into out, true. Otherwise false and out unchanged.
bool getIniOverrideInt(const std::string& key, int& out);
// When the table holds key: its value into out, true. Otherwise false and out unchanged.
bool getIniOverrideString(const std::string& key, std::string& out);
inline bool getIniOverrideText(const std::string& key, std::string& out) {
  return getIniOverrideString(key, out);
}

// Empties the table (shutdown).
void clearIniOverrides();

// The decimal reading of getIniOverrideInt on a text.
int parseOverrideInt(const std::string& text);

}  // namespace app
}  // namespace korvane
