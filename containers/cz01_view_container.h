#pragma once
// Named view containers and layouts, for editors whose panels are rearranged at run time.
// A CZ01ViewContainer is known to its manager by a name (and aliases) and owns one content view
// that can be shown in another named container (a click places it into the container named
// targetName; a content menu or the arrow keys choose what this container shows). The
// CZ01ViewContainerManager knows every named container, moves content views between them and
// keeps named layouts: each layout holds states, and a state says which named container goes
// into which host container. Names are compared case-insensitively (stored upper-cased); the
// content name "NONE" stands for no content. GUI thread only.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/font.h"
#include "toolkit/view.h"
#include "toolkit/view_container.h"

namespace VSTGUI {

class COptionMenu2;
class CFrame;
class CZ01ViewContainer;
class CZ01ViewContainerManager;
class CZ01ViewLayout;

// Upper-cases a container, layout or state name.
std::string namedViewKey(const std::string& name);

struct NamedContainerDesc {
  CFrame* frame = nullptr;
  CRect rect;
  CColor backgroundColor = colorTransparent;
  std::string name;
  // Shows this container's content when this container is clicked.
  std::string targetName;
  std::vector<std::string> aliases;
  // Shown while this container's content is shown elsewhere.
  CColor placedColor = colorTransparent;
  bool placedColorAsBackground = false;  // else filled over the whole view
  bool menuEnabled = false;
  CRect menuRect;  // relative to the container's origin
  CFontDesc* menuFont = defaultFont;
  CColor menuTextColor = colorWhite;
  CColor menuTextColorHighlighted = colorWhite;
  CColor menuTextColorInactive = colorGrey;
  int32_t menuTextAlign = 0;  // 0 left, 1 centre, 2 right
  // The content menu: container name to label, in name order.
  std::map<std::string, std::string> menuItems;
  double menuTextIndent = 0;
};

// Told when a named container's empty area is clicked.
class CZ01ViewContainerClickListener {
 public:
  virtual ~CZ01ViewContainerClickListener() = default;
  virtual void emptyAreaClicked(CZ01ViewContainer* container, int32_t value) = 0;
};

// Told what the host named like the layout shows, and when a state of the layout was applied.
class CZ01ViewLayoutListener {
 public:
  virtual ~CZ01ViewLayoutListener() = default;
  // view is "none" when the host shows nothing any more.
  virtual void hostedViewChanged(CZ01ViewLayout* layout, const std::string& host,
                                 const std::string& view) = 0;
  virtual void layoutStateApplied(CZ01ViewLayout* layout, const std::string& state) {
    (void)layout, (void)state;
  }
};

class CZ01ViewLayoutState {
 public:
  struct Placement {
    std::string target;
    std::string source;
    SettingsMap attributes;  // given to the source container when it is placed
  };

  CZ01ViewLayoutState(const std::string& name, CZ01ViewContainerManager* manager);
  virtual ~CZ01ViewLayoutState() = default;

  // False when the (target, source) pair is there already.
  bool addPlacement(const std::string& target, const std::string& source,
                    const SettingsMap& attributes = {});
  bool removePlacement(const std::string& target, const std::string& source);
  const std::vector<Placement>& placements() const { return placementList; }
  // Moves each source container into its target, in list order.
  bool apply();

  const std::string& getName() const { return name; }
  CZ01ViewLayout* getOwner() const { return owner; }
  void setOwner(CZ01ViewLayout* layout) { owner = layout; }
  // With the flag, a source whose content is shown elsewhere keeps that placement when moved.
  void setKeepFlag(bool state) { keepFlag = state; }
  bool getKeepFlag() const { return keepFlag; }

 private:
  // Takes the named container out of whatever holds it (hidden, listed as detached).
  void detach(const std::string& sourceName, CZ01ViewContainer* source);
  // Takes the view a host shows out of it.
  void detachHosted(const std::string& hostName);

  std::string name;
  std::vector<Placement> placementList;
  CZ01ViewContainerManager* manager;
  CZ01ViewLayout* owner = nullptr;
  bool keepFlag = false;
};

class CZ01ViewLayout {
 public:
  CZ01ViewLayout(const std::string& name, const std::string& category = {});
  virtual ~CZ01ViewLayout();
  CZ01ViewLayout(const CZ01ViewLayout&) = delete;
  CZ01ViewLayout& operator=(const CZ01ViewLayout&) = delete;

  // Takes the state (false, and the caller keeps it, when the name is there already).
  bool addState(CZ01ViewLayoutState* state);
  // Both delete the named state.
  bool removeState(const std::string& stateName);
  bool deleteState(const std::string& stateName);
  void listStates(std::vector<std::string>& out) const;
  // The state's result; false for an unknown name.
  bool applyState(const std::string& stateName);
  void addListener(CZ01ViewLayoutListener* listener);
  void removeListener(CZ01ViewLayoutListener* listener);

  const std::string& getName() const { return name; }
  const std::string& getCategory() const { return category; }
  const std::vector<CZ01ViewLayoutListener*>& getListeners() const { return listeners; }

 private:
  std::string name;
  std::string category;
  std::map<std::string, CZ01ViewLayoutState*> states;
  std::vector<CZ01ViewLayoutListener*> listeners;
};

class CZ01ViewContainerManager {
 public:
  CZ01ViewContainerManager() = default;
  virtual ~CZ01ViewContainerManager();
  CZ01ViewContainerManager(const CZ01ViewContainerManager&) = delete;
  CZ01ViewContainerManager& operator=(const CZ01ViewContainerManager&) = delete;

