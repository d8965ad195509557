#include "app/main_window.h"

namespace korvane {

void ZimbleMainWindow::buildMenuBar() {}
void ZimbleMainWindow::buildToolBar() {}
void ZimbleMainWindow::updateParentButton() {}

}  // namespace korvane
