#include "files/xml_text.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "files/board_format.h"
#include "runtime/files.h"
#include "runtime/strings.h"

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

namespace {

bool startsWith(const std::string& text, size_t at, const char* prefix) {
  return text.compare(at, std::strlen(prefix), prefix) == 0;
}

// After the first occurrence of end at or behind from; the text's end when there is none.
size_t after(const std::string& text, size_t from, const char* end) {
  const size_t at = text.find(end, from);
  return at == std::string::npos ? text.size() : at + std::strlen(end);
}

// After the '>' that closes the tag starting at from; values quoted after '=' may hold '>'.
// selfClosing tells whether the tag ended in "/>".
size_t tagEnd(const std::string& text, size_t from, bool& selfClosing) {
  char previous = 0;  // last character other than white space
  for (size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if ((c == '"' || c == '\'') && previous == '=') {
      const size_t close = text.find(c, i + 1);
      if (close == std::string::npos) break;
      i = close;
      previous = c;
    } else if (c == '>') {
      selfClosing = previous == '/' && text[i - 1] == '/';
      return i + 1;
    } else if (!std::isspace(static_cast<unsigned char>(c))) {
      previous = c;
    }
  }
  selfClosing = false;
  return text.size();
}

// Leaves out of text every element that would lie deeper than maxDepth, with all it holds,
// reading the markup as TinyXML does: comments, CDATA sections, declarations and other "<?" and
// "<!" markup do not nest, an element starts with a letter, '_' or a byte above 126. Gives the
// line of the first element left out, 0 when nothing was.
size_t leaveOutTooDeep(std::string& text, int maxDepth) {
  std::string kept;
  size_t keptUpTo = 0;   // text before this position has been dealt with
  size_t cutFrom = std::string::npos;
  size_t firstLine = 0;
  int depth = 0;
  size_t i = text.find('<');
  while (i != std::string::npos && i < text.size()) {
    size_t next = 0;
    bool opens = false, closes = false;
    const unsigned char c = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (startsWith(text, i, "<!--")) {
      next = after(text, i + 4, "-->");
    } else if (startsWith(text, i, "<![CDATA[")) {
      next = after(text, i + 9, "]]>");
    } else if (c == '/') {
      next = after(text, i, ">");
      closes = true;
    } else if (std::isalpha(c) || c == '_' || c > 126) {
      bool selfClosing = false;
      next = tagEnd(text, i + 1, selfClosing);
      opens = true;
      if (cutFrom == std::string::npos && depth >= maxDepth) {
        cutFrom = i;
        if (firstLine == 0) {
          firstLine = 1 + size_t(std::count(text.begin(), text.begin() + long(i), '\n'));
        }
      }
      if (selfClosing) opens = false;
    } else {
      bool selfClosing = false;
      next = c == '?' ? tagEnd(text, i + 1, selfClosing) : after(text, i, ">");
    }
    if (opens) ++depth;
    if (closes && depth > 0) --depth;
    if (cutFrom != std::string::npos && depth <= maxDepth) {
      kept.append(text, keptUpTo, cutFrom - keptUpTo);
      keptUpTo = next;
      cutFrom = std::string::npos;
    }
    i = text.find('<', next);
  }
  if (firstLine == 0) return 0;
  if (cutFrom != std::string::npos) {
    kept.append(text, keptUpTo, cutFrom - keptUpTo);
  } else {
    kept.append(text, keptUpTo, std::string::npos);
  }
  text.swap(kept);
  return firstLine;
}

std::string parseErrorText(const TiXmlDocument& document) {
  std::ostringstream text;
  text << (document.ErrorDesc() ? document.ErrorDesc() : "error") << " (line "
       << document.ErrorRow() << ", column " << document.ErrorCol() << ")";
  return text.str();
}

}  // namespace

bool parseXMLText(TiXmlDocument& document, const std::string& text, std::string* error) {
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
  std::string problem;
  if (const size_t line = leaveOutTooDeep(normalized, kMaxElementDepth); line != 0) {
    problem = "elements nested deeper than " + std::to_string(kMaxElementDepth) +
              " levels left out (from line " + std::to_string(line) + ")";
  }
  auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = problem.empty() ? what : problem + "; " + what;
    return false;
  };
  // TinyXML steps over a UTF-8 sequence from its lead byte without looking for the terminator:
  // NULs behind the text keep every such step inside it.
  normalized.append(kCStringGuard, '\0');
  // The setting is process-wide in TinyXML: keep texts intact for this parse only.
  const bool condensed = TiXmlBase::IsWhiteSpaceCondensed();
  TiXmlBase::SetCondenseWhiteSpace(false);
  const char* end = document.Parse(normalized.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
  TiXmlBase::SetCondenseWhiteSpace(condensed);
  if (document.Error()) return fail(parseErrorText(document));
  while (end != nullptr && *end != 0 && std::isspace(static_cast<unsigned char>(*end))) ++end;
  if (end != nullptr && *end != 0) {
    document.SetError(TiXmlBase::TIXML_ERROR, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    return fail("text after the root element");
  }
  // Text outside the root element (a document with something appended) is damage too.
  for (const TiXmlNode* node = document.FirstChild(); node != nullptr; node = node->NextSibling()) {
    if (node->ToText() == nullptr) continue;
    for (const char* c = node->Value(); *c != 0; ++c) {
      if (!std::isspace(static_cast<unsigned char>(*c))) {
        document.SetError(TiXmlBase::TIXML_ERROR, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return fail("text outside the root element");
      }
    }
  }
  if (!problem.empty()) {
    if (error != nullptr) *error = problem;
    return false;
  }
  return true;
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
    appendEscapedAttribute(out, a->Value());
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
