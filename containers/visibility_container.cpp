#include "containers/visibility_container.h"

#include <algorithm>

#include "toolkit/draw_shape.h"
#include "toolkit/text_label.h"

namespace VSTGUI {

VisibilityKeyword parseVisibilityKeyword(const std::string& keyword) {
  VisibilityKeyword parsed;
  parsed.controlsActive = keyword.find("availability_") != std::string::npos;
  // Longer operators first: "gte" also holds "gt", "gtelte" holds "gte" and "lte".
  static const std::pair<const char*, int32_t> operators[] = {
      {"gtelte", VisibilityCondition::kBetween},   {"gte", VisibilityCondition::kGreaterOrEqual},
      {"gt", VisibilityCondition::kGreater},       {"lte", VisibilityCondition::kLessOrEqual},
      {"lt", VisibilityCondition::kLess},          {"eq", VisibilityCondition::kEqual},
      {"diff", VisibilityCondition::kDifferent},
  };
  for (const auto& [text, kind] : operators) {
    if (keyword.find(text) != std::string::npos) {
      parsed.kind = kind;
      break;
    }
  }
  return parsed;
}

bool visibilityConditionHolds(const VisibilityCondition& c, double x) {
  if (c.textCondition) return false;
  switch (c.kind) {
    case VisibilityCondition::kBetween: return c.low <= x && x <= c.high;
    case VisibilityCondition::kEqual: return x == c.low;
    case VisibilityCondition::kLess: return x < c.low;
    case VisibilityCondition::kLessOrEqual: return x <= c.low;
    case VisibilityCondition::kGreater: return x > c.low;
    case VisibilityCondition::kGreaterOrEqual: return x >= c.low;
    case VisibilityCondition::kDifferent: return x != c.low;
    case VisibilityCondition::kOneOf:
      return std::find(c.numberList.begin(), c.numberList.end(), x) != c.numberList.end();
    default: return false;
  }
}

bool visibilityConditionHolds(const VisibilityCondition& c, const std::string& text) {
  if (!c.textCondition) return false;
  switch (c.kind) {
    case VisibilityCondition::kEqual: return text == c.text;
    case VisibilityCondition::kDifferent: return text != c.text;
    case VisibilityCondition::kOneOf:
      return std::find(c.textList.begin(), c.textList.end(), text) != c.textList.end();
    default: return false;
  }
}

void VisibilityBase::registerControl(const std::string& name, CControl* control) {
  if (!control) return;
  controls.emplace(name, control);
  linkControl(control);
}

CControl* VisibilityBase::conditionControl(const std::string& name, const std::string& keyword,
                                           bool listForm, bool textForm,
                                           VisibilityKeyword& parsed) const {
  auto found = controls.find(name);
  if (found == controls.end()) return nullptr;
  parsed = parseVisibilityKeyword(keyword);
  if (listForm && keyword != "eq" && keyword != "availability_eq") return nullptr;
  if (!listForm && textForm && parsed.kind != VisibilityCondition::kEqual &&
      parsed.kind != VisibilityCondition::kDifferent)
    return nullptr;
  if (listForm) parsed.kind = VisibilityCondition::kOneOf;
  return found->second;
}

void VisibilityBase::insert(CControl* control, VisibilityCondition condition, CView* target) {
  condition.targetView = target;
  conditions.emplace(control, std::move(condition));  // after the control's earlier conditions
}

void VisibilityBase::insert(CControl* control, VisibilityCondition condition,
                            CDrawShape* target) {
  condition.targetShape = target;
  conditions.emplace(control, std::move(condition));
}

template <class Target>
void VisibilityBase::addNumeric(const std::string& name, const std::string& keyword, double low,
                                double high, const std::vector<double>* numbers, Target* target) {
  VisibilityKeyword parsed;
  CControl* control = conditionControl(name, keyword, numbers != nullptr, false, parsed);
  if (!control) return;
  VisibilityCondition c;
  c.kind = parsed.kind;
  c.controlsActive = parsed.controlsActive;
  c.low = low;
  c.high = high;
  if (numbers) c.numberList = *numbers;
  insert(control, std::move(c), target);
}

template <class Target>
void VisibilityBase::addText(const std::string& name, const std::string& keyword,
                             const std::string* text, const std::string* secondText,
                             const std::vector<std::string>* texts, Target* target) {
  VisibilityKeyword parsed;
  CControl* control = conditionControl(name, keyword, texts != nullptr, true, parsed);
  if (!control) return;
  VisibilityCondition c;
  c.kind = parsed.kind;
  c.controlsActive = parsed.controlsActive;
  c.textCondition = true;
  if (text) c.text = *text;
  if (secondText) c.secondText = *secondText;
  if (texts) c.textList = *texts;
  insert(control, std::move(c), target);
}

void VisibilityBase::addCondition(const std::string& name, const std::string& keyword,
                                  double low, double high, CView* target) {
  addNumeric(name, keyword, low, high, nullptr, target);
}
void VisibilityBase::addCondition(const std::string& name, const std::string& keyword,
                                  double low, double high, CDrawShape* target) {
  addNumeric(name, keyword, low, high, nullptr, target);
}
void VisibilityBase::addCondition(const std::string& name, const std::string& keyword,
                                  const std::vector<double>& numbers, CView* target) {
  addNumeric(name, keyword, 0, 0, &numbers, target);
}
void VisibilityBase::addCondition(const std::string& name, const std::string& keyword,
                                  const std::vector<double>& numbers, CDrawShape* target) {
  addNumeric(name, keyword, 0, 0, &numbers, target);
}
void VisibilityBase::addCondition(const std::string& name, const std::string& keyword,
                                  const std::string& text, const std::string& secondText,
                                  CView* target) {
  addText(name, keyword, &text, &secondText, nullptr, target);
}
void VisibilityBase::addCondition(const std::string& name, const std::string& keyword,
                                  const std::string& text, const std::string& secondText,
                                  CDrawShape* target) {
  addText(name, keyword, &text, &secondText, nullptr, target);
}
void VisibilityBase::addCondition(const std::string& name, const std::string& keyword,
                                  const std::vector<std::string>& texts, CView* target) {
  addText(name, keyword, nullptr, nullptr, &texts, target);
}
void VisibilityBase::addCondition(const std::string& name, const std::string& keyword,
                                  const std::vector<std::string>& texts, CDrawShape* target) {
  addText(name, keyword, nullptr, nullptr, &texts, target);
}

void VisibilityBase::evaluate(CControl* control, bool secondary) {
  auto [first, last] = conditions.equal_range(control);
  if (first == last) return;
  auto* label = dynamic_cast<CTextLabel*>(control);
  const char* labelText = label ? label->getText() : nullptr;
  const std::string text = labelText ? labelText : "";
  const double value = secondary ? control->getSecondaryValue() : control->getValue();
  for (auto at = first; at != last; ++at) {
    const VisibilityCondition& c = at->second;
    const bool holds =
        label ? visibilityConditionHolds(c, text) : visibilityConditionHolds(c, value);
    if (c.targetView) {
      if (c.controlsActive)
        c.targetView->setActive(holds);
      else
        c.targetView->setVisible(holds);
    } else if (c.targetShape) {
      if (c.controlsActive)
        c.targetShape->setActive(holds);
      else
        c.targetShape->setVisible(holds);
    }
  }
}

void VisibilityBase::updateAll() {
  for (auto at = conditions.begin(); at != conditions.end();
       at = conditions.upper_bound(at->first))
    evaluate(at->first);
}

VisibilityContainer::VisibilityContainer(const VisibilityContainerDesc& desc,
                                         CControlListener* forward)
    : CViewContainer(desc.rect, desc.frame, nullptr), forwardListener(forward) {
  setBackgroundColor(desc.backgroundColor);
  setInactiveBackgroundColor(desc.inactiveBackgroundColor);
}

void VisibilityContainer::linkControl(CControl* control) {
  control->setValueListener(static_cast<CZ01ValueListenerPart*>(this));
  control->setListener(static_cast<CZ01ControlListenerPart*>(this));
}

void VisibilityContainer::controlChanged(CControl* control) {
  evaluate(control);
  if (forwardListener) forwardListener->valueChanged(control);
}

void VisibilityContainer::controlNotification(CControl* control, int32_t value) {
  if (forwardListener) forwardListener->controlNotification(control, value);
}

}  // namespace VSTGUI
