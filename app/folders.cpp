#include "app/folders.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/folders.h"
#include "runtime/file_search.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/strings.h"
#include "runtime/user_paths.h"

namespace korvane {

namespace {

bool makeFolder(const std::string& path) { return createDirectories(path); }

// root/Korvane/Zimble with the application-data sub-folders; empty when it cannot be made.
std::string makeApplicationRoot(const std::string& base) {
  if (base.empty()) return {};
  std::string root = base + "/Korvane";
  if (!isDirectory(root) && !makeFolder(root)) return {};
  root += "/Zimble";
  if (!isDirectory(root) && !makeFolder(root)) return {};
  for (const char* sub : {"Skins", "UIStyles", "groups", "presets", "presets/default"}) {
    const std::string path = root + "/" + sub;
    if (!isDirectory(path)) makeFolder(path);
  }
  return root;
}

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes text to path through a temporary file and a rename, when it differs. True when the
// file holds text afterwards; changed tells whether anything was written.
bool writeIfDifferent(const std::string& path, const std::string& text, bool& changed) {
  if (fileExists(path) && readWholeFile(path) == text) return true;
  std::string folder;
  fileDirectoryOf(folder, path);
  if (!createDirectories(folder)) return false;
  const std::string temp = path + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    out.flush();
    if (!out) return false;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    fileDelete(temp);
    return false;
  }
  changed = true;
  return true;
}

bool toolInstalled(const std::string& name) {
  const char* pathVar = ::getenv("PATH");
  std::vector<std::string> folders;
  splitString(pathVar ? pathVar : "/usr/local/bin:/usr/bin:/bin", ":", folders);
  for (const std::string& folder : folders) {
    if (!folder.empty() && fileExists(folder + "/" + name)) return true;
  }
  return false;
}

}  // namespace

std::string firstSystemDataDirectory() {
  const char* dirs = ::getenv("XDG_DATA_DIRS");
  if (dirs != nullptr && dirs[0] != '\0') {
    std::vector<std::string> parts;
    splitString(dirs, ":", parts);
    for (std::string& part : parts) {
      if (!part.empty() && part[0] == '/') {
        while (part.size() > 1 && part.back() == '/') part.pop_back();
        return part;
      }
    }
  }
  return "/usr/local/share";
}

std::vector<std::string> buildFolderList(const std::string& storedBaseDirectory) {
  std::vector<std::string> folders(3);
  folders[0] = storedBaseDirectory;
  folders[1] = storedBaseDirectory;
  const std::string user = makeApplicationRoot(platform::dataDirectory());
  if (!user.empty()) folders[0] = user;
  const std::string shared = makeApplicationRoot(firstSystemDataDirectory());
  if (!shared.empty()) folders[1] = shared;
  return folders;
}

void seedFolder(const std::string& source, const std::string& target) {
  if (!isDirectory(source)) return;
  std::set<std::string> files;
  findFilesRecursive(source, "*.*", files);
  std::string prefix = source;
  toSystemSlashes(source, prefix);
  for (const std::string& file : files) {
    if (file.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string destination = target + file.substr(prefix.size());
    std::string folder;
    fileDirectoryOf(folder, destination);
    if (!isDirectory(folder)) createDirectories(folder);
    if (!fileExists(destination)) fileCopy(file, destination, false);
  }
}

std::string buildUserFolderTree(const std::string& entry0) {
  const std::string root = programUserFolder();
  if (root.empty()) return {};
  if (!isDirectory(root)) makeFolder(root);
  auto createSeeded = [&](const char* name) {
    const std::string path = root + "/" + name;
    if (isDirectory(path)) return;
    makeFolder(path);
    seedFolder(entry0 + "/" + name, path);
  };
  createSeeded("groups");
  for (const char* name : {"layouts", "plugins"}) {
    if (!isDirectory(root + "/" + name)) makeFolder(root + "/" + name);
  }
  createSeeded("presets");
  if (!isDirectory(root + "/presets/default")) makeFolder(root + "/presets/default");
  createSeeded("UIStyles");
  return root;
}

std::string quoteDesktopExecArgument(const std::string& argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '%') {
      quoted += "%%";
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  // The desktop file's own string escapes apply on top of the Exec quoting: each backslash of
  // the quoted argument is written twice.
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string mimePackageText() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
         "  <mime-type type=\"application/x-zimble\">\n"
         "    <comment>Zimble layout file</comment>\n"
         "    <glob pattern=\"*.zimble\"/>\n"
         "  </mime-type>\n"
         "</mime-info>\n";
}

std::string desktopEntryText(const std::string& executablePath, const std::string& iconPath) {
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Zimble\n"
      "Comment=Modular environment for audio, MIDI and control signals\n";
  text += "Exec=" + quoteDesktopExecArgument(executablePath) + " %f\n";
  if (!iconPath.empty()) text += "Icon=" + iconPath + "\n";
  text +=
      "Terminal=false\n"
      "MimeType=application/x-zimble;\n"
      "Categories=AudioVideo;Audio;\n";
  return text;
}

std::string mimeappsWithDefault(const std::string& existing) {
  const std::string entry = std::string(kZimbleMimeType) + "=" + kZimbleDesktopFile;
  std::vector<std::string> lines;
  splitLines(existing, lines, false);
  std::string out;
  bool inDefaults = false;
  bool sawDefaults = false;
  bool written = false;
  for (const std::string& line : lines) {
    std::string trimmed;
    trimString(line, trimmed);
    if (!trimmed.empty() && trimmed[0] == '[') {
      if (inDefaults && !written) {
        out += entry + "\n";
        written = true;
      }
      inDefaults = trimmed == "[Default Applications]";
      sawDefaults = sawDefaults || inDefaults;
      out += line + "\n";
      continue;
    }
    if (inDefaults) {
      const size_t equals = trimmed.find('=');
      std::string key;
      if (equals != std::string::npos) trimString(trimmed.substr(0, equals), key);
      if (key == kZimbleMimeType) {
        if (!written) out += entry + "\n";
        written = true;
        continue;
      }
    }
    out += line + "\n";
  }
  if (inDefaults && !written) {
    out += entry + "\n";
    written = true;
  }
  if (!sawDefaults) {
    if (!out.empty() && out.size() >= 2 && out.substr(out.size() - 2) != "\n\n") out += "\n";
    out += "[Default Applications]\n" + entry + "\n";
  }
  return out;
}

bool registerFileAssociationFor(const std::string& executablePath, const std::string& iconPath,
                                bool runTools) {
  if (executablePath.empty() || executablePath[0] != '/') return false;
  const std::string data = platform::dataDirectory();
  const std::string config = platform::configDirectory();
  bool mimeChanged = false;
  bool desktopChanged = false;
  bool ok = writeIfDifferent(data + "/mime/packages/zimble.xml", mimePackageText(), mimeChanged);
  ok = writeIfDifferent(data + "/applications/" + kZimbleDesktopFile,
                        desktopEntryText(executablePath, iconPath), desktopChanged) &&
       ok;
  const std::string listPath = config + "/mimeapps.list";
  bool listChanged = false;
  ok = writeIfDifferent(listPath, mimeappsWithDefault(readWholeFile(listPath)), listChanged) && ok;
  if (runTools) {
    if (mimeChanged && toolInstalled("update-mime-database")) {
      platform::spawnDetached({"update-mime-database", data + "/mime"});
    }
    if (desktopChanged && toolInstalled("update-desktop-database")) {
      platform::spawnDetached({"update-desktop-database", data + "/applications"});
    }
  }
  return ok;
}

}  // namespace korvane
