#pragma once
// A view container that shows, hides, enables or disables views (or draw shapes) by conditions
// on the values of named controls: for example a view shown while a knob is above 0.5, or enabled
// while a label reads a given text. The conditions live in VisibilityBase; the container listens
// to the registered controls and evaluates a control's conditions whenever its value (or its
// secondary value) changes. User gestures are passed on to a forward listener. GUI thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "controls/cz01_expanding_views.h"
#include "toolkit/control.h"
#include "toolkit/view_container.h"

namespace VSTGUI {

class CDrawShape;
class CFrame;

struct VisibilityCondition {
  enum Kind : int32_t {
    kNone = 0,
    kBetween = 1,  // low <= x <= high
    kEqual = 2,
    kLess = 3,
    kLessOrEqual = 4,
    kGreater = 5,
    kGreaterOrEqual = 6,
    kDifferent = 7,
    kOneOf = 8,
  };
  CView* targetView = nullptr;
  CDrawShape* targetShape = nullptr;  // acted on when there is no target view
  int32_t kind = kNone;
  bool controlsActive = false;  // the result sets the active state, else the visibility
  double low = 0;
  double high = 0;
  std::vector<double> numberList;
  bool textCondition = false;  // compares a label's text
  std::string text;
  std::string secondText;  // kept, not compared
  std::vector<std::string> textList;
};

// The kind a condition keyword names: "availability_" in it makes the condition set the active
// state; its operator is the first of "gtelte", "gte", "gt", "lte", "lt", "eq", "diff" in it.
struct VisibilityKeyword {
  int32_t kind = VisibilityCondition::kNone;
  bool controlsActive = false;
};
VisibilityKeyword parseVisibilityKeyword(const std::string& keyword);

// Whether a condition holds for a value, or for a label's text.
bool visibilityConditionHolds(const VisibilityCondition& condition, double value);
bool visibilityConditionHolds(const VisibilityCondition& condition, const std::string& text);

class VisibilityBase {
 public:
  virtual ~VisibilityBase() = default;
  // The owner listens to control.
  virtual void linkControl(CControl* control) = 0;

  // Names control (a name keeps its first control; null is ignored) and links it.
  void registerControl(const std::string& name, CControl* control);

  // Conditions on the registered control name (an unknown name adds nothing; so does a keyword
  // a form does not take). Each form acts on a target view or on a draw shape.
  void addCondition(const std::string& name, const std::string& keyword, double low, double high,
                    CView* target);
  void addCondition(const std::string& name, const std::string& keyword, double low, double high,
                    CDrawShape* target);
  // Numeric list, with "eq" or "availability_eq" only.
  void addCondition(const std::string& name, const std::string& keyword,
                    const std::vector<double>& numbers, CView* target);
  void addCondition(const std::string& name, const std::string& keyword,
                    const std::vector<double>& numbers, CDrawShape* target);
  // Text, with the operators "eq" and "diff" only.
  void addCondition(const std::string& name, const std::string& keyword, const std::string& text,
                    const std::string& secondText, CView* target);
  void addCondition(const std::string& name, const std::string& keyword, const std::string& text,
                    const std::string& secondText, CDrawShape* target);
  // Text list, with "eq" or "availability_eq" only.
  void addCondition(const std::string& name, const std::string& keyword,
                    const std::vector<std::string>& texts, CView* target);
  void addCondition(const std::string& name, const std::string& keyword,
                    const std::vector<std::string>& texts, CDrawShape* target);

  // Evaluates every condition with its control's present value or text.
  void updateAll();
  // Evaluates control's conditions with its value (or its secondary value).
  void evaluate(CControl* control, bool secondary = false);

  const std::map<std::string, CControl*>& getControls() const { return controls; }
  const std::multimap<CControl*, VisibilityCondition>& getConditions() const { return conditions; }

 private:
  // The named control and the parsed keyword, or null when the name is unknown or the form does
  // not take the keyword.
  CControl* conditionControl(const std::string& name, const std::string& keyword, bool listForm,
                             bool textForm, VisibilityKeyword& parsed) const;
  template <class Target>
  void addNumeric(const std::string& name, const std::string& keyword, double low, double high,
                  const std::vector<double>* numbers, Target* target);
  template <class Target>
  void addText(const std::string& name, const std::string& keyword, const std::string* text,
               const std::string* secondText, const std::vector<std::string>* texts,
               Target* target);
  void insert(CControl* control, VisibilityCondition condition, CView* target);
  void insert(CControl* control, VisibilityCondition condition, CDrawShape* target);

  std::map<std::string, CControl*> controls;
  std::multimap<CControl*, VisibilityCondition> conditions;
};

struct VisibilityContainerDesc {
  CFrame* frame = nullptr;
  CRect rect;
  CColor backgroundColor = colorTransparent;
  CColor inactiveBackgroundColor = colorTransparent;
};

class VisibilityContainer : public CViewContainer,
                            public CZ01ControlListenerPart,
                            public CZ01ValueListenerPart,
                            public VisibilityBase {
 public:
  VisibilityContainer(const VisibilityContainerDesc& desc, CControlListener* forwardListener);
  ~VisibilityContainer() override = default;

  void linkControl(CControl* control) override;
  void controlNotification(CControl* control, int32_t value) override;
  void secondaryValueChanged(CControl* control) override { evaluate(control, true); }

 private:
  void controlChanged(CControl* control) override;
  void controlValueChanged(CControl* control) override { evaluate(control); }

  CControlListener* forwardListener = nullptr;
};

}  // namespace VSTGUI
