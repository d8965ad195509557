#pragma once
// Typed per-user settings kept in one text file, and read-only machine values.
//
// The file lives in the user's configuration folder (settingsFolder()) as
// "settings.conf". Values are grouped by key path (sections, like registry
// keys); each value is a signed 32-bit integer or a text. Key paths and value
// names compare without regard to ASCII letter case and keep the spelling of
// their first write.
//
// File format (UTF-8 or any bytes; LF line ends):
//   # comment                  ignored, as are empty lines
//   [Software\KorvaneZimble]   starts the values of a key path
//   int DSP.bufferSize=256     integer value, decimal
//   text Application.skinName=default
// Names and key paths escape '%', '=', '[', ']' and every control byte as
// %XX (two hex digits); texts escape '%' and every control byte, so every line
// holds exactly one value and any text (newlines and NULs included) survives.
// An empty name is a key's default value.
//
// Writers replace the file atomically (temporary file from mkstemp in the same
// folder, fsync, rename) while holding an advisory lock (flock on
// "settings.lock"), so several threads and processes may write at once without
// losing each other's values; readers take no lock and see either the old or
// the new file. A damaged file is read as far as it can be: lines that cannot
// be read are reported and left out; the first write afterwards keeps a copy
// of the damaged file beside it ("settings.conf.damaged", ".damaged.2", ...)
// before it stores the values that could be read together with the change.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct SettingValue {
  enum class Type : uint8_t { Int, Text };
  Type type = Type::Int;
  int32_t number = 0;  // when type is Int
  std::string text;    // when type is Text

  static SettingValue ofInt(int32_t n) { return {Type::Int, n, {}}; }
  static SettingValue ofText(std::string t) { return {Type::Text, 0, std::move(t)}; }
  bool operator==(const SettingValue&) const = default;
};

// Orders texts by their bytes with ASCII letters folded to lower case.
struct CaseInsensitiveLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

// The key paths and values of one settings file.
class SettingsTree {
 public:
  using Values = std::map<std::string, SettingValue, CaseInsensitiveLess>;

  // Key paths are normalised: runs of '\' count as one, leading and trailing
  // ones are dropped ("\A\\B\" is "A\B").
  static std::string normalizeKeyPath(std::string_view keyPath);

  const SettingValue* find(std::string_view keyPath, std::string_view name) const;
  // True for a created key and for every parent of one.
  bool hasKey(std::string_view keyPath) const;
  // Creates the key if it is missing (its parents exist through it).
  void createKey(std::string_view keyPath);
  // Creates the key if needed and stores the value.
  void set(std::string_view keyPath, std::string_view name, SettingValue value);
  // Removes a value; false when there was none.
  bool erase(std::string_view keyPath, std::string_view name);
  // The values of a key, or null when the key was never created.
  const Values* values(std::string_view keyPath) const;

  bool operator==(const SettingsTree&) const = default;

  // The file text of this tree.
  std::string encode() const;

  struct Damage {
    size_t lines = 0;      // lines that could not be read (values lost)
    size_t firstLine = 0;  // 1-based number of the first of them
    std::string firstReason;
  };
  // Reads file text; lines that cannot be read are skipped and counted.
  // Values under a damaged key-path line are skipped too, never filed under
  // another key.
  static SettingsTree decode(std::string_view text, Damage* damage = nullptr);

 private:
  std::map<std::string, Values, CaseInsensitiveLess> keys_;
};

// The folder that holds the settings file, first of: the folder given to
// setSettingsFolder; $ZIMBLE_CONFIG_DIR; $XDG_CONFIG_HOME/KorvaneZimble
// (absolute paths only); $HOME/.config/KorvaneZimble.
std::string settingsFolder();
// Overrides the folder for this process (tests, portable set-ups); an empty
// text goes back to the environment.
void setSettingsFolder(std::string folder);

class SettingsFile {
 public:
  // Receives one error line per problem: a damaged or unreadable file (once per
  // state of the file, not on every read), a failed write.
  using ErrorSink = std::function<void(const std::string&)>;

  explicit SettingsFile(std::string folder, ErrorSink onError = {});
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;

  const std::string& folder() const { return folder_; }
  std::string path() const;

  // The current content. An absent file is an empty tree; from a damaged file
  // the values that could be read. False (tree empty) when the file exists but
  // cannot be read.
  bool load(SettingsTree& out) const;
  // One value of the current content.
  std::optional<SettingValue> get(std::string_view keyPath, std::string_view name) const;

  // Read-modify-write under the lock: loads the file, lets change edit the
  // tree and stores it when it differs (creating the folder when needed).
  // False when the result could not be stored; a file that exists but cannot
  // be read is never replaced.
  bool update(const std::function<void(SettingsTree&)>& change);

 private:
  enum class LoadResult { Ok, Damaged, Unreadable };
  LoadResult loadBytes(SettingsTree& out, std::string& bytes) const;
  void reportOnce(const std::string& stateKey, const std::string& text) const;
  void report(const std::string& text) const;
  bool keepDamagedCopy(const std::string& bytes) const;
  bool store(const SettingsTree& tree) const;

  std::string folder_;
  ErrorSink onError_;
  mutable std::mutex reportMutex_;
  mutable std::string lastReported_;
};

// Where machine-wide values come from; the defaults are the system's files.
struct MachineValueSources {
  std::vector<std::string> osReleasePaths = {"/etc/os-release", "/usr/lib/os-release"};
  std::string procRoot = "/proc";
};

// Read-only machine-wide values, under the key paths other systems keep them:
//   "SOFTWARE\Microsoft\Windows NT\CurrentVersion":
//     "ProductName"    text, NAME of os-release ("Linux" when it has none)
//     "DisplayVersion" text, VERSION_ID, else VERSION, else BUILD_ID
//     "CurrentBuild"   text, the kernel release (sys/kernel/osrelease)
//     "BuildLabEx"     text, kernel release, " ", kernel version string
//   "HARDWARE\DESCRIPTION\System\CentralProcessor\0":
//     "~MHz"           int, first "cpu MHz" of cpuinfo, rounded
// Anything else, or a source that cannot be read, is missing.
std::optional<SettingValue> readMachineValue(std::string_view keyPath, std::string_view name,
                                             const MachineValueSources& sources = {});

}  // namespace platform
