// The polyphonic module's voices: the master group, copies of it made through the board
// serializer's selection writer and reader, parameter links from the master to every copy, the
// ports (the group's less its activity output) and the forwarded module operations.

#include "engine/poly_group.h"

#include <algorithm>

#include "engine/board_io.h"
#include "engine/zimble_instance.h"
#include "model/parameter.h"
#include "model/parameter_pool.h"
#include "runtime/log.h"
#include "runtime/static_tables.h"

namespace korvane {

namespace {

// The position in the table is the value: "lowest" parses to 2 and 2 prints as "lowest".
// Reordering changes both directions at once, and the literal bounds 4 and 5 in the functions
// below must follow the table sizes.
constexpr const char* kProtectionTexts[] = {"none", "all", "lowest", "highest"};
constexpr const char* kPriorityTexts[] = {"arbitrary", "quietest", "closest", "oldest", "newest"};

// The comparison is exact, including case. Unknown text gives 0, so a caller cannot tell it from
// the table's first entry.
template <size_t N>
int32_t parseChoice(const char* const (&texts)[N], const std::string& text) {
  for (size_t i = 0; i < N; ++i)
    if (text == texts[i]) return static_cast<int32_t>(i);
  return 0;
}

// For these ids formatting, enabling and links stay on the module; keptByModule adds
// kParamUseFades for lookups and setters.
bool isBuiltInOf(int32_t id) {
  return id == kParamMode || id == kParamRandomize || id == kParamMutate || id == kParamOpenUI;
}

// Parameters the module keeps itself rather than handing them to the master voice.
bool keptByModule(int32_t id) { return isBuiltInOf(id) || id == kParamUseFades; }

// Null entries are removed along with the listed ids; the remaining parameters keep their order.
void dropIds(std::vector<Parameter*>& list, std::initializer_list<int32_t> ids) {
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](Parameter* p) {
                              return p == nullptr ||
                                     std::find(ids.begin(), ids.end(), p->getId()) != ids.end();
                            }),
             list.end());
}

}  // namespace

// Values outside the table, negative ones included, read as "none"; the function below falls back
// to "arbitrary" in the same way.
const char* noteProtectionText(int32_t value) {
  return value >= 0 && value < 4 ? kProtectionTexts[value] : kProtectionTexts[0];
}
const char* stealingPriorityText(int32_t value) {
  return value >= 0 && value < 5 ? kPriorityTexts[value] : kPriorityTexts[0];
}
int32_t parseNoteProtection(const std::string& text) { return parseChoice(kProtectionTexts, text); }
int32_t parseStealingPriority(const std::string& text) { return parseChoice(kPriorityTexts, text); }

