#pragma once
// One probed VST 2.x module kind and the two cache line formats: the VST cache (one line per
// kind, every field followed by ";") and the file list (path "|" size "|" stamp). Text fields
// are escaped (hosts/common/cache_text.h). Lines are given without their line end.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace korvane {

// A fault of a plug-in while the probe queried or closed it.
class VSTLoadingException : public std::exception {
 public:
  explicit VSTLoadingException(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

struct VSTPluginEntry {
  std::string dllPath;
  std::string fileName;  // file name without folder and ".so"
  std::string name;
  std::string vendor;
  std::string subFolder;  // folder below the scanned root, "/"-separated; empty in the root
  std::string typeId;     // signed decimal id, for a configuration "<id>_<ins>_<outs>"
  std::string fourCC;
  bool isSynth = false;
  uint32_t isConfiguration = 0;
  int32_t numInputs = 0;
  int32_t numOutputs = 0;

  bool operator==(const VSTPluginEntry&) const = default;
};

// The four bytes of an id, most significant first; bytes outside 0x20-0x7E become "_".
std::string fourCharText(int32_t id);

std::string formatVSTCacheLine(const VSTPluginEntry& entry);
// False (out unchanged) for a line without seven ";"-terminated text fields.
bool parseVSTCacheLine(const std::string& line, VSTPluginEntry& out);

struct FileListRow {
  std::string path;
  std::string size;
  std::string stamp;
};

std::string formatFileListLine(const FileListRow& row);
// False for a line of fewer than three "|"-separated parts; parts after the third are ignored.
bool parseFileListLine(const std::string& line, FileListRow& out);

}  // namespace korvane
