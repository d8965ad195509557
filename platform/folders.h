#pragma once
// The program's folders on the desktop: the XDG base and user folders, the
// system temporary folder, the program's own folder, the log folder and a
// per-user private folder for temporary files.
//
// Every folder comes from the environment when the variable holds an
// absolute path (XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME,
// XDG_CACHE_HOME, XDG_DOCUMENTS_DIR, TMPDIR, HOME), so tests point them at
// folders of their own. Results carry no trailing "/". Any thread may call
// these functions.

#include <string>
#include <vector>

namespace platform {

// $HOME, else the home folder of the user's password entry, else "/".
std::string homeDirectory();

// $XDG_CONFIG_HOME or ~/.config, $XDG_DATA_HOME or ~/.local/share,
// $XDG_STATE_HOME or ~/.local/state, $XDG_CACHE_HOME or ~/.cache.
std::string configDirectory();
std::string dataDirectory();
std::string stateDirectory();
std::string cacheDirectory();

// $XDG_DOCUMENTS_DIR, else XDG_DOCUMENTS_DIR from user-dirs.dirs in the
// config folder ("$HOME/..." or an absolute path), else the home folder.
std::string documentsDirectory();

// $TMPDIR when it names an existing folder, else "/tmp".
std::string systemTempDirectory();

// The running executable (/proc/self/exe) and its folder; empty when the
// link cannot be read.
std::string programPath();
std::string programDirectory();

// True when path is a folder the calling user may create files in.
bool isWritableDirectory(const std::string& path);

// The folder for the log file: the program folder when it is writable,
// else stateDirectory() + "/KorvaneZimble" (created when missing). Empty
// when neither can be used.
std::string logDirectory();
// The same choice for a given program folder.
std::string logDirectoryFor(const std::string& programFolder);

// Makes path and its missing parents as folders with the given mode; true
// when path is a folder afterwards.
bool makeDirectories(const std::string& path, unsigned mode);

// A folder only the calling user can enter (mode 0700, owned by the user),
// "KorvaneZimble-<uid>" in the system temporary folder. A name taken by
// something else (another user's folder, a link, a file, loose permissions)
// is never used: a fresh folder from mkdtemp takes its place for the rest of
// the run. Empty when no folder could be made.
std::string privateTempDirectory();

// Creates a new file exclusively in folder, named prefix + six random
// characters + suffix, with mode 0600. Returns the open descriptor and sets
// path, or returns -1 (errno set) and clears path.
int createUniqueFile(const std::string& folder, const std::string& prefix,
                     const std::string& suffix, std::string& path);

// Starts program (searched in PATH when it has no "/") with the arguments
// as given: no shell sees them. The program runs detached from the caller
// (no zombie is left, no descriptor beyond 0..2 is inherited, standard input
// is /dev/null). True when the program could be started.
bool spawnDetached(const std::vector<std::string>& argv);

}  // namespace platform