// Takes ownership of the group, which becomes voices_[0], the master. Polyphony counts the copies
// and not the master: a value of 4 leads to five voices and a voiceCount_ of 5. Without a group
// voices_ stays empty, polyphony_ becomes 0 and voiceCount_ 1.
PolyphonicZimble::PolyphonicZimble(ZimbleInstance* instance, ZimbleGroup* group, uint64_t polyphony)
    : instance_(instance), polyphony_(polyphony) {
  initStaticTables();  // the note frequencies (built once; normally at start-up)
  if (instance != nullptr) setContext(instance);
  // Links that start at the group's own parameters are made again on this module once the
  // group has left the pool (its parameters are reached through this module from now on).
  struct Recorded {
    std::string sourceUID;
    int32_t sourceId;
    std::string targetUID;
    int32_t targetId;
  };
  std::vector<Recorded> recorded;
  ParameterPool* pool = ParameterPool::instance();
  if (group != nullptr) {
    std::vector<ParameterLink> links;
    pool->getLinksOfZimble(group, links);
    for (const ParameterLink& l : links) {
      // Only links that start at the group's own parameters are recorded; those starting at a
      // module inside it or ending at the group from outside are passed over.
      if (l.start == nullptr || l.follower == nullptr || l.start->getSource() != group) continue;
      if (l.follower->getSource() == nullptr) continue;
      recorded.push_back({group->getUID(), l.start->getId(), l.follower->getSource()->getUID(),
                          l.follower->getId()});
    }
    // Has to come after the recording above, which reads the links from the pool.
    pool->removeZimbleTree(group, false, false, true);
  }

  setTypeId("com.korvane.PolyphonicZimble");
  if (group != nullptr) {
    setTypeName(group->getTypeName());
    countPorts(group);
    setEditorKind(group->getEditorKind());
    Zimble::setViewRects(group->getViewRects());
    voices_.reserve(polyphony + 1);
    voices_.push_back(group);
    group->setGroup(getGroup());
  }
  if (group != nullptr) addVoices(polyphony);
  // Copies that could not be made are not counted.
  polyphony_ = voices_.empty() ? 0 : voices_.size() - 1;
  voiceCount_ = polyphony_ + 1;

  for (const Recorded& r : recorded) {
    // An end that lay on the group is resolved through this module's getParameter: an id the
    // module keeps gives the module's own parameter, another id gives the master's. Any other UID
    // is looked up as a module.
    auto find = [&](const std::string& uid, int32_t id) -> Parameter* {
      if (group != nullptr && uid == group->getUID()) return getParameter(id);
      Zimble* m = Zimble::findByUID(uid);
      return m != nullptr ? m->getParameter(id) : nullptr;
    };
    Parameter* source = find(r.sourceUID, r.sourceId);
    Parameter* target = find(r.targetUID, r.targetId);
    // A link is made again only if both ends were found; otherwise it is dropped silently.
    if (source != nullptr && target != nullptr) pool->link(source, target, nullptr, true);
  }
  if (group != nullptr) markVoice(group, true);
}

// The copies go first, because removeLastVoice needs the living master to find the parameters
// linked to them. voices_ is emptied before the master is deleted, so the list no longer holds its
// pointer while the group's destructor runs.
PolyphonicZimble::~PolyphonicZimble() {
  lock_.lock();
  while (voices_.size() > 1) removeLastVoice();
  if (!voices_.empty()) {
    ZimbleGroup* m = voices_[0];
    voices_.clear();
    delete m;
  }
  states_.clear();
  freeVoices_.clear();
  candidates_.clear();
  lock_.unlock();
}

// Writes this module's UID into the group as owner and wrapper, or clears both when off. Since the
// group stores the text, setUID has to mark it again after a change. Only the master is marked
// here, not the copies.
void PolyphonicZimble::markVoice(ZimbleGroup* group, bool on) {
  group->setPolyOwned(on);
  group->setPolyOwnerUID(on ? getUID() : std::string());
  group->setWrapped(on);
  group->setWrapperUID(on ? getUID() : std::string());
}

// Takes the port counts from the group, less one audio output: a group with 3 audio outputs gives
// a module with 2. A group with fewer than two is logged and keeps its count, with hasActivity_
// false. groupMidiInputs_ later sets how many event lists each voice state gets.
void PolyphonicZimble::countPorts(ZimbleGroup* group) {
  const uint32_t audioOut = group->portCount(kSideOutput, PortKind::Sample);
  hasActivity_ = audioOut >= 2;
  if (!hasActivity_) logError("Group to polyphonise is wrong!");
  groupMidiInputs_ = group->portCount(kSideInput, PortKind::MIDI);
  setPortCounts(PortKind::Sample, group->portCount(kSideInput, PortKind::Sample),
                hasActivity_ ? audioOut - 1 : audioOut);
  for (PortKind kind :
       {PortKind::MIDI, PortKind::Discrete, PortKind::Frequency, PortKind::Magnitude})
    setPortCounts(kind, group->portCount(kSideInput, kind), group->portCount(kSideOutput, kind));
}

bool PolyphonicZimble::init(ZimbleContext* context, DSPInfo* dsp) {
  if (!Zimble::init(context, dsp)) return false;
  rebuildVoiceStates();
  // One slot per audio input; the count was already set by countPorts in the constructor.
  handedAudio_.assign(portCount(kSideInput, PortKind::Sample), nullptr);
  takePortNames();
  return true;
}

