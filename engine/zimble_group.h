#pragma once
// The group module: a module that contains other modules and the cables between them. Every
// board has one at its root, every sub-board is one. Seen from outside it is an ordinary module
// with ports of the five kinds; inside it owns its members (keyed by UID), its cables
// (ZimbleLink records), an input connector whose outputs carry the group's inputs, an output
// connector whose inputs become the group's outputs, and the parameters it exports from its
// members (virtual parameters).
//
// Threads: membership, links, listeners, exports, editors and engine-settings changes run on the
// GUI thread. Cables change only with the instance's graph lock held, so a cycle (which only
// try-locks it) never runs on a half-made change; rebuilding the ports holds it too. The
// processing thread reaches the members only through the cycle forwards (lockForCycle,
// unlockAfterCycle) and the group's process.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/group_module.h"
#include "model/parameter.h"
#include "model/records.h"
#include "model/sync.h"
#include "model/zimble.h"

namespace korvane {

class GroupConnector;
class VirtualParameter;
class ZimbleGroup;
class ZimbleInstance;

// Built-in parameter ids of a group.
inline constexpr int32_t kParamSetAsCurrent = -10;
inline constexpr int32_t kParamReadOnly = -11;

// What a group tells its listeners.
struct GroupEvent {
  enum Kind : int32_t {
    kMemberAdded = 0,
    kMemberRemoved = 1,  // subject already detached
    kChannelsRebuilding = 2,
    kChannelsRebuilt = 3,
  };
  int32_t kind = 0;
  void* subject = nullptr;  // the module, or the group for kinds 2 and 3
  ZimbleGroup* group = nullptr;
};

class ZimbleGroupListener {
 public:
  virtual ~ZimbleGroupListener() = default;
  virtual void groupEvent(const GroupEvent& event) = 0;
};

// The owning pointer of a root group.
class ZimbleGroupPtr {
 public:
  ZimbleGroupPtr() = default;
  explicit ZimbleGroupPtr(ZimbleGroup* group) : group_(group) {}
  ~ZimbleGroupPtr();
  ZimbleGroupPtr(const ZimbleGroupPtr&) = delete;
  ZimbleGroupPtr& operator=(const ZimbleGroupPtr&) = delete;
  ZimbleGroupPtr(ZimbleGroupPtr&& other) noexcept : group_(other.group_) { other.group_ = nullptr; }
  ZimbleGroupPtr& operator=(ZimbleGroupPtr&& other) noexcept;

  // Holds the new group; the old one is deleted unless keep is set.
  void reset(ZimbleGroup* group, bool keep = false);
  ZimbleGroup* get() const { return group_; }
  ZimbleGroup* operator->() const { return group_; }
  explicit operator bool() const { return group_ != nullptr; }

 private:
  ZimbleGroup* group_ = nullptr;
};

// A cached export: the export that was under an id before it was replaced by one standing for
// another parameter, with the preset entries it had (keyed by preset index).
struct CachedExport {
  Parameter* parameter = nullptr;  // owned by the cache until discardExportCache
  std::map<int32_t, PresetEntry> entries;
};

class ZimbleGroup : public GroupModule, public SyncSource {
 public:
  explicit ZimbleGroup(ZimbleGroup* parent);
  ~ZimbleGroup() override;

  // A new top-level group.
  static ZimbleGroupPtr create();
  // True when the module lies inside a group rather than on the board itself. A worker cannot
  // evaluate such a module apart from its group: its reading of the group's inputs would run
  // the group on that worker, and the group would read the module's previous block.
  static bool insideGroup(const Zimble& module);

  // ---- membership ----
  // Takes ownership. A member with the same UID is replaced in the map (not deleted).
  void addZimble(Zimble* module);
  // Unlinks every cable of the UID, then detaches the member; the caller owns the result.
  Zimble* removeZimble(const std::string& uid, bool unlinkWithLock, bool dropExports,
                       bool keepBuiltInExports);
  // removeZimble of each UID (those that are no member skipped), the members leaving the
  // processing list together: taking K members out of N costs one pass over the list, not K.
  // The removed modules are appended to `removed` in the order of the UIDs; listeners hear of
  // each once all have left.
  void removeZimbles(const std::vector<std::string>& uids, bool unlinkWithLock, bool dropExports,
                     bool keepBuiltInExports, std::vector<Zimble*>& removed);
  Zimble* findZimble(const std::string& uid) const;
  bool containsZimble(const std::string& uid, bool recursive) const;
  bool containsName(const std::string& text) const;
  // A name no member but `self` has: `wanted` when free, else its stem with the first free
  // "_N" (a name ending in "_" and digits counts on from its number). Members of other groups
  // are not asked: a module's addresses and paths go through its group's name.
  std::string freeMemberName(const std::string& wanted, const Zimble* self) const;
  void getZimbleUIDs(std::vector<std::string>& out) const;
  const std::map<std::string, Zimble*>& getChildren() const { return children_; }

