#pragma once
// The group factory and the Group Manager as the program installs them: the factory's folders
// and group reader, the catalogue's progress windows and message boxes over the application's,
// and the board's saved-group hook, so a group saved from the board joins the palette at once.
// GUI thread (start-up).

#include <string>

#include "registry/factory.h"

namespace korvane {

class ZimbleApp;

// Installs the environment, the catalogue windows and the board hook; before the catalogue.
void installGroupCatalogServices(ZimbleApp* app);
// The catalogue's factory for a construction slot: the group factory for its slot, the device
// factories for theirs.
ProvidedFactory provideProgramFactory(FactorySlot slot);

}  // namespace korvane