// Ports are matched by kind and by index within the kind, not by overall port number, because the
// module has one audio output less than the master and the overall numbers need not agree. The
// master's surplus output finds no partner here, so its name is not taken over.
void PolyphonicZimble::takePortNames() {
  ZimbleGroup* m = master();
  if (m == nullptr) return;
  for (int side : {kSideInput, kSideOutput}) {
    const std::vector<PortDescriptor>& theirs = m->getPorts(side);
    std::vector<PortDescriptor>& ours = getPorts(side);
    for (PortDescriptor& p : ours) {
      for (const PortDescriptor& q : theirs) {
        if (q.kind == p.kind && q.kindIndex == p.kindIndex) {
          setPortName(side, static_cast<uint32_t>(p.portNumber), q.name);
          break;
        }
      }
    }
  }
}

// Lists what is linked between the master and a copy: the exposed parameters first, then the
// secondary ones whose id is not yet present. addVoices and removeLastVoice both use it, so links
// are removed by the same rule by which they were made. Negative ids are skipped in the secondary
// list only, which is why addVoices still has to filter some built-ins.
void PolyphonicZimble::collectMasterParameters(std::vector<Parameter*>& out) {
  ZimbleGroup* m = master();
  if (m == nullptr) return;
  m->collectExposedParameters(out, false);
  std::vector<Parameter*> secondary;
  m->collectSecondaryParameters(secondary);
  for (Parameter* p : secondary) {
    if (p == nullptr || p->getId() < 0) continue;
    const bool present = std::any_of(out.begin(), out.end(), [&](Parameter* q) {
      return q != nullptr && q->getId() == p->getId();
    });
    if (!present) out.push_back(p);
  }
}

// Works in two passes: first all copies are read from one text, then each is set to the master's
// values, linked and appended to voices_. The result is true if at least one copy was made, so
// callers must take the real number from voices_.size(). With a count of 4 and a failure at the
// third, two voices are added and the result is true. A count of 0 succeeds even without a master.
bool PolyphonicZimble::addVoices(uint64_t count) {
  ZimbleGroup* m = master();
  if (m == nullptr || count == 0) return count == 0;
  BoardSerializer* serializer = getBoardSerializer();
  if (serializer == nullptr) {
    logError("PolyphonicZimble::addVoices no board serializer installed");
    return false;
  }
  // Must run before the text is written, so that the attributes are up to date in it; each copy
  // calls restoreAttributes after loading.
  m->saveAttributes();
  std::string text, error;
  if (!serializer->saveSelectionGroup(m, text, true, error) || text.empty()) {
    logError("PolyphonicZimble::addVoices cannot write the master voice: " + error);
    return false;
  }
  // Before init the module has no configuration of its own yet: the copies get the instance's.
  DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr && instance_ != nullptr) dsp = instance_->getDSPInfo();
  std::vector<ZimbleGroup*> made;
  for (uint64_t i = 1; i <= count; ++i) {
    // A fresh container for each copy, so the check for a single child below sees this copy alone.
    ZimbleGroup container(nullptr);
    container.init(getContext(), dsp);
    if (!serializer->loadSelection(text, &container, getContext(), nullptr, false, error)) {
      logError("PolyphonicZimble::addVoices cannot read the master voice: " + error);
      // Leaves the loop instead of the function: copies finished before the failure are still
      // linked and kept.
      break;
    }
    // The copy is the container's single child; anything else is not a voice.
    ZimbleGroup* voice = nullptr;
    if (container.getChildren().size() == 1) {
      // A copy of the key, not a reference, since removeZimble takes out the entry that holds it.
      const std::string uid = container.getChildren().begin()->first;
      voice = dynamic_cast<ZimbleGroup*>(container.getChildren().begin()->second);
      // The copy has to leave the container, which is destroyed at the end of this pass while the
      // voice lives on in made.
      if (voice != nullptr) container.removeZimble(uid, false, false, false);
    }
    if (voice == nullptr) {
      logError("PolyphonicZimble::addVoices the copy of the master voice is not a group");
      break;
    }
    voice->restoreAttributes();
    voice->setGroup(getGroup());
    voice->setSinksBypassed();
    made.push_back(voice);
  }

  std::vector<Parameter*> parameters;
  collectMasterParameters(parameters);
  for (ZimbleGroup* voice : made) {
    for (Parameter* p : parameters) {
      const int32_t id = p->getId();
      // These ids are neither copied nor linked, so they stay with the master alone.
      if (id == kParamRandomize || id == kParamMutate || id == kParamPresetNumber ||
          id == kParamOpenUI)
        continue;
      // The counterpart is found by id on the copy; a parameter the copy does not have is left
      // out.
      Parameter* theirs = voice->getParameter(id);
      if (theirs == nullptr || p->getSource() == nullptr) continue;
      // Kind 1 carries its value as text; all other kinds go through double. The value is set
      // before the link is added, so the copy starts out equal to the master. If the number cannot
      // be read, the copy keeps its loaded value but is linked all the same.
      if (p->getValueKind() == 1) {
        theirs->setValue(p->getText());
      } else {
        double value = 0.0;
        if (p->getValue(value)) theirs->setValue(value);
      }
      // The link is attached to the parameter's own source, which need not be the master group
      // itself, so removeLastVoice has to go through getSource() too.
      p->getSource()->addLink(id, theirs);
    }
    voices_.push_back(voice);
  }
  return !made.empty();
}