  void addGroupListener(ZimbleGroupListener* listener);
  void removeGroupListener(ZimbleGroupListener* listener);

  void setVersion(uint16_t major, uint16_t minor) {
    versionMajor_ = major;
    versionMinor_ = minor;
  }
  void getVersion(uint16_t& major, uint16_t& minor) const {
    major = versionMajor_;
    minor = versionMinor_;
  }
  void setAuthor(const std::string& author) { author_ = author; }
  const std::string& getAuthor() const { return author_; }
  void setDisplayPath(const std::string& path) { displayPath_ = path; }
  const std::string& getDisplayPath() const { return displayPath_; }
  void setZoom(double zoom) { zoom_ = zoom; }
  double getZoom() const { return zoom_; }
  void setTypeId(const std::string& id) { Zimble::setTypeId(id); }
  bool channelsConfigured() const { return channelsConfigured_; }
  void setPolyOwned(bool on) { polyOwned_ = on; }
  bool isPolyOwned() const { return polyOwned_; }
  void setPolyOwnerUID(const std::string& uid) { polyOwnerUID_ = uid; }
  const std::string& getPolyOwnerUID() const { return polyOwnerUID_; }
  void setWrapped(bool on) { wrapped_ = on; }
  bool isWrapped() const { return wrapped_; }
  void setWrapperUID(const std::string& uid) { wrapperUID_ = uid; }
  const std::string& getWrapperUID() const { return wrapperUID_; }
  ZimbleInstance* getInstance() const { return instance_; }
  bool exportsChanged() const { return exportsChanged_; }

  // Editors of the members, recursively (child groups first).
  void closeAllEditors(std::vector<Zimble*>& closed);
  // Every editor closed with its saved size reset (position kept); hidden lists those that
  // were shown.
  void hideAllEditors(std::vector<Zimble*>& hidden);
  void reopenAllEditors();
  // Every sink below gets mode Processing (resp. Bypass) without firing.
  void setSinksProcessing();
  void setSinksBypassed();

  // Transport members (module flag 2): counted here and up the chain of groups.
  void addSyncableMember();
  void releaseSyncableMember();

  // ---- cables ----
  bool linkZimbles(const ZimbleLink& link, bool lock);
  void unlinkZimbles(const ZimbleLink& link, bool lock);
  void unlinkAllOf(const std::string& uid, bool lock);
  bool hasLink(const ZimbleLink& link) const;
  // The four values of a link as one string: links are equal when their keys are.
  static std::string linkKey(const ZimbleLink& link);
  // In the order they were made.
  const std::vector<ZimbleLink>& getLinks() const;
  // A link and its place in getLinks.
  struct LinkPlace {
    size_t at = 0;
    ZimbleLink link;
  };
  // The places of those of the links that are recorded, lowest first.
  std::vector<LinkPlace> linkPlaces(const std::vector<ZimbleLink>& links) const;
  // Moves the recorded links of the places back to them, lowest place first: links taken away
  // and made again (appended) go back where they were, and the list is as it was before.
  void restoreLinkPlaces(const std::vector<LinkPlace>& places);
  void getLinksOf(const std::string& uid, std::vector<ZimbleLink>& out) const;

  // ---- what joins ----
  // While a journal is open the group notes each member UID and each link the first time it
  // joins or leaves (and the members that join take their place in the processing list all
  // at once when it closes: N joins cost one pass over the list, not N). closeJournal gives what is there now and was not when the journal opened:
  // the members in UID order (as getZimbleUIDs lists them), the links in the order of
  // getLinks. An edit that loads a selection into a big group so learns what came without
  // copying all that was there before and after. One journal at a time; opening another
  // forgets the last. GUI thread.
  void openJournal();
  void closeJournal(std::vector<std::string>& joinedUIDs, std::vector<ZimbleLink>& joinedLinks);
  // A board reader building a new group holds the processing list's order while the members
  // join: they join its end, and releaseMemberOrder puts them all in their UID places in one
  // pass. Joined one by one in file order, each would move every member of a larger UID (a
  // file not in UID order would load in N * N / 2 steps). The list is walked in UID order only
  // after the release. GUI thread.
  void holdMemberOrder() { memberOrderHeld_ = true; }
  void releaseMemberOrder();

