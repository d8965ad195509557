#pragma once
// Boards (".zimble"), saved groups (".zgrp", root "BoardLayout") and selections (root
// "ZimbleSelection", kept by undo and the clipboard in ".zimblesel" files) written as the
// program's XML and read back into a running instance. One object per save or load, on the GUI
// thread.
//
// The writers assemble the document with LF line ends and write it with CR LF (the files travel
// between machines). Every failure to open, write, flush or close is reported; replacing the
// destination file safely is the caller's job, which relies on that result.
//
// The readers build modules element by element through the factory catalogue; unknown kinds
// become placeholders that keep their data. Damaged documents give an error line and whatever
// could be built before the damage (see isIncomplete).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/board_io.h"
#include "engine/zimble_group.h"
#include "files/preset_serializer.h"
#include "model/records.h"

class TiXmlDocument;
class TiXmlElement;

namespace korvane {

class Parameter;
class Zimble;
class ZimbleContext;
class ZimbleGroup;
class UnknownZimble;

// A board file as XMLSerializer::readBoard read and parsed it: the document, and what the parse
// found wrong when the file is damaged after the start of its board.
struct ParsedBoardFile : ReadBoardFile {
  ParsedBoardFile();
  ~ParsedBoardFile() override;
  std::unique_ptr<TiXmlDocument> document;
  bool damaged = false;
  std::string parseError;
};

class XMLSerializer : public PresetSerializer {
 public:
  // Deepest group nesting read, the outermost group being level 1 (an adapter's inner group is
  // one level below the group holding the adapter). No real board comes near it, while every
  // level costs a group's memory and file text; a deeper group is refused with all it holds and
  // the read counts as incomplete.
  static constexpr int kMaxGroupDepth = 64;
  // Deepest nesting of polyphonic groups inside polyphonic groups. Every level builds its group
  // once more for each voice, nested levels included, so the work grows with the product of the
  // levels' voice counts plus one; a deeper polyphonic group is refused likewise.
  static constexpr int kMaxPolyphonicDepth = 8;

  XMLSerializer();
  ~XMLSerializer() override;

  void setWholeBoard(bool on) { wholeBoard_ = on; }
  void setOpenEditors(bool on) { openEditors_ = on; }

  // ---- writing ----
  // Writes the board document of group to path. False (error line, error box) when the file
  // could not be written completely: open, write, flush and close are all checked.
  bool save(ZimbleGroup* group, const std::string& path, ZimbleContext* context,
            bool withMediaPool);
  bool save(const ZimbleGroupPtr& holder, const std::string& path, ZimbleContext* context,
            bool withMediaPool) {
    return save(holder.get(), path, context, withMediaPool);
  }
  // The same document as text with CR LF line ends; false when an element writer failed (the
  // text is then a closed but incomplete document).
  bool saveToText(ZimbleGroup* group, std::string& text, ZimbleContext* context,
                  bool withMediaPool);

  // Selections onto a stream the caller opened; flushed. False when the document is incomplete
  // or the stream failed. The selected modules and cables are given in selection order.
  bool saveSelection(const std::vector<Zimble*>& modules, const std::vector<ZimbleLink>& cables,
                     std::ostream& stream);
  // The same selection document as text with CR LF line ends, without a stream between: the
  // text of a big selection is copied once, not at every growth of a stream's buffer.
  bool saveSelection(const std::vector<Zimble*>& modules, const std::vector<ZimbleLink>& cables,
                     std::string& text);
  bool saveSingleSelection(Zimble* module, std::ostream& stream);
  bool saveSelectionGroup(ZimbleGroup* group, std::ostream& stream, bool voice);

