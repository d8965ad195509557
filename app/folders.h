#pragma once
// Where the program's files live: the base directory (the executable's folder), the list of
// three application-data folders, the per-user documents tree seeded from the installed data on
// first use, and the per-user desktop association of ".zimble" files.
//
// Folder list: entry 0 $XDG_DATA_HOME/Korvane/Zimble (with "Skins", "UIStyles", "groups",
// "presets" and "presets/default"), entry 1 "Korvane/Zimble" inside the first folder of
// $XDG_DATA_DIRS (creating it may fail and is ignored), entry 2 empty. An entry whose folder
// cannot be had stays the stored base directory.
//
// User folder: "Korvane/Zimble" in the XDG documents folder, with "groups", "layouts",
// "plugins", "presets", "presets/default" and "UIStyles"; "groups", "presets" and "UIStyles" are
// filled from entry 0 when they are created, never afterwards.
//
// File association (per user, rewritten when the program's path changes): the shared-mime-info
// package "zimble.xml" in $XDG_DATA_HOME/mime/packages, "zimble.desktop" in
// $XDG_DATA_HOME/applications whose Exec line is the absolute executable path, quoted as desktop
// entries ask, and "%f", and the default in $XDG_CONFIG_HOME/mimeapps.list keeping the file's
// other lines. update-mime-database and update-desktop-database run when installed (fixed
// arguments, no shell). Failures are ignored.
//
// GUI thread (start-up).

#include <string>
#include <vector>

namespace korvane {

inline constexpr char kZimbleMimeType[] = "application/x-zimble";
inline constexpr char kZimbleDesktopFile[] = "zimble.desktop";

// The folder list for a stored base directory (creates the folders it names).
std::vector<std::string> buildFolderList(const std::string& storedBaseDirectory);

// Creates the user folder tree and seeds it from entry0; the user folder, or empty when no
// documents folder is known.
std::string buildUserFolderTree(const std::string& entry0);

// Copies every file below source to the same place below target, creating folders on the way
// and never overwriting a file that is there. Nothing when source is no folder.
void seedFolder(const std::string& source, const std::string& target);

// One argument of a desktop entry's Exec line: quoted, with '"', '`', '$' and '\' escaped, and
// the '%' of the text doubled.
std::string quoteDesktopExecArgument(const std::string& argument);

// The texts of the association's files.
std::string mimePackageText();
std::string desktopEntryText(const std::string& executablePath, const std::string& iconPath);
// mimeapps.list after making the program the default for the type: the [Default Applications]
// group holds "application/x-zimble=zimble.desktop" and every other line stays.
std::string mimeappsWithDefault(const std::string& existing);

// Writes the three files for the executable (an absolute path) when their content differs;
// runs the desktop's database tools when something changed and runTools is set. True when the
// files hold the association afterwards.
bool registerFileAssociationFor(const std::string& executablePath, const std::string& iconPath,
                                bool runTools = true);

// The first folder of $XDG_DATA_DIRS (default "/usr/local/share").
std::string firstSystemDataDirectory();

}  // namespace korvane
