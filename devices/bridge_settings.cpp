/*
 * Starts from the defaults, lets integer values in the settings file replace them, and clamps
 * last, so a default out of range would be corrected as well.
 */
#include "devices/bridge_settings.h"

#include "devices/bridge_layout.h"

#include "platform/settings_store.h"
#include "runtime/config_keys.h"

namespace korvane::bridge {

int32_t clampChannels(int32_t channels) {
  return channels < 0 ? 0 : (channels > kMaxChannels ? kMaxChannels : channels);
}

int32_t clampMIDIPorts(int32_t ports) { return ports < 0 ? 0 : (ports > 127 ? 127 : ports); }

BridgeSettings readBridgeSettings() {
  BridgeSettings settings;
  settings.channels = ReWireDevice_ReWireChannelsDefault;
  settings.midiPorts = ReWireDevice_ReWireMIDIPortsDefault;
  platform::SettingsFile file(platform::settingsFolder());
  auto read = [&file](const char* name, int32_t& value) {
    // A missing key or one of another type leaves the default in place; 200 channels in the file
    // end as 96.
    const auto v = file.get(settingsRoot, name);
    if (v && v->type == platform::SettingValue::Type::Int) value = v->number;
  };
  read(ReWireDevice_ReWireChannels, settings.channels);
  read(ReWireDevice_ReWireMIDIPorts, settings.midiPorts);
  settings.channels = clampChannels(settings.channels);
  settings.midiPorts = clampMIDIPorts(settings.midiPorts);
  return settings;
}

}  // namespace korvane::bridge
