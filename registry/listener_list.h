#pragma once
// The listener vectors of the catalogue and the browser data sources: each
// listener at most once, removal of the first occurrence keeping the order.

#include <algorithm>
#include <vector>

namespace korvane {

template <class T>
void addListenerOnce(std::vector<T*>& listeners, T* listener) {
  if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) {
    listeners.push_back(listener);
  }
}

template <class T>
void removeListenerOnce(std::vector<T*>& listeners, T* listener) {
  auto it = std::find(listeners.begin(), listeners.end(), listener);
  if (it != listeners.end()) listeners.erase(it);
}

}  // namespace korvane
