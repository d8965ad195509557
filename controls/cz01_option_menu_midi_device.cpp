/*
 * Opens a popup of the data source's devices when the left button is released, and acts on the
 * choice when the popup reports that it has lost the focus. Popup entries are mapped to ids, two
 * of them reserved for "None" and for the refresh command, and notify branches on the id it gets
 * back. The name, id and missing flag change there or through the source's callbacks, which are
 * filtered by the direction the record sets. The popup is kept after it closes and is released
 * when the next one opens or the control is destroyed.
 */
#include "controls/cz01_option_menu_midi_device.h"

#include <cstring>

#include "toolkit/draw_context.h"
#include "toolkit/frame.h"
#include "toolkit/option_menu2.h"

namespace VSTGUI {

namespace {
constexpr int32_t kDevicePopupStyle = 512;
}  // namespace

CZ01OptionMenuMIDIDevice::CZ01OptionMenuMIDIDevice(const MIDIDeviceMenuDesc& d)
    : PopupOnReleaseControl(d.rect, nullptr, 0), desc(d) {
  if (desc.font) desc.font->remember();
  // The source is given a pointer to this control, so the destructor has to take it back; the font
  // reference taken above is likewise paired with a forget there.
  if (desc.dataSource) desc.dataSource->addListener(this);
  setHoverEnabled(true);
  // Fills textRect and lineWidth, which draw reads, from the record.
  setZoom(1.0);
}

CZ01OptionMenuMIDIDevice::~CZ01OptionMenuMIDIDevice() {
  if (desc.dataSource) desc.dataSource->removeListener(this);
  // Must come before releasePopup: taking the popup out of its parent could make it lose the focus
  // and send a message to a control that is being destroyed.
  if (popup) popup->setFocusNotifyTarget(nullptr);
  releasePopup();
  if (desc.font) desc.font->forget();
}

bool CZ01OptionMenuMIDIDevice::isTypeOf(const char* name) const {
  return (name && strcmp(name, "CZ01OptionMenuMIDIDevice") == 0) || CControl::isTypeOf(name);
}

void CZ01OptionMenuMIDIDevice::setZoom(double factor) {
  CControl::setZoom(factor);
  textRect = desc.textRect;
  textRect.scale(factor);
  lineWidth = desc.lineWidth * factor;
}

std::string CZ01OptionMenuMIDIDevice::shownText() const {
  return deviceName.empty() ? std::string("None") : deviceName;
}

void CZ01OptionMenuMIDIDevice::invalid() { CControl::invalid(); }

void CZ01OptionMenuMIDIDevice::draw(CDrawContext* context) {
  context->setFillColor(highlighted ? desc.fillColorHighlighted : desc.fillColor);
  context->setFrameColor(highlighted ? desc.frameColorHighlighted : desc.frameColor);
  context->setFont(desc.font);
  // Two flags pick one of four text colours. A missing device keeps its name on show and differs
  // by colour alone.
  context->setFontColor(missing ? (highlighted ? desc.textColorHighlightedMissing
                                               : desc.textColorMissing)
                                : (highlighted ? desc.textColorHighlighted : desc.textColor));
  context->setLineWidth(lineWidth);
  if (desc.roundedFrame)
    context->drawRoundRect(size, kDrawFilledAndStroked, float(desc.cornerFactor));
  else
    context->drawRect(size, kDrawFilledAndStroked);
  CRect r = textRect;
  r.offset(size.left, size.top);
  context->drawString(shownText().c_str(), r, kCenterText);
  setDirty(false);
}

void CZ01OptionMenuMIDIDevice::releasePopup() {
  if (!popup) return;
  COptionMenu2* old = popup;
  // Cleared before the view is removed, so a focus message sent during the removal no longer
  // matches popup in notify and is not taken for a choice.
  popup = nullptr;
  if (auto* container = dynamic_cast<CViewContainer*>(old->getParentView()))
    container->removeView(old, false);
  // removeView was told not to drop a reference, so the control gives up its own here.
  old->forget();
}

CMouseEventResult CZ01OptionMenuMIDIDevice::onMouseUp(CPoint& where, const int32_t& buttons) {
  if (!active || !(buttons & kLButton)) return kMouseEventHandled;
  auto* parent = dynamic_cast<CViewContainer*>(parentView);
  if (!parent || !frame) return kMouseEventHandled;
  releasePopup();
  CRect r(where.x, where.y, where.x + 100, where.y + 20);
  r.scale(frame->getPixelScale());
  popup = new COptionMenu2(r, nullptr, 0, nullptr, nullptr, kDevicePopupStyle);
  popup->setSuppressDraw(true);
  popup->setPopupAtViewOrigin(true);
  popup->setFocusNotifyTarget(this);
  // index counts popup rows, the separator included, so that the mappings match the rows. With two
  // devices, "None" is 0, the devices are 1 and 2, the separator is 3 and the refresh entry is 4.
  int32_t index = 0;
  popup->addEntry("None");
  popup->addMapping(index++, uint32_t(kNoneValue));
  if (desc.dataSource) {
    // The devices are asked for anew at each opening, and the map delivers them sorted by name.
    const auto devices = desc.isInput ? desc.dataSource->inputDevices()
                                      : desc.dataSource->outputDevices();
    for (const auto& [name, id] : devices) {
      popup->addEntry(name.c_str());
      popup->addMapping(index++, uint32_t(id));
    }
  }
  popup->addSeparator();
  ++index;
  popup->addEntry("Refresh Device List");
  popup->addMapping(index, uint32_t(kRefreshValue));
  COptionMenu2* shown = popup;
  parent->addView(shown);
  frame->setFocusView(shown);
  shown->takeFocus();
  return kMouseEventHandled;
}

CMessageResult CZ01OptionMenuMIDIDevice::notify(CBaseObject* sender, const char* message) {
  // The message is compared by address, as is usual in this toolkit, so the shared constant has to
  // be sent and not a string with equal text.
  if (message != kMsgLooseFocus || !sender || sender != popup)
    return CControl::notify(sender, message);
  COptionMenu2* menu = popup;
  // A negative last result means that nothing was picked; the choice is then skipped, but the
  // popup is still taken down below.
  const int32_t index = menu->getLastResult() >= 0 ? menu->getCurrentIndex(true) : -1;
  if (index >= 0) {
    const int32_t chosen = menu->idForIndex(index);
    CMenuItem* entry = menu->getEntry(index);
    if (chosen == kNoneValue) {
      deviceId = -1;
      deviceName.clear();
      missing = false;
      if (desc.dataSource) {
        if (desc.isInput)
          desc.dataSource->closeInput(this, -1);
        else
          desc.dataSource->closeOutput(this, -1);
      }
      invalid();
    } else if (chosen == kRefreshValue) {
      // A refresh leaves the chosen device and its name alone; the new list shows at the next
      // opening.
      if (desc.dataSource) {
        if (desc.isInput)
          desc.dataSource->refreshInputs();
        else
          desc.dataSource->refreshOutputs();
      }
    } else if (entry && entry->getTitle()) {
      // Name and id are stored before the device is opened, so a refused device stays on show,
      // marked as missing. Without a data source, taken stays false and the result is the same.
      deviceName = entry->getTitle();
      deviceId = chosen;
      value = chosen;
      bool taken = false;
      if (desc.dataSource)
        taken = desc.isInput ? desc.dataSource->openInput(chosen, deviceName, this)
                             : desc.dataSource->openOutput(chosen, deviceName, this);
      missing = !taken;
      invalid();
    }
  }
  // The popup is detached but not released, because it is the sender of this message and its code
  // is still running; releasePopup drops it later.
  if (auto* container = dynamic_cast<CViewContainer*>(menu->getParentView()))
    container->removeView(menu, false);
  if (frame) frame->setFocusView(nullptr);
  return kMessageNotified;
}

void CZ01OptionMenuMIDIDevice::deviceLost() {
  // The id and name are kept, so the user still sees which device went away.
  missing = true;
  invalid();
}

void CZ01OptionMenuMIDIDevice::deviceChanged(int32_t id, const std::string& name) {
  deviceId = id;
  deviceName = name;
  missing = false;
  invalid();
}

void CZ01OptionMenuMIDIDevice::inputDeviceLost() {
  // The source's listener interface reports both directions, so a menu for outputs has to ignore
  // news about inputs, and the other way round.
  if (desc.isInput) deviceLost();
}

void CZ01OptionMenuMIDIDevice::outputDeviceLost() {
  if (!desc.isInput) deviceLost();
}

void CZ01OptionMenuMIDIDevice::inputDeviceChanged(int32_t id, const std::string& name) {
  if (desc.isInput) deviceChanged(id, name);
}

void CZ01OptionMenuMIDIDevice::outputDeviceChanged(int32_t id, const std::string& name) {
  if (!desc.isInput) deviceChanged(id, name);
}

// Keeps the destructor from calling removeListener on a source that is gone. The menu goes on
// working, with "None" and the refresh entry as its rows.
void CZ01OptionMenuMIDIDevice::dataSourceDeleted() { desc.dataSource = nullptr; }

}  // namespace VSTGUI
