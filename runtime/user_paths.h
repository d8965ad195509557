#pragma once
// The check every command that names a file from outside the program (an OSC message can come
// from any sender on the network) runs before it reads or writes that file: only files inside
// the user's folders for the program are accepted.
//
// A path is accepted when it is absolute, has no ".." component and, with every symbolic link
// resolved, lies inside one of the user folders (themselves resolved too). For writing, the
// folder that will hold the file must exist and an existing file must be a regular file; writing
// over it is allowed and logged. For reading, the file must exist and be a regular file.
// Refusals write an error line naming the caller and the path.
//
// The folder list is injectable (tests, embedding). By default it is the program's folder in the
// user's documents folder (documents + "/Korvane/Zimble", holding presets, layouts and groups)
// and the folders the user last chose for boards and media (the "Application.*Dir" settings).
// The file system root and folders that contain the user's home folder are never used as user
// folders: they would open everything below them.
//
// Any thread may call these; the check reads the file system and, by default, the settings, so
// it is not for processing threads.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

enum class UserPathUse { Read, Write };

// Gives the user folders to check against.
using UserFolderProvider = std::function<std::vector<std::string>()>;

// The program's folder in the user's documents folder (documents + "/Korvane/Zimble"), the one
// place every part of the program names it; empty when no documents folder is known.
std::string programUserFolder();

// Replaces the folder list; an empty provider restores the default.
void setUserFolderProvider(UserFolderProvider provider);
// The default list (see above); entries may name folders that do not exist.
std::vector<std::string> defaultUserFolders();
// The list in force.
std::vector<std::string> currentUserFolders();

// Checks a path for the given use. On acceptance sets resolved to the path with its links
// resolved (the path to hand to the file system) and answers true; otherwise writes an error
// line starting with `who` and answers false. Longest accepted resolved path: maxLength bytes
// (0: no limit), so a caller that copies the path into a fixed record never cuts it.
bool checkUserFilePath(const std::string& path, UserPathUse use, std::string_view who,
                       std::string& resolved, size_t maxLength = 0);

}  // namespace korvane