// Undoes one step of addVoices. The size check keeps the master in place, so calling this in a
// loop stops having an effect at one voice. The links must go before the delete, because the
// master's side would otherwise still name parameters of a deleted group.
void PolyphonicZimble::removeLastVoice() {
  if (voices_.size() < 2) return;
  ZimbleGroup* last = voices_.back();
  std::vector<Parameter*> parameters;
  collectMasterParameters(parameters);
  for (Parameter* p : parameters) {
    Parameter* theirs = last->getParameter(p->getId());
    if (theirs != nullptr && p->getSource() != nullptr)
      p->getSource()->removeLink(p->getId(), theirs);
  }
  voices_.pop_back();
  delete last;
}

// Here n is the number of copies, so 0 leaves just the master sounding. Going from 4 to 6 adds two
// copies and gives a voiceCount_ of 7. The lock is held until the voice states are rebuilt, so
// other holders of it never see states that do not match the voices. The states start afresh even
// if n is unchanged.
void PolyphonicZimble::setPolyphony(uint64_t n) {
  lock_.lock();
  if (!voices_.empty()) {
    if (n < polyphony_) {
      for (uint64_t i = n; i < polyphony_; ++i) removeLastVoice();
    } else if (n > polyphony_) {
      addVoices(n - polyphony_);
    }
  }
  // The count follows the voices that exist (a copy that could not be made is not counted).
  polyphony_ = voices_.empty() ? 0 : voices_.size() - 1;
  voiceCount_ = polyphony_ + 1;
  rebuildVoiceStates();
  lock_.unlock();
}

// Throws away the copies and makes the same number again from the master as it is now, which
// brings over changes that parameter links do not carry, such as a different inner structure. If
// fewer copies can be made, the polyphony shrinks to that number.
void PolyphonicZimble::renewVoices() {
  lock_.lock();
  const uint64_t count = polyphony_;
  while (voices_.size() > 1) removeLastVoice();
  if (!voices_.empty()) addVoices(count);
  polyphony_ = voices_.empty() ? 0 : voices_.size() - 1;
  voiceCount_ = polyphony_ + 1;
  rebuildVoiceStates();
  lock_.unlock();
}

// Index i means the same voice in states_, voices_ and freeVoices_. Everything known about running
// voices is discarded and all of them, the master included, are put on the free list.
void PolyphonicZimble::rebuildVoiceStates() {
  states_.clear();
  freeVoices_.clear();
  candidates_.clear();
  // The smaller number wins because voiceCount_ can exceed the list: without a group it is 1 while
  // voices_ is empty, and then no state is made.
  const size_t count = std::min<size_t>(voiceCount_, voices_.size());
  states_.resize(count);
  for (size_t i = 0; i < count; ++i) {
    VoiceState& s = states_[i];
    // At least one event list, even for a group without MIDI inputs, so that events[0] exists. The
    // room for 32 events avoids allocations until a list grows beyond that.
    s.events.resize(std::max<uint32_t>(1, groupMidiInputs_));
    for (auto& list : s.events) list.reserve(32);
  }
  // Reserved for every voice, so filling either list with each voice once does not allocate later.
  freeVoices_.reserve(count);
  candidates_.reserve(count);
  for (size_t i = 0; i < count; ++i) freeVoices_.push_back(static_cast<int>(i));
}

