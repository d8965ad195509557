#pragma once
// The two settings both sides of the bridge must agree on, read the same way by the program
// and the device library (which builds this file too): "ReWireDevice.ReWireChannels" (audio
// channels from the program to the mixer, 0..96: the section has room for 96) and
// "ReWireDevice.ReWireMIDIPorts" (MIDI buses each way, 0..127: the bus byte is read signed).

#include <cstdint>

namespace korvane::bridge {

struct BridgeSettings {
  int32_t channels = 16;
  int32_t midiPorts = 1;
};

int32_t clampChannels(int32_t channels);
int32_t clampMIDIPorts(int32_t ports);

// Reads both from the user's settings file (platform::settingsFolder()), clamped.
BridgeSettings readBridgeSettings();

}  // namespace korvane::bridge
