#pragma once
// The HID layer as the shell brings it up: its later-service hooks. Creating it makes the layer
// over the Linux input event devices and installs it as the process's KHIDManager (no device is
// opened until the first HID-to-MIDI module initialises it); releasing it at shutdown closes the
// layer (the device thread stops, the devices close) and removes it.

namespace korvane {

// Installs the hooks of LaterService::HIDManager. GUI thread.
void installHIDManagerService();

}  // namespace korvane
