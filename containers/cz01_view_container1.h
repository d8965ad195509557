#pragma once
// The role container: a view container whose child controls carry role names. It listens to its
// role controls and tells one role listener which role changed, so that the owner of a group of
// controls hears roles instead of wiring each control by tag. The roles "onOff" and
// "onOffReversed" name the control that switches the container between its active look and a
// dimmed one (overlay rectangles filled over the children); "colorChange" names the control whose
// value selects colour sets from colour ranges. User gestures also reach a forward listener as
// whole edit gestures. GUI thread only.

#include <cfloat>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "controls/cz01_expanding_views.h"
#include "controls/cz01_role_control.h"
#include "toolkit/control.h"
#include "toolkit/view_container.h"

namespace VSTGUI {

class CFrame;

struct RoleContainerDesc {
  CFrame* frame = nullptr;
  CRect rect;
  CColor backgroundColor = colorTransparent;
  // Filled over the children while the container is inactive (container coordinates).
  CRect overlayRect;
  CColor overlayColor = colorTransparent;
  // Filled too while inactive, when not empty.
  CRect secondOverlayRect;
};

// One colour entry of a colour range: two texts and attributes, meaning what the colour listener
// makes of them.
struct RoleColorEntry {
  std::string first;
  std::string second;
  std::map<std::string, std::string> attributes;
  bool operator<(const RoleColorEntry& o) const {
    return std::tie(first, second, attributes) < std::tie(o.first, o.second, o.attributes);
  }
};

// Told the entries of the colour range the colour control's value falls in.
class CZ01RoleColorListener {
 public:
  virtual ~CZ01RoleColorListener() = default;
  // An entry of the first range map.
  virtual void colorEntryChosen(const std::string& first, const std::string& second,
                                const std::map<std::string, std::string>& attributes) = 0;
  // An entry of the second range map.
  virtual void secondColorEntryChosen(const std::string& first, const std::string& second,
                                      const std::map<std::string, std::string>& attributes) = 0;
};

class CZ01ViewContainer1 : public CViewContainer,
                           public CZ01ControlListenerPart,
                           public CZ01ValueListenerPart,
                           public CZ01RoleControlContainer {
 public:
  using ColorRanges = std::map<std::pair<double, double>, std::set<RoleColorEntry>>;

  CZ01ViewContainer1(const RoleContainerDesc& desc, CControlListener* forwardListener);
  ~CZ01ViewContainer1() override = default;

  void drawRect(CDrawContext* context, const CRect& updateRect) override;
  bool isTypeOf(const char* name) const override;
  void setActive(bool state) override;
  void setZoom(double factor) override;

  void setRoleControlListener(CZ01RoleControlListener* listener) override { roleListener = listener; }

  // Listens to control and gives it role (none: listening only). The caller adds the control as
  // a child itself.
  void addRoleControl(const char* role, CControl* control);
  void addDependentView(CView* view) { dependentViews.push_back(view); }
  void setColorListener(CZ01RoleColorListener* listener) { colorListener = listener; }
  void addColorRanges(double low, double high, const std::set<RoleColorEntry>& entries);
  void addSecondColorRanges(double low, double high, const std::set<RoleColorEntry>& entries);
  // Re-applies the on/off and colour logic to the present control values.
  void refresh();

  const RoleContainerDesc& getDesc() const { return desc; }
  CControl* getOnOffControl() const { return onOffControl; }
  CControl* getColorControl() const { return colorControl; }
  const std::map<std::string, CControl*>& getRoles() const { return roles; }

 private:
  // A user gesture of a child control.
  void controlChanged(CControl* control) override;
  // A programmatic setValue of a child control.
  void controlValueChanged(CControl* control) override;
  // On/off or colour logic when control is one of those; answers whether it was.
  bool applySpecialRole(CControl* control);
  double onValue() const;
  double offValue() const;
  void applyOnOff();
  void applyColor();
  // The role control plays, or null.
  const char* roleOf(CControl* control) const;

  RoleContainerDesc desc;
  CControlListener* forwardListener = nullptr;
  CControl* onOffControl = nullptr;
  CControl* colorControl = nullptr;
  bool reversed = false;
  std::vector<CView*> dependentViews;
  CRect zoomedOverlayRect;
  CRect zoomedSecondOverlayRect;
  std::map<std::string, CControl*> roles;
  CZ01RoleControlListener* roleListener = nullptr;
  CZ01RoleColorListener* colorListener = nullptr;
  ColorRanges colorRanges;
  ColorRanges secondColorRanges;
  double lastColorValue = DBL_MAX;
};

}  // namespace VSTGUI
