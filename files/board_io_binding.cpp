/*
 * Passes each board and selection request to an XMLSerializer made for that call and turns a false
 * or empty result into a message in error. error is written only on failure, so callers judge by
 * the return value. The board loads of the class also copy the reader's incomplete flag and its
 * list of unmade modules into the serializer, where they stay until the next such load; saves,
 * checks and selection loads leave them alone. Installing hands the engine one process-wide
 * serializer, so these results are shared by everyone who loads through it.
 */
#include "files/board_io_binding.h"

#include <sstream>

#include "files/adapter_factory.h"
#include "files/xml_serializer.h"

namespace korvane {

bool XMLBoardSerializer::saveBoard(ZimbleGroup* group, const std::string& path,
                                   ZimbleContext* context, bool withMediaPool, std::string& error) {
  if (group == nullptr) {
    error = "no board to write";
    return false;
  }
  XMLSerializer writer;
  if (!writer.save(group, path, context, withMediaPool)) {
    error = "cannot write the board file " + path;
    return false;
  }
  return true;
}

bool XMLBoardSerializer::saveBoardToText(ZimbleGroup* group, std::string& text,
                                         ZimbleContext* context, bool withMediaPool,
                                         std::string& error) {
  if (group == nullptr) {
    error = "no board to write";
    return false;
  }
  XMLSerializer writer;
  if (!writer.saveToText(group, text, context, withMediaPool)) {
    error = "the board document is incomplete";
    return false;
  }
  return true;
}

ZimbleGroupPtr loadGroupFile(const std::string& path, ZimbleContext* context,
                             std::vector<Zimble*>& editors) {
  XMLSerializer reader;
  // Has to be set before load, which runs in this mode. The reader ends with this function, so its
  // incomplete flag and unmade modules are not passed on.
  reader.setWholeBoard(false);
  return reader.load(path, context, &editors);
}

ZimbleGroupPtr XMLBoardSerializer::loadBoard(const std::string& path, ZimbleContext* context,
                                             std::vector<Zimble*>* editorList, std::string& error) {
  XMLSerializer reader;
  ZimbleGroupPtr root = reader.load(path, context, editorList);
  // Copied even when root is empty, so after a failed load the results describe that load and not
  // the one before.
  incomplete_ = reader.isIncomplete();
  unmade_ = reader.unmadeModules();
  if (!root) error = "cannot read a board from " + path;
  return root;
}

bool XMLBoardSerializer::holdsBoard(const std::string& path, std::string& reason) {
  return XMLSerializer::holdsBoard(path, reason);
}

std::unique_ptr<ReadBoardFile> XMLBoardSerializer::readBoard(const std::string& path,
                                                             std::string& reason) {
  return XMLSerializer::readBoard(path, reason);
}

ZimbleGroupPtr XMLBoardSerializer::loadReadBoard(const std::string& path, ReadBoardFile& read,
                                                 ZimbleContext* context,
                                                 std::vector<Zimble*>* editorList,
                                                 std::string& error) {
  // Only a ParsedBoardFile can go to loadRead. Any other ReadBoardFile makes the board be read
  // again from path by loadBoard, which records the load results itself.
  auto* parsed = dynamic_cast<ParsedBoardFile*>(&read);
  if (parsed == nullptr) return loadBoard(path, context, editorList, error);
  XMLSerializer reader;
  ZimbleGroupPtr root = reader.loadRead(*parsed, context, editorList, path);
  incomplete_ = reader.isIncomplete();
  unmade_ = reader.unmadeModules();
  if (!root) error = "cannot read a board from " + path;
  return root;
}

ZimbleGroupPtr XMLBoardSerializer::loadBoardText(const std::string& text, ZimbleContext* context,
                                                 std::vector<Zimble*>* editorList,
                                                 const std::string& label, std::string& error) {
  XMLSerializer reader;
  ZimbleGroupPtr root = reader.loadText(text, context, editorList, label);
  incomplete_ = reader.isIncomplete();
  unmade_ = reader.unmadeModules();
  if (!root) error = "cannot read a board from " + label;
  return root;
}

bool XMLBoardSerializer::saveSelectionGroup(ZimbleGroup* group, std::string& text, bool voice,
                                            std::string& error) {
  if (group == nullptr) {
    error = "no group to write";
    return false;
  }
  std::ostringstream stream;
  XMLSerializer writer;
  const bool ok = writer.saveSelectionGroup(group, stream, voice);
  // text is replaced even when the writer fails and then holds what was written so far; only the
  // null group above leaves it untouched.
  text = stream.str();
  if (!ok) error = "the selection document is incomplete";
  return ok;
}

bool XMLBoardSerializer::loadSelection(const std::string& text, ZimbleGroup* group,
                                       ZimbleContext* context, std::vector<Zimble*>* editorList,
                                       bool parameterLinkMode, std::string& error) {
  if (group == nullptr) {
    error = "no group to build into";
    return false;
  }
  XMLSerializer reader;
  Zimble* last = nullptr;
  if (!reader.loadSelection(text, group, context, editorList, parameterLinkMode, &last, false)) {
    error = "not a complete selection document";
    return false;
  }
  return true;
}

BoardSerializer* installBoardFileSerializer() {
  // Made on the first call and kept until the process ends, so the pointer given to the engine
  // stays valid; later calls hand over the same object.
  static XMLBoardSerializer serializer;
  setBoardSerializer(&serializer);
  installAdapterFactory();
  return &serializer;
}

}  // namespace korvane
