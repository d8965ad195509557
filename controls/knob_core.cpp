#include "controls/knob_core.h"

#include "controls/control_value_text.h"
#include "toolkit/control.h"
#include "toolkit/frame.h"
#include "toolkit/num_edit.h"

namespace VSTGUI {

namespace {

constexpr double kKnobSilentGain = static_cast<double>(1e-6f);

bool isGainKind(int32_t kind) { return kind == kTextKindGainDb || kind == kTextKindGain; }
bool isOnOffKind(int32_t kind) { return kind == kTextKindOnOffGainDb || kind == kTextKindOnOffGain; }
bool silentAt127(double v) { return static_cast<int64_t>(127.0 * v) == 0; }

}  // namespace

float knobValueAngle(double fraction) {
  float a = static_cast<float>(160.0 - 320.0 * fraction);
  if (a < 0.0f) a += 360.0f;
  return a;
}

KnobArc unipolarKnobArc(double fraction) { return {knobValueAngle(fraction), 160.0f}; }

KnobArc bipolarKnobArc(double v, double minimum, double maximum) {
  const double half = (maximum - minimum) / 2.0;
  const double centre = minimum + half;
  if (v == centre || half == 0.0) return {355.0f, 5.0f};
  if (v > centre) return {static_cast<float>(360.0 - (v - centre) / half * 160.0), 0.0f};
  return {0.0f, static_cast<float>((centre - v) / half * 160.0)};
}

double KnobNumberConversion::valueToNumber(CControl* control, double v) const {
  if (isGainKind(kind)) return v < kKnobSilentGain ? -9999.0 : 20.0 * std::log10(toSingle(v));
  if (isOnOffKind(kind)) return silentAt127(v) ? -9999.0 : 0.0;
  if (kind == kTextKindTransform) return transform ? transform->valueToNumber(control, v) : v;
  if (offset == 0.0 && scale == 0.0) return v;
  return kind == kTextKindFormatOffsetFirst ? (v + offset) * scale : v * scale + offset;
}

double KnobNumberConversion::numberToValue(CControl* control, double b, double unchanged) const {
  if (isGainKind(kind)) return std::pow(10.0, b / 20.0);
  if (isOnOffKind(kind)) return 0.0;
  if (kind == kTextKindTransform)
    return transform ? transform->numberToValue(control, b) : unchanged;
  if (scale == 0.0) return b;
  if (offset != 0.0 && kind == kTextKindFormatOffsetFirst) return b / scale - offset;
  return (b - offset) / scale;
}

void KnobNumberConversion::prepareField(CNumEdit* field, CControl* control,
                                        const KnobDragRange& r) const {
  if (r.list) {
    field->setMin(control->getMin());
    field->setMax(control->getMax());
  } else if (isGainKind(kind)) {
    field->setMin(20.0 * std::log10(r.minimum));
    field->setMax(20.0 * std::log10(r.maximum));
  } else if (isOnOffKind(kind)) {
    if (silentAt127(r.minimum)) field->setMin(-9999.0);
  } else if (kind != kTextKindTransform || transform) {
    field->setMin(valueToNumber(control, r.minimum));
    field->setMax(valueToNumber(control, r.maximum));
  }
  const double v = control->getValue();
  if (isGainKind(kind) || (kind == kTextKindTransform && transform))
    field->setValue(valueToNumber(control, v));
  else if (isOnOffKind(kind) && silentAt127(v))
    field->setValue(-9999.0);
  else if (!isOnOffKind(kind) && kind != kTextKindTransform)
    field->setValue(toSingle(valueToNumber(control, v)));
}

bool KnobNumberField::open(CControl* owner, const KnobNumberFieldSetup& setup,
                           const KnobNumberConversion& conversion, const KnobDragRange& range) {
  release();
  if (!owner->getFrame()) return false;
  auto* made = new CNumEdit(setup.rectInFrame, nullptr, 0, setup.integerSteps ? "%.0f" : "%.2f",
                            1.0f, 0.0f, nullptr, 0);
  conversion.prepareField(made, owner, range);
  made->setFont(setup.font);
  made->setFontColor(setup.fontColor);
  made->setBackColor(setup.backColor);
  shown = made->getValue();
  made->remember();  // the knob's own reference; the frame takes the other
  if (!openNumEditOver(owner, made, setup.rectInFrame)) {
    made->forget();
    return false;
  }
  field = made;
  owner->getFrame()->setFocusView(made);
  return true;
}

CNumEdit* KnobNumberField::openField() const {
  return field && field->isAttachedToTree() ? field : nullptr;
}

bool KnobNumberField::closeFrom(CControl* owner, CBaseObject* sender, const char* message,
                                bool& changed, double& number) {
  auto* senderView = dynamic_cast<CView*>(sender);
  if (message != kMsgLooseFocus || !senderView || senderView->isTypeOf("COptionMenu2"))
    return false;
  CNumEdit* closing = ownedNumEditClosing(owner, sender, message);
  if (!closing) return false;
  number = closing->getValue();
  changed = number != shown;
  CFrame* frame = owner->getFrame();
  if (frame && frame->getFocusView() == closing) frame->setFocusView(nullptr);
  closeNumEdit(closing);
  return true;
}

void KnobNumberField::release() {
  if (!field) return;
  field->setFocusNotifyTarget(nullptr);
  field->forget();
  field = nullptr;
}

void tellKnobGesture(CControl* control, bool releaseFocus) {
  CControlListener* listener = control->getListener();
  if (!listener) return;
  control->beginEdit();
  listener->valueChanged(control);
  control->endEdit(releaseFocus);
}

bool stepKnobValue(double& value, double delta, bool fine, const KnobStep& step, bool list,
                   const std::vector<TextItem>& items, const std::map<double, int64_t>& index) {
  double position = list ? entryPosition(index, value) : value;
  position += toSingle((fine ? delta * step.fine : delta) * step.step);
  if (!list) {
    value = position;
    return true;
  }
  const int64_t item = listIndexAt(position, static_cast<int64_t>(items.size()));
  if (item < 0) return false;
  value = entryValueAt(items, item);
  return true;
}

CRect knobNumberFieldRect(const CView* owner, const CRect& area, double inset, double height) {
  CPoint topLeft = area.getTopLeft();
  owner->localToFrame(topLeft);
  const double top = topLeft.y + (area.getHeight() - height) / 2.0;
  return CRect(topLeft.x + inset, top, topLeft.x + area.getWidth() - inset, top + height);
}

}  // namespace VSTGUI
