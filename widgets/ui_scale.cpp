/*
 * Holds one process-wide callback and asks it anew on each call, answering 1 when it is unset or
 * not positive.
 */
#include "widgets/ui_scale.h"

#include <utility>

namespace korvane {

namespace {
std::function<double()>& provider() {
  static std::function<double()> p;
  return p;
}
}  // namespace

void setWidgetUIScaleProvider(std::function<double()> p) { provider() = std::move(p); }

double widgetUIScale() {
  const double s = provider() ? provider()() : 1.0;
  return s > 0 ? s : 1.0;
}

}  // namespace korvane
