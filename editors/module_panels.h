#pragma once
// The modules' own editor panels: each family's factory is set into its module hook here, so a
// double-click on such a module opens its panel in place of the generic editor. The shell calls
// installModulePanels at start-up right after installModuleEditors, before the first board
// opens, and clearModulePanels at shutdown. GUI thread.

namespace korvane {

void installModulePanels();
void clearModulePanels();

}  // namespace korvane
