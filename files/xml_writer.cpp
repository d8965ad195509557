// The writing half of XMLSerializer: board, group and selection documents.

#include <tinyxml.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>

#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "files/board_file_services.h"
#include "files/board_format.h"
#include "files/kept_element_zimble.h"
#include "files/xml_serializer.h"
#include "files/xml_text.h"
#include "media/media_pool.h"
#include "model/parameter_pool.h"
#include "model/unknown_zimble.h"
#include "model/virtual_parameter.h"
#include "model/worker_pool.h"
#include "model/zimble_editor.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/strings.h"
#include "runtime/text.h"

namespace korvane {

namespace {

// Ends in a bare LF, like everything the writers append. appendWithCRLF or writeWithCRLF converts
// the finished document in one pass, so a writer that added its own CR would produce CR CR LF.
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
constexpr char kSaveFileError[] = "Major error occurred while trying to save file";
constexpr char kSaveSelectionError[] = "Major error occurred while trying to save selection";

// level must not be negative: the cast to size_t would turn -1 into a huge count and append would
// throw.
void indent(std::string& out, int level) { out.append(size_t(level), '\t'); }

// One attribute: blank, name, '=', the value text in double quotes.
void attrText(std::string& out, const char* name, std::string_view text) {
  // The text goes out as given, so callers pass only what needs no escaping: formatted numbers, or
  // text that attr has already escaped.
  out += ' ';
  out += name;
  out += "=\"";
  out += text;
  out += '"';
}
// Every text value is escaped.
void attr(std::string& out, const char* name, std::string_view value) {
  attrText(out, name, escapedAttribute(value));
}
void attrNumber(std::string& out, const char* name, double value) {
  attrText(out, name, formatGeneral(value));
}
// 64 bits hold both signed ids and unsigned 32-bit numbers unchanged: -1 is written as "-1" and
// 4294967295 as "4294967295".
void attrInt(std::string& out, const char* name, int64_t value) {
  attrText(out, name, std::to_string(value));
}
void attrBool(std::string& out, const char* name, bool value) {
  attr(out, name, value ? "true" : "false");
}

// Replaces what ids held. The order getZimbleUIDs gives is the order in which the children and
// their links appear in the document.
void childIds(ZimbleGroup* group, std::vector<std::string>& ids) {
  ids.clear();
  group->getZimbleUIDs(ids);
}

// The module that owns a sync source.
Zimble* ownerOf(SyncSource* source) {
  // Gives null for a missing source or one whose owner cannot be found; writeSyncLinkOf then
  // writes nothing. A source that is itself a module needs no lookup by id.
  if (source == nullptr) return nullptr;
  if (auto* module = dynamic_cast<Zimble*>(source)) return module;
  return Zimble::findByUID(source->getOwnerUID());
}

// True whichever end is the virtual parameter. Both link writers leave such pairs out, because the
// VirtualParameter element already names the target's module and parameter.
bool isVirtualPairOf(Parameter* producer, Parameter* listener) {
  auto* vp = dynamic_cast<VirtualParameter*>(producer);
  if (vp != nullptr && vp->getTarget() == listener) return true;
  auto* vl = dynamic_cast<VirtualParameter*>(listener);
  return vl != nullptr && vl->getTarget() == producer;
}

// A null module gives false, since dynamic_cast passes null through. The link writers rely on this
// when a listener has no owner module.
bool isMIDIDevice(Zimble* module) { return dynamic_cast<MIDIDeviceModule*>(module) != nullptr; }

// Every module of the tree (the group itself included), by id.
void collectTree(Zimble* module, std::map<std::string, Zimble*>& out) {
  // Keyed by id, so walking the map visits modules in id order rather than in the order of the
  // groups' child tables.
  out[module->getUID()] = module;
  if (ZimbleGroup* group = dynamic_cast<ZimbleGroup*>(module)) {
    for (const auto& [uid, child] : group->getChildren()) collectTree(child, out);
  }
}

}  // namespace

XMLSerializer::XMLSerializer() = default;
XMLSerializer::~XMLSerializer() = default;

void XMLSerializer::beginDocument(std::string& out) { out += kDeclaration; }

// Opens the file first, so a path that cannot be opened fails before any document is built. The
// text is then built in memory and written in one go, even when saveToText reports it incomplete.
// True needs both a complete document and a stream that took all of it. On return errno describes
// the file only: an incomplete document that was written without trouble gives false with errno 0.
bool XMLSerializer::save(ZimbleGroup* group, const std::string& path, ZimbleContext* context,
                         bool withMediaPool) {
  logInfo("--Saving " + path);
  std::string systemPath;
  toSystemPath(path, systemPath);
  std::ofstream stream(systemPath, std::ios::binary | std::ios::trunc);
  if (!stream.good()) {
    // Taken at once, because the logging and the error message below may change errno before the
    // caller reads it.
    const int error = errno;
    logError("XMLSerializer::save failed, filestream is not good: " + path);
    showBoardFileError(kSaveFileError);
    errno = error;  // the caller names the cause
    return false;
  }
  std::string text;
  bool complete = saveToText(group, text, context, withMediaPool);
  if (!complete) logError(std::string(kSaveFileError) + " " + path);
  // Clears whatever building the text left behind, so that a value found after the write comes
  // from the write.
  errno = 0;
  stream.write(text.data(), std::streamsize(text.size()));
  stream.flush();
  bool good = stream.good();
  // Sampled before close, which may overwrite it. close can fail too, when it hands over the last
  // data, so the stream is tested again afterwards and errno from close is used only when none was
  // seen earlier.
  int error = errno;
  stream.close();
  good = good && !stream.fail();
  if (error == 0) error = errno;
  if (!good) {
    logError("XMLSerializer::save failed, filestream is not good (disk full?) " + path);
    showBoardFileError(kSaveFileError);
  }
  logInfo("--Saving " + path + " done");
  // Must stay behind the log and message calls, any of which could replace the value the caller is
  // to read.
  errno = good ? 0 : error;  // the caller names the cause
  return complete && good;
}

// Builds the document with LF line ends in a local string and converts it at the end. Anything a
// writer throws is caught here: the user gets the message, the root element is still closed, and
// the result is false. text is replaced in either case, so after a failure it holds what was
// written up to that point.
bool XMLSerializer::saveToText(ZimbleGroup* group, std::string& text, ZimbleContext* context,
                               bool withMediaPool) {
  // writeSyncLinkOf reads this to drop sync sources outside the saved group. It is set for the
  // length of this call only and cleared below, so no pointer to the group stays behind.
  savedGroup_ = group;
  std::string out;
  beginDocument(out);
  auto* running = dynamic_cast<ZimbleInstance*>(context);
  // A null context, or one that is not a ZimbleInstance, leaves running null and simply counts as
  // not offline. The attribute is written only when true and only for a whole board.
  const bool offline = running != nullptr && wholeBoard_ && running->isOffline();
  out +=
      "<BoardLayout xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:noNamespaceSchemaLocation='Zimble.xsd'";
  if (offline) out += " offline=\"true\"";
  out += " scaleFactor=\"1\">\n";
  bool complete = true;
  try {
    // Thrown rather than returned, so that a missing group takes the same way out as a failing
    // writer: message, closed root element, false.
    if (group == nullptr) throw std::runtime_error("no group");
    if (withMediaPool) writeMediaPool(out, 1);
    // The group goes before the feedback and link elements because those name modules by the ids
    // written in it.
    writeZimbleGroup(out, group, 1);
    writeMIDIFeedback(out, group, 1);
    writeParameterLinks(out, group, 1, false);
    writeSyncLinks(out, group, 1);
    writeOSCServers(out, group, 1);
    // The assignments come from the worker pool as a whole and are not filtered by group, so they
    // are written only when the whole board is saved.
    if (wholeBoard_) writeMPAssign(out, 1);
  } catch (...) {
    showBoardFileError(kSaveFileError);
    complete = false;
  }
  out += "</BoardLayout>\n";
  savedGroup_ = nullptr;
  text.clear();
  appendWithCRLF(text, out);
  return complete;
}

void XMLSerializer::writeGeometry(std::string& out, const WindowRect& rect, int level) {
  indent(out, level);
  out += "<Geometry";
  attrNumber(out, "x", double(rect.x));
  attrNumber(out, "y", double(rect.y));
  attrNumber(out, "w", double(rect.width));
  attrNumber(out, "h", double(rect.height));
  out += "/>\n";
}

// The MediaPool element is written even when the pool has no files; it then has no entries between
// its tags.
void XMLSerializer::writeMediaPool(std::string& out, int level) {
  indent(out, level);
  out += "<MediaPool>\n";
  std::vector<std::string> paths;
  MediaPool::instance()->getAllFileNames(paths);
  for (const std::string& path : paths) {
    indent(out, level + 1);
    // attr cannot produce this layout: there is a blank before '=' and another before "/>". The
    // path therefore has to be escaped here explicitly.
    out += "<MediaEntry filename =\"";
    appendEscapedAttribute(out, path);
    out += "\" />\n";
  }
  indent(out, level);
  out += "</MediaPool>\n";
}

// Starts from the module's stored rectangle and "hidden", and replaces both with the live state
// when the module has a window that implements EditorWindowState. Callers skip modules whose
// editor kind is 2, which get no Gui element at all.
void XMLSerializer::writeGui(std::string& out, Zimble* module, int level) {
  bool hidden = true;
  WindowRect rect = module->getGUIRect();
  if (ZimbleGUI* window = module->getGUI()) {
    if (auto* state = dynamic_cast<EditorWindowState*>(window)) {
      hidden = !state->isShown();
      rect = state->getGeometry();
    }
  }
  // Overrides the window's state but not its geometry: a shown editor is written as hidden="true"
  // with the place it has on screen.
  if (!openEditors_) hidden = true;
  indent(out, level);
  out += "<Gui state=\"normal\"";
  attrBool(out, "hidden", hidden);
  attrBool(out, "generic", module->getEditorKind() == 0);
  out += ">\n";
  writeGeometry(out, rect, level + 1);
  indent(out, level);
  out += "</Gui>\n";
}

void XMLSerializer::writeChild(std::string& out, Zimble* child, int level) {
  // The order of the tests matters. A kept element must go out as it was held, and an adapter must
  // get its own element around its inner group; a module that also passed the group test would
  // lose that if ZimbleGroup were tried first.
  if (auto* kept = dynamic_cast<KeptElementZimble*>(child)) {
    kept->appendElement(out, level);
  } else if (dynamic_cast<PolyphonyAdapterModule*>(child) != nullptr) {
    writePolyphonyAdapter(out, child, level);
  } else if (dynamic_cast<RateAdapterModule*>(child) != nullptr) {
    writeDSPAdapter(out, child, level);
  } else if (ZimbleGroup* group = dynamic_cast<ZimbleGroup*>(child)) {
    writeZimbleGroup(out, group, level);
  } else {
    writeZimble(out, child, level);
  }
}

// Writes the group with all it holds, calling itself through writeChild for nested groups and
// adapters. It throws when the presets cannot be written, leaving the element unfinished, so it
// must run inside the try of saveToText or inside guardedSelection.
void XMLSerializer::writeZimbleGroup(std::string& out, ZimbleGroup* g, int level) {
  indent(out, level);
  out += "<ZimbleGroup";
  attr(out, "id", g->getUID());
  attr(out, "displayName", g->getName());
  attrNumber(out, "zoom", g->getZoom());
  // type, author and displayPath are left out when empty; the other attributes are always present.
  if (!g->getTypeId().empty()) attr(out, "type", g->getTypeId());
  attr(out, "processingMode", processingModeText(g->getMode()));
  if (!g->getAuthor().empty()) attr(out, "author", g->getAuthor());
  if (!g->getDisplayPath().empty()) attr(out, "displayPath", g->getDisplayPath());
  uint16_t major = 0, minor = 0;
  g->getVersion(major, minor);
  // Two whole numbers joined by a dot, not a decimal fraction: major 1 and minor 10 give "1.10",
  // which differs from "1.1".
  attr(out, "version", std::to_string(major) + "." + std::to_string(minor));
  out += ">\n";
  writeGeometry(out, g->getViewRect(0), level + 1);
  // Side 0 holds the inputs and side 1 the outputs, here and in writeChannelConfig. All input
  // channels therefore come before the first output channel.
  for (int side = 0; side < 2; ++side) {
    for (const PortDescriptor& port : g->getPorts(side)) {
      indent(out, level + 1);
      out += "<Channel";
      // The cast makes the index print without a sign: a 32-bit port number of -1 would come out
      // as 4294967295.
      attrInt(out, "index", uint32_t(port.portNumber));
      attr(out, "name", port.name);
      attr(out, "direction", side == 0 ? "input" : "output");
      attr(out, "type", portKindText(port.kind));
      out += "/>\n";
    }
  }
  if (g->getEditorKind() != 2) writeGui(out, g, level + 1);
  // appendPresetsBlock reports failure by its result; throwing passes it up through all enclosing
  // groups to the one place that marks the document incomplete.
  if (!appendPresetsBlock(out, g, level + 1)) throw std::runtime_error("presets");
  writeParameters(out, g, level + 1);
  std::vector<std::string> ids;
  childIds(g, ids);
  for (const std::string& id : ids) {
    // An id the group can no longer resolve is passed over, and the remaining children are still
    // written.
    if (Zimble* child = g->findZimble(id)) writeChild(out, child, level + 1);
  }
  // Cables and virtual parameters follow the children because they refer to them: a Link by the
  // ids of both modules, a VirtualParameter by its target's module and parameter id.
  for (const ZimbleLink& link : g->getLinks()) writeLink(out, link, level + 1);
  writeVirtualParameters(out, g, level + 1);
  indent(out, level);
  out += "</ZimbleGroup>\n";
}

void XMLSerializer::writeVirtualParameters(std::string& out, ZimbleGroup* g, int level) {
  std::vector<Parameter*> parameters;
  g->collectAllParameters(parameters);
  for (Parameter* p : parameters) {
    auto* vp = dynamic_cast<VirtualParameter*>(p);
    // collectAllParameters also gives ordinary parameters, which writeParameters handles; only
    // virtual ones get an element here.
    if (vp == nullptr) continue;
    Parameter* target = vp->getTarget();
    // Without a target that has a source there is no module id to write in "source", so the
    // virtual parameter is left out altogether.
    if (target == nullptr || target->getSource() == nullptr) continue;
    indent(out, level);
    out += "<VirtualParameter";
    attrInt(out, "id", vp->getId());
    attr(out, "source", target->getSource()->getUID());
    attrInt(out, "param", target->getId());
    attr(out, "displayName", vp->getName());
    const int32_t own = vp->getControlType();
    // GUI is written only where the virtual parameter's control type differs from its target's, so
    // a missing attribute means "same as the target". A differing type that has no text is logged
    // and leaves the attribute out too, but the element is still written.
    if (own != target->getControlType()) {
      if (const char* text = controlTypeText(own)) {
        attr(out, "GUI", text);
      } else {
        logError("UNSUPPORTED GUI TYPE");
      }
    }
    out += "/>\n";
  }
}

void XMLSerializer::writeZimble(std::string& out, Zimble* m, int level) {
  // These types have their own elements, so a direct call is handed to writeChild. That cannot
  // loop: writeChild tests the same three types before it would come back here.
  if (dynamic_cast<KeptElementZimble*>(m) != nullptr ||
      dynamic_cast<PolyphonyAdapterModule*>(m) != nullptr ||
      dynamic_cast<RateAdapterModule*>(m) != nullptr) {
    writeChild(out, m, level);
    return;
  }
  std::string type = m->getTypeId();
  if (type == UnknownZimble::kTypeId) {
    if (auto* placeholder = dynamic_cast<UnknownZimble*>(m)) {
      // A placeholder that still holds its element from the file is written from that element.
      // Without one it goes through the normal path below, under its original type id, so that the
      // placeholder's own type never replaces the real one in the document.
      if (auto* kept = dynamic_cast<const KeptZimbleElement*>(placeholder->getKeptElement())) {
        writeKeptZimble(out, placeholder, kept->element(), level);
        return;
      }
      type = placeholder->getOriginalTypeId();
    } else {
      logError("Smells like teen spirit. Simili unknown zimble.");
    }
  }
  indent(out, level);
  out += "<Zimble";
  attr(out, "id", m->getUID());
  attr(out, "type", type);
  attr(out, "displayName", m->getName());
  attr(out, "processingMode", processingModeText(m->getMode()));
  out += ">\n";
  // One Geometry for each view rectangle, in order; a group writes only its first.
  for (const WindowRect& rect : m->getViewRects()) writeGeometry(out, rect, level + 1);
  writeChannelConfig(out, m, level + 1);
  if (m->getEditorKind() != 2) writeGui(out, m, level + 1);
  // The flag is tested first, so a module without it neither gets a presets block nor counts as a
  // failure.
  if (m->hasFlags(kFlagPresets) && !appendPresetsBlock(out, m, level + 1)) {
    throw std::runtime_error("presets");
  }
  writeParameters(out, m, level + 1);
  indent(out, level);
  out += "</Zimble>\n";
}

void XMLSerializer::writeParameters(std::string& out, Zimble* m, int level) {
  // The null function and the empty set mean that nothing is excluded.
  writeParametersExcept(out, m, level, nullptr, {});
}

// written answers true for parameter ids to leave out, and keptKeys names the custom data to leave
// out. writeKeptZimble uses both to keep a value it has already copied from appearing a second
// time.
void XMLSerializer::writeParametersExcept(std::string& out, Zimble* m, int level,
                                          const std::function<bool(int32_t)>& written,
                                          const std::set<std::string>& keptKeys) {
  std::vector<Parameter*> parameters;
  m->collectAllParameters(parameters);
  std::string value;
  for (Parameter* p : parameters) {
    // An empty std::function must be tested before it is called, since calling it would throw
    // std::bad_function_call.
    if (p == nullptr || !p->isSaveable() || (written && written(p->getId()))) continue;
    indent(out, level);
    out += "<Parameter";
    attrInt(out, "id", p->getId());
    attrNumber(out, "userMin", p->getRangeMin());
    attrNumber(out, "userMax", p->getRangeMax());
    attrBool(out, "lockedForRandom", p->isLocked());
    attrNumber(out, "mutationFactor", p->getMutateAmount());
    out += '>';
    // One buffer serves all parameters, so it is emptied first to keep the previous value from
    // carrying over.
    value.clear();
    p->formatValue(value);
    appendEscaped(out, value);
    out += "</Parameter>\n";
  }
  std::vector<std::string> keys;
  m->getAttributeKeys(keys);
  for (const std::string& key : keys) {
    // A key that is listed but has no attribute, or whose text is empty, gets no element: in the
    // document an empty value and a missing one look the same.
    if (!m->hasAttribute(key) || keptKeys.count(key) != 0) continue;
    const std::string& text = m->getAttribute(key);
    if (text.empty()) continue;
    indent(out, level);
    out += "<CustomData";
    attr(out, "name", key);
    out += '>';
    appendEscaped(out, text);
    out += "</CustomData>\n";
  }
}

// Merges two sources: the live module for what can change, and the kept element for the rest.
// Child elements are copied in their old order, with a changed value put into a copy of its
// element, and only then come values the element did not hold. The ids and keys met on the way are
// collected so that the last step skips them.
void XMLSerializer::writeKeptZimble(std::string& out, UnknownZimble* m, const TiXmlElement& kept,
                                    int level) {
  // What the user can change on a placeholder is written as it is now: its id, name, mode,
  // place, a parameter value a link set, a value given later. Everything else is the element
  // as the board held it.
  indent(out, level);
  out += "<Zimble";
  attr(out, "id", m->getUID());
  attr(out, "type", m->getOriginalTypeId());
  attr(out, "displayName", m->getName());
  attr(out, "processingMode", processingModeText(m->getMode()));
  for (const TiXmlAttribute* a = kept.FirstAttribute(); a != nullptr; a = a->Next()) {
    const std::string name = a->Name();
    // These four were written above from the live module; copying them as well would repeat an
    // attribute name, which XML does not allow.
    if (name == "id" || name == "type" || name == "displayName" || name == "processingMode")
      continue;
    out += ' ';
    out += name;
    out += "=\"";
    // TinyXML hands out values with entities already decoded, so "a&amp;b" arrives as "a&b" and
    // has to be escaped again.
    appendEscapedAttribute(out, a->Value());
    out += '"';
  }
  out += ">\n";
  for (const WindowRect& rect : m->getViewRects()) writeGeometry(out, rect, level + 1);
  std::set<int32_t> keptIds;
  std::set<std::string> keptKeys;
  std::string value;
  for (const TiXmlElement* c = kept.FirstChildElement(); c != nullptr;
       c = c->NextSiblingElement()) {
    const std::string name = c->Value();
    // The live rectangles above stand in for every Geometry the element held.
    if (name == "Geometry") continue;
    if (name == "Parameter") {
      const int32_t id = readSignedInt(c->Attribute("id"));
      // Recorded whether or not the value changed, because either way this loop writes the element
      // and writeParametersExcept must not.
      keptIds.insert(id);
      value.clear();
      if (Parameter* p = m->getParameter(id)) p->formatValue(value);
      // Compares texts, not numbers. With "0.5" in the element and "0.75" in the module the text
      // is replaced; a kept "0.50" against a formatted "0.5" is rewritten too, although the value
      // is equal. An id the module has no parameter for is copied unchanged.
      if (m->getParameter(id) != nullptr && value != elementText(c)) {
        // Works on a deep copy, as the kept element is const and still belongs to the placeholder.
        // Clear removes the children but not the attributes, so userMin and the like survive.
        // LinkEndChild takes ownership of the new text node, which is freed together with the
        // copy.
        TiXmlElement changed(*c);
        changed.Clear();
        changed.LinkEndChild(new TiXmlText(value.c_str()));
        appendElement(out, &changed, level + 1);
        continue;
      }
    } else if (name == "CustomData") {
      const std::string key = attributeText(c, "name");
      keptKeys.insert(key);
      // Only a non-empty attribute that differs replaces the kept text. A missing or empty one
      // leaves the element as the board held it.
      if (m->hasAttribute(key) && !m->getAttribute(key).empty() &&
          m->getAttribute(key) != elementText(c)) {
        TiXmlElement changed(*c);
        changed.Clear();
        changed.LinkEndChild(new TiXmlText(m->getAttribute(key).c_str()));
        appendElement(out, &changed, level + 1);
        continue;
      }
    }
    // Reached by everything unchanged and by elements of any other name, which are passed on with
    // their attributes and children.
    appendElement(out, c, level + 1);
  }
  // Of the parameters the file did not hold, those a link made (the module's own stay out).
  writeParametersExcept(
      out, m, level + 1,
      [&](int32_t id) { return keptIds.count(id) != 0 || !m->madeForBoard(id); }, keptKeys);
  indent(out, level);
  out += "</Zimble>\n";
}

// Always writes all ten counts, zeros included. Two Sample inputs and one MIDI output give
// numSampleIn="2", numMidiOut="1" and "0" for the other eight.
void XMLSerializer::writeChannelConfig(std::string& out, Zimble* m, int level) {
  indent(out, level);
  out += "<ChannelConfig";
  static const struct {
    const char* in;
    const char* out;
    PortKind kind;
  } kinds[] = {{"numSampleIn", "numSampleOut", PortKind::Sample},
               {"numMidiIn", "numMidiOut", PortKind::MIDI},
               {"numFreqIn", "numFreqOut", PortKind::Frequency},
               {"numMagIn", "numMagOut", PortKind::Magnitude},
               {"numDiscIn", "numDiscOut", PortKind::Discrete}};
  for (const auto& k : kinds) {
    uint32_t counts[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
      // The comparison adds 1 for a port of the kind being counted and 0 for any other.
      for (const PortDescriptor& port : m->getPorts(side)) counts[side] += port.kind == k.kind;
    }
    attrInt(out, k.in, counts[0]);
    attrInt(out, k.out, counts[1]);
  }
  out += "/>\n";
}

void XMLSerializer::writePolyphonyAdapter(std::string& out, Zimble* adapter, int level) {
  auto* p = dynamic_cast<PolyphonyAdapterModule*>(adapter);
  // Nothing at all is written for a module that is not a polyphony adapter.
  if (p == nullptr) return;
  indent(out, level);
  out += "<PolyphonyAdapter";
  attr(out, "id", adapter->getUID());
  attr(out, "displayName", adapter->getName());
  attr(out, "processingMode", processingModeText(adapter->getMode()));
  attrBool(out, "retrigger", p->getRetrigger());
  const char* protection = noteProtectionText(p->getNoteProtection());
  // Values without a text fall back to "none" here and "arbitrary" below, so both attributes are
  // always present.
  attr(out, "noteProtection", protection != nullptr ? protection : "none");
  const char* stealing = stealingPriorityText(p->getStealingPriority());
  attr(out, "stealingPriority", stealing != nullptr ? stealing : "arbitrary");
  out += " polyphony=\"" + std::to_string(p->getPolyphony()) + "\">\n";
  // Only the first voice is written, standing for all of them; "polyphony" carries their number.
  // An adapter without a voice gets an element with no group in it.
  if (ZimbleGroup* voice = p->getFirstVoice()) writeZimbleGroup(out, voice, level + 1);
  indent(out, level);
  out += "</PolyphonyAdapter>\n";
}

void XMLSerializer::writeDSPAdapter(std::string& out, Zimble* adapter, int level) {
  auto* d = dynamic_cast<RateAdapterModule*>(adapter);
  if (d == nullptr) return;
  const RateAdapterModule::InnerConfig config = d->getInnerConfig();
  indent(out, level);
  out += "<DSPAdapter";
  attr(out, "id", adapter->getUID());
  attr(out, "processingMode", processingModeText(adapter->getMode()));
  attr(out, "displayName", adapter->getName());
  attrInt(out, "bufferSize", config.bufferSize);
  attrInt(out, "sampleRate", config.sampleRate);
  // The multiplier is added to sampleRate, not written in its place: an adapter that uses one has
  // both attributes.
  if (d->usesSampleRateMultiplier()) {
    attrNumber(out, "sampleRateMultiplier", d->getSampleRateMultiplier());
  }
  attrInt(out, "fftWindowSize", config.fftSize);
  attrInt(out, "fftOverlap", config.fftOverlap);
  // A fixed text; it is not read from the adapter.
  attr(out, "resamplingAlgorithm", "default");
  out += ">\n";
  if (ZimbleGroup* inner = d->getInnerGroup()) writeZimbleGroup(out, inner, level + 1);
  indent(out, level);
  out += "</DSPAdapter>\n";
}

void XMLSerializer::writeLink(std::string& out, const ZimbleLink& link, int level) {
  indent(out, level);
  out += "<Link";
  attr(out, "producerId", link.producerId);
  attrInt(out, "producerChannel", link.producerChannel);
  attr(out, "listenerId", link.listenerId);
  attrInt(out, "listenerChannel", link.listenerChannel);
  out += "/>\n";
}

namespace {
void feedbackElement(std::string& out, const std::string& source, const std::string& destination,
                     int level) {
  indent(out, level);
  out += "<MIDIFeedback";
  attr(out, "source", source);
  attr(out, "destination", destination);
  out += "/>\n";
}
}  // namespace

// Walks the group and its subgroups but passes the same level down, so all MIDIFeedback elements
// end up side by side under the root. For a device, each element is written from the source's
// side, with the device's own id as the source.
void XMLSerializer::writeMIDIFeedback(std::string& out, ZimbleGroup* g, int level) {
  std::vector<std::string> ids;
  childIds(g, ids);
  for (const std::string& id : ids) {
    Zimble* m = Zimble::findByUID(id);
    if (m == nullptr) m = g->findZimble(id);
    if (m == nullptr) continue;
    if (auto* device = dynamic_cast<MIDIDeviceModule*>(m)) {
      std::vector<std::string> destinations;
      device->getFeedbackDestinations(destinations);
      for (const std::string& d : destinations) feedbackElement(out, m->getUID(), d, level);
    } else if (auto* placeholder = dynamic_cast<UnknownZimble*>(m)) {
      std::string kept;
      // A placeholder has no device to ask, so its connections come from a kept list of ids in
      // pairs, source before destination.
      if (placeholder->getKeptValue("MIDIFeedback", kept)) {
        std::vector<std::string> pieces;
        splitString(kept, ",", pieces);
        // "a,b,c,d" gives the pairs a-b and c-d; from "a,b,c" the unpaired c is dropped. Testing i
        // + 1 against the size also keeps an empty list from underflowing. A pair is written only
        // when both modules exist now.
        for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
          if (Zimble::findByUID(pieces[i]) != nullptr &&
              Zimble::findByUID(pieces[i + 1]) != nullptr) {
            feedbackElement(out, pieces[i], pieces[i + 1], level);
          }
        }
      }
    }
    if (ZimbleGroup* child = dynamic_cast<ZimbleGroup*>(m)) writeMIDIFeedback(out, child, level);
  }
}

