#pragma once
// The OSC server and monitor as later services of the shell, and the carrying out of the
// server's global commands: posted into the main dispatch queue.

namespace korvane {

// Installs the later-service hooks of the OSC server and monitor and the server's command sink.
void installOSCServices();

}  // namespace korvane