  bool registerContainer(CZ01ViewContainer* container);
  bool unregisterContainer(CZ01ViewContainer* container);
  void listContainerNames(std::vector<std::string>& out) const;
  void listContainers(std::vector<CZ01ViewContainer*>& out) const;
  CZ01ViewContainer* findContainer(const std::string& name) const;
  // Shows the source container's content view in the target container.
  bool placeContent(const std::string& target, const std::string& source);
  void removeContent(const std::string& target, const std::string& source);
  // Target to source; true only when every placement succeeds.
  bool placeContents(const std::map<std::string, std::string>& placements);
  // Takes the layout (false, and the caller keeps it, when its name is there already).
  bool addLayout(CZ01ViewLayout* layout);
  void deleteLayout(const std::string& name);
  void removeLayout(const std::string& name);
  CZ01ViewLayout* findLayout(const std::string& name) const;
  void addDetachedView(const std::string& name);
  void removeDetachedView(const std::string& name);
  // Deletes the listed containers that no host shows under another of their names.
  void deleteDetachedViews();
  void setDetachedViewsZoom(double factor);
  void queueLayoutState(const std::string& layout, const std::string& state);
  void applyQueuedLayoutStates();
  void setHostedView(const std::string& host, const std::string& view);
  void clearHostedView(const std::string& host, const std::string& view);
  bool getHostedView(const std::string& host, std::string& view) const;
  bool findHostOf(const std::string& view, std::string& host) const;

  // The source whose content the target shows.
  bool getPlacedContent(const std::string& target, std::string& source) const;
  bool isContentPlaced(const std::string& source) const;
  const std::vector<std::string>& getDetachedViews() const { return detachedViews; }
  void setName(const std::string& text) { name = text; }
  const std::string& getName() const { return name; }
  void setUserData(void* data) { userData = data; }
  void* getUserData() const { return userData; }

 private:
  void tellLayoutListeners(const std::string& host, const std::string& view);
  void dropFromCategories(CZ01ViewLayout* layout);

  std::map<std::string, CZ01ViewContainer*> containers;
  std::map<std::string, std::string> contentPlacements;  // target to source
  std::map<std::string, CZ01ViewLayout*> layouts;
  std::vector<std::string> detachedViews;
  std::vector<std::pair<std::string, std::string>> queuedStates;
  std::map<std::string, std::string> hostedViews;  // host to view
  std::multimap<std::string, CZ01ViewLayout*> layoutCategories;
  std::string name;
  void* userData = nullptr;
};

class CZ01ViewContainer : public CViewContainer {
 public:
  // Registers itself with manager (may be null).
  CZ01ViewContainer(const NamedContainerDesc& desc, CZ01ViewContainerManager* manager);
  ~CZ01ViewContainer() override;

  CMessageResult notify(CBaseObject* sender, const char* message) override;
  void drawRect(CDrawContext* context, const CRect& updateRect) override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const int32_t& buttons) override;
  int32_t onKeyDown(KeyCode& key) override;
  bool removed(CView* parent) override;
  bool isTypeOf(const char* name) const override;
  void setActive(bool state) override;
  void setZoom(double factor) override;
  using CViewContainer::addView;
  bool addView(CView* view) override;
  bool addView(CView* view, CView* before) override;
  CView* getViewAt(const CPoint& where, bool deep = false,
                   bool includeSelf = false) const override;

  // Upper-cased.
  const std::string& getName() const { return desc.name; }
  const std::vector<std::string>& getAliases() const { return desc.aliases; }
  const std::string& getTargetName() const { return desc.targetName; }
  const NamedContainerDesc& getDesc() const { return desc; }
  // Takes the view (released with this container; a previous one is released).
  void setContentView(CZ01ViewContainer* view);
  CZ01ViewContainer* getContentView() const { return contentView; }
  // Whether the content view is shown in some container.
  bool isContentAttached() const;
  void setClickListener(CZ01ViewContainerClickListener* listener) { clickListener = listener; }
  void setKeepPlacementOnRemove(bool state) { keepPlacementOnRemove = state; }
  bool getKeepPlacementOnRemove() const { return keepPlacementOnRemove; }
  void setHandleTakenClicks(bool state) { handleTakenClicks = state; }
  void setMenuPressTaken(bool state) { menuPressTaken = state; }
  bool isMenuHovered() const { return menuHovered; }
  COptionMenu2* getContentMenu() const { return contentMenu; }

 private:
  // The name of the content shown here, or empty.
  std::string placedHere() const;
  bool inMenuArea(const CPoint& local) const;
  void setMenuHovered(bool state);
  void openContentMenu(const CPoint& local);
  void releaseContentMenu();

  NamedContainerDesc desc;
  CZ01ViewContainerManager* manager;
  CZ01ViewContainer* contentView = nullptr;
  CZ01ViewContainerClickListener* clickListener = nullptr;
  bool keepPlacementOnRemove = false;
  bool handleTakenClicks = false;
  bool menuPressTaken = false;
  bool menuHovered = false;
  // This container took the press itself (no child did).
  bool pressTaken = false;
  bool clickPending = false;
  CRect zoomedMenuRect;
  double zoomedMenuTextIndent = 0;
  COptionMenu2* contentMenu = nullptr;  // holds a reference of its own while set
};

}  // namespace VSTGUI
