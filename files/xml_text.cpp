#include "files/xml_text.h"

#include <tinyxml.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "files/board_format.h"
#include "runtime/files.h"

namespace korvane {

bool readXMLFile(const std::string& path, std::string& text) {
  std::string systemPath;
  toSystemPath(path, systemPath);
  std::ifstream stream(systemPath, std::ios::binary);
  if (!stream) return false;
  std::string content((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  if (stream.bad()) return false;
  text.swap(content);
  return true;
}

bool parseXMLText(TiXmlDocument& document, const std::string& text) {
  std::string normalized;
  normalized.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      normalized += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\0') {
      break;  // TinyXML reads C strings
    } else {
      normalized += c;
    }
  }
  // The setting is process-wide in TinyXML: keep texts intact for this parse only.
  const bool condensed = TiXmlBase::IsWhiteSpaceCondensed();
  TiXmlBase::SetCondenseWhiteSpace(false);
  const char* end = document.Parse(normalized.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
  TiXmlBase::SetCondenseWhiteSpace(condensed);
  if (document.Error()) return false;
  while (end != nullptr && *end != 0 && std::isspace(static_cast<unsigned char>(*end))) ++end;
  if (end != nullptr && *end != 0) {
    document.SetError(TiXmlBase::TIXML_ERROR, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    return false;
  }
  // Text outside the root element (a document with something appended) is damage too.
  for (const TiXmlNode* node = document.FirstChild(); node != nullptr; node = node->NextSibling()) {
    if (node->ToText() == nullptr) continue;
    for (const char* c = node->Value(); *c != 0; ++c) {
      if (!std::isspace(static_cast<unsigned char>(*c))) {
        document.SetError(TiXmlBase::TIXML_ERROR, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
      }
    }
  }
  return true;
}

std::string parseErrorText(const TiXmlDocument& document) {
  std::ostringstream text;
  text << (document.ErrorDesc() ? document.ErrorDesc() : "error") << " (line "
       << document.ErrorRow() << ", column " << document.ErrorCol() << ")";
  return text.str();
}

std::string elementText(const TiXmlElement* element) {
  if (element == nullptr) return {};
  const TiXmlNode* child = element->FirstChild();
  if (child == nullptr || child->ToText() == nullptr) return {};
  return child->Value();
}

const char* attributeOf(const TiXmlElement* element, const char* name) {
  const char* value = element->Attribute(name);
  return value != nullptr && *value != 0 ? value : nullptr;
}

std::string attributeText(const TiXmlElement* element, const char* name) {
  const char* value = attributeOf(element, name);
  return value != nullptr ? value : std::string();
}

void appendWithCRLF(std::string& out, const std::string& text) {
  out.reserve(out.size() + text.size() + text.size() / 16);
  size_t start = 0;
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
    out.append(text, start, at - start);
    out += "\r\n";
    start = at + 1;
  }
  out.append(text, start, std::string::npos);
}

void writeWithCRLF(std::ostream& stream, const std::string& text) {
  std::string out;
  appendWithCRLF(out, text);
  stream.write(out.data(), std::streamsize(out.size()));
}

void appendElement(std::string& out, const TiXmlElement* element, int level) {
  out.append(size_t(level), '\t');
  out += '<';
  out += element->Value();
  for (const TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next()) {
    out += ' ';
    out += a->Name();
    out += "=\"";
    appendEscaped(out, a->Value());
    out += '"';
  }
  const TiXmlNode* first = element->FirstChild();
  const bool textElement = std::strcmp(element->Value(), "Parameter") == 0 ||
                           std::strcmp(element->Value(), "CustomData") == 0 ||
                           std::strcmp(element->Value(), "Presets") == 0;
  if (first == nullptr && !textElement) {
    out += "/>\n";
    return;
  }
  out += '>';
  if (first == nullptr || first->ToText() != nullptr) {
    if (first != nullptr) appendEscaped(out, first->Value());
  } else {
    out += '\n';
    for (const TiXmlElement* c = element->FirstChildElement(); c != nullptr;
         c = c->NextSiblingElement()) {
      appendElement(out, c, level + 1);
    }
    out.append(size_t(level), '\t');
  }
  out += "</";
  out += element->Value();
  out += ">\n";
}

}  // namespace korvane
