// The program: the toolkit's entry with the application object made by the creation hook.

#include <wx/app.h>
#include <wx/init.h>

#include "app/zimble_app.h"

namespace {

wxAppConsole* createZimbleApp() { return new korvane::ZimbleApp; }

// Set during static initialisation, before main runs.
wxAppInitializer zimbleAppInitializer(createZimbleApp);

}  // namespace

int main(int argc, char** argv) { return wxEntry(argc, argv); }
