#pragma once
// The program's file and folder choosers: selectFile (open or save one file of one type),
// selectFiles (open one or several files of a list of types), selectSaveFile (save one file,
// choosing among a list of types) and browseForFolder. The first three fill a
// FileSelectorRequest and run it with a KFileSelector, which builds the type filters and shows
// the file dialog (wxFileDialog; wxDirDialog for folders). GUI thread; the dialogs are modal.
//
// Paths are the system's: nothing is converted (a backslash is a file-name character). The GTK
// chooser appends no extension of its own, so the save modes append it here ("name" saved with
// the first type "zprs" gives "name.zprs") and ask before replacing a file that the appended
// name meets; answered No, the dialog shows again.
//
// Tests and the command tests answer the dialogs through a FileDialogDriver of their own.

#include <cstdint>
#include <string>
#include <vector>

class wxWindow;

namespace korvane {

// One file type a dialog offers.
struct FileTypeEntry {
  static constexpr size_t kDescriptionMax = 127;
  static constexpr size_t kExtensionMax = 15;
  std::string description;
  std::string extension;  // without the point
};

// The entry the front ends make for a caller's extension: "wav" gives "WAV File" / "wav".
FileTypeEntry fileTypeEntryFor(const std::string& extension);

struct FileSelectorRequest {
  enum Mode : int32_t { kOpen = 0, kSave = 1, kOpenSeveral = 2 };
  static constexpr size_t kTitleMax = 1023;

  int32_t mode = kOpen;
  // After a confirmed save: the zero-based index of the type selected when the user confirmed.
  int32_t selectedFilter = 0;
  std::vector<FileTypeEntry> entries;
  std::string title;
  std::string initialFolder;            // empty: none
  std::string result;                   // modes 0 and 1
  std::vector<std::string> resultList;  // mode 2
  int32_t resultCount = 0;              // 0: nothing chosen
  wxWindow* owner = nullptr;

  int32_t entryCount() const { return int32_t(entries.size()); }
};

// One pair of a dialog's type list.
struct FileFilterPair {
  std::string description;
  std::string pattern;  // "*.wav", "*.wav;*.aif", "*" (any type)
  bool operator==(const FileFilterPair&) const = default;
};

// The type list of a mode. Open modes: each entry as "<description> (.<ext>)" with "*.<ext>",
// then, when the entries hold more than one distinct extension (exact comparison, at most 100
// collected), "All Types: (*.a;*.b)" with "*.a;*.b", then "Any Type (*.*)" matching every name;
// the pair selected at the start (zero-based) is the first when there are fewer than two
// entries, else the pair after the entries. Save mode: the entries' pairs only, the first
// selected. initialFilter may be null.
std::vector<FileFilterPair> buildFileFilters(int32_t mode,
                                             const std::vector<FileTypeEntry>& entries,
                                             int* initialFilter);
// The pairs as a wx wildcard ("desc|pattern|desc|pattern"); "|" inside a text is dropped.
std::string fileFilterWildcard(const std::vector<FileFilterPair>& filters);

// selectFile's save rule: path unchanged when empty or when it ends with "." and extension
// exactly (case-sensitive); else path + "." + extension. An empty extension changes nothing.
std::string withRequiredExtension(const std::string& path, const std::string& extension);
// The save dialog's default extension: appended when the file name has no "." at all.
std::string withDefaultExtension(const std::string& path, const std::string& extension);

// What a file dialog is asked to show.
struct FileDialogSpec {
  int32_t mode = FileSelectorRequest::kOpen;
  std::string title;
  std::string folder;
  std::string fileName;  // save mode: the name proposed
  std::vector<FileFilterPair> filters;
  int initialFilter = 0;
  wxWindow* owner = nullptr;
};

struct FileDialogAnswer {
  bool confirmed = false;
  std::vector<std::string> paths;  // full paths, in the dialog's order
  int filterIndex = 0;             // the pair selected when the user confirmed
};

// The dialogs themselves; the default shows wxFileDialog, wxDirDialog and a message box.
class FileDialogDriver {
 public:
  virtual ~FileDialogDriver() = default;
  virtual FileDialogAnswer showFileDialog(const FileDialogSpec& spec) = 0;
  // True and the chosen folder, or false when the user cancelled.
  virtual bool showFolderDialog(const std::string& title, wxWindow* owner,
                                const std::string& initialFolder, std::string& chosen) = 0;
  // Whether the existing file at path may be replaced.
  virtual bool confirmReplace(const std::string& path, wxWindow* owner) = 0;
};

// Not owned; null restores the wx dialogs.
void setFileDialogDriver(FileDialogDriver* driver);
FileDialogDriver& fileDialogDriver();

class KFileSelector {
 public:
  explicit KFileSelector(FileSelectorRequest& request) : request_(request) {}
  virtual ~KFileSelector() = default;
  KFileSelector(const KFileSelector&) = delete;
  KFileSelector& operator=(const KFileSelector&) = delete;

  // Shows the dialog for the request; the number of chosen paths, 0 when cancelled. The
  // initial file name (may be empty) is used by the save mode only.
  int32_t run(const std::string& initialFileName);

 private:
  FileSelectorRequest& request_;
};

// open: open mode, else save mode (with the extension rule above). The chosen path, or empty.
void selectFile(std::string& path, const std::string& title, const std::string& extension,
                const std::string& initialFolder, const std::string& defaultFileName, bool open,
                wxWindow* owner);
// several: several files at once. On confirmation appends the chosen paths (the list is not
// cleared) and gives true; false and the list untouched on cancel.
bool selectFiles(std::vector<std::string>& paths, const std::string& title,
                 const std::vector<std::string>& extensions, const std::string& initialFolder,
                 wxWindow* owner, bool several);
// The chosen path or empty; on confirmation *selectedType (when given) receives the index of
// the type selected.
void selectSaveFile(std::string& path, const std::string& title,
                    const std::vector<std::string>& extensions, const std::string& initialFolder,
                    const std::string& defaultFileName, wxWindow* owner, int* selectedType);
// The chosen folder, or empty.
void browseForFolder(std::string& path, const std::string& title, wxWindow* owner,
                     const std::string& initialFolder);

}  // namespace korvane
