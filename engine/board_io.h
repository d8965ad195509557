#pragma once
// How the engine reaches the board reader and writer, which live above it (files/). The files
// subsystem installs one serializer at start-up (installBoardFileSerializer in
// files/board_io_binding.h); the document, the old engine-settings reset and the polyphonic
// group use it through getBoardSerializer. GUI thread only.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/zimble_group.h"

namespace korvane {

class Zimble;
class ZimbleContext;

// A board file as read and parsed by BoardSerializer::readBoard, kept for the load that
// follows, so that a file checked before an open is read and parsed once.
class ReadBoardFile {
 public:
  virtual ~ReadBoardFile() = default;
};

class BoardSerializer {
 public:
  virtual ~BoardSerializer() = default;

  // Writes the board document of group to path. False when any open, write, flush or close
  // failed (the file is then incomplete and must not replace anything); error is set.
  virtual bool saveBoard(ZimbleGroup* group, const std::string& path, ZimbleContext* context,
                         bool withMediaPool, std::string& error) = 0;
  // The same document as text.
  virtual bool saveBoardToText(ZimbleGroup* group, std::string& text, ZimbleContext* context,
                               bool withMediaPool, std::string& error) = 0;

  // Reads a board file; an empty holder and error set when it cannot be read or parsed or holds
  // no root group. editorList (may be null) receives the modules whose editors are to be opened.
  virtual ZimbleGroupPtr loadBoard(const std::string& path, ZimbleContext* context,
                                   std::vector<Zimble*>* editorList, std::string& error) = 0;
  // Whether the file holds a board a load can build, at least in part; false with the reason
  // (a short clause: "the file cannot be read", ...) when it does not. Nothing is built.
  virtual bool holdsBoard(const std::string& path, std::string& reason) {
    (void)path, (void)reason;
    return true;
  }
  // holdsBoard that keeps what it read: null, with the reason, when the file holds no board;
  // else the file as read, which loadReadBoard builds without reading the file again.
  virtual std::unique_ptr<ReadBoardFile> readBoard(const std::string& path, std::string& reason) {
    if (!holdsBoard(path, reason)) return nullptr;
    return std::make_unique<ReadBoardFile>();
  }
  // loadBoard of the file readBoard gave (path is the one it read); the same lines and result
  // as loadBoard of that file.
  virtual ZimbleGroupPtr loadReadBoard(const std::string& path, ReadBoardFile& read,
                                       ZimbleContext* context, std::vector<Zimble*>* editorList,
                                       std::string& error) {
    (void)read;
    return loadBoard(path, context, editorList, error);
  }
  // Whether the last load met a damaged document or dropped elements: the board it gave is
  // partial and must not be written over its file unasked.
  virtual bool lastLoadIncomplete() const { return false; }
  // The modules of the last load whose kinds could not be made, one line each (name and why).
  virtual std::vector<std::string> lastLoadUnmade() const { return {}; }
  // The same from the document's text; label names it in error lines.
  virtual ZimbleGroupPtr loadBoardText(const std::string& text, ZimbleContext* context,
                                       std::vector<Zimble*>* editorList, const std::string& label,
                                       std::string& error) = 0;

  // A group's members as a selection document (voice: the copy made for a polyphonic voice).
  virtual bool saveSelectionGroup(ZimbleGroup* group, std::string& text, bool voice,
                                  std::string& error) = 0;
  // Builds a selection document into group. False when it is not a complete selection.
  virtual bool loadSelection(const std::string& text, ZimbleGroup* group, ZimbleContext* context,
                             std::vector<Zimble*>* editorList, bool parameterLinkMode,
                             std::string& error) = 0;
};

// The installed serializer (not owned), or null when none has been installed.
BoardSerializer* getBoardSerializer();
// Installs (or with null removes) the serializer; returns the previous one.
BoardSerializer* setBoardSerializer(BoardSerializer* serializer);

}  // namespace korvane