// Hands the master back to the caller, who owns it from then on: voices_ is emptied without
// deleting it, so the destructor will not touch it. The copies are deleted first, while the master
// is still there to unlink them from. The result is null if there was no master.
ZimbleGroup* PolyphonicZimble::releaseMasterVoice() {
  lock_.lock();
  ZimbleGroup* m = master();
  while (voices_.size() > 1) removeLastVoice();
  voices_.clear();
  polyphony_ = 0;
  voiceCount_ = 0;
  if (m != nullptr) markVoice(m, false);
  states_.clear();
  freeVoices_.clear();
  lock_.unlock();
  return m;
}

// ---- forwarded module operations ----

void PolyphonicZimble::setGroup(ZimbleGroup* group) {
  Zimble::setGroup(group);
  // Containing group, start, stop, offline state and DSP settings go to every voice, copies
  // included; the operations further down that use master() concern the master alone.
  for (ZimbleGroup* v : voices_) v->setGroup(group);
}
void PolyphonicZimble::start() {
  Zimble::start();
  for (ZimbleGroup* v : voices_) v->start();
}
void PolyphonicZimble::stop() {
  Zimble::stop();
  for (ZimbleGroup* v : voices_) v->stop();
}
void PolyphonicZimble::offlineChanged(bool offline) {
  Zimble::offlineChanged(offline);
  for (ZimbleGroup* v : voices_) v->offlineChanged(offline);
}
bool PolyphonicZimble::resetDSPInfo(DSPInfo* dsp) {
  if (!Zimble::resetDSPInfo(dsp)) return false;
  // Stops at the first voice that refuses; the module and the voices before it have then already
  // taken the new settings.
  for (ZimbleGroup* v : voices_)
    if (!v->resetDSPInfo(dsp)) return false;
  return true;
}
void PolyphonicZimble::setName(const std::string& newName) {
  Zimble::setName(newName);
  if (ZimbleGroup* m = master()) m->setName(newName);
}
void PolyphonicZimble::setUID(const std::string& uid) {
  Zimble::setUID(uid);
  // The master stores the owner's UID as text, so it is marked again with the new one.
  if (ZimbleGroup* m = master()) markVoice(m, true);
}
void PolyphonicZimble::setMode(int32_t mode, bool fire) {
  Zimble::setMode(mode, fire);
  // The master is switched with fire off, whatever the caller passed; the caller's flag goes to
  // the module's own setMode only.
  if (ZimbleGroup* m = master()) m->setMode(mode, false);
}
WindowRect PolyphonicZimble::getViewRect(int index) {
  ZimbleGroup* m = master();
  return m != nullptr ? m->getViewRect(index) : Zimble::getViewRect(index);
}
void PolyphonicZimble::setViewRect(int index, const WindowRect& rect) {
  // Without a master the rectangle is dropped, while the getter above falls back to the module's
  // own.
  if (ZimbleGroup* m = master()) m->setViewRect(index, rect);
}
void PolyphonicZimble::addViewRect(const WindowRect& rect) {
  if (ZimbleGroup* m = master()) m->addViewRect(rect);
}
const std::vector<WindowRect>& PolyphonicZimble::getViewRects() {
  ZimbleGroup* m = master();
  // The result is a reference, so the case without a master needs a member to refer to and not a
  // temporary.
  return m != nullptr ? m->getViewRects() : noViewRects_;
}
void PolyphonicZimble::setViewRects(const std::vector<WindowRect>& rects) {
  if (ZimbleGroup* m = master()) m->setViewRects(rects);
}
int32_t PolyphonicZimble::getEditorKind() {
  ZimbleGroup* m = master();
  return m != nullptr ? m->getEditorKind() : Zimble::getEditorKind();
}
void PolyphonicZimble::setGUIRect(const WindowRect& rect) {
  if (ZimbleGroup* m = master()) m->setGUIRect(rect);
}
WindowRect PolyphonicZimble::getGUIRect() {
  ZimbleGroup* m = master();
  return m != nullptr ? m->getGUIRect() : Zimble::getGUIRect();
}
void PolyphonicZimble::saveAttributes() {
  if (ZimbleGroup* m = master()) m->saveAttributes();
}
void PolyphonicZimble::restoreAttributes() {
  if (ZimbleGroup* m = master()) m->restoreAttributes();
}
ZimbleGUI* PolyphonicZimble::getGUI() {
  ZimbleGroup* m = master();
  return m != nullptr ? m->getGUI() : nullptr;
}
void PolyphonicZimble::openGUI(void* parentWindow) {
  if (ZimbleGroup* m = master()) m->openGUI(parentWindow);
}
void PolyphonicZimble::closeGUI() {
  if (ZimbleGroup* m = master()) m->closeGUI();
}
bool PolyphonicZimble::hasFlags(uint32_t mask) const {
  ZimbleGroup* m = master();
  return m != nullptr ? m->hasFlags(mask) : Zimble::hasFlags(mask);
}
void PolyphonicZimble::setAttribute(const std::string& key, const std::string& value) {
  if (ZimbleGroup* m = master()) m->setAttribute(key, value);
}
std::string& PolyphonicZimble::getAttribute(const std::string& key) {
  ZimbleGroup* m = master();
  if (m != nullptr) return m->getAttribute(key);
  // The caller gets a writable reference and may have changed the string after an earlier call, so
  // it is emptied each time.
  noAttribute_.clear();
  return noAttribute_;
}
bool PolyphonicZimble::hasAttribute(const std::string& key) {
  ZimbleGroup* m = master();
  return m != nullptr && m->hasAttribute(key);
}
void PolyphonicZimble::getAttributeKeys(std::vector<std::string>& out) {
  if (ZimbleGroup* m = master()) m->getAttributeKeys(out);
}
void PolyphonicZimble::randomize() {
  // Only the master is changed directly; the copies get new values through the parameter links
  // made in addVoices.
  if (ZimbleGroup* m = master()) m->randomize();
}
void PolyphonicZimble::mutate() {
  if (ZimbleGroup* m = master()) m->mutate();
}

