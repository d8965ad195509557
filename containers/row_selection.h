#pragma once
// Row selections kept in the order the rows were chosen (the browser and the assignment map).

#include <algorithm>
#include <cstdint>
#include <deque>

namespace VSTGUI {

inline bool rowSelected(const std::deque<int32_t>& selection, int32_t row) {
  return std::find(selection.begin(), selection.end(), row) != selection.end();
}

// A Control-click: takes a chosen row out, adds any other at the end.
inline void toggleRowSelection(std::deque<int32_t>& selection, int32_t row) {
  const auto it = std::find(selection.begin(), selection.end(), row);
  if (it != selection.end())
    selection.erase(it);
  else
    selection.push_back(row);
}

}  // namespace VSTGUI
