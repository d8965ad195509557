#pragma once
// A module's named value as a written board holds it.

#include <string>

namespace testenv {

// The text between <CustomData name="key"> and the next tag ("" without one; the board's first
// such value).
inline std::string boardCustomData(const std::string& board, const std::string& key) {
  const std::string tag = "<CustomData name=\"" + key + "\">";
  const size_t at = board.find(tag);
  if (at == std::string::npos) return "";
  const size_t from = at + tag.size();
  return board.substr(from, board.find('<', from) - from);
}

}  // namespace testenv