// ---- parameters ----

bool PolyphonicZimble::keepsParameter(int32_t id) { return keptByModule(id); }

// The same id can exist on the module and on the master; this decides which one callers see. For
// ids the module does not keep, the result is null if there is no master.
Parameter* PolyphonicZimble::getParameter(int32_t id) {
  if (keptByModule(id)) return Zimble::getParameter(id);
  ZimbleGroup* m = master();
  return m != nullptr ? m->getParameter(id) : nullptr;
}

// Built-ins kept by the module: -8, -4, -3, -2, and for the setters and lookups also -7.
ParameterSource* PolyphonicZimble::handlerOf(int32_t id, bool setter) {
  // The two rules differ for kParamUseFades alone: a setter stays on the module, while formatting,
  // enabling and links go to the master. The result is null for a master's id when there is no
  // master.
  if (setter ? keptByModule(id) : isBuiltInOf(id)) return this;
  return master();
}

ParameterSource* PolyphonicZimble::handlerOf(const Parameter* parameter, bool setter) {
  if (parameter == nullptr) return nullptr;
  return handlerOf(parameter->getId(), setter);
}

void PolyphonicZimble::formatValue(Parameter* parameter, std::string& out) {
  ParameterSource* s = handlerOf(parameter, false);
  if (s == this) {
    // The base version is named explicitly: calling through s, which is this module here, would
    // come back to this override and never end. The other forwarding methods do the same. A null
    // handler leaves out untouched.
    Zimble::formatValue(parameter, out);
  } else if (s != nullptr) {
    s->formatValue(parameter, out);
  }
}
void PolyphonicZimble::setParameterEnabled(Parameter* parameter, bool enabled) {
  ParameterSource* s = handlerOf(parameter, false);
  if (s == this) {
    Zimble::setParameterEnabled(parameter, enabled);
  } else if (s != nullptr) {
    s->setParameterEnabled(parameter, enabled);
  }
}
void PolyphonicZimble::addLink(int32_t id, Parameter* follower) {
  ParameterSource* s = handlerOf(id, false);
  if (s == this) {
    Zimble::addLink(id, follower);
  } else if (s != nullptr) {
    s->addLink(id, follower);
  }
}
void PolyphonicZimble::removeLink(int32_t id, Parameter* follower) {
  ParameterSource* s = handlerOf(id, false);
  if (s == this) {
    Zimble::removeLink(id, follower);
  } else if (s != nullptr) {
    s->removeLink(id, follower);
  }
}

