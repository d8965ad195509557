/*
 * Keeps decoded preset blocks in a list that is searched from the front.
 */
#include "files/preset_cache.h"

namespace korvane {

PresetCache& PresetCache::instance() {
  static PresetCache cache;
  return cache;
}

const CachedPresetBlock* PresetCache::find(const std::string& type, uint32_t uSize,
                                           int64_t checkSum, const std::string& data) const {
  for (const auto& block : blocks_) {
    // The numbers are compared first, so the long block text is compared only when they agree.
    if (block->uSize == uSize && block->checkSum == checkSum && block->type == type &&
        block->data == data) {
      return block.get();
    }
  }
  return nullptr;
}

void PresetCache::add(std::unique_ptr<CachedPresetBlock> block) {
  // Blocks are held by pointer, so one returned by find stays in place while others are added,
  // until clear.
  blocks_.push_back(std::move(block));
}

void PresetCache::clear() { blocks_.clear(); }

}  // namespace korvane
