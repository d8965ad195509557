/*
 * Holds the shared parts of browser sources: listener lists for tree and tag changes, and the name
 * filter that asks a source for an item's path. Both notify methods walk a copy of their list, so
 * listeners can be added or removed during a round.
 */
#include "registry/browser/browser_data_source.h"

#include "registry/listener_list.h"
#include "runtime/strings.h"

namespace korvane {

void BrowserDataSource::addListener(BrowserDataSourceListener* listener) {
  addListenerOnce(listeners_, listener);
}

void BrowserDataSource::removeListener(BrowserDataSourceListener* listener) {
  removeListenerOnce(listeners_, listener);
}

void BrowserDataSource::notifyListeners() {
  // A copy: a listener may remove itself while it is told.
  const std::vector<BrowserDataSourceListener*> listeners = listeners_;
  for (BrowserDataSourceListener* listener : listeners) listener->dataSourceChanged(this);
}

BrowserDataSourceFilterItemName::BrowserDataSourceFilterItemName(const std::string& text) {
  // Lowered once here, so accept has only the path to lower: the text "OSC" finds "Sine Osc".
  stringToLower(text, text_);
}

bool BrowserDataSourceFilterItemName::accept(BrowserDataSource& source, uint64_t id) {
  // An id outside the tree leaves the path empty: only an empty text passes it.
  std::string path;
  source.getItemPath(id, path);
  stringToLower(path, path);
  return path.find(text_) != std::string::npos;
}

void BrowserDataTagSource::addListener(BrowserDataTagSourceListener* listener) {
  addListenerOnce(listeners_, listener);
}

void BrowserDataTagSource::removeListener(BrowserDataTagSourceListener* listener) {
  removeListenerOnce(listeners_, listener);
}

void BrowserDataTagSource::notifyListeners(int32_t category) {
  const std::vector<BrowserDataTagSourceListener*> listeners = listeners_;
  // A listener removed by another during the round is still called from the copy, so it must stay
  // alive until the round ends.
  for (BrowserDataTagSourceListener* listener : listeners) listener->tagsChanged(category, this);
}

}  // namespace korvane
