#pragma once
// One scanned VST3 class or bus configuration of a class, one VST 2.x plug-in that a VST3
// class replaces, and their cache lines: a record line has nine fields each followed by ";"
// (module path, name, vendor, type id, kind, simple mode, has-configuration, ins, outs), a
// replacement line three fields joined by ";" (VST 2.x id in decimal, its characters, class
// id). Text fields are escaped (hosts/common/cache_text.h). Lines come without line ends.

#include <cstdint>
#include <string>

namespace korvane {

struct VST3ClassRecord {
  std::string modulePath;
  std::string name;
  std::string vendor;
  std::string typeId;  // "{8-4-4-4-12}", for a configuration followed by "_<ins>_<outs>"
  int32_t kind = 0;    // 1 instrument
  int32_t hasIOConfig = 0;
  int32_t ins = 0;  // -1: the plug-in's default
  int32_t outs = 0;
  int32_t simpleMode = 0;

  bool operator==(const VST3ClassRecord&) const = default;
};

struct VST2ReplacementEntry {
  std::string vst2Id;       // unsigned decimal
  std::string vst2IdChars;  // up to four characters
  std::string classId;      // registry form

  bool operator==(const VST2ReplacementEntry&) const = default;
};

std::string formatVST3CacheLine(const VST3ClassRecord& record);
// False (out unchanged) when one of the first four ";" is missing.
bool parseVST3CacheLine(const std::string& line, VST3ClassRecord& out);

std::string formatReplacementLine(const VST2ReplacementEntry& entry);
// False for a line of other than three fields.
bool parseReplacementLine(const std::string& line, VST2ReplacementEntry& out);

}  // namespace korvane
