#include "editors/edit_watch.h"

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/menu.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/modalhook.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "model/parameter.h"
#include "model/zimble.h"
#include "model/zimble_context.h"

namespace korvane {

namespace {

constexpr int32_t kEditEventBoardChanged = 1;

// 64-bit FNV-1a.
class EditHash {
 public:
  void add(const void* data, size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < length; ++i) value_ = (value_ ^ bytes[i]) * 0x100000001B3ull;
  }
  void add(const std::string& text) {
    add(text.data(), text.size());
    add(uint64_t(text.size()));
  }
  template <class T>
  void add(T number) {
    add(&number, sizeof number);
  }
  uint64_t value() const { return value_; }

 private:
  uint64_t value_ = 0xCBF29CE484222325ull;
};

void hashPresetEntry(EditHash& hash, const PresetEntry& e) {
  hash.add(e.boolValue);
  hash.add(e.textValue);
  hash.add(e.intValue);
  hash.add(e.realValue);
  hash.add(e.rangeMin);
  hash.add(e.rangeMax);
  hash.add(e.locked);
}

// The user's input, seen before the window handles it: buttons, wheel and keys, a control
// giving up the focus (a text field commits then), and the commands of controls and popup menus
// (a choice made in a popup the frame never saw the clicks of).
bool startsEditInput(wxEventType type) {
  static const wxEventType types[] = {
      wxEVT_LEFT_DOWN,    wxEVT_RIGHT_DOWN, wxEVT_MIDDLE_DOWN, wxEVT_LEFT_DCLICK,
      wxEVT_MOUSEWHEEL,   wxEVT_KEY_DOWN,   wxEVT_CHAR_HOOK,   wxEVT_KILL_FOCUS,
      wxEVT_MENU,         wxEVT_CHOICE,     wxEVT_BUTTON,      wxEVT_TOGGLEBUTTON,
      wxEVT_CHECKBOX,     wxEVT_SLIDER,     wxEVT_TEXT_ENTER,  wxEVT_SPINCTRL,
      wxEVT_COMBOBOX,     wxEVT_LISTBOX,
  };
  return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

// The watches of the open frames, the filter that tells them of the user's input, and the count
// of modal dialogs open.
class EditWatchList : public wxEventFilter, public wxModalDialogHook {
 public:
  void add(EditWatch* watch) {
    if (list_.empty()) {
      wxEvtHandler::AddFilter(this);
      Register();
    }
    list_.push_back(watch);
  }
  void remove(EditWatch* watch) {
    std::erase(list_, watch);
    if (list_.empty()) {
      wxEvtHandler::RemoveFilter(this);
      Unregister();
      modal_ = 0;
    }
  }
  bool modalOpen() const { return modal_ > 0; }
  const std::vector<EditWatch*>& all() const { return list_; }

  int FilterEvent(wxEvent& event) override {
    if (!startsEditInput(event.GetEventType())) return Event_Skip;
    wxObject* object = event.GetEventObject();
    auto* window = dynamic_cast<wxWindow*>(object);
    // A pick in a popup menu: the window that showed the menu.
    if (auto* menu = dynamic_cast<wxMenu*>(object)) window = menu->GetWindow();
    // The frame's own windows, and those a panel opened over it (a play list, a curve or a
    // waveform window) and owns.
    for (wxWindow* top = window != nullptr ? wxGetTopLevelParent(window) : nullptr;
         top != nullptr;
         top = top->GetParent() != nullptr ? wxGetTopLevelParent(top->GetParent()) : nullptr) {
      for (EditWatch* watch : list_) {
        if (watch->frame() != top) continue;
        watch->inputBegins();
        return Event_Skip;
      }
    }
    return Event_Skip;
  }
  int Enter(wxDialog*) override {
    ++modal_;
    return wxID_NONE;
  }
  void Exit(wxDialog*) override {
    if (modal_ > 0) --modal_;
  }

 private:
  std::vector<EditWatch*> list_;
  int modal_ = 0;
};

EditWatchList& editWatches() {
  static EditWatchList* all =
      new EditWatchList();  // lives to the end of the process, as the filter list
  return *all;
}

bool mouseButtonHeld() {
  const wxMouseState mouse = wxGetMouseState();
  return mouse.LeftIsDown() || mouse.RightIsDown() || mouse.MiddleIsDown();
}

}  // namespace

EditWatch::EditWatch(wxWindow* frame, Zimble* module, bool withModuleState)
    : frame_(frame), module_(module), withModuleState_(withModuleState) {
  editWatches().add(this);
}

EditWatch::~EditWatch() { editWatches().remove(this); }

void EditWatch::inputBegins() {
  if (pending_) return;
  before_ = fingerprint(module_, withModuleState_);
  pending_ = true;
}

void EditWatch::settleAll() {
  // A comparison only marks the board (a flag): the list stays as it is meanwhile.
  for (EditWatch* watch : editWatches().all()) watch->idle();
}

void EditWatch::idle() {
  if (!pending_ || editWatches().modalOpen() || mouseButtonHeld()) return;
  pending_ = false;
  if (fingerprint(module_, withModuleState_) == before_) return;
  if (ZimbleContext* context = module_->getContext())
    context->pushEvent(kEditEventBoardChanged, nullptr);
}

uint64_t EditWatch::fingerprint(Zimble* module, bool withModuleState) {
  EditHash hash;
  // Modules write their own state (grids, curves, names, tables) into attributes here, as
  // before every save.
  if (withModuleState) module->preSave();
  std::vector<std::string> keys;
  module->getAttributeKeys(keys);
  for (const std::string& key : keys) {
    hash.add(key);
    hash.add(module->getAttribute(key));
  }
  std::vector<Parameter*> parameters;
  module->collectAllParameters(parameters);
  std::string text;
  for (Parameter* p : parameters) {
    if (!p->isSaveable()) continue;
    hash.add(p->getId());
    text.clear();
    p->formatValue(text);
    hash.add(text);
    hash.add(p->getRangeMin());
    hash.add(p->getRangeMax());
    hash.add(p->isLocked());
  }
  for (const auto& preset : module->getPresets()) {
    hash.add(preset->name);
    for (const auto& [id, entry] : preset->entries) {
      hash.add(id);
      hashPresetEntry(hash, entry);
    }
    for (const auto& [key, value] : preset->attributes) {
      hash.add(key);
      hash.add(value);
    }
  }
  hash.add(module->getName());
  return hash.value();
}

}  // namespace korvane