  // Element writers (LF line ends, level = number of tabs).
  void writeMediaPool(std::string& out, int level);
  void writeZimbleGroup(std::string& out, ZimbleGroup* group, int level);
  void writeZimble(std::string& out, Zimble* module, int level);
  void writePolyphonyAdapter(std::string& out, Zimble* adapter, int level);
  void writeDSPAdapter(std::string& out, Zimble* adapter, int level);
  void writeParameters(std::string& out, Zimble* module, int level);
  // The parameters and named values, but the parameters `written` already holds (none when
  // empty) and the names of keptKeys.
  void writeParametersExcept(std::string& out, Zimble* module, int level,
                             const std::function<bool(int32_t)>& written,
                             const std::set<std::string>& keptKeys);
  void noteUnmade(const std::string& type, const std::string& name);
  // A placeholder from the element its board held.
  void writeKeptZimble(std::string& out, UnknownZimble* module, const TiXmlElement& kept,
                       int level);
  void writeChannelConfig(std::string& out, Zimble* module, int level);
  void writeLink(std::string& out, const ZimbleLink& link, int level);
  void writeMIDIFeedback(std::string& out, ZimbleGroup* group, int level);
  void writeParameterLinks(std::string& out, ZimbleGroup* group, int level, bool voice);
  void writeSyncLinks(std::string& out, ZimbleGroup* group, int level);
  void writeOSCServers(std::string& out, ZimbleGroup* group, int level);
  void writeMPAssign(std::string& out, int level);
  // Writes the module's parameter links; with `collect`, also the links the pool holds that end
  // on it, each link once: `written` keeps the ends of the links written so far.
  void writeSelectionParameterLinks(std::string& out, Zimble* module, int level, bool collect,
                                    std::set<std::string>* written);
  void writeSelectionSyncLinks(std::string& out, Zimble* module, int level);
  void writeSelectionMIDIFeedback(std::string& out, Zimble* module, int level);
  void writeSelectionOSCServers(std::string& out, const std::vector<std::string>& saved, int level);

  // ---- reading ----
  // Reads the file and builds the board; an empty holder when the file cannot be read or parsed
  // or holds no root group.
  ZimbleGroupPtr load(const std::string& path, ZimbleContext* instance,
                      std::vector<Zimble*>* editorList);
  // The same from the document's text.
  ZimbleGroupPtr loadText(const std::string& text, ZimbleContext* instance,
                          std::vector<Zimble*>* editorList, const std::string& label);
  // Builds a selection document into group. False when the text is not a complete selection
  // document (nothing is built then, or what was built before the damage).
  bool loadSelection(const std::string& text, ZimbleGroup* group, ZimbleContext* instance,
                     std::vector<Zimble*>* editorList, bool parameterLinkMode, Zimble** last,
                     bool firstOnly);
  // Whether the file holds a board a load can build, at least in part: it can be read and its
  // document begins with a "BoardLayout" element that holds a "ZimbleGroup" element (damage
  // after that start still counts as a board). Otherwise false, and reason says why. Nothing is
  // built and nothing is logged.
  static bool holdsBoard(const std::string& path, std::string& reason);
  // holdsBoard that keeps the parsed document for loadRead: null, with the reason, when the file
  // holds no board.
  static std::unique_ptr<ParsedBoardFile> readBoard(const std::string& path, std::string& reason);
  // load of the file readBoard parsed (label names it in the lines, as the path does in load):
  // the same lines and board, without reading or parsing the file again.
  ZimbleGroupPtr loadRead(ParsedBoardFile& read, ZimbleContext* instance,
                          std::vector<Zimble*>* editorList, const std::string& label);
  // Whether the last read met a damaged document or dropped elements it could not build; a board
  // read that way must not be written over its file without the user's consent.
  bool isIncomplete() const { return incomplete_; }
  // One line per module of the last load whose kind could not be made: its name, and what the
  // factories know of the kind (the plug-in, its file and why) or that nothing offers it.
  const std::vector<std::string>& unmadeModules() const { return unmade_; }