  // ---- ports and processing ----
  // Counts in the order audio in, audio out, MIDI in, MIDI out, discrete in, discrete out,
  // frequency in, frequency out, magnitude in, magnitude out. Waits until no evaluation of the
  // group runs, then rebuilds the ports and both connectors under the graph lock.
  void setChannels(uint32_t audioIn, uint32_t audioOut, uint32_t midiIn, uint32_t midiOut,
                   uint32_t discreteIn, uint32_t discreteOut, uint32_t frequencyIn,
                   uint32_t frequencyOut, uint32_t magnitudeIn, uint32_t magnitudeOut);
  // An inner module pulled the input connector before the group was evaluated: gather the
  // group's inputs and run it.
  void runFromInside(int64_t stamp);
  GroupConnector* getInputConnector() const { return inputConnector_.get(); }
  GroupConnector* getOutputConnector() const { return outputConnector_.get(); }
  bool isProcessing() const { return processing_.load(std::memory_order_acquire) != 0; }

  // ---- exported parameters ----
  // The caller has registered the export with the parameter pool.
  void addVirtualParameter(VirtualParameter* exported);
  void removeVirtualParameter(int32_t id);
  void removeAllVirtualParameters();
  // Keeps preset values and enclosing exports; without a current or cached export under the id
  // nothing happens and the caller keeps the new export.
  void replaceVirtualParameter(int32_t id, VirtualParameter* exported);
  bool exportsParameter(const Parameter* parameter) const;
  void removeExportOf(const Parameter* parameter);
  // Removes the exports whose target is a parameter of the module (with builtInOnly, only
  // those of its built-in parameters, see builtInExportsOf).
  void removeExportsOf(Zimble* module, bool builtInOnly);
  // The ids of the exports that stand for a built-in parameter of the module that a polyphonic
  // module keeps itself (mode, randomize, mutate, use fades, open UI).
  std::vector<int32_t> builtInExportsOf(Zimble* module) const;
  // The ids of every export whose target is a parameter of the module.
  std::vector<int32_t> exportsOf(Zimble* module) const;
  // Aims each export under the ids that stands for a parameter of `from` at the parameter of
  // the same id of `to`; the export keeps its id, name, presets, links and enclosing exports.
  // One that `to` (or a null `to`) has no parameter for is removed.
  void reaimExports(const std::vector<int32_t>& ids, Zimble* from, Zimble* to);
  void clearExportCache();
  void discardExportCache();
  const std::map<int32_t, CachedExport>& getExportCache() const { return exportCache_; }
  // The export under the id, or null.
  VirtualParameter* getExport(int32_t id) const;
  using ParameterSource::addVirtualParameter;
  using ParameterSource::removeVirtualParameter;

  // ---- module overrides ----
  void dspSettingsChanged() override {}
  void describePorts() override;
  void process() override;
  void setGroup(ZimbleGroup* group) override;
  WindowRect getViewRect(int index) override;
  int32_t getEditorKind() override;
  void saveAttributes() override;
  void restoreAttributes() override;
  void acquire() override;
  void release() override;
  void start() override;
  void stop() override;
  bool isEnabled() const override;
  void setEnabled(bool enabled) override;
  void setMode(int32_t mode, bool fire) override;
  void lockForCycle() override;
  void unlockAfterCycle() override;
  void processOneValue() override;
  bool init(ZimbleContext* context, DSPInfo* dsp) override;
  void offlineChanged(bool offline) override;
  void preDSPInfoChanged() override;
  bool resetDSPInfo(DSPInfo* dsp) override;
  void openGUI(void* parentWindow) override;
  bool hasFlags(uint32_t mask) const override;
  void configChanged(const std::string& key) override;
  void sendParametersOSC() override;

  // ---- parameter source ----
  const std::string& getUID() const override { return Zimble::getUID(); }
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void formatValue(Parameter* parameter, std::string& out) override;
  Parameter* getParameter(int32_t id) override;
  void collectExposedParameters(std::vector<Parameter*>& out, bool flag) override;
  void collectSecondaryParameters(std::vector<Parameter*>& out) override;
  void collectAllParameters(std::vector<Parameter*>& out) override;
  void getLinks(std::vector<ParameterLink>& out) override;
  void getLinksOf(int32_t id, std::vector<ParameterLink>& out) override;

  // ---- sync source ----
  void notifyListeners() override;
  std::string getOwnerUID() const override { return Zimble::getUID(); }

  // Names shared by the two bases.
  using Zimble::getName;