void XMLSerializer::writeParameterLinkElement(std::string& out, const std::string& producer,
                                              int32_t producerParam, const std::string& listener,
                                              int32_t listenerParam, int level) {
  indent(out, level);
  out += "<ParameterLink";
  attr(out, "producerId", producer);
  attrInt(out, "producerParamId", producerParam);
  attr(out, "listenerId", listener);
  attrInt(out, "listenerParamId", listenerParam);
  out += "/>\n";
}

void XMLSerializer::writeParameterLinks(std::string& out, ZimbleGroup* g, int level, bool voice) {
  // Owners in a stable order (by id): the modules of the tree and the owners of the pool's
  // parameters (voices of polyphonic groups are not in the tree).
  std::map<std::string, Zimble*> owners;
  collectTree(g, owners);
  for (Parameter* p : ParameterPool::instance()->getParameters()) {
    if (Zimble* owner = p != nullptr ? p->getOwnerZimble() : nullptr) {
      // emplace keeps an entry that is already there, so for an id found in both places the module
      // from the tree wins.
      owners.emplace(owner->getUID(), owner);
    }
  }
  // Decides whether a module belongs to g, for both ends of a link. Unless a single voice is being
  // saved, a voice group counts as inside when its adapter does: the voice's own id need not be
  // found in the tree, while the adapter that owns it is.
  auto inside = [&](Zimble* o) {
    if (o == nullptr) return false;
    if (o->getUID() == g->getUID()) return true;
    if (!voice) {
      if (ZimbleGroup* vg = dynamic_cast<ZimbleGroup*>(o); vg != nullptr && vg->isPolyOwned()) {
        const std::string& adapter = vg->getPolyOwnerUID();
        return adapter == g->getUID() || g->containsZimble(adapter, true);
      }
    }
    return g->containsZimble(o->getUID(), true);
  };
  std::vector<ParameterLink> links;
  for (const auto& [uid, owner] : owners) {
    // Links are taken from the owner they start at, whose id is written as the producer, so the
    // listener's side adds no second copy.
    if (!inside(owner)) continue;
    links.clear();
    owner->getLinks(links);
    for (const ParameterLink& link : links) {
      Parameter* producer = link.start;
      Parameter* listener = link.follower;
      if (producer == nullptr || listener == nullptr || listener->getSource() == nullptr) continue;
      Zimble* l = listener->getOwnerZimble();
      // A parameter without an owner module may still have a source that is one. If neither gives
      // a module, inside answers false and the link is dropped.
      if (l == nullptr) l = listener->getSource()->asZimble();
      if (!inside(l)) continue;
      // Only parameters with ids of 0 and above are left out on MIDI devices: a link to id 7 is
      // skipped, one to id -3 is written. Selections leave out every link to a MIDI device.
      if (isMIDIDevice(l) && listener->getId() >= 0) continue;
      if (isVirtualPairOf(producer, listener)) continue;
      writeParameterLinkElement(out, owner->getUID(), producer->getId(),
                                listener->getSource()->getUID(), listener->getId(), level);
    }
  }
}

