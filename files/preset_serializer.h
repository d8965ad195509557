#pragma once
// Module presets as text: the preset document (root "ZimblePresets") of ".zprs" files, and the
// compressed "Presets" block that module and group elements of board files carry (the same
// document with LF line ends padded with zero bytes to its CR LF size, deflated, base64 encoded,
// beside its size and the signed byte sum of the compressed bytes).
//
// One object per operation, on the calling thread. While useCache is set (whole-board loads),
// decoded blocks go through the PresetCache, which the destructor empties.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "runtime/serializer_base.h"

class TiXmlElement;

namespace korvane {

class Parameter;
class Zimble;
struct CachedPresetBlock;
struct PresetEntry;

class PresetSerializer : public SerializerBase {
 public:
  // Largest uncompressed size a block may declare; larger ones are refused unread.
  static constexpr uint32_t kMaxBlockSize = 64u << 20;

  PresetSerializer() = default;
  ~PresetSerializer() override;

  static void appendEscaped(std::string& out, std::string_view text);
  static void writeEscaped(std::ostream& stream, std::string_view text);

  // The preset document of the module with the given line end ("\n" in blocks, "\r\n" in files).
  static void presetDocument(std::string& out, Zimble* module, const char* lineEnd);
  // The document with CR LF line ends onto the stream, flushed; false when the stream failed.
  bool writePresets(std::ostream& stream, Zimble* module);

  struct CacheKey {
    std::string type;
    uint32_t uSize = 0;
    int64_t checkSum = 0;
    std::string data;
  };
  // Replaces the module's presets by the document's (root "ZimblePresets").
  void readPresets(TiXmlElement* root, Zimble* module, const CacheKey* key);

  // False (with an error line) when the file cannot be written completely.
  bool savePresetsToFile(Zimble* module, const std::string& path);
  void loadPresetsFromFile(Zimble* module, const std::string& path);
  bool presetsBelongsToZimble(Zimble* module, const std::string& path);

  // What replacePresetsFromFile found in the file.
  enum class FileLoad { Loaded, Unreadable, OtherType, NoPresets };
  // Reads the whole file first; replaces the module's presets with the file's only when it is
  // for this module's type and holds at least one preset. Otherwise the module's presets stay
  // as they were. Logs, shows nothing.
  FileLoad replacePresetsFromFile(Zimble* module, const std::string& path);

  // The "Presets" element at indent tabs, LF-terminated, appended to out; nothing without
  // presets. False when zlib failed (nothing written then).
  bool appendPresetsBlock(std::string& out, Zimble* module, int indent);
  bool savePresetsToStreamCompressed(std::ostream& stream, Zimble* module, int indent);
  void loadPresetsFromStreamCompressed(TiXmlElement* element, Zimble* module);

  void setUseCache(bool on) { useCache_ = on; }
  bool usesCache() const { return useCache_; }

  // Whether a document of type documentType belongs to modules of type moduleType.
  static bool typesMatch(const std::string& documentType, const std::string& moduleType);

 private:
  bool useCache_ = false;
};

// The user's preset folder ("presets" in the program's user folder, programUserFolder; empty
// when there is none) and the factory one (the setting "Application.baseDir_x64", then
// "presets"; out is left as passed when it is missing).
void presetsFolder(std::string& out);
void factoryPresetsFolder(std::string& out);

// Whether a preset block stores the entry: parameters marked disabled (file choosers and the
// like) only with their saved state.
bool presetStoresEntry(const Parameter* parameter, const PresetEntry& entry);

// Shows an error text through the application (when it has installed its UI) and logs it.
void showBoardFileError(const std::string& text);

}  // namespace korvane
