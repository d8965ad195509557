#pragma once
// The stand-in for a module kind this installation cannot create (a plug-in that is not
// installed, a missing module library, a MIDI device that is not connected). It keeps what the
// board file said about the module - type id, UID, port counts, every parameter value whatever
// its id, presets, attributes, placement and a few named values - so the board can be edited,
// saved and opened again elsewhere without losing it. It processes nothing.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "model/zimble.h"

namespace korvane {

// Where a placeholder for a missing MIDI device registers its UID, so the device can be put in
// its place when it is connected. The device manager implements it; none by default.
class MIDIDeviceNameMap {
 public:
  virtual ~MIDIDeviceNameMap() = default;
  virtual void mapMIDIInputName(const std::string& uid, const std::string& typeName) = 0;
  virtual void mapMIDIOutputName(const std::string& uid, const std::string& typeName) = 0;
  // An absent UID does nothing.
  virtual void unmapMIDIInputName(const std::string& uid) = 0;
  virtual void unmapMIDIOutputName(const std::string& uid) = 0;
};

// Installs the map (null: none); any thread.
void setMIDIDeviceNameMap(MIDIDeviceNameMap* map);
MIDIDeviceNameMap* getMIDIDeviceNameMap();

// What a board reader kept of the module's element, opaque here: the board writer that made it
// writes it back.
class KeptBoardElement {
 public:
  virtual ~KeptBoardElement() = default;
};

class UnknownZimble : public Zimble {
 public:
  static constexpr char kTypeId[] = "com.korvane.UnknownZimble";

  // The type id read from the file becomes the type name and the first instance name.
  explicit UnknownZimble(const std::string& savedTypeId);
  ~UnknownZimble() override;

  void process() override {}
  // Stores the context and the DSP configuration (building channels only for counts already
  // given to setChannels) and registers a missing MIDI device; always true.
  bool init(ZimbleContext* context, DSPInfo* dsp) override;
  // Creates a text parameter of that id when there is none, then sets it as the base does.
  bool setParameterTextById(int32_t id, const std::string& value) override;

  // The type id the board writer writes, so the file keeps the real kind.
  const std::string& getOriginalTypeId() const { return savedTypeId_; }
  // Stores the ten port counts and builds the channels for them.
  void setChannels(int32_t sampleIn, int32_t sampleOut, int32_t midiIn, int32_t midiOut,
                   int32_t discreteIn, int32_t discreteOut, int32_t frequencyIn,
                   int32_t frequencyOut, int32_t magnitudeIn, int32_t magnitudeOut);
  // The parameter of that id; a missing one is created as a text parameter holding "0.0".
  Parameter* getOrCreateParameter(int32_t id);
  // The parameter was made for what the board gave (a value or a link), not by the module.
  bool madeForBoard(int32_t id) const { return madeIds_.count(id) != 0; }

  // Named texts the board reader keeps for the missing module (insert or overwrite).
  void setKeptValue(const std::string& key, const std::string& text);
  // Copies the kept text; false when the key is absent.
  bool getKeptValue(const std::string& key, std::string& out) const;
  const std::map<std::string, std::string>& getKeptValues() const { return keptValues_; }

  // The element the board held for the module (null: none was read).
  void setKeptElement(std::unique_ptr<KeptBoardElement> element) { keptElement_ = std::move(element); }
  const KeptBoardElement* getKeptElement() const { return keptElement_.get(); }

 private:
  enum class DeviceSide { None, Input, Output };
  DeviceSide deviceSide() const;
  Parameter* createTextParameter(int32_t id, const std::string& text);

  std::string savedTypeId_;
  std::map<std::string, std::string> keptValues_;
  std::unique_ptr<KeptBoardElement> keptElement_;
  std::set<int32_t> madeIds_;
  bool channelsGiven_ = false;
  std::string mappedUID_;  // the UID registered with the MIDI device map, if any
};

}  // namespace korvane
