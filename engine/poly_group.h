#pragma once
// The polyphonic module: one group (the master voice) and copies of it (the voices) made through
// the board serializer's selection writer and reader. Incoming notes are routed to voices, what
// the voices produce is summed (voice_allocation.cpp). The group's last audio output is each
// voice's activity output: not a port of this module, it tells when a released voice has ended.
//
// Threads: construction, setPolyphony, renewVoices, releaseMasterVoice and destruction on the
// GUI thread, which holds "POLY" while it changes voices; process only try-locks it (silent block
// when busy) and never allocates beyond event-list growth.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/group_module.h"
#include "engine/zimble_group.h"
#include "model/records.h"
#include "runtime/threads.h"

namespace korvane {

class ZimbleInstance;

enum NoteProtection : int32_t {
  kProtectNone = 0,
  kProtectAll = 1,
  kProtectLowest = 2,
  kProtectHighest = 3,
};

enum StealingPriority : int32_t {
  kStealArbitrary = 0,
  kStealQuietest = 1,
  kStealClosest = 2,
  kStealOldest = 3,
  kStealNewest = 4,
};

// Board-file texts of the two settings; an unknown or empty text reads as 0.
const char* noteProtectionText(int32_t value);
const char* stealingPriorityText(int32_t value);
int32_t parseNoteProtection(const std::string& text);
int32_t parseStealingPriority(const std::string& text);

// A released voice ends once its activity output stays below this magnitude at the end of
// kQuietBlocksToFree consecutive blocks.
inline constexpr double kActivityFloor = 1e-6;
inline constexpr int kQuietBlocksToFree = 4;

struct VoiceState {
  static constexpr int kIdle = 0;
  static constexpr int kHeld = 1;
  static constexpr int kReleased = 2;

  int note = -1;
  float tag = 0.0f;
  float frequency = 0.0f;
  uint8_t velocity = 0;
  // The voice's MIDI inputs for the cycle: [0] fed from the module's MIDI input 0, the others
  // (the group's further MIDI inputs) stay empty. Room for 32 events is reserved.
  std::vector<std::vector<MIDIEvent>> events;
  int activity = kIdle;
  uint64_t startStamp = 0;
  int quietBlocks = 0;
  int index = 0;
  float distance = 0.0f;
};

class PolyphonicZimble : public GroupModule {
 public:
  // Takes ownership of group (detached from any parent) and makes `polyphony` copies of it.
  PolyphonicZimble(ZimbleInstance* instance, ZimbleGroup* group, uint64_t polyphony);
  ~PolyphonicZimble() override;

  bool init(ZimbleContext* context, DSPInfo* dsp) override;
  void process() override;

  void setPolyphony(uint64_t n);
  // Makes every copy again from the master voice, after its members changed (GUI thread).
  void renewVoices();
  uint64_t getPolyphony() const { return polyphony_; }
  uint64_t getVoiceCount() const { return voiceCount_; }
  // The master group, no longer owned by this module (which is left without voices).
  ZimbleGroup* releaseMasterVoice();

  // Allocation settings; set under "POLY", as process reads them only while holding it.
  void setNoteProtection(int32_t value) {
    MutexLocker hold(lock_);
    noteProtection_ = value;
  }
  int32_t getNoteProtection() const { return noteProtection_; }
  void setStealingPriority(int32_t value) {
    MutexLocker hold(lock_);
    stealingPriority_ = value;
  }
  int32_t getStealingPriority() const { return stealingPriority_; }
  void setRetrigger(bool on) {
    MutexLocker hold(lock_);
    retrigger_ = on;
  }
  bool getRetrigger() const { return retrigger_; }

  // Voices (0 is the master) and their states, for editors and tests (GUI thread).
  size_t voiceGroupCount() const { return voices_.size(); }
  ZimbleGroup* getVoice(size_t i) const { return i < voices_.size() ? voices_[i] : nullptr; }
  const std::vector<VoiceState>& getVoiceStates() const { return states_; }
  const std::vector<int>& getFreeVoices() const { return freeVoices_; }
  bool hasActivityOutput() const { return hasActivity_; }

  // A voice index to steal for the note, or -1.
  int chooseVoiceToSteal(int note, float tag);