// Writes at most one element, as a module has one sync source. With onlyInSavedGroup the source
// must be the saved group or lie in it, and nothing is written while savedGroup_ is null, so that
// mode works only within saveToText.
void XMLSerializer::writeSyncLinkOf(std::string& out, Zimble* c, int level, bool onlyInSavedGroup) {
  Zimble* s = ownerOf(c->getSyncSource());
  if (s == nullptr) return;
  if (onlyInSavedGroup) {
    if (savedGroup_ == nullptr) return;
    if (s->getUID() != savedGroup_->getUID() && !savedGroup_->containsZimble(s->getUID(), true)) {
      return;
    }
  }
  indent(out, level);
  out += "<SyncLink";
  attr(out, "source", s->getUID());
  attr(out, "destination", c->getUID());
  out += "/>\n";
}

void XMLSerializer::writeSyncLinks(std::string& out, ZimbleGroup* g, int level) {
  std::vector<std::string> ids;
  childIds(g, ids);
  for (const std::string& id : ids) {
    Zimble* c = g->findZimble(id);
    if (c == nullptr) continue;
    // Starts with the children: the sync source of the saved group itself is not written.
    writeSyncLinkOf(out, c, level, true);
    if (ZimbleGroup* child = dynamic_cast<ZimbleGroup*>(c)) writeSyncLinks(out, child, level);
  }
}