  ZimbleGroupPtr build(TiXmlElement* element);
  ZimbleGroupPtr buildBoardLayout(TiXmlElement* element);
  ZimbleGroup* buildZimbleGroup(TiXmlElement* element, ZimbleGroup* parent);
  Zimble* buildZimble(TiXmlElement* element, ZimbleGroup* parent);
  // The made module (or its placeholder) given its element's mode, name, values, presets and
  // GUI, and set up.
  Zimble* setUpBuilt(Zimble* module, TiXmlElement* element, ZimbleGroup* parent,
                     const std::string& deviceName);
  Zimble* buildPolyphonyAdapter(TiXmlElement* element, ZimbleGroup* parent);
  Zimble* buildDSPAdapter(TiXmlElement* element, ZimbleGroup* parent);
  void buildChannels(ZimbleGroup* group, TiXmlElement* element);
  void buildChannelConfig(Zimble* placeholder, TiXmlElement* element);
  void buildParameters(Zimble* module, TiXmlElement* element);
  void buildGUIForZimble(Zimble* module, TiXmlElement* element);
  void readLink(TiXmlElement* element, ZimbleLink& link);
  void buildParameterLink(TiXmlElement* element);
  void buildSyncLink(TiXmlElement* element);
  void buildMIDIFeedback(TiXmlElement* element);
  void buildOSCServer(TiXmlElement* element);
  void buildMPAssign(TiXmlElement* element);
  void buildMediaPool(TiXmlElement* element);
  void buildSelectionParameterLink(TiXmlElement* element);
  void buildSelectionSyncLink(TiXmlElement* element);

  const std::map<std::string, std::string>& idMap() const { return idMap_; }
  const std::set<std::string>& createdIds() const { return createdIds_; }
  double scaleFactor() const { return scaleFactor_; }

 private:
  void beginDocument(std::string& out);
  void writeGui(std::string& out, Zimble* module, int level);
  void writeGeometry(std::string& out, const WindowRect& rect, int level);
  void writeVirtualParameters(std::string& out, ZimbleGroup* group, int level);
  void writeChild(std::string& out, Zimble* child, int level);
  void writeParameterLinkElement(std::string& out, const std::string& producer,
                                 int32_t producerParam, const std::string& listener,
                                 int32_t listenerParam, int level);
  void writeSyncLinkOf(std::string& out, Zimble* module, int level, bool onlyInSavedGroup);
  bool finishSelection(std::string& text, std::ostream& stream, bool complete);
  // The selection document of saveSelection with LF line ends, up to its closing tag; false when
  // an element writer failed.
  bool writeSelection(const std::vector<Zimble*>& modules, const std::vector<ZimbleLink>& cables,
                      std::string& out);
  std::string mapped(const std::string& id) const;
  DSPInfo* parentDSP(ZimbleGroup* parent) const;
  void giveId(Zimble* module, const std::string& saved);
  void startIfPlaying(Zimble* module);
  // The reading of loadText and loadRead: parses text into document when text is given (else
  // the document is parsed already, parseError its damage or null), then builds the board.
  ZimbleGroupPtr loadDocument(TiXmlDocument& document, const std::string* text,
                              const std::string* parseError, ZimbleContext* instance,
                              std::vector<Zimble*>* editorList, const std::string& label);

  bool openEditors_ = true;
  std::set<std::string> createdIds_;
  ZimbleGroup* savedGroup_ = nullptr;
  std::map<std::string, std::string> idMap_;
  std::vector<Zimble*>* editorList_ = nullptr;
  ZimbleContext* instance_ = nullptr;
  double scaleFactor_ = -1.0;
  int groupDepth_ = 0;       // levels of the groups being built
  int polyphonicDepth_ = 0;  // levels of the polyphonic groups among them
  std::set<int32_t> serversRead_;  // OSC servers the elements of this read went to
  bool wholeBoard_ = true;
  bool incomplete_ = false;
  std::vector<std::string> unmade_;
};

}  // namespace korvane
