#pragma once
// TinyXML glue shared by the readers and writers: reading a file, parsing with white space kept
// and CR LF read as LF, element texts and attributes by the reading rules, and the CR LF output
// of documents assembled with LF line ends.

#include <ostream>
#include <string>

class TiXmlDocument;
class TiXmlElement;

namespace korvane {

// The whole file; false (nothing changed) when it cannot be read.
bool readXMLFile(const std::string& path, std::string& text);
// Parses with white-space condensing off, after turning CR LF and lone CR into LF. False when
// TinyXML reports an error (the document then holds what was parsed before the error).
bool parseXMLText(TiXmlDocument& document, const std::string& text);
// "message (line n, column m)" of a failed parse.
std::string parseErrorText(const TiXmlDocument& document);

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
