/*
 * Gives the selected modules a custom body colour or takes it away, and restores the earlier state
 * on undo. Both commands keep module UIDs and go through applyBodyColour, which updates the module
 * and its bodies together. An empty optional stands for a module without a custom colour. The rest
 * supplies the colour dialog, which can be replaced, and turns its custom colours into text and
 * back.
 */
#include "board/commands/colour_commands.h"

#include <wx/colordlg.h>

#include <charconv>

#include "board/board_services.h"
#include "board/body.h"
#include "board/scene.h"
#include "model/zimble.h"

namespace korvane {

namespace {

std::optional<BodyColour> colourOf(Zimble* module) {
  if (!module->hasCustomBodyColour()) return std::nullopt;
  const float* c = module->getCustomBodyColour();
  // The four values are copied, so a recorded colour does not follow later changes to the module.
  return BodyColour{c[0], c[1], c[2], c[3]};
}

class DialogColourChooser : public ColourChooser {
 public:
  // chosen and custom are written only after OK; cancelling leaves both as they were. After OK
  // custom holds kCustomColourCount entries, however many were passed in.
  bool choose(wxWindow* parent, const wxColour& start, std::vector<wxColour>& custom,
              wxColour& chosen) override {
    wxColourData data;
    data.SetChooseFull(true);
    data.SetColour(start);
    for (size_t i = 0; i < custom.size() && i < kCustomColourCount; ++i) {
      data.SetCustomColour(static_cast<int>(i), custom[i]);
    }
    wxColourDialog dialog(parent, &data);
    if (dialog.ShowModal() != wxID_OK) return false;
    const wxColourData& result = dialog.GetColourData();
    chosen = result.GetColour();
    custom.clear();
    for (size_t i = 0; i < kCustomColourCount; ++i) {
      custom.push_back(result.GetCustomColour(static_cast<int>(i)));
    }
    return true;
  }
};

// Returns a reference to the pointer, so that setColourChooser can assign through it.
ColourChooser*& installedChooser() {
  static ColourChooser* chooser = nullptr;
  return chooser;
}

}  // namespace

// The list has one entry per selected Body, so a module with two selected bodies appears twice.
// The commands rely on emplace to keep the first colour recorded for it.
std::vector<std::string> selectedModuleUIDs(const std::vector<GLObject*>& selection) {
  std::vector<std::string> uids;
  for (GLObject* object : selection) {
    auto* body = dynamic_cast<Body*>(object);
    if (body != nullptr && body->getModule() != nullptr) {
      uids.push_back(body->getModule()->getUID());
    }
  }
  return uids;
}

void applyBodyColour(ZimbleInstance* instance, const std::string& uid,
                     const std::optional<BodyColour>& colour) {
  Zimble* module = Zimble::findByUID(uid);
  if (module == nullptr) return;
  if (colour) {
    module->setCustomBodyColour((*colour)[0], (*colour)[1], (*colour)[2], (*colour)[3]);
  } else {
    module->clearCustomBodyColour();
  }
  // The module already has its colour at this point, so a missing Scene costs only the repainting
  // of bodies. All bodies of the module are changed, not just the selected ones.
  Scene* scene = boardSceneOf(instance);
  if (scene == nullptr) return;
  std::vector<Body*> bodies;
  scene->bodiesOf(module, bodies);
  for (Body* body : bodies) {
    if (colour) {
      body->setCustomColour((*colour)[0], (*colour)[1], (*colour)[2], (*colour)[3]);
    } else {
      body->resetColour();
    }
  }
}

// ---- change ---------------------------------------------------------------------------------

ChangeColourCommand::ChangeColourCommand(const std::vector<GLObject*>& selection,
                                         ZimbleInstance* instance, const wxColour& colour)
    : CommandBase("Change zimbles colour", instance),
      moduleUIDs(selectedModuleUIDs(selection)),
      colour(colour) {}

bool ChangeColourCommand::Do() {
  // Channels go from 0-255 to 0-1, so 51 becomes 0.2. Alpha is fixed at 1 whatever the chosen
  // colour holds.
  const BodyColour value{colour.Red() / 255.0f, colour.Green() / 255.0f, colour.Blue() / 255.0f,
                         1.0f};
  for (const std::string& uid : moduleUIDs) {
    Zimble* module = Zimble::findByUID(uid);
    if (module == nullptr) continue;
    // What each module had before the first Do; a module listed twice keeps its first entry.
    if (!recorded) previous.emplace(uid, colourOf(module));
    applyBodyColour(instance, uid, value);
  }
  // Set after the loop so that the whole first pass is recorded. A redo then leaves the recorded
  // colours alone.
  recorded = true;
  repaint();
  return true;
}

bool ChangeColourCommand::Undo() {
  for (const std::string& uid : moduleUIDs) {
    auto it = previous.find(uid);
    // A recorded empty optional and a missing entry have the same effect: the custom colour is
    // cleared.
    applyBodyColour(instance, uid, it != previous.end() ? it->second : std::nullopt);
  }
  repaint();
  return true;
}

// ---- reset ----------------------------------------------------------------------------------

ResetColourCommand::ResetColourCommand(const std::vector<GLObject*>& selection,
                                       ZimbleInstance* instance)
    : CommandBase("Reset zimbles colour", instance), moduleUIDs(selectedModuleUIDs(selection)) {}

bool ResetColourCommand::Do() {
  for (const std::string& uid : moduleUIDs) {
    Zimble* module = Zimble::findByUID(uid);
    if (module == nullptr) continue;
    // On a second visit to the same module the colour is already cleared, so nothing is recorded,
    // and emplace would not replace the first entry anyway.
    if (std::optional<BodyColour> had = colourOf(module)) savedColours.emplace(uid, *had);
    applyBodyColour(instance, uid, std::nullopt);
  }
  repaint();
  return true;
}

bool ResetColourCommand::Undo() {
  for (const std::string& uid : moduleUIDs) {
    auto it = savedColours.find(uid);
    // A module without an entry had no custom colour before the reset, so there is nothing to give
    // back.
    if (it != savedColours.end()) applyBodyColour(instance, uid, it->second);
  }
  repaint();
  return true;
}

// ---- the colour dialog ----------------------------------------------------------------------

void setColourChooser(ColourChooser* chooser) { installedChooser() = chooser; }

// Installing null brings the standard dialog back. An installed chooser is only pointed to, so it
// has to outlive its use here.
ColourChooser& colourChooser() {
  static DialogColourChooser dialog;
  ColourChooser* chooser = installedChooser();
  return chooser != nullptr ? *chooser : dialog;
}

// All or nothing: one bad field makes the whole result empty. "255;0;0;0;128;0" gives two colours,
// while four numbers give none.
std::vector<wxColour> parseCustomColours(const std::string& text) {
  std::vector<int> numbers;
  size_t start = 0;
  // The comparison includes the end of the text so that an empty last field is read too. "1;2;3;"
  // therefore fails on its fourth field, and an empty text fails on its first.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    int value = -1;
    const char* first = text.data() + start;
    const char* last = text.data() + end;
    auto [ptr, ec] = std::from_chars(first, last, value);
    // The ptr test rejects text left after the number, as in "12a".
    if (ec != std::errc() || ptr != last || value < 0 || value > 255) return {};
    numbers.push_back(value);
    start = end + 1;
  }
  if (numbers.size() < 3 || numbers.size() % 3 != 0) return {};
  std::vector<wxColour> colours;
  // Colours beyond kCustomColourCount are dropped, though their numbers had to be valid as well.
  for (size_t i = 0; i + 2 < numbers.size() && colours.size() < kCustomColourCount; i += 3) {
    colours.emplace_back(numbers[i], numbers[i + 1], numbers[i + 2]);
  }
  return colours;
}

std::string formatCustomColours(const std::vector<wxColour>& colours) {
  std::string text;
  for (const wxColour& c : colours) {
    // The separator goes between colours and never at the end, because parseCustomColours rejects
    // a trailing one.
    if (!text.empty()) text += ';';
    text += std::to_string(int(c.Red())) + ';' + std::to_string(int(c.Green())) + ';' +
            std::to_string(int(c.Blue()));
  }
  return text;
}

}  // namespace korvane