 private:
  ZimbleInstance* findInstance() const;
  // Runs a change of the members under the graph lock. `added`: the one member the change
  // added and nothing else, whose state alone then decides whether all members are enabled;
  // after any other change all are walked only when not all were enabled before.
  template <class F>
  void changeMembers(F&& change, const Zimble* added = nullptr);
  // The member list follows one change of children_: the module now held under its UID, or
  // the one about to leave. A board of N modules loads and closes in N such steps, so neither
  // walks all the members. placeMember takes the module's entry in children_.
  void placeMember(std::map<std::string, Zimble*>::iterator entry);
  void dropMember(Zimble* module);
  // dropMember of each, in one pass over the list.
  void dropMembers(const std::vector<Zimble*>& modules);
  // The module's place in the member list (end when it is none).
  std::vector<Zimble*>::iterator memberPlace(const Zimble* module);
  void tellListeners(int32_t kind, void* subject);
  void refreshEnabled();
  void setMembersEnabled(bool all);
  void forEachChild(void (Zimble::*op)());
  bool editorShown() const;
  void reopenEditor(bool wasShown, const WindowRect& rect);
  void eraseFromPresets(int32_t id);
  void disarmCachedFollowers(const Parameter* parameter);
  void recomputeEditorKind();
  void copyOutputs();
  void handInputs();
  void dropOwnPortLinks();
  void waitUntilIdle();

  std::unique_ptr<GroupConnector> inputConnector_;
  std::unique_ptr<GroupConnector> outputConnector_;
  std::atomic<uint8_t> processing_{0};
  WindowRect ownViewRect_;
  std::map<std::string, Zimble*> children_;
  // The same by UID, hashed: a lookup costs the same in a group of any size.
  std::unordered_map<std::string, Zimble*> childByUID_;
  std::vector<Zimble*> members_;  // the children in UID order, for the processing thread
  // members_ is in UID order up to here; those after it joined while a journal is open.
  size_t sortedMembers_ = 0;
  // Puts the members that joined while the journal was open (or the order held) in their UID
  // places.
  void placeJoinedMembers();
  bool memberOrderHeld_ = false;
  // For each member, the member as a group (null for other modules), for the enabled walk.
  std::vector<ZimbleGroup*> memberGroups_;
  std::atomic<bool> membersEnabled_{true};
  // The links in the order they were made. An unlink leaves a hole (linkGone_) that a later
  // compaction closes, so that taking N links away costs N steps, not N * N / 2; getLinks
  // compacts first, and so does an unlink that leaves more holes than links.
  mutable std::vector<ZimbleLink> links_;
  mutable std::vector<char> linkGone_;
  mutable size_t linksGone_ = 0;
  // Each recorded link's place in links_ by its key (linkKey): whether a link is recorded, and
  // where, without walking the list; and the places of the links with an end at a UID, in
  // order (holes included until the compaction).
  mutable std::unordered_map<std::string, size_t> linkAt_;
  mutable std::unordered_map<std::string, std::vector<size_t>> linksAtModule_;
  void recordLink(const ZimbleLink& link);
  void forgetLink(size_t at);
  // unlinkZimbles without the record: the cable's connection taken apart (false when the lock
  // failed or an end is missing, the connection then left as it is).
  bool disconnectLink(const ZimbleLink& link, bool lock);
  void compactLinks() const;
  // The link maps made again from links_ (no holes).
  void indexLinks() const;
  // The open journal: per member UID and per link key, whether its first change since the
  // journal opened was a join (true) or a leave (false).
  struct Journal {
    std::unordered_map<std::string, bool> members;
    std::unordered_map<std::string, bool> links;
  };
  std::unique_ptr<Journal> journal_;
  std::vector<ZimbleGroupListener*> listeners_;
  double zoom_ = 1.0;
  uint16_t versionMajor_ = 1;
  uint16_t versionMinor_ = 0;
  std::string author_;
  std::string displayPath_;
  std::map<int32_t, int32_t> syncableCount_;
  bool channelsConfigured_ = false;
  std::map<int32_t, CachedExport> exportCache_;
  bool polyOwned_ = false;
  std::string polyOwnerUID_;
  bool wrapped_ = false;
  std::string wrapperUID_;
  std::map<int32_t, std::string> savedInputNames_;
  std::map<int32_t, std::string> savedOutputNames_;
  ZimbleInstance* instance_ = nullptr;
  bool exportsChanged_ = false;

  // Exported parameters by id (owned); the module base's map holds the built-ins.
  std::map<int32_t, VirtualParameter*> exports_;
  // The group's inputs as the connector takes them: pointer arrays filled per evaluation, sized
  // when the ports are built.
  std::vector<const double*> handedSamples_;
  std::vector<double> handedValues_;
  std::vector<float* const*> handedMagnitude_;
  std::vector<float* const*> handedFrequency_;
};

}  // namespace korvane
