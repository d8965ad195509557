#pragma once
// The editor panels of the drawn-curve spectral modules, each over its canvas:
//
// - SpectralGraphGUI (Spectral Graph, Bin Delay): the curve drawn with the mouse, "All to min",
//   "All to max", "Inverse", dropped spectrum text; Spectral Graph's phase-vocoder file row
//   follows the media pool.
// - SpectralDisplayGraphGUI (Spectral Graph Analyzer): the per-input peaks polled about every
//   75 ms and cleared, one colour menu per input; with one input "Freeze" holds the analyser,
//   and the frozen spectrum drags out as text.
// - SpectralEditorGraphGUI (Magnitude EQ): the gain drawn over the measured input and the
//   result.
//
// installSpectralPanels sets the three factories into the modules' hook. GUI thread only.

#include <wx/menu.h>
#include <wx/panel.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "media/media_file.h"
#include "widgets/contained_gui.h"

namespace korvane {

class BaseSpectralCanvas;
class Choice;
class DisplayGraphCanvas;
class EditorGraphCanvas;
class GraphCanvas;
class KButton;
class Parameter;
class SpectralUsingGraph;

// What the three panels share: the module, the frame they sit in, their first control id and the
// bin count.
class SpectralPanelBase : public wxPanel, public ContainedGUI {
 public:
  int firstControlId() const { return ids; }

 protected:
  // The panel of 500 x 400 in the frame window, with idCount control ids.
  SpectralPanelBase(SpectralUsingGraph* module, wxWindow* frameWindow, int idCount);
  // The canvas's status line is the frame's; its least size 400 x 310.
  void prepareCanvas(BaseSpectralCanvas* canvas);
  // Prepared, and the panel's one window (a horizontal box, left border 5).
  void placeCanvasAlone(BaseSpectralCanvas* canvas);

  SpectralUsingGraph* module;
  EditorFrameServices* frame;
  int ids = 0;
  int32_t bins = 0;
  // Milliseconds of idle ticks since the last poll.
  double elapsed = 0;
};

class SpectralGraphGUI : public SpectralPanelBase,
                         public MediaPoolUser,
                         public ControlListener {
 public:
  SpectralGraphGUI(SpectralUsingGraph* module, wxWindow* frameWindow);
  ~SpectralGraphGUI() override;

  void parametersChanged(const std::set<int32_t>& ids) override;
  Parameter* getParameter(int controlId) override;
  void mediaAdded(const std::string& path, const std::string& name, int kind) override;
  void mediaRemoved(const std::string& path, const std::string& name, int kind) override;

  // The button actions by their captions' order: 0 "All to min", 1 "All to max", 2 "Inverse".
  void applyButton(int which);
  GraphCanvas* getCanvas() const { return canvas; }
  Choice* getFileChoice() const { return fileChoice; }

 private:
  void onFileChoice(wxCommandEvent& event);
  void onSelectFiles(wxCommandEvent& event);

  GraphCanvas* canvas = nullptr;
  Choice* fileChoice = nullptr;
  Parameter* fileParameter = nullptr;
};

class SpectralDisplayGraphGUI : public SpectralPanelBase {
 public:
  static constexpr int kColourMenuBase = 256;

  SpectralDisplayGraphGUI(SpectralUsingGraph* module, wxWindow* frameWindow);

  void parametersChanged(const std::set<int32_t>& ids) override;
  // The frame's GUI idle tick: polls the analyser.
  void idle(double elapsedMs) override;
  // A click on "Freeze".
  void toggleFreeze();
  // The colour item id (256 + 16 input + colour) chosen.
  void chooseColour(int itemId);

  DisplayGraphCanvas* getCanvas() const { return canvas; }
  KButton* getFreezeButton() const { return freezeButton; }
  bool isFrozen() const { return frozen; }
  bool isTogglePending() const { return togglePending; }
  wxMenu* colourMenu(int input) const { return menus[size_t(input)]; }

 private:
  void poll();

  DisplayGraphCanvas* canvas = nullptr;
  bool frozen = false;
  bool togglePending = false;
  KButton* freezeButton = nullptr;
  std::vector<wxMenu*> menus;
};

class SpectralEditorGraphGUI : public SpectralPanelBase {
 public:
  SpectralEditorGraphGUI(SpectralUsingGraph* module, wxWindow* frameWindow);

  void parametersChanged(const std::set<int32_t>& ids) override;
  void idle(double elapsedMs) override;
  void applyButton(int which);
  EditorGraphCanvas* getCanvas() const { return canvas; }

 private:
  EditorGraphCanvas* canvas = nullptr;
};

void installSpectralPanels();
void clearSpectralPanels();

}  // namespace korvane
