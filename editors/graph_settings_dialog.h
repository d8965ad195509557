#pragma once
// What the two table editors share besides their canvases:
//
// - GraphGUIParamsDialog ("Graph Settings"): start point and value, end point and value and a
//   curve function ("linear", "exponential", "log10") for the lookup-table canvas to ramp. OK
//   (or Return) ends with 5100 when every field lies in range, else with 5101 like Cancel (or
//   Escape). The results are read after the modal run.
// - MediaPoolDropTargetLookupTable and MediaPoolDropTargetFIRTable: files dropped on the panels
//   and canvases are loaded into the media pool; the first newly loaded audio file becomes the
//   module's "Audio File". The drop is accepted in every case.
//
// GUI thread only.

#include <wx/dnd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "widgets/modal_dialog.h"

namespace korvane {

class Choice;
class FIRTable;
class LookupTable;
class TextBox;
class Zimble;

// A whole number in base 10 filling the whole text (leading blanks allowed); false, out
// unchanged, otherwise.
bool parseWholeNumber(const std::string& text, long& out);

// The dialog's results: points, values and function (0 linear, 1 exponential, 2 log10).
struct GraphSettings {
  int32_t startPoint = 0;
  double startValue = 0.0;
  int32_t endPoint = 0;
  double endValue = 0.0;
  int function = 0;
};

// OK's reading of the four field texts into results: a text that cannot be read keeps its
// previous result, and the results are then checked against a table of size points. 5100 when
// both points lie in 0 .. size - 1 and both values in -1 .. 1, else 5101.
int readGraphSettings(const std::string& startPoint, const std::string& startValue,
                      const std::string& endPoint, const std::string& endValue, int function,
                      int32_t size, GraphSettings& results);

class GraphGUIParamsDialog : public ModalDialog {
 public:
  GraphGUIParamsDialog(wxWindow* parent, int32_t tableSize);

  int32_t getStartPoint() const { return results.startPoint; }
  double getStartValue() const { return results.startValue; }
  int32_t getEndPoint() const { return results.endPoint; }
  double getEndValue() const { return results.endValue; }
  int getFunction() const { return results.function; }

  // The fields in their tab order: start point, start value, end point, end value.
  TextBox* field(int index) const { return fields[index]; }
  Choice* functionChoice() const { return function; }

  void OnOK(wxCommandEvent& event);
  void OnCancel(wxCommandEvent& event);

 private:
  TextBox* fields[4] = {nullptr, nullptr, nullptr, nullptr};
  Choice* function = nullptr;
  GraphSettings results;
  int32_t size;
  wxDECLARE_EVENT_TABLE();
};

// Loads the paths into the media pool in order; the pool name of the first one newly loaded
// that is an audio file, empty when none qualifies.
std::string loadDroppedAudioFiles(const std::vector<std::string>& paths);
// The same, and the module's parameter of that id takes the chosen name (with its update).
// Whether a name was chosen.
bool dropAudioFilesOn(Zimble* module, int32_t parameterId, const std::vector<std::string>& paths);

class MediaPoolDropTargetLookupTable : public wxFileDropTarget {
 public:
  explicit MediaPoolDropTargetLookupTable(LookupTable* module) : module(module) {}
  bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override;

 private:
  LookupTable* module;
};

class MediaPoolDropTargetFIRTable : public wxFileDropTarget {
 public:
  explicit MediaPoolDropTargetFIRTable(FIRTable* module) : module(module) {}
  bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override;

 private:
  FIRTable* module;
};

}  // namespace korvane