namespace {
void oscServerElement(std::string& out, int32_t id, const std::vector<std::string>& exports,
                      OSCServerDirectory* directory, int level) {
  std::string name, address;
  uint32_t port = 0;
  // A server with no exports to list, or one the directory does not know, gets no element. The
  // empty case is tested first, which spares the lookup.
  if (exports.empty() || !directory->getServer(id, name, address, port)) return;
  indent(out, level);
  out += "<OSCServer";
  attr(out, "name", name);
  attr(out, "ipAddress", address);
  attrInt(out, "portNumber", port);
  out += ">\n";
  for (const std::string& e : exports) {
    indent(out, level + 1);
    out += "<OSCExport";
    attr(out, "zimbleID", e);
    out += "/>\n";
  }
  indent(out, level);
  out += "</OSCServer>\n";
}
}  // namespace

void XMLSerializer::writeOSCServers(std::string& out, ZimbleGroup* g, int level) {
  OSCServerDirectory* directory = oscServerDirectory();
  std::vector<int32_t> ids;
  directory->getServerIds(ids);
  for (int32_t id : ids) {
    std::vector<std::string> exports, inside;
    directory->getExports(exports, id);
    for (const std::string& e : exports) {
      // Exports of modules outside the group are dropped; a server left with none is then skipped
      // by oscServerElement.
      if (g->containsZimble(e, true)) inside.push_back(e);
    }
    oscServerElement(out, id, inside, directory, level);
  }
}

