#pragma once
// Body colours of selected modules: "Change zimbles colour" gives every
// selected module one colour, "Reset zimbles colour" takes the custom colour
// away. The colour belongs to the module (saved with the board) and is shown
// by all its bodies; the undo history marks the board changed. The colour
// dialog is reached through ColourChooser so tests can answer it.

#include <wx/colour.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board/commands/command_base.h"

class wxWindow;

namespace korvane {

class GLObject;

// Four components red, green, blue, alpha in 0..1.
using BodyColour = std::array<float, 4>;

// The UIDs of the bodies' modules in selection order (a module with two
// selected bodies twice); cables and other objects are skipped.
std::vector<std::string> selectedModuleUIDs(const std::vector<GLObject*>& selection);

class ChangeColourCommand : public CommandBase {
 public:
  ChangeColourCommand(const std::vector<GLObject*>& selection, ZimbleInstance* instance,
                      const wxColour& colour);
  // Sets red/255, green/255, blue/255 and alpha 1 on every module and its bodies.
  bool Do() override;
  // Gives each module the colour it had before the first Do, or none.
  bool Undo() override;

  const std::vector<std::string>& getModuleUIDs() const { return moduleUIDs; }

 private:
  std::vector<std::string> moduleUIDs;
  wxColour colour;
  bool recorded = false;
  std::map<std::string, std::optional<BodyColour>> previous;
};

class ResetColourCommand : public CommandBase {
 public:
  ResetColourCommand(const std::vector<GLObject*>& selection, ZimbleInstance* instance);
  // Records the custom colours it removes (the first Do's stay), clears them.
  bool Do() override;
  // Gives back the recorded colours.
  bool Undo() override;

 private:
  std::vector<std::string> moduleUIDs;
  std::map<std::string, BodyColour> savedColours;
};

// Sets (or with nullopt clears) a module's custom colour and shows it on its
// bodies of the instance's Scene.
void applyBodyColour(ZimbleInstance* instance, const std::string& uid,
                     const std::optional<BodyColour>& colour);

// ---- the colour dialog ----

// The 16 custom colours of the dialog.
inline constexpr size_t kCustomColourCount = 16;

class ColourChooser {
 public:
  virtual ~ColourChooser() = default;
  // Opens the colour dialog over parent with the starting colour and the
  // custom colours (at most 16; empty keeps the dialog's own). True when
  // closed with OK: chosen is the colour, custom the dialog's 16 custom
  // colours then.
  virtual bool choose(wxWindow* parent, const wxColour& start, std::vector<wxColour>& custom,
                      wxColour& chosen) = 0;
};

// The installed chooser (not owned); null restores the wxColourDialog one.
void setColourChooser(ColourChooser* chooser);
ColourChooser& colourChooser();

// "customColors": red;green;blue triples joined by ';'. A text whose field
// count is not a positive multiple of 3 (or with a field that is no number
// 0..255) gives none; at most 16 colours are taken.
std::vector<wxColour> parseCustomColours(const std::string& text);
// The colours as red;green;blue in decimal, joined by ';' (no ';' at the end).
std::string formatCustomColours(const std::vector<wxColour>& colours);

}  // namespace korvane