  // ---- forwarded module operations ----
  void setGroup(ZimbleGroup* group) override;
  void start() override;
  void stop() override;
  void offlineChanged(bool offline) override;
  bool resetDSPInfo(DSPInfo* dsp) override;
  void setName(const std::string& newName) override;
  void setUID(const std::string& uid) override;
  void setMode(int32_t mode, bool fire) override;
  WindowRect getViewRect(int index) override;
  void setViewRect(int index, const WindowRect& rect) override;
  void addViewRect(const WindowRect& rect) override;
  const std::vector<WindowRect>& getViewRects() override;
  void setViewRects(const std::vector<WindowRect>& rects) override;
  int32_t getEditorKind() override;
  void setGUIRect(const WindowRect& rect) override;
  WindowRect getGUIRect() override;
  void saveAttributes() override;
  void restoreAttributes() override;
  ZimbleGUI* getGUI() override;
  void openGUI(void* parentWindow) override;
  void closeGUI() override;
  bool hasFlags(uint32_t mask) const override;
  void setAttribute(const std::string& key, const std::string& value) override;
  std::string& getAttribute(const std::string& key) override;
  bool hasAttribute(const std::string& key) override;
  void getAttributeKeys(std::vector<std::string>& out) override;
  void randomize() override;
  void mutate() override;

  // ---- parameters: built-ins here, everything else the master voice's ----
  // The built-in parameters the module keeps itself: -2, -3, -4, -7 and -8.
  static bool keepsParameter(int32_t id);
  Parameter* getParameter(int32_t id) override;
  void formatValue(Parameter* parameter, std::string& out) override;
  void setParameterEnabled(Parameter* parameter, bool enabled) override;
  void addLink(int32_t id, Parameter* follower) override;
  void removeLink(int32_t id, Parameter* follower) override;
  bool setParameterFrom(Parameter* parameter, Parameter* other) override;
  bool setParameterBool(Parameter* parameter, bool value) override;
  bool setParameterText(Parameter* parameter, const std::string& value) override;
  bool setParameterDouble(Parameter* parameter, double value) override;
  bool setParameterInt(Parameter* parameter, int32_t value) override;
  bool setParameterFloat(Parameter* parameter, float value) override;
  bool setParameterTextById(int32_t id, const std::string& value) override;
  bool setParameterDoubleAt(Parameter* parameter, double value, int32_t steps) override;
  bool setParameterDoubleAt2(Parameter* parameter, double value, int32_t steps) override;
  void fireParameterUpdate(Parameter* parameter, bool notifySelf) override;
  void getLinks(std::vector<ParameterLink>& out) override;
  void collectExposedParameters(std::vector<Parameter*>& out, bool flag) override;
  void collectSecondaryParameters(std::vector<Parameter*>& out) override;
  void collectAllParameters(std::vector<Parameter*>& out) override;

 private:
  ZimbleGroup* master() const { return voices_.empty() ? nullptr : voices_[0]; }
  void countPorts(ZimbleGroup* group);
  void takePortNames();
  // Appends `count` copies of the master; false when none could be made.
  bool addVoices(uint64_t count);
  void removeLastVoice();
  void collectMasterParameters(std::vector<Parameter*>& out);
  void rebuildVoiceStates();
  void markVoice(ZimbleGroup* group, bool on);
  // The source that handles a parameter operation: this module for `own` ids, else the master.
  ParameterSource* handlerOf(int32_t id, bool setter);
  ParameterSource* handlerOf(const Parameter* parameter, bool setter);
  template <class Own, class Other>
  bool routeSetter(const Parameter* parameter, Own&& own, Other&& other) {
    ParameterSource* s = handlerOf(parameter, true);
    if (s == static_cast<ParameterSource*>(this)) return own();
    return s != nullptr && other(*s);
  }

  // voice_allocation.cpp
  void routeEvent(const MIDIEvent& e, uint64_t stamp);
  void noteOn(const MIDIEvent& e, uint64_t stamp);
  void noteOff(const MIDIEvent& e);
  void startVoice(int v, const MIDIEvent& e, uint64_t stamp);
  void replay(int v, const MIDIEvent& e);
  void runVoice(int t, uint64_t stamp);
  void freeVoice(int t);
  bool monoRetrigger() const { return retrigger_ && polyphony_ == 1; }

  Mutex lock_{"POLY"};
  ZimbleInstance* instance_ = nullptr;
  std::vector<ZimbleGroup*> voices_;
  uint64_t polyphony_ = 0;
  uint64_t voiceCount_ = 0;
  std::vector<VoiceState> states_;
  std::vector<int> freeVoices_;
  std::vector<VoiceState*> candidates_;
  int32_t noteProtection_ = kProtectLowest;
  int32_t stealingPriority_ = kStealQuietest;
  bool retrigger_ = false;
  MIDIEvent lastPitchBend_;
  MIDIEvent lastProgramChange_;
  bool pitchBendSeen_ = false;
  bool programChangeSeen_ = false;
  bool hasActivity_ = false;
  uint32_t groupMidiInputs_ = 0;
  // The module's audio inputs as one pointer array, filled per block.
  std::vector<const double*> handedAudio_;
  std::vector<WindowRect> noViewRects_;
  std::string noAttribute_;
};

}  // namespace korvane
