#pragma once
// File system helpers: existence, folders, deleting and copying, taking
// paths apart, separators, temporary files and opening documents or web
// addresses with the desktop's opener.
//
// Paths are byte strings. The program writes "/" as its separator; a
// backslash, as found in paths written on other systems, is read as a
// separator too and becomes "/" before a path reaches the file system.
// Stateless apart from the cached temporary folder; any thread may call.

#include <string>

namespace korvane {

// True when the path has a status (file, folder or anything else).
bool fileExists(const std::string& path);
// True when the path is a folder (a link to a folder counts).
bool isDirectory(const std::string& path);
// Makes sure the folder exists, creating missing parents first. False when
// the path is a plain file or a level cannot be created.
bool createDirectories(const std::string& path);
// Deletes one file (not a folder).
bool fileDelete(const std::string& path);
// Copies a file. Without overwrite an existing target makes the copy fail.
// The target is written under a temporary name beside it and moved into
// place when complete, so a failed copy never leaves a torn target.
bool fileCopy(const std::string& from, const std::string& to, bool overwrite);

// The text after the last "." anywhere in the path ("" without one),
// ASCII letters lowered with lowerCase.
void fileExtensionOf(const std::string& path, std::string& extension, bool lowerCase);
// The text after the last separator ("\" or "/"); the whole path without
// one. With strip the extension is taken off as by stripExtension.
void fileNameOf(std::string& name, const std::string& path, bool strip);
// The text before the last separator; "." without one; "" for "".
void fileDirectoryOf(std::string& folder, const std::string& path);
// The text before the last "."; the whole path without one.
void stripExtension(std::string& text, const std::string& path);

// The form in which a path is handed to the file system: backslashes
// become "/". Always true.
bool toSystemPath(const std::string& path, std::string& out);
// A copy of the path with every backslash turned into "/".
void toSystemSlashes(const std::string& path, std::string& out);

// The user's private folder for temporary files, with a final "/"; found
// once, then cached. Empty when none could be made.
std::string getTempDirectory();

// Creates a new, empty file named folder + "/zim" + tag + random characters
// + extension (mode 0600, created exclusively, so the name cannot be
// guessed or taken over by another user) and sets path to it. On failure
// path is empty, an error line is written and false is returned.
bool makeTempFileName(std::string& path, const std::string& folder, const std::string& tag,
                      const std::string& extension);
// Deletes what makeTempFileName made in folder with that tag and extension and a program that
// ended before it renamed or deleted the file left behind: regular files of the user's, named
// exactly so, unchanged for at least minAgeSeconds, so that another instance's file being written
// is kept, even the empty one it has only just made. Each removal is logged; answers how many
// went.
int removeTempFileLeftovers(const std::string& folder, const std::string& tag,
                            const std::string& extension, int minAgeSeconds);

// Whether openWithShell would hand target to the opener: http and https
// addresses, file addresses and paths of existing documents or folders.
// Other schemes, missing files, executable files and desktop launchers are
// refused with the reason in why.
bool isSafeToOpen(const std::string& target, std::string* why = nullptr);

// Opens a web address or document with the desktop's opener (xdg-open),
// started without a shell. Refused targets (see isSafeToOpen) get an error
// line and are not opened. True when the opener was started.
bool openWithShell(const std::string& target);

}  // namespace korvane