void XMLSerializer::writeMPAssign(std::string& out, int level) {
  // A sorted map, so the elements come out in id order and equal assignments give equal text.
  std::map<std::string, uint32_t> assignments;
  DSPWorkerThreadPool::instance()->getAssignments(assignments);
  for (const auto& [uid, worker] : assignments) {
    indent(out, level);
    out += "<MPAssign";
    attr(out, "zimbleId", uid);
    attrInt(out, "workerNum", worker);
    out += "/>\n";
  }
}

// ---- selections ----

void XMLSerializer::writeSelectionParameterLinks(std::string& out, Zimble* m, int level,
                                                 bool collect,
                                                 std::set<std::string>* written) {
  // Filters one link and writes it. All link sources of a selection pass through here, so the
  // rules on virtual pairs, MIDI devices and repeats hold for each of them.
  auto consider = [&](Parameter* p, Parameter* q, const std::string& producerId) {
    if (p == nullptr || q == nullptr || q->getSource() == nullptr) return;
    if (isVirtualPairOf(p, q)) return;
    Zimble* qOwner = q->getOwnerZimble();
    if (qOwner == nullptr) qOwner = q->getSource()->asZimble();
    if (isMIDIDevice(qOwner)) return;
    // A link is known by its two ends' sources and ids, found in the set in log time (a
    // selection of thousands of linked modules has thousands of links).
    if (collect && written != nullptr) {
      // The producer is named by its source where it has one, because the two passes below may
      // give different producer ids for the same link. The NUL between the parts keeps them apart:
      // without it "m1" with id 23 and "m12" with id 3 would both read "m123".
      std::string ends = p->getSource() != nullptr ? p->getSource()->getUID() : producerId;
      ends += '\0';
      ends += std::to_string(p->getId());
      ends += '\0';
      ends += q->getSource()->getUID();
      ends += '\0';
      ends += std::to_string(q->getId());
      if (!written->insert(std::move(ends)).second) return;
    }
    writeParameterLinkElement(out, producerId, p->getId(), q->getSource()->getUID(), q->getId(),
                              level);
  };
  std::vector<ParameterLink> links;
  m->getLinks(links);
  for (const ParameterLink& link : links) consider(link.start, link.follower, m->getUID());
  // Adds the links the pool knows for m. A link between two selected modules can turn up more than
  // once this way, which is why the caller shares one set among all modules.
  if (collect) {
    links.clear();
    ParameterPool::instance()->getLinksOfZimble(m, links);
    for (const ParameterLink& link : links) {
      if (link.start == nullptr || link.start->getSource() == nullptr) continue;
      consider(link.start, link.follower, link.start->getSource()->getUID());
    }
  }
  if (ZimbleGroup* g = dynamic_cast<ZimbleGroup*>(m)) {
    std::vector<std::string> ids;
    childIds(g, ids);
    for (const std::string& id : ids) {
      if (Zimble* child = g->findZimble(id)) {
        // Inner modules contribute only the links they list themselves; the pool is not asked and
        // the set is not used.
        writeSelectionParameterLinks(out, child, level, false, nullptr);
      }
    }
  }
}

