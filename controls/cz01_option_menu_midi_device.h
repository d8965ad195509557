#pragma once
// A control that shows the MIDI input or output device chosen through a
// MIDI device data source and offers the source's devices, "None" and
// "Refresh Device List" in a popup. It follows the source's reports of a
// lost or changed device and forgets a source that goes away. GUI thread
// only.

#include <cstdint>
#include <map>
#include <string>

#include "controls/popup_on_release_control.h"
#include "toolkit/control.h"
#include "toolkit/font.h"

namespace VSTGUI {

class COptionMenu2;

class MIDIDeviceDataSourceListener {
 public:
  virtual ~MIDIDeviceDataSourceListener() = default;
  virtual void inputDevicesChanged() {}
  virtual void outputDevicesChanged() {}
  virtual void inputDeviceLost() = 0;
  virtual void outputDeviceLost() = 0;
  virtual void inputDeviceChanged(int32_t id, const std::string& name) = 0;
  virtual void outputDeviceChanged(int32_t id, const std::string& name) = 0;
  virtual void dataSourceDeleted() = 0;
};

// What the device menu needs of the program's MIDI devices.
class MIDIDeviceDataSource {
 public:
  virtual ~MIDIDeviceDataSource() = default;
  virtual std::map<std::string, int32_t> inputDevices() = 0;
  virtual std::map<std::string, int32_t> outputDevices() = 0;
  // True when the device could be taken.
  virtual bool openInput(int32_t id, const std::string& name,
                         MIDIDeviceDataSourceListener* listener) = 0;
  virtual bool openOutput(int32_t id, const std::string& name,
                          MIDIDeviceDataSourceListener* listener) = 0;
  virtual void refreshInputs() = 0;
  virtual void refreshOutputs() = 0;
  virtual void closeInput(MIDIDeviceDataSourceListener* listener, int32_t id) = 0;
  virtual void closeOutput(MIDIDeviceDataSourceListener* listener, int32_t id) = 0;
  virtual void addListener(MIDIDeviceDataSourceListener* listener) = 0;
  virtual void removeListener(MIDIDeviceDataSourceListener* listener) = 0;
};

struct MIDIDeviceMenuDesc {
  CRect rect;
  CColor fillColor = colorTransparent;
  CColor fillColorHighlighted = colorTransparent;
  CColor frameColor = colorTransparent;
  CColor frameColorHighlighted = colorTransparent;
  double lineWidth = 1;
  CRect textRect;
  CFontDesc* font = kFontSystem;
  CColor textColor = colorTransparent;
  CColor spareColor = colorTransparent;
  CColor textColorHighlighted = colorTransparent;
  CColor textColorMissing = colorTransparent;
  CColor textColorHighlightedMissing = colorTransparent;
  MIDIDeviceDataSource* dataSource = nullptr;
  bool isInput = true;
  bool roundedFrame = false;
  double cornerFactor = 0;
};

class CZ01OptionMenuMIDIDevice : public PopupOnReleaseControl, public MIDIDeviceDataSourceListener {
 public:
  static constexpr int32_t kNoneValue = 999999332;
  static constexpr int32_t kRefreshValue = 999999333;

  explicit CZ01OptionMenuMIDIDevice(const MIDIDeviceMenuDesc& desc);
  ~CZ01OptionMenuMIDIDevice() override;

  CMessageResult notify(CBaseObject* sender, const char* message) override;
  void draw(CDrawContext* context) override;
  void invalid() override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  bool isTypeOf(const char* name) const override;
  void setZoom(double factor) override;

  void inputDeviceLost() override;
  void outputDeviceLost() override;
  void inputDeviceChanged(int32_t id, const std::string& name) override;
  void outputDeviceChanged(int32_t id, const std::string& name) override;
  void dataSourceDeleted() override;

  int32_t getDeviceId() const { return deviceId; }
  const std::string& getDeviceName() const { return deviceName; }
  bool isMissing() const { return missing; }
  MIDIDeviceDataSource* getDataSource() const { return desc.dataSource; }
  COptionMenu2* getPopup() const { return popup; }
  // The text draw shows: the device name, or "None".
  std::string shownText() const;

 private:
  void releasePopup();
  void deviceLost();
  void deviceChanged(int32_t id, const std::string& name);

  MIDIDeviceMenuDesc desc;
  CRect textRect;
  double lineWidth = 1;
  int32_t deviceId = -1;
  std::string deviceName;
  bool missing = false;
  COptionMenu2* popup = nullptr;
};

}  // namespace VSTGUI
