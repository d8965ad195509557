#pragma once
// The OSC server and monitor as later services of the shell, and the carrying out of the
// server's global commands: posted into the main dispatch queue, playing state from the running
// instance.

#include <functional>

namespace korvane {

class ZimbleInstance;

// Installs the later-service hooks of the OSC server and monitor and the server's command sink;
// runningInstance gives the instance whose playing state the "play" command compares.
void installOSCServices(std::function<ZimbleInstance*()> runningInstance);

}  // namespace korvane