void XMLSerializer::writeSelectionSyncLinks(std::string& out, Zimble* m, int level) {
  // Passes false, so a sync source outside the selection is still written. Unlike writeSyncLinks,
  // this includes the module it is called on.
  writeSyncLinkOf(out, m, level, false);
  if (ZimbleGroup* g = dynamic_cast<ZimbleGroup*>(m)) {
    std::vector<std::string> ids;
    childIds(g, ids);
    for (const std::string& id : ids) {
      if (Zimble* child = g->findZimble(id)) writeSelectionSyncLinks(out, child, level);
    }
  }
}

void XMLSerializer::writeSelectionMIDIFeedback(std::string& out, Zimble* m, int level) {
  if (auto* device = dynamic_cast<MIDIDeviceModule*>(m)) {
    std::vector<std::string> entries;
    // An output device is the destination of its connections and lists their sources; any other
    // device is the source and lists destinations. The module's own id changes sides accordingly.
    if (device->isOutput()) {
      device->getFeedbackSources(entries);
      for (const std::string& e : entries) feedbackElement(out, e, m->getUID(), level);
    } else {
      device->getFeedbackDestinations(entries);
      for (const std::string& e : entries) feedbackElement(out, m->getUID(), e, level);
    }
  }
  if (ZimbleGroup* g = dynamic_cast<ZimbleGroup*>(m)) {
    std::vector<std::string> ids;
    childIds(g, ids);
    for (const std::string& id : ids) {
      if (Zimble* child = g->findZimble(id)) writeSelectionMIDIFeedback(out, child, level);
    }
  }
}

