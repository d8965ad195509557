#pragma once
// The OSC client as the shell brings it up: its later-service hooks (made at start-up, released
// at shutdown) and the board editor's view of its servers and exports ("Send to OSC Servers").

namespace korvane {

// Installs the hooks of LaterService::OSCClient. GUI thread.
void installOSCClientService();

}  // namespace korvane
