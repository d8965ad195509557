#pragma once
// TinyXML glue shared by the readers and writers: reading a file, parsing with white space kept
// and CR LF read as LF, element texts and attributes by the reading rules, and the CR LF output
// of documents assembled with LF line ends.

#include <ostream>
#include <string>

class TiXmlDocument;
class TiXmlElement;

namespace korvane {

// Deepest element nesting read. TinyXML parses, copies and frees elements recursively, so a
// document nested thousands deep would overflow the stack. No saved document comes near: groups
// nest at most XMLSerializer::kMaxGroupDepth levels of one or two elements each (an adapter
// holds its group), and a module's content adds a few more.
inline constexpr int kMaxElementDepth = 256;

// The whole file; false (nothing changed) when it cannot be read.
bool readXMLFile(const std::string& path, std::string& text);
// Parses with white-space condensing off, after turning CR LF and lone CR into LF. Elements
// nested deeper than kMaxElementDepth are left out with all they hold, before TinyXML sees
// them. False when something was left out or TinyXML reports an error (the document then holds
// what was parsed before the error); error, when given, then receives what went wrong.
bool parseXMLText(TiXmlDocument& document, const std::string& text,
                  std::string* error = nullptr);

// The text of the element's first child when that is a text node; "" otherwise.
std::string elementText(const TiXmlElement* element);
// The attribute, with an empty value counting as missing (null).
const char* attributeOf(const TiXmlElement* element, const char* name);
std::string attributeText(const TiXmlElement* element, const char* name);

// Writes text with every LF as CR LF.
void writeWithCRLF(std::ostream& stream, const std::string& text);
void appendWithCRLF(std::string& out, const std::string& text);

// Writes an element tree the way the board writer lays out its own elements (one tab per level,
// attributes in their order and escaped, texts on the line of their tags, "/>" for empty
// elements other than the text elements "Parameter", "CustomData" and "Presets"), LF line ends.
void appendElement(std::string& out, const TiXmlElement* element, int level);

}  // namespace korvane