void XMLSerializer::writeSelectionOSCServers(std::string& out,
                                             const std::vector<std::string>& saved, int level) {
  OSCServerDirectory* directory = oscServerDirectory();
  std::vector<int32_t> ids;
  directory->getServerIds(ids);
  for (int32_t id : ids) {
    std::vector<std::string> exports, inside;
    directory->getExports(exports, id);
    for (const std::string& e : exports) {
      // Matches against the ids of the selected modules themselves; an export of a module inside a
      // selected group is not in that list.
      if (std::find(saved.begin(), saved.end(), e) != saved.end()) inside.push_back(e);
    }
    oscServerElement(out, id, inside, directory, level);
  }
}

namespace {
// Runs the writers of one selection; anything thrown ends them with the error message, and the
// caller still closes the document.
template <class Body>
bool guardedSelection(Body&& body) {
  try {
    body();
    return true;
  } catch (...) {
    showBoardFileError(kSaveSelectionError);
    return false;
  }
}
}  // namespace

// Closes the root and writes the text even when complete is false. The result is true only if the
// selection was complete and the stream is still good after the flush.
bool XMLSerializer::finishSelection(std::string& text, std::ostream& stream, bool complete) {
  text += "</ZimbleSelection>\n";
  writeWithCRLF(stream, text);
  stream.flush();
  if (!stream) logError("XMLSerializer: the selection could not be written completely");
  return complete && bool(stream);
}

