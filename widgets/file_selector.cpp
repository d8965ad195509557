/*
 * Turns a caller's choice of file types, title and start folder into a modal dialog and brings
 * back UTF-8 paths. The select functions fill a request, and KFileSelector::run builds the
 * filters, shows the dialog through the current FileDialogDriver and writes the result into that
 * same request. Saving can take several rounds: once an extension has been appended, the new name
 * may meet an existing file, and a refusal reopens the dialog with the refused name. Folder
 * browsing goes straight to the driver.
 */
#include "widgets/file_selector.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <algorithm>

#include "runtime/files.h"
#include "runtime/strings.h"

namespace korvane {
namespace {

// Entries beyond this limit still get a filter pair of their own; they are just missing from the
// combined "All Types" pattern.
constexpr size_t kMaxCollectedExtensions = 100;
constexpr char kAnyTypeDescription[] = "Any Type (*.*)";
// GTK's "*.*" would hide names without a point.
constexpr char kAnyTypePattern[] = "*";

std::string utf8(const wxString& text) { return std::string(text.utf8_str()); }
// FromUTF8 gives an empty string when the bytes are not valid UTF-8.
wxString wx(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

std::string withoutBars(const std::string& text) {
  std::string out = text;
  // The wildcard uses the bar as its separator, so one inside a text would shift every following
  // description and pattern.
  out.erase(std::remove(out.begin(), out.end(), '|'), out.end());
  return out;
}

void splitPath(const std::string& path, std::string& folder, std::string& name) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder.clear();
    name = path;
  } else {
    // A file directly under the root keeps "/" as its folder: "/a.wav" gives "/" and "a.wav",
    // while "/home/a.wav" gives "/home" and "a.wav". An empty folder therefore means that the path
    // had no slash.
    folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

class WxFileDialogDriver : public FileDialogDriver {
 public:
  FileDialogAnswer showFileDialog(const FileDialogSpec& spec) override {
    long style = 0;
    switch (spec.mode) {
      case FileSelectorRequest::kSave:
        // This prompt covers just the name the dialog itself returns; a name changed afterwards by
        // an appended extension is checked by mayUse.
        style = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
        break;
      case FileSelectorRequest::kOpenSeveral:
        style = wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE;
        break;
      default:
        style = wxFD_OPEN | wxFD_FILE_MUST_EXIST;
        break;
    }
    wxFileDialog dialog(spec.owner, wx(spec.title), wx(spec.folder), wx(spec.fileName),
                        wx(fileFilterWildcard(spec.filters)), style);
    // The list is empty for a save without entries, and then there is no filter to select.
    if (!spec.filters.empty()) dialog.SetFilterIndex(spec.initialFilter);
    FileDialogAnswer answer;
    // The answer is still in its default state here, with confirmed false and no paths.
    if (dialog.ShowModal() != wxID_OK) return answer;
    // With wxFD_MULTIPLE the selection has to be read with GetPaths; GetPath is for dialogs that
    // return a single file.
    if (spec.mode == FileSelectorRequest::kOpenSeveral) {
      wxArrayString paths;
      dialog.GetPaths(paths);
      for (const wxString& p : paths) answer.paths.push_back(utf8(p));
    } else {
      answer.paths.push_back(utf8(dialog.GetPath()));
    }
    answer.filterIndex = dialog.GetFilterIndex();
    answer.confirmed = !answer.paths.empty() && !answer.paths.front().empty();
    return answer;
  }

  bool showFolderDialog(const std::string& title, wxWindow* owner, const std::string& initialFolder,
                        std::string& chosen) override {
    wxDirDialog dialog(owner, wx(title), wx(initialFolder), wxDD_DEFAULT_STYLE);
    if (dialog.ShowModal() != wxID_OK) return false;
    chosen = utf8(dialog.GetPath());
    return true;
  }

  bool confirmReplace(const std::string& path, wxWindow* owner) override {
    std::string folder, name;
    splitPath(path, folder, name);
    const wxString text = wxString::Format(
        "A file named \"%s\" already exists. Do you want to replace it?", wx(name));
    // No is the default button, so pressing Enter without reading does not replace the file.
    return wxMessageBox(text, "Confirm Save As", wxYES_NO | wxNO_DEFAULT | wxICON_WARNING, owner) ==
           wxYES;
  }
};

WxFileDialogDriver& wxDriver() {
  static WxFileDialogDriver driver;
  return driver;
}

FileDialogDriver* installedDriver = nullptr;

// Asks before a name the chooser did not show (an appended extension) replaces a file.
bool mayUse(const std::string& original, const std::string& extended, wxWindow* owner) {
  // An unchanged name was already subject to the dialog's own overwrite prompt, so asking here
  // would put the same question twice.
  if (extended == original || !fileExists(extended)) return true;
  return fileDialogDriver().confirmReplace(extended, owner);
}

std::vector<FileTypeEntry> entriesFor(const std::vector<std::string>& extensions) {
  std::vector<FileTypeEntry> entries;
  entries.reserve(extensions.size());
  for (const std::string& e : extensions) entries.push_back(fileTypeEntryFor(e));
  return entries;
}

void fillRequest(FileSelectorRequest& request, int32_t mode, const std::string& title,
                 const std::string& initialFolder, wxWindow* owner) {
  request.mode = mode;
  request.title = title.substr(0, FileSelectorRequest::kTitleMax);
  request.initialFolder = initialFolder;
  request.owner = owner;
}

}  // namespace

FileTypeEntry fileTypeEntryFor(const std::string& extension) {
  // The cut comes before the case changes, so description and extension are made from the same
  // text. Lower case also makes "WAV" and "wav" count as one extension in buildFileFilters.
  const std::string ext = extension.substr(0, FileTypeEntry::kExtensionMax);
  FileTypeEntry entry;
  std::string upper;
  stringToUpper(ext, upper);
  entry.description = (upper + " File").substr(0, FileTypeEntry::kDescriptionMax);
  stringToLower(ext, entry.extension);
  return entry;
}

std::vector<FileFilterPair> buildFileFilters(int32_t mode,
                                             const std::vector<FileTypeEntry>& entries,
                                             int* initialFilter) {
  std::vector<FileFilterPair> pairs;
  std::vector<std::string> collected;
  for (const FileTypeEntry& e : entries) {
    pairs.push_back({e.description + " (." + e.extension + ")", "*." + e.extension});
    if (collected.size() < kMaxCollectedExtensions &&
        std::find(collected.begin(), collected.end(), e.extension) == collected.end()) {
      collected.push_back(e.extension);
    }
  }
  // Without the extra pairs, an index into the save list is also an index into the entries, which
  // selectSaveFile relies on for selectedType.
  if (mode == FileSelectorRequest::kSave) {
    if (initialFilter != nullptr) *initialFilter = 0;
    return pairs;
  }
  if (collected.size() > 1) {
    std::string joined;
    for (const std::string& e : collected) {
      if (!joined.empty()) joined += ";";
      joined += "*." + e;
    }
    pairs.push_back({"All Types: (" + joined + ")", joined});
  }
  pairs.push_back({kAnyTypeDescription, kAnyTypePattern});
  // The pairs of the entries come first, so entries.size() is the index of the pair after them.
  // For "wav" and "aif" that is 2, "All Types"; for "wav" given twice no combined pair exists and
  // 2 is "Any Type".
  if (initialFilter != nullptr) *initialFilter = entries.size() < 2 ? 0 : int(entries.size());
  return pairs;
}

std::string fileFilterWildcard(const std::vector<FileFilterPair>& filters) {
  std::string wildcard;
  for (const FileFilterPair& f : filters) {
    if (!wildcard.empty()) wildcard += "|";
    wildcard += withoutBars(f.description) + "|" + withoutBars(f.pattern);
  }
  return wildcard;
}

std::string withRequiredExtension(const std::string& path, const std::string& extension) {
  if (path.empty() || extension.empty()) return path;
  const std::string tail = "." + extension;
  // The size test keeps the subtraction from wrapping around on short paths. The comparison is
  // exact: "take.WAV" with "wav" becomes "take.WAV.wav".
  if (path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0)
    return path;
  return path + tail;
}

std::string withDefaultExtension(const std::string& path, const std::string& extension) {
  if (path.empty() || extension.empty()) return path;
  std::string folder, name;
  splitPath(path, folder, name);
  // Only the file name is searched, so a point in a folder doesn't count: "/a.b/take" with "wav"
  // gives "/a.b/take.wav", while "/a/take.2" stays as it is.
  if (name.empty() || name.find('.') != std::string::npos) return path;
  return path + "." + extension;
}

// The driver must stay alive until it is replaced or null is set, since just the pointer is kept.
void setFileDialogDriver(FileDialogDriver* driver) { installedDriver = driver; }

FileDialogDriver& fileDialogDriver() {
  return installedDriver != nullptr ? *installedDriver : wxDriver();
}

int32_t KFileSelector::run(const std::string& initialFileName) {
  FileSelectorRequest& r = request_;
  // Earlier results are cleared first, so a request can be run again and a cancel leaves no old
  // path in it. selectedFilter is not reset; it is written on a confirmed save.
  r.result.clear();
  r.resultList.clear();
  r.resultCount = 0;
  FileDialogSpec spec;
  spec.mode = r.mode;
  spec.title = r.title.substr(0, FileSelectorRequest::kTitleMax);
  spec.folder = r.initialFolder;
  spec.owner = r.owner;
  spec.filters = buildFileFilters(r.mode, r.entries, &spec.initialFilter);
  if (r.mode != FileSelectorRequest::kSave) {
    const FileDialogAnswer answer = fileDialogDriver().showFileDialog(spec);
    // A driver may confirm without giving a path; front() below needs at least one.
    if (!answer.confirmed || answer.paths.empty()) return 0;
    if (r.mode == FileSelectorRequest::kOpenSeveral) {
      r.resultList = answer.paths;
    } else {
      r.result = answer.paths.front();
    }
    r.resultCount = r.mode == FileSelectorRequest::kOpenSeveral ? int32_t(r.resultList.size()) : 1;
    return r.resultCount;
  }
  // Save: the first type's extension is the default one.
  const std::string defaultExtension = r.entries.empty() ? std::string() : r.entries[0].extension;
  spec.fileName = initialFileName;
  for (;;) {
    const FileDialogAnswer answer = fileDialogDriver().showFileDialog(spec);
    if (!answer.confirmed || answer.paths.empty()) return 0;
    const std::string& chosen = answer.paths.front();
    const std::string path = withDefaultExtension(chosen, defaultExtension);
    if (!mayUse(chosen, path, r.owner)) {
      // The name goes back as the user chose it, without the appended extension, so the next round
      // starts from the same folder and text.
      splitPath(chosen, spec.folder, spec.fileName);
      continue;
    }
    r.result = path;
    r.selectedFilter = answer.filterIndex;
    r.resultCount = 1;
    return 1;
  }
}

void selectFile(std::string& path, const std::string& title, const std::string& extension,
                const std::string& initialFolder, const std::string& defaultFileName, bool open,
                wxWindow* owner) {
  // path is emptied before the other arguments are read, so it must not be the same string as any
  // of them. A cancel leaves it empty.
  path.clear();
  FileSelectorRequest request;
  fillRequest(request, open ? FileSelectorRequest::kOpen : FileSelectorRequest::kSave, title,
              initialFolder, owner);
  if (!extension.empty()) request.entries.push_back(fileTypeEntryFor(extension));
  std::string fileName = open ? std::string() : defaultFileName;
  for (;;) {
    KFileSelector selector(request);
    if (selector.run(fileName) == 0) return;
    if (open) {
      path = request.result;
      return;
    }
    // The extension exactly as the caller gave it.
    const std::string extended = withRequiredExtension(request.result, extension);
    // run has already settled any question about request.result, so this asks only if the rule
    // above changed the name. For "wav", "take" comes back from run as "take.wav" and passes;
    // "take.v2" becomes "take.v2.wav" and is checked here.
    if (mayUse(request.result, extended, owner)) {
      path = extended;
      return;
    }
    // Both values feed the next round: the folder through the request, the name as the argument of
    // run.
    splitPath(request.result, request.initialFolder, fileName);
  }
}

bool selectFiles(std::vector<std::string>& paths, const std::string& title,
                 const std::vector<std::string>& extensions, const std::string& initialFolder,
                 wxWindow* owner, bool several) {
  FileSelectorRequest request;
  fillRequest(request, several ? FileSelectorRequest::kOpenSeveral : FileSelectorRequest::kOpen,
              title, initialFolder, owner);
  request.entries = entriesFor(extensions);
  KFileSelector selector(request);
  if (selector.run(std::string()) == 0) return false;
  if (several) {
    paths.insert(paths.end(), request.resultList.begin(), request.resultList.end());
  } else {
    paths.push_back(request.result);
  }
  return true;
}

void selectSaveFile(std::string& path, const std::string& title,
                    const std::vector<std::string>& extensions, const std::string& initialFolder,
                    const std::string& defaultFileName, wxWindow* owner, int* selectedType) {
  path.clear();
  FileSelectorRequest request;
  fillRequest(request, FileSelectorRequest::kSave, title, initialFolder, owner);
  request.entries = entriesFor(extensions);
  KFileSelector selector(request);
  // On a cancel *selectedType keeps its old value, so the caller has to test path first.
  if (selector.run(defaultFileName) == 0) return;
  path = request.result;
  if (selectedType != nullptr) *selectedType = request.selectedFilter;
}

void browseForFolder(std::string& path, const std::string& title, wxWindow* owner,
                     const std::string& initialFolder) {
  path.clear();
  std::string chosen;
  // The driver fills a local string, so path is set only when a folder was confirmed.
  if (fileDialogDriver().showFolderDialog(title, owner, initialFolder, chosen)) path = chosen;
}

}  // namespace korvane
