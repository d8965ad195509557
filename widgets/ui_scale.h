#pragma once
// The user-interface scale the widgets size and draw their texts with. The application shell
// installs its own (the primary display's scale factor); without one it is 1.

#include <functional>

namespace korvane {

void setWidgetUIScaleProvider(std::function<double()> provider);
double widgetUIScale();

}  // namespace korvane
