#pragma once
// Group catalogues: the list of saved groups (".zgrp" files) by name, type id, author, palette
// path, version and download location, in one XML format ("Catalog" root, one "CatalogEntry"
// element per group). It serves the remote catalogue of the Group Manager and the group
// factory's local cache "groups.cache".
//
// Reading goes through TinyXML and is lenient: any root name, only elements named exactly
// "CatalogEntry" count, missing attributes read as empty (versions 1.0, program version 0.9).
// Texts are byte strings, written without conversion; the declaration names ISO-8859-1.
//
// The progress window and the message boxes of the scan come through the installed CatalogUI
// (none installed: nothing is shown, the summary goes to the log). GUI thread only.

#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/serializer_base.h"

namespace korvane {

class CatalogEntry {
 public:
  CatalogEntry() = default;
  CatalogEntry(std::string name, std::string type, std::string description, std::string email,
               std::string author, std::string url, std::string displayPath, uint32_t versionMajor,
               uint32_t versionMinor, uint32_t programVersionMajor, uint32_t programVersionMinor);

  const std::string& getName() const { return name; }
  const std::string& getDescription() const { return description; }
  const std::string& getEmail() const { return email; }
  const std::string& getUrl() const { return url; }
  const std::string& getAuthor() const { return author; }
  const std::string& getDisplayPath() const { return displayPath; }
  const std::string& getType() const { return type; }
  void getVersion(uint32_t& major, uint32_t& minor) const {
    major = versionMajor;
    minor = versionMinor;
  }
  void getProgramVersion(uint32_t& major, uint32_t& minor) const {
    major = programVersionMajor;
    minor = programVersionMinor;
  }

  std::string name;
  std::string description;
  std::string email;
  // Remote entries: the download location (absolute, or relative to the catalogue's folder);
  // local entries: the full path of the group file.
  std::string url;
  std::string author;
  std::string displayPath;
  std::string type;
  uint32_t versionMajor = 0;
  uint32_t versionMinor = 0;
  uint32_t programVersionMajor = 0;
  uint32_t programVersionMinor = 0;
};

class CatalogException : public std::exception {
 public:
  explicit CatalogException(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// A progress window shown by the program; closed when destroyed.
class CatalogProgress {
 public:
  virtual ~CatalogProgress() = default;
  // Shows value (0 .. maximum) and, when not empty, the message. False when the user asked to
  // cancel.
  virtual bool update(int value, const std::string& message) = 0;
};

// What the catalogue code asks of the program's windows.
class CatalogUI {
 public:
  virtual ~CatalogUI() = default;
  // A progress window, or null when none can be shown. canCancel offers a cancel button.
  virtual std::unique_ptr<CatalogProgress> openProgress(const std::string& title,
                                                        const std::string& message, int maximum,
                                                        bool canCancel) = 0;
  // A message box with OK that waits for the user's answer (error or information kind).
  virtual void showMessage(const std::string& text, bool error) = 0;
  // An OK / Cancel question; true for OK.
  virtual bool askOkCancel(const std::string& caption, const std::string& text) = 0;
};

// The setting "Catalog.CAFile": certificate authorities for catalogue transfers (empty: the
// system's).
std::string catalogCAFile();

// The installed windows (not owned), or null.
CatalogUI* catalogUI();
void setCatalogUI(CatalogUI* ui);

// "1.10" -> (1, 10); a text without "." gives the defaults. Each part reads like strtol.
void parseCatalogVersion(const std::string& text, uint32_t defaultMajor, uint32_t defaultMinor,
                         uint32_t& major, uint32_t& minor);
// The six text attributes' escaping: '"', '&', '<' and '>' as entities, all else unchanged.
std::string escapeCatalogText(const std::string& text);

class CatalogSerializer : public SerializerBase {
 public:
  // The user agent of catalogue transfers.
  static constexpr const char* kUserAgent = "Linux 0.1207";

  // Appends the entries of the catalogue at source (a URL when fromUrl, else a file path).
  // A URL transfer that fails (HTTP errors included) or a fetched document that does not parse
  // throws CatalogException. A file that is missing or does not parse adds nothing.
  void load(const std::string& source, std::vector<CatalogEntry>& entries, bool fromUrl);
  // A file that exists but does not parse throws CatalogException (the group cache's reader,
  // which then runs a full scan); a missing file adds nothing.
  void loadStrict(const std::string& path, std::vector<CatalogEntry>& entries);
  // The entries of a catalogue document held in text; false when it does not parse.
  bool loadText(const std::string& text, std::vector<CatalogEntry>& entries);
  // Writes the catalogue file at path (through a temporary file moved into place). False, with
  // an error line, when it cannot be written.
  bool save(const std::vector<CatalogEntry>& entries, const std::string& path);
  // The catalogue document as text.
  static std::string toText(const std::vector<CatalogEntry>& entries);
  // One entry per readable group file, in the set's order.
  std::vector<CatalogEntry> buildFromFiles(const std::set<std::string>& paths, bool showProgress,
                                           bool showSummary);
  // Appends to added every remote entry whose type no local entry has, and to updates every
  // remote entry newer than the first local entry of its type.
  void compare(const std::vector<CatalogEntry>& local, const std::vector<CatalogEntry>& remote,
               std::vector<CatalogEntry>& updates, std::vector<CatalogEntry>& added);
};

}  // namespace korvane
