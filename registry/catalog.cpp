#include "registry/catalog.h"

#include <tinyxml.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "runtime/config_keys.h"
#include "runtime/download.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "runtime/strings.h"

namespace korvane {

namespace {

CatalogUI* installedCatalogUI = nullptr;

uint32_t readVersionPart(const std::string& text) {
  // strtol's reading: leading blanks, optional sign, digits up to the first non-digit.
  return static_cast<uint32_t>(std::strtol(text.c_str(), nullptr, 10));
}

std::string catalogAttribute(const TiXmlElement* element, const char* name) {
  const char* value = element->Attribute(name);
  return value != nullptr ? std::string(value) : std::string();
}

void readCatalogEntries(const TiXmlDocument& document, std::vector<CatalogEntry>& entries) {
  const TiXmlElement* root = document.FirstChildElement();
  if (root == nullptr) return;
  for (const TiXmlNode* node = root->FirstChild(); node != nullptr; node = node->NextSibling()) {
    const TiXmlElement* element = node->ToElement();
    if (element == nullptr || std::string(element->Value()) != "CatalogEntry") continue;
    CatalogEntry entry;
    entry.type = catalogAttribute(element, "type");
    entry.name = catalogAttribute(element, "name");
    entry.displayPath = catalogAttribute(element, "displayPath");
    entry.author = catalogAttribute(element, "author");
    entry.url = catalogAttribute(element, "url");
    entry.email = catalogAttribute(element, "email");
    parseCatalogVersion(catalogAttribute(element, "version"), 1, 0, entry.versionMajor,
                        entry.versionMinor);
    parseCatalogVersion(catalogAttribute(element, "zimbleVersion"), 0, 9, entry.programVersionMajor,
                        entry.programVersionMinor);
    if (const TiXmlNode* first = element->FirstChild(); first != nullptr && first->Value()) {
      entry.description = first->Value();
    }
    entries.push_back(std::move(entry));
  }
}

bool parseCatalogFile(const std::string& path, TiXmlDocument& document) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  document.Parse(guardedCString(text.str()).c_str());
  return !document.Error();
}

}  // namespace

std::string catalogCAFile() {
  std::string file;
  readRegistryString(settingsRoot, Catalog_CAFile, file);
  return file;
}

CatalogUI* catalogUI() { return installedCatalogUI; }
void setCatalogUI(CatalogUI* ui) { installedCatalogUI = ui; }

CatalogEntry::CatalogEntry(std::string name_, std::string type_, std::string description_,
                           std::string email_, std::string author_, std::string url_,
                           std::string displayPath_, uint32_t versionMajor_, uint32_t versionMinor_,
                           uint32_t programVersionMajor_, uint32_t programVersionMinor_)
    : name(std::move(name_)),
      description(std::move(description_)),
      email(std::move(email_)),
      url(std::move(url_)),
      author(std::move(author_)),
      displayPath(std::move(displayPath_)),
      type(std::move(type_)),
      versionMajor(versionMajor_),
      versionMinor(versionMinor_),
      programVersionMajor(programVersionMajor_),
      programVersionMinor(programVersionMinor_) {}

void parseCatalogVersion(const std::string& text, uint32_t defaultMajor, uint32_t defaultMinor,
                         uint32_t& major, uint32_t& minor) {
  const size_t point = text.find('.');
  if (point == std::string::npos) {
    major = defaultMajor;
    minor = defaultMinor;
    return;
  }
  major = readVersionPart(text.substr(0, point));
  minor = readVersionPart(text.substr(point + 1));
}

std::string escapeCatalogText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void CatalogSerializer::load(const std::string& source, std::vector<CatalogEntry>& entries,
                             bool fromUrl) {
  if (!fromUrl) {
    logInfo("CatalogSerializer::load start");
    TiXmlDocument document;
    if (parseCatalogFile(source, document)) readCatalogEntries(document, entries);
    logInfo("CatalogSerializer::load end");
    return;
  }
  DownloadRequest request;
  request.url = source;
  request.userAgent = kUserAgent;
  request.caFile = catalogCAFile();
  DownloadBuffer buffer;
  const DownloadResult result = downloadToMemory(request, buffer);
  if (!result.ok) {
    logErrorf("CURLCode: %d", result.curlCode);
    throw CatalogException(result.error);
  }
  logInfo("CatalogSerializer::load start CURL passed");
  if (buffer.size > 0) {
    TiXmlDocument document;
    document.Parse(guardedCString(std::string(buffer.data, buffer.size)).c_str());
    if (document.Error()) {
      const std::string why = std::string("The catalog could not be read: ") +
                              (document.ErrorDesc() ? document.ErrorDesc() : "");
      logError(why);
      throw CatalogException(why);
    }
    readCatalogEntries(document, entries);
  }
  logInfo("CatalogSerializer::load end");
}

void CatalogSerializer::loadStrict(const std::string& path, std::vector<CatalogEntry>& entries) {
  logInfo("CatalogSerializer::load start");
  if (!fileExists(path)) return;
  TiXmlDocument document;
  if (!parseCatalogFile(path, document)) {
    throw CatalogException(path + ": " +
                           (document.ErrorDesc() ? document.ErrorDesc() : "cannot be read"));
  }
  readCatalogEntries(document, entries);
  logInfo("CatalogSerializer::load end");
}

