#pragma once
// How controls that play a role in a panel report to the panel's owner. A role container (a view
// container whose child controls carry role names) is handed one role listener and tells it
// which role changed; the expand-view button hands the listener on to the container of the panel
// it opens. The containers and listeners themselves live with their owners. GUI thread only.

namespace VSTGUI {

class CControl;

class CZ01RoleControlListener {
 public:
  virtual ~CZ01RoleControlListener() = default;
  // The control playing role changed through a user gesture.
  virtual void roleControlChanged(const char* role, CControl* control) = 0;
  // The control playing role changed otherwise; answered like a user change unless overridden.
  virtual void roleControlValueChanged(const char* role, CControl* control) {
    roleControlChanged(role, control);
  }
};

class CZ01RoleControlContainer {
 public:
  virtual ~CZ01RoleControlContainer() = default;
  virtual void setRoleControlListener(CZ01RoleControlListener* listener) = 0;
};

}  // namespace VSTGUI
