#pragma once
// The program's settings: integers and texts under a key path ("Software\KorvaneZimble"
// for every setting of the program, see runtime/config_keys.h), kept in the user's
// settings file (platform/settings_store.h).
//
// Every call reads or writes the file once; nothing is cached, so a value written
// on one thread or by another process is seen by the next read anywhere. Reads
// never supply a default: a failed read (missing file, key or value, or a value of
// the other type) returns false and leaves the caller's variable as it was, which
// is how each caller's preset default stays. Misses write no log line; a damaged or
// unreadable file and failed writes do.
//
// Not for processing threads: every call does file I/O.

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Roots of readRegistryString: the user's settings, or (any other value) the
// machine's read-only values (platform::readMachineValue).
inline constexpr int settingsRootCurrentUser = 1;
inline constexpr int settingsRootMachine = 0;

bool readRegistryInt(std::string_view keyPath, std::string_view valueName, int& value);
// The user's int under keyPath, or fallback when there is none.
int registryIntOr(std::string_view keyPath, std::string_view valueName, int fallback);
bool readRegistryString(std::string_view keyPath, std::string_view valueName, std::string& value,
                        int root = settingsRootCurrentUser);

// Appends the texts of baseName + "1", baseName + "2", ... up to the first number
// that is missing (or not a text). Always true.
bool readRegistryStringList(std::string_view keyPath, std::string_view baseName,
                            std::vector<std::string>& list);

// Create the key path (and its parents) when missing and store the value.
bool writeRegistryInt(std::string_view keyPath, std::string_view valueName, int value);
bool writeRegistryString(std::string_view keyPath, std::string_view valueName,
                         std::string_view value);

// Stores value as the unnamed default value of keyPath\subKeyName.
bool writeRegistryDefaultValue(std::string_view keyPath, std::string_view subKeyName,
                               std::string_view value);

// Stores list as baseName + "1", baseName + "2", ...; what readRegistryStringList
// gives back afterwards is exactly list without its trailing empty entries (empty
// entries before a non-empty one are stored as empty texts; values of the trailing
// empty entries and of older entries past the end are deleted). One atomic write.
bool writeRegistryStringList(std::string_view keyPath, std::string_view baseName,
                             const std::vector<std::string>& list);

// Every write is already on disk when it returns; kept for the callers that
// mark the end of a group of writes. Always true.
bool flushSettings(std::string_view keyPath);

}  // namespace korvane
