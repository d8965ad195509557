#pragma once
// The one board of a running instance: owns the root group, remembers the board's file, opens
// and saves board files through the installed BoardSerializer (engine/board_io.h), finds the
// default board and turns the board into one compressed memory block and back.
//
// Saving never puts a torn file in place: the board is written to a new file beside the
// destination, flushed to disk and renamed over it; the old file is kept as destination +
// ".previous". Such a new file that a program gone before the rename left behind is removed by
// the next save or open in its folder. A failed save leaves the destination, the modified flag
// and (unless asked to set the path) the file path as they were. A failed open leaves an empty
// board titled "Untitled" with no path, so a later Save cannot overwrite the file that failed to
// load; holdsBoard tells beforehand whether a file is a board at all, so that the shell can keep
// the board it has. A damaged file gives what could be read, titled "Untitled" and marked
// modified: closing asks to save it, and saving asks for a name.
//
// GUI thread only. Callers stop processing before open, close and openDocumentChunk deletes the
// board (openDocumentChunk stops and restarts it itself).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/records.h"

namespace korvane {

class ReadBoardFile;
class Zimble;
class ZimbleGroup;
class ZimbleGroupPtr;
class ZimbleInstance;

// What the document needs of the application shell and the media pool; do-nothing defaults.
class DocumentEnvironment {
 public:
  virtual ~DocumentEnvironment() = default;
  // A text key of the override file beside the executable ("DefaultLayout").
  virtual bool getIniOverrideText(const std::string& key, std::string& out) {
    (void)key, (void)out;
    return false;
  }
  // The application's folder entry (0: where the default board is looked for first).
  virtual std::string applicationFolder(int index) {
    (void)index;
    return {};
  }
  // Whether the program runs as the ReWire device ("defaultReWire.zimble" then).
  virtual bool isReWireDevice() { return false; }
  // Unloads every file of the media pool.
  virtual void unloadMediaPool() {}
  // Clears the undo history of the board edits.
  virtual void clearUndoHistory() {}
  // The main window shows the new board: board view, stored geometry, title, repaint.
  virtual void showBoard(ZimbleGroup* root) { (void)root; }
  // The main window's title after the path or the modified flag changed.
  virtual void refreshTitle() {}
  // The main window's current rectangle; false without a main window.
  virtual bool getMainWindowRect(WindowRect& out) {
    (void)out;
    return false;
  }
};

class ZimbleDocument {
 public:
  // Size of the memory block header: magic and the board file's length.
  static constexpr size_t kChunkHeaderSize = 8;
  static constexpr uint32_t kChunkMagic = 0x5A696D43;  // "ZimC"
  // Largest board file a memory block may claim to hold.
  static constexpr uint32_t kMaxChunkBoardBytes = 256u << 20;

  explicit ZimbleDocument(ZimbleInstance* instance);
  ~ZimbleDocument();
  ZimbleDocument(const ZimbleDocument&) = delete;
  ZimbleDocument& operator=(const ZimbleDocument&) = delete;

  // Not owned; null restores the defaults.
  void setEnvironment(DocumentEnvironment* environment);
  DocumentEnvironment* getEnvironment() const { return environment_; }

  // The root group; null before the first open.
  ZimbleGroup* getMainGroup() const { return mainGroup_; }
  // The owning pointer of the root group; null when there is no board.
  ZimbleGroupPtr* getRoot() const { return root_.get(); }
  const std::string& getFilePath() const { return filePath_; }
  void setFilePath(const std::string& path);

  // The default board's path (override key, application folder 0, then the base directory's
  // "layouts" folder); with mustExist the first two are taken only when the file exists.
  void getDefaultLayoutPath(std::string& out, bool mustExist);
  void openDefault();
  // Whether open can build a board from the file, at least in part; false, with the reason (a
  // short clause), when the file is missing, unreadable or no board file. The board is left as
  // it is.
  bool holdsBoard(const std::string& path, std::string& reason);
  // holdsBoard that keeps the file as read and parsed: null, with the reason, when it holds no
  // board; else what openRead of the same path builds the board from without reading the file
  // again.
  std::unique_ptr<ReadBoardFile> readBoard(const std::string& path, std::string& reason);
  // Whether the last open or openDocumentChunk met a damaged board and kept what could be read.
  bool lastOpenDamaged() const { return damaged_; }
  // The modules of the last open whose kinds could not be made (kept as the file holds them),
  // one line each: the module's name and why.
  const std::vector<std::string>& lastOpenUnmade() const { return unmade_; }
  // Replaces the board by the file's; title (when given) becomes the file path on success.
  // False when the file is missing, unreadable or holds a group with connectors: the board is
  // then empty and titled "Untitled". A damaged file that still gave part of a board: false,
  // the part is kept, titled "Untitled" and marked modified (lastOpenDamaged tells).
  bool open(const std::string& path, const char* title);
  // open of the file readBoard read (and of path, as open, when read is null).
  bool openRead(const std::string& path, const char* title, std::unique_ptr<ReadBoardFile> read);
  // Writes the board to path (see the file comment). rect (may be null) is stored as the root
  // group's view rectangle 0. setPath: the file path becomes path on success. clearModified:
  // the board is marked saved on success. noBackup: no ".previous" copy. A save that fails
  // leaves the path and the changed mark as they were; lastSaveError tells why.
  bool save(const std::string& path, const WindowRect* rect, bool setPath, bool clearModified,
            bool unused, bool noBackup);
  // Why the last save failed, from the system's error: "no room is left on its file system",
  // "its file system is read-only", ...; empty after a save that succeeded.
  const std::string& lastSaveError() const { return lastSaveError_; }
  void close();

  void openPendingModuleUIs(void* unused = nullptr);
  void closeModuleUIs();
  std::vector<Zimble*>& pendingModuleUIs() { return pendingModuleUIs_; }

  // The board as one memory block (header and zlib stream), owned by the document until the
  // next call or its destruction. False (length 0) on failure.
  bool saveDocumentChunk(const uint8_t** block, size_t* length);
  // Rebuilds the board from such a block, titled "Untitled". A refused or damaged block (bad
  // header, stored length over kMaxChunkBoardBytes, any uncompress error or a short result)
  // gives false and leaves the board unchanged; a board document that fails to load gives false
  // and an empty board.
  bool openDocumentChunk(const uint8_t* block, size_t length);

 private:
  // The common tail of open and openDocumentChunk: root (may be empty) becomes the board,
  // named name when it is there. True when it is there and complete.
  bool install(ZimbleGroupPtr loaded, const std::string& name, bool complete);
  bool commitFile(const std::string& temp, const std::string& destination, bool noBackup,
                  int& error);
  void showError(const std::string& text);
  bool isPlaying();
  bool playStop(bool play);

  ZimbleInstance* instance_;
  std::unique_ptr<ZimbleGroupPtr> root_;
  ZimbleGroup* mainGroup_ = nullptr;
  std::string filePath_;
  bool damaged_ = false;
  std::string lastSaveError_;
  std::vector<std::string> unmade_;
  std::vector<Zimble*> pendingModuleUIs_;
  std::vector<uint8_t> chunkBuffer_;
  DocumentEnvironment defaultEnvironment_;
  DocumentEnvironment* environment_ = &defaultEnvironment_;
};

}  // namespace korvane
