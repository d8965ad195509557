/*
 * Ties one scrolling row list to the controls, data sources, selection handlers and tag views
 * around it. Sources, handlers and tag views may arrive before or after the list is created: early
 * ones are stored and handed over by createBrowser, later ones are passed on at once. Controls are
 * registered under a command text that fixes their role, and the container becomes their listener.
 * When one changes, valueChanged finds the role by comparing pointers and acts on the list, and
 * changes it does not finish itself go to the forward listener.
 */
#include "containers/cz01_browser_container.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "toolkit/text_edit.h"

namespace VSTGUI {

namespace {

constexpr char kCommandTextFilter[] = "textFilter";
// A name ending in an underscore is a prefix with a number behind it; the others must match in
// full.
constexpr char kCommandProductFilter[] = "productFilter_";
constexpr char kCommandBaseFolder[] = "setBaseDirSource";
constexpr char kCommandBaseFolderRoot[] = "setBaseDirSource_";
constexpr char kCommandRefresh[] = "refresh";
constexpr char kCommandRandom[] = "selectRandomFile";

// A text equal to the prefix, with nothing behind it, also counts as a match.
bool browserCommandStartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// "%d" of the text after a command prefix: 0 when it does not start with a number.
int32_t browserCommandSigned(const char* text) {
  char* end = nullptr;
  // Reading stops at the first character that is not part of the number, so "12abc" gives 12.
  const long value = std::strtol(text, &end, 10);
  return end == text ? 0 : int32_t(value);
}

// "%u" of the text after a command prefix: all bits set when unreadable.
uint32_t browserCommandUnsigned(const char* text) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  return end == text ? UINT32_MAX : uint32_t(value);
}

}  // namespace

CZ01BrowserContainer::CZ01BrowserContainer(const ContainerDesc& description,
                                           CControlListener* forward)
    : CViewContainer(description.rect, description.parentFrame, nullptr),
      desc(description),
      forwardListener(forward) {
  setBackgroundColor(desc.backgroundColor);
  setTransparency(true);
}

CZ01BrowserContainer::~CZ01BrowserContainer() = default;

void CZ01BrowserContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
  CViewContainer::drawRect(context, updateRect);
}

bool CZ01BrowserContainer::isTypeOf(const char* name) const {
  return (name && std::strcmp(name, "CZ01BrowserContainer") == 0) ||
         CViewContainer::isTypeOf(name);
}

// Sets the control's role from its command. An unknown command gives it no role, but the container
// still listens to it, so its changes reach the forward listener.
void CZ01BrowserContainer::registerControl(const char* command, CControl* control) {
  if (!command || !control) return;
  if (std::strcmp(command, kCommandTextFilter) == 0) {
    filterTextControl = control;
    control->setValueListener(&quietValueListener);
  } else if (browserCommandStartsWith(command, kCommandProductFilter)) {
    const int32_t number = browserCommandSigned(command + std::strlen(kCommandProductFilter));
    // A number of 0, which also stands for an unreadable one, leaves the control without a filter
    // role.
    if (number != 0) productFilters[control] = number;
  } else if (std::strcmp(command, kCommandBaseFolder) == 0) {
    baseFolderControl = control;
  } else if (browserCommandStartsWith(command, kCommandBaseFolderRoot)) {
    const uint32_t root = browserCommandUnsigned(command + std::strlen(kCommandBaseFolderRoot));
    // All bits set marks an unreadable number, while 0 is a valid root here, unlike with the
    // product filters.
    if (root != UINT32_MAX) baseFolderRoots.emplace(control, root);
  } else if (std::strcmp(command, kCommandRefresh) == 0) {
    refreshControl = control;
  } else if (std::strcmp(command, kCommandRandom) == 0) {
    randomControl = control;
  }
  control->setListener(this);
}

void CZ01BrowserContainer::addControlEntry(CControl* control, int32_t a, int32_t b,
                                           const std::string& text) {
  controlEntries.emplace(control, std::make_tuple(a, b, text));
}

void CZ01BrowserContainer::createBrowser(const BrowserConfig& configuration) {
  if (browser) return;  // one list per container
  config = configuration;
  browser = new CZ01Browser(desc.parentFrame, config, this);
  // The list resizes along with the container only if the container itself has autosize flags.
  if (getAutosizeFlags() != 0) browser->setAutosizeFlags(kAutosizeAll);
  if (dropListener) browser->setDropListener(dropListener);
  addView(browser);
  if (dataSource) browser->setDataSource(dataSource, tagSource);
  for (BrowserSelectionHandler* handler : selectionHandlers) browser->addSelectionHandler(handler);
  // Tag views added earlier had no list to report to until now. They remain in tagViews, which is
  // still needed to give them a later tag source.
  for (CZ01TagSelectionTarget* view : pendingTagViews) view->setTagSelectionChangeListener(browser);
  pendingTagViews.clear();
}

void CZ01BrowserContainer::setDataSource(korvane::BrowserDataSource* source,
                                         korvane::BrowserDataTagSource* tags) {
  dataSource = source;
  tagSource = tags;
  if (browser) browser->setDataSource(source, tags);
  // Without a tag source the views are not told, and they keep the one they had.
  if (tags)
    for (CZ01TagSelectionTarget* view : tagViews) view->setTagSource(tags);
}

void CZ01BrowserContainer::addSelectionHandler(BrowserSelectionHandler* handler) {
  if (!handler) return;
  selectionHandlers.push_back(handler);
  if (browser) browser->addSelectionHandler(handler);
}

// The listener and the tag source are handed over independently, each as soon as it exists, so the
// view can be added at any stage of the setup.
void CZ01BrowserContainer::addTagSelectionView(CZ01TagSelectionTarget* view) {
  if (!view) return;
  if (browser)
    view->setTagSelectionChangeListener(browser);
  else
    pendingTagViews.push_back(view);
  tagViews.push_back(view);
  if (tagSource) view->setTagSource(tagSource);
}

void CZ01BrowserContainer::valueChanged(CControl* control) {
  if (!control) return;
  if (control == filterTextControl) {
    if (!browser) return;
    std::string text;
    // A control that is not a text edit leaves the text empty, which removes the name filter.
    if (control->isTypeOf("CTextEdit")) text = static_cast<CTextEdit*>(control)->getText();
    browser->replaceNameFilter(text);
    browser->refreshList();
    return;
  }
  // The change ends here: it neither alters the list nor reaches the forward listener.
  if (control == baseFolderControl) return;
  if (control == refreshControl) {
    if (dataSource && browser) {
      // The listing is forgotten before the rows are cut to the root, so a file source makes it
      // afresh instead of showing the old one.
      if (auto* files = dynamic_cast<BrowserFileListing*>(dataSource)) files->clearListing();
      browser->resetList();
    }
    return;
  }
  if (control == randomControl) {
    if (browser) browser->selectRandomItem();
    return;
  }
  if (productFilters.count(control)) {
    std::vector<int32_t> numbers;
    // Every product filter is read, not just the changed one, because the tag source takes the
    // whole set: with 3 and 7 switched on it gets both, with none an empty list.
    for (const auto& [filter, number] : productFilters)
      if (filter->getValue() == 1.0) numbers.push_back(number);
    if (browser && browser->getTagSource()) {
      browser->getTagSource()->setSelectedTags(0, numbers);
      // Product filters do not open folders by themselves; that stays tied to the name filter.
      browser->setExpandAll(browser->hasNameFilter());
    }
  }
  // Product filter changes arrive here too, after they were applied, as do those of controls
  // without a role above.
  if (forwardListener) forwardListener->valueChanged(control);
}

}  // namespace VSTGUI
