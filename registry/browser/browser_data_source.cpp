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
  stringToLower(text, text_);
}

bool BrowserDataSourceFilterItemName::accepts(BrowserDataSource& source, uint64_t id) {
  std::string details;
  if (!source.details(id, details)) return false;
  stringToLower(details, details);
  return details.find(text_) != std::string::npos;
}

}  // namespace korvane