bool PolyphonicZimble::setParameterFrom(Parameter* parameter, Parameter* other) {
  // The first callable is for the case where the module handles the parameter itself, the second
  // for another source. The explicit Zimble:: in the first is needed, as a plain call would enter
  // this override again. The setters that follow have the same form.
  return routeSetter(
      parameter, [&] { return Zimble::setParameterFrom(parameter, other); },
      [&](ParameterSource& s) { return s.setParameterFrom(parameter, other); });
}
bool PolyphonicZimble::setParameterBool(Parameter* parameter, bool value) {
  return routeSetter(
      parameter, [&] { return Zimble::setParameterBool(parameter, value); },
      [&](ParameterSource& s) { return s.setParameterBool(parameter, value); });
}
bool PolyphonicZimble::setParameterText(Parameter* parameter, const std::string& value) {
  return routeSetter(
      parameter, [&] { return Zimble::setParameterText(parameter, value); },
      [&](ParameterSource& s) { return s.setParameterText(parameter, value); });
}
bool PolyphonicZimble::setParameterDouble(Parameter* parameter, double value) {
  return routeSetter(
      parameter, [&] { return Zimble::setParameterDouble(parameter, value); },
      [&](ParameterSource& s) { return s.setParameterDouble(parameter, value); });
}
bool PolyphonicZimble::setParameterInt(Parameter* parameter, int32_t value) {
  return routeSetter(
      parameter, [&] { return Zimble::setParameterInt(parameter, value); },
      [&](ParameterSource& s) { return s.setParameterInt(parameter, value); });
}
bool PolyphonicZimble::setParameterFloat(Parameter* parameter, float value) {
  return routeSetter(
      parameter, [&] { return Zimble::setParameterFloat(parameter, value); },
      [&](ParameterSource& s) { return s.setParameterFloat(parameter, value); });
}
bool PolyphonicZimble::setParameterDoubleAt(Parameter* parameter, double value, int32_t steps) {
  return routeSetter(
      parameter, [&] { return Zimble::setParameterDoubleAt(parameter, value, steps); },
      [&](ParameterSource& s) { return s.setParameterDoubleAt(parameter, value, steps); });
}
bool PolyphonicZimble::setParameterDoubleAt2(Parameter* parameter, double value, int32_t steps) {
  return routeSetter(
      parameter, [&] { return Zimble::setParameterDoubleAt2(parameter, value, steps); },
      [&](ParameterSource& s) { return s.setParameterDoubleAt2(parameter, value, steps); });
}
bool PolyphonicZimble::setParameterTextById(int32_t id, const std::string& value) {
  // There is no Parameter object here, only an id, so the choice is made directly; without a
  // master the result is false.
  ParameterSource* s = handlerOf(id, true);
  if (s == this) return Zimble::setParameterTextById(id, value);
  return s != nullptr && s->setParameterTextById(id, value);
}

void PolyphonicZimble::fireParameterUpdate(Parameter* parameter, bool notifySelf) {
  if (parameter == nullptr) return;
  const int32_t id = parameter->getId();
  // Besides the kept ids, kParamSetAsCurrent is announced by the module, although its setters go
  // to the master. The cast gives both branches of the conditional a common pointer type.
  ParameterSource* s =
      keptByModule(id) || id == kParamSetAsCurrent ? static_cast<ParameterSource*>(this) : master();
  if (s == this) {
    Zimble::fireParameterUpdate(parameter, notifySelf);
  } else if (s != nullptr) {
    s->fireParameterUpdate(parameter, notifySelf);
  }
}

