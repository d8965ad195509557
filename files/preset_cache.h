#pragma once
// The presets read from each distinct compressed preset block during one whole-board load, so
// that copies of a module (or of a saved group) are decoded once. A hit needs the module type,
// the declared size, the checksum and the block text itself to be equal, so two different blocks
// can never share an entry. Used only on the thread that loads the board; no lock.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace korvane {

struct CachedPresetEntry {
  int32_t id = 0;
  std::string value;
  double userMin = 0.0, userMax = 0.0, mutationFactor = 0.0;
  bool locked = false;
};

struct CachedPreset {
  std::string name;
  bool isStatic = false;
  std::vector<CachedPresetEntry> entries;
  std::map<std::string, std::string> attributes;
};

struct CachedPresetBlock {
  std::string type;
  uint32_t uSize = 0;
  int64_t checkSum = 0;
  std::string data;  // the base64 text of the block
  std::vector<CachedPreset> presets;
};

class PresetCache {
 public:
  static PresetCache& instance();

  // The first block with exactly this key and text, or null.
  const CachedPresetBlock* find(const std::string& type, uint32_t uSize, int64_t checkSum,
                                const std::string& data) const;
  void add(std::unique_ptr<CachedPresetBlock> block);
  void clear();
  size_t size() const { return blocks_.size(); }

 private:
  std::vector<std::unique_ptr<CachedPresetBlock>> blocks_;
};

}  // namespace korvane
