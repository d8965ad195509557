#pragma once
// The board reader and writer (XMLSerializer) behind the engine's BoardSerializer interface.
// The application installs it once at start-up, before the first board is opened; tests install
// it in their fixtures.

#include "engine/board_io.h"

namespace korvane {

// A saved group file read as one group (not as a whole board: the instance's settings stay);
// editors receives the modules whose editors are to be opened. Empty when it holds no group.
ZimbleGroupPtr loadGroupFile(const std::string& path, ZimbleContext* context,
                             std::vector<Zimble*>& editors);

// A serializer over XMLSerializer; each call uses a fresh XMLSerializer.
class XMLBoardSerializer : public BoardSerializer {
 public:
  bool saveBoard(ZimbleGroup* group, const std::string& path, ZimbleContext* context,
                 bool withMediaPool, std::string& error) override;
  bool saveBoardToText(ZimbleGroup* group, std::string& text, ZimbleContext* context,
                       bool withMediaPool, std::string& error) override;
  ZimbleGroupPtr loadBoard(const std::string& path, ZimbleContext* context,
                           std::vector<Zimble*>* editorList, std::string& error) override;
  ZimbleGroupPtr loadBoardText(const std::string& text, ZimbleContext* context,
                               std::vector<Zimble*>* editorList, const std::string& label,
                               std::string& error) override;
  bool holdsBoard(const std::string& path, std::string& reason) override;
  std::unique_ptr<ReadBoardFile> readBoard(const std::string& path, std::string& reason) override;
  ZimbleGroupPtr loadReadBoard(const std::string& path, ReadBoardFile& read,
                               ZimbleContext* context, std::vector<Zimble*>* editorList,
                               std::string& error) override;
  bool lastLoadIncomplete() const override { return incomplete_; }
  std::vector<std::string> lastLoadUnmade() const override { return unmade_; }
  bool saveSelectionGroup(ZimbleGroup* group, std::string& text, bool voice,
                          std::string& error) override;
  bool loadSelection(const std::string& text, ZimbleGroup* group, ZimbleContext* context,
                     std::vector<Zimble*>* editorList, bool parameterLinkMode,
                     std::string& error) override;

 private:
  bool incomplete_ = false;
  std::vector<std::string> unmade_;
};

// Installs the process-wide XMLBoardSerializer (idempotent) and returns it.
BoardSerializer* installBoardFileSerializer();

}  // namespace korvane