// Combines the master's links with the module's own and appends those worth showing to out, whose
// earlier entries stay.
void PolyphonicZimble::getLinks(std::vector<ParameterLink>& out) {
  std::vector<ParameterLink> links;
  ZimbleGroup* m = master();
  if (m != nullptr) {
    m->getLinks(links);
    // Matches only parameters that belong to the master group itself; a module inside it may use
    // the same id, and its links are kept.
    auto ownBuiltIn = [&](const Parameter* p) {
      return p != nullptr && p->getSource() == m && isBuiltInOf(p->getId());
    };
    links.erase(std::remove_if(links.begin(), links.end(),
                               [&](const ParameterLink& l) {
                                 return ownBuiltIn(l.start) || ownBuiltIn(l.follower);
                               }),
                links.end());
  }
  // Added after the filtering, so links on the module's own built-ins survive where the master's
  // were removed.
  Zimble::getLinks(links);
  // The links from the master to its copies are this module's inner workings.
  for (const ParameterLink& l : links) {
    const ParameterSource* target = l.follower != nullptr ? l.follower->getSource() : nullptr;
    // The comparison covers all of voices_, so a link ending at the master group itself is left
    // out just like one ending at a copy.
    const bool toVoice = std::any_of(voices_.begin(), voices_.end(), [&](ZimbleGroup* v) {
      return static_cast<const ParameterSource*>(v) == target;
    });
    if (!toVoice) out.push_back(l);
  }
}

void PolyphonicZimble::collectExposedParameters(std::vector<Parameter*>& out, bool flag) {
  // With the flag set, the master contributes nothing and only the module's own list is appended.
  if (!flag) {
    if (ZimbleGroup* m = master()) {
      std::vector<Parameter*> theirs;
      m->collectExposedParameters(theirs, false);
      // Both objects have the built-ins, so one of each pair must go: these come from the module,
      // while kParamPresetNumber is dropped from the module's list below and comes from the
      // master. Filtering happens in separate lists, so entries already in out are not touched.
      dropIds(theirs,
              {kParamSetAsCurrent, kParamOpenUI, kParamMutate, kParamRandomize, kParamMode});
      out.insert(out.end(), theirs.begin(), theirs.end());
    }
  }
  std::vector<Parameter*> own;
  Zimble::collectExposedParameters(own, flag);
  dropIds(own, {kParamPresetNumber});
  out.insert(out.end(), own.begin(), own.end());
}

void PolyphonicZimble::collectSecondaryParameters(std::vector<Parameter*>& out) {
  if (ZimbleGroup* m = master()) {
    std::vector<Parameter*> theirs;
    m->collectSecondaryParameters(theirs);
    // The same split as for the exposed parameters, with the master's entries placed before the
    // module's.
    dropIds(theirs, {kParamSetAsCurrent, kParamOpenUI, kParamMutate, kParamRandomize, kParamMode});
    out.insert(out.end(), theirs.begin(), theirs.end());
  }
  std::vector<Parameter*> own;
  Zimble::collectSecondaryParameters(own);
  dropIds(own, {kParamPresetNumber});
  out.insert(out.end(), own.begin(), own.end());
}

void PolyphonicZimble::collectAllParameters(std::vector<Parameter*>& out) {
  if (ZimbleGroup* m = master()) {
    std::vector<Parameter*> theirs;
    m->collectAllParameters(theirs);
    // Here kParamUseFades is dropped from the master's list as well, since getParameter answers
    // that id with the module's own parameter.
    dropIds(theirs, {kParamSetAsCurrent, kParamOpenUI, kParamMutate, kParamRandomize, kParamMode,
                     kParamUseFades});
    out.insert(out.end(), theirs.begin(), theirs.end());
  }
  std::vector<Parameter*> own;
  Zimble::collectAllParameters(own);
  dropIds(own, {kParamPresetNumber});
  out.insert(out.end(), own.begin(), own.end());
}

}  // namespace korvane