bool XMLSerializer::saveSelection(const std::vector<Zimble*>& modules,
                                  const std::vector<ZimbleLink>& cables, std::ostream& stream) {
  logInfo("--saveSelection objects in");
  std::string out;
  const bool complete = writeSelection(modules, cables, out);
  const bool ok = finishSelection(out, stream, complete);
  logInfo("--saveSelection objects out");
  return ok;
}

// Replaces text. With no stream that could fail, the result depends on the writers alone.
bool XMLSerializer::saveSelection(const std::vector<Zimble*>& modules,
                                  const std::vector<ZimbleLink>& cables, std::string& text) {
  logInfo("--saveSelection objects in");
  std::string out;
  const bool complete = writeSelection(modules, cables, out);
  out += "</ZimbleSelection>\n";
  text.clear();
  appendWithCRLF(text, out);
  logInfo("--saveSelection objects out");
  return complete;
}

// Leaves the root element open, also after a failure, so each caller must append the closing tag.
// Modules come first, then cables, then the links that name modules by id.
bool XMLSerializer::writeSelection(const std::vector<Zimble*>& modules,
                                   const std::vector<ZimbleLink>& cables, std::string& out) {
  // The parent is taken from the first module only. When the list is empty or starts with null, or
  // the module has no group, the attribute is left out.
  ZimbleGroup* parent =
      modules.empty() || modules.front() == nullptr ? nullptr : modules.front()->getGroup();
  beginDocument(out);
  out += "<ZimbleSelection";
  if (parent != nullptr) attr(out, "parentGroup", parent->getUID());
  out += ">\n";
  return guardedSelection([&] {
    std::vector<std::string> saved;
    for (Zimble* m : modules) {
      if (m == nullptr) continue;
      // Must come before writeChild, which writes the module's attributes as CustomData.
      m->saveAttributes();
      writeChild(out, m, 1);
      saved.push_back(m->getUID());
    }
    for (const ZimbleLink& link : cables) writeLink(out, link, 1);
    std::set<std::string> written;
    // Modules are looked up again by id, and one that is no longer found is skipped without ending
    // the selection.
    for (const std::string& id : saved) {
      if (Zimble* m = Zimble::findByUID(id))
        writeSelectionParameterLinks(out, m, 1, true, &written);
    }
    for (const std::string& id : saved) {
      if (Zimble* m = Zimble::findByUID(id)) writeSelectionSyncLinks(out, m, 1);
    }
    for (const std::string& id : saved) {
      if (Zimble* m = Zimble::findByUID(id)) writeSelectionMIDIFeedback(out, m, 1);
    }
    writeSelectionOSCServers(out, saved, 1);
  });
}

bool XMLSerializer::saveSingleSelection(Zimble* m, std::ostream& stream) {
  logInfo("--saveSingleSelection in");
  if (m != nullptr) m->saveAttributes();
  std::string out;
  beginDocument(out);
  out += "<ZimbleSelection>\n";
  const bool complete = guardedSelection([&] {
    // Thrown inside the guard, so the stream still receives a closed, empty selection and the
    // caller gets false.
    if (m == nullptr) throw std::runtime_error("no module");
    writeChild(out, m, 1);
    if (ZimbleGroup* g = m->getGroup()) {
      std::vector<ZimbleLink> links;
      // Takes every cable of m from its group, although the module at the other end is not part of
      // this document.
      g->getLinksOf(m->getUID(), links);
      for (const ZimbleLink& link : links) writeLink(out, link, 1);
    }
    writeSelectionParameterLinks(out, m, 1, false, nullptr);
    writeSelectionSyncLinks(out, m, 1);
  });
  const bool ok = finishSelection(out, stream, complete);
  logInfo("--saveSingleSelection group out");
  return ok;
}

bool XMLSerializer::saveSelectionGroup(ZimbleGroup* g, std::ostream& stream, bool voice) {
  logInfo("--saveSelection group in");
  if (g != nullptr) g->saveAttributes();
  // writeGui reads this: for a voice every editor is written as hidden, whatever its window shows.
  openEditors_ = !voice;
  std::string out;
  beginDocument(out);
  out += "<ZimbleSelection>\n";
  const bool complete = guardedSelection([&] {
    if (g == nullptr) throw std::runtime_error("no group");
    writeZimbleGroup(out, g, 1);
    // The group's inner cables are already inside its ZimbleGroup element; here they are repeated
    // directly under the root.
    for (const ZimbleLink& link : g->getLinks()) writeLink(out, link, 1);
    if (voice) {
      // With voice set, only links with both ends within g are written, and no sync links. The
      // other branch also keeps links whose listener lies outside the group.
      writeParameterLinks(out, g, 1, true);
    } else {
      writeSelectionParameterLinks(out, g, 1, false, nullptr);
      writeSelectionSyncLinks(out, g, 1);
    }
  });
  const bool ok = finishSelection(out, stream, complete);
  logInfo("--saveSelection group out");
  return ok;
}

}  // namespace korvane