bool CatalogSerializer::loadText(const std::string& text, std::vector<CatalogEntry>& entries) {
  TiXmlDocument document;
  document.Parse(guardedCString(text).c_str());
  if (document.Error()) return false;
  readCatalogEntries(document, entries);
  return true;
}

std::string CatalogSerializer::toText(const std::vector<CatalogEntry>& entries) {
  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
  out +=
      "<Catalog xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:noNamespaceSchemaLocation='Catalog.xsd'>\n";
  for (const CatalogEntry& e : entries) {
    out += "\t<CatalogEntry";
    const std::pair<const char*, const std::string*> texts[] = {
        {"type", &e.type},     {"name", &e.name}, {"displayPath", &e.displayPath},
        {"author", &e.author}, {"url", &e.url},   {"email", &e.email}};
    for (const auto& [attribute, value] : texts) {
      out += ' ';
      out += attribute;
      out += "=\"" + escapeCatalogText(*value) + "\"";
    }
    out += " version=\"" + std::to_string(e.versionMajor) + "." + std::to_string(e.versionMinor) +
           "\"";
    out += " zimbleVersion=\"" + std::to_string(e.programVersionMajor) + "." +
           std::to_string(e.programVersionMinor) + "\"";
    // Escaped like the attributes so that a hand-given description keeps the file well formed.
    out += ">" + escapeCatalogText(e.description) + "</CatalogEntry>\n";
  }
  out += "</Catalog>\n";
  return out;
}

bool CatalogSerializer::save(const std::vector<CatalogEntry>& entries, const std::string& path) {
  const std::string text = toText(entries);
  const std::string part = path + ".part";
  bool ok = false;
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (out) {
      out.write(text.data(), std::streamsize(text.size()));
      out.flush();
      ok = bool(out);
    }
  }
  if (ok && std::rename(part.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    std::remove(part.c_str());
    logError("CatalogSerializer::save cannot write " + path);
  }
  return ok;
}

std::vector<CatalogEntry> CatalogSerializer::buildFromFiles(const std::set<std::string>& paths,
                                                            bool showProgress, bool showSummary) {
  logInfo("CatalogSerializer::buildFromFiles start");
  std::vector<CatalogEntry> result;
  int found = 0;
  CatalogUI* ui = showProgress ? catalogUI() : nullptr;
  std::unique_ptr<CatalogProgress> progress;
  if (ui != nullptr) {
    progress = ui->openProgress("Updating groups cache", "Processing: ", int(paths.size()), false);
  }
  int i = 0;
  for (const std::string& path : paths) {
    if (progress) progress->update(i, "Processing: " + path);
    ++i;
    TiXmlDocument document;
    if (!parseCatalogFile(path, document)) continue;
    const TiXmlElement* layout = document.FirstChildElement("BoardLayout");
    if (layout == nullptr) continue;
    const TiXmlElement* group = layout->FirstChildElement("ZimbleGroup");
    if (group == nullptr) continue;
    std::string fileName;
    fileNameOf(fileName, path, true);
    CatalogEntry entry;
    entry.name = catalogAttribute(group, "displayName");
    entry.type = catalogAttribute(group, "type");
    entry.author = catalogAttribute(group, "author");
    entry.displayPath = catalogAttribute(group, "displayPath");
    parseCatalogVersion(catalogAttribute(group, "version"), 1, 0, entry.versionMajor,
                        entry.versionMinor);
    if (entry.type.empty()) entry.type = "com.korvane.groups." + fileName;
    if (entry.name.empty()) entry.name = fileName;
    entry.url = path;
    entry.programVersionMajor = 1;
    entry.programVersionMinor = 0;
    result.push_back(std::move(entry));
    ++found;
  }
  logInfo("CatalogSerializer::buildFromFiles end");
  if (showProgress) {
    char summary[256];
    std::snprintf(summary, sizeof summary, "%d groups found", found);
    // The box goes with a shown progress window; without one (start-up) the count is logged.
    const bool shown = progress != nullptr;
    progress.reset();
    if (showSummary && ui != nullptr && shown) {
      ui->showMessage(summary, false);
    } else {
      logInfo(summary);
    }
  }
  return result;
}

void CatalogSerializer::compare(const std::vector<CatalogEntry>& local,
                                const std::vector<CatalogEntry>& remote,
                                std::vector<CatalogEntry>& updates,
                                std::vector<CatalogEntry>& added) {
  for (const CatalogEntry& r : remote) {
    const CatalogEntry* match = nullptr;
    for (const CatalogEntry& l : local) {
      if (l.type == r.type) {
        match = &l;
        break;
      }
    }
    if (match == nullptr) {
      added.push_back(r);
    } else if (r.versionMajor > match->versionMajor ||
               (r.versionMajor == match->versionMajor && r.versionMinor > match->versionMinor)) {
      updates.push_back(r);
    }
  }
}

}  // namespace korvane
