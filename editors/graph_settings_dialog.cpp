#include "editors/graph_settings_dialog.h"

#include <wx/panel.h>
#include <wx/sizer.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "media/media_pool.h"
#include "model/parameter.h"
#include "model/zimble.h"
#include "modules/control/lookup_table.h"
#include "modules/utility/fir_table.h"
#include "runtime/text.h"
#include "widgets/k_buttons.h"
#include "widgets/parameter_widgets.h"
#include "widgets/static_text.h"
#include "widgets/window_geometry.h"

namespace korvane {

bool parseWholeNumber(const std::string& text, long& out) {
  if (text.empty()) return false;
  const char* start = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(start, &end, 10);
  if (end == start || *end != '\0' || errno == ERANGE) return false;
  out = value;
  return true;
}

int readGraphSettings(const std::string& startPoint, const std::string& startValue,
                      const std::string& endPoint, const std::string& endValue, int function,
                      int32_t size, GraphSettings& results) {
  long point = 0;
  if (parseWholeNumber(startPoint, point) && point >= INT32_MIN && point <= INT32_MAX)
    results.startPoint = int32_t(point);
  if (parseWholeNumber(endPoint, point) && point >= INT32_MIN && point <= INT32_MAX)
    results.endPoint = int32_t(point);
  double value = 0.0;
  if (KStringToDouble(startValue, value)) results.startValue = value;
  if (KStringToDouble(endValue, value)) results.endValue = value;
  results.function = function;
  auto pointOk = [size](int32_t p) { return p >= 0 && p <= size - 1; };
  auto valueOk = [](double v) { return v >= -1.0 && v <= 1.0; };
  const bool ok = pointOk(results.startPoint) && pointOk(results.endPoint) &&
                  valueOk(results.startValue) && valueOk(results.endValue);
  return ok ? wxID_OK : wxID_CANCEL;
}

// ---- GraphGUIParamsDialog -------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(GraphGUIParamsDialog, ModalDialog)
  EVT_MENU(wxID_OK, GraphGUIParamsDialog::OnOK)
  EVT_MENU(wxID_CANCEL, GraphGUIParamsDialog::OnCancel)
wxEND_EVENT_TABLE()

GraphGUIParamsDialog::GraphGUIParamsDialog(wxWindow* parent, int32_t tableSize)
    : ModalDialog(parent, wxID_ANY, "Graph Settings", wxDefaultPosition, wxDefaultSize,
                  wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      size(tableSize) {
  auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
  applySkinWindowBackground(panel);
  auto* outer = new wxFlexGridSizer(1, 5, 5);
  outer->AddGrowableCol(0);
  outer->AddGrowableRow(0);
  auto* grid = new wxFlexGridSizer(4, 5, 5);
  auto label = [&](const char* text) { grid->Add(new StaticText(panel, wxID_ANY, text), 1, 0, 5); };
  auto box = [&](int index, const wxString& text) {
    fields[index] = new TextBox(panel, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0);
    grid->Add(fields[index], 0, 0, 0);
  };
  label("Start Point ");
  box(0, "0");
  label("Value ");
  box(1, "-1.0");
  label("End Point ");
  box(2, wxString::Format("%d", int(tableSize - 1)));
  label("Value ");
  box(3, "1.0");
  label("Function ");
  const wxString functions[] = {"linear", "exponential", "log10"};
  function = new Choice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 3, functions);
  function->SetSelection(0);
  grid->Add(function, 0, 0, 0);
  outer->Add(grid, 1, wxALL, 5);

  finishOkCancelDialog(this, panel, outer);
}

void GraphGUIParamsDialog::OnOK(wxCommandEvent&) {
  auto text = [this](int i) { return std::string(fields[i]->GetValue().utf8_str()); };
  EndModal(readGraphSettings(text(0), text(1), text(2), text(3), function->GetSelection(), size,
                             results));
}

void GraphGUIParamsDialog::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

// ---- drop targets ---------------------------------------------------------------------------

std::string loadDroppedAudioFiles(const std::vector<std::string>& paths) {
  MediaPool* pool = MediaPool::instance();
  std::string chosen;
  for (const std::string& path : paths) {
    if (pool->load(path) != MediaPool::kLoaded || !chosen.empty()) continue;
    MediaFile* file = pool->findFile(path);
    if (file != nullptr && file->kind() == kMediaAudio) chosen = pool->nameForPath(path);
  }
  return chosen;
}

bool dropAudioFilesOn(Zimble* module, int32_t parameterId, const std::vector<std::string>& paths) {
  const std::string name = loadDroppedAudioFiles(paths);
  Parameter* parameter = module != nullptr ? module->getParameter(parameterId) : nullptr;
  if (name.empty() || parameter == nullptr) return false;
  module->setParameterText(parameter, name);
  module->fireParameterUpdate(parameter, true);
  return true;
}

namespace {
std::vector<std::string> droppedPaths(const wxArrayString& files) {
  std::vector<std::string> paths;
  for (const wxString& f : files) paths.emplace_back(f.utf8_str());
  return paths;
}
}  // namespace

bool MediaPoolDropTargetLookupTable::OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) {
  dropAudioFilesOn(module, module->getTableSize() + 1, droppedPaths(files));
  return true;
}

bool MediaPoolDropTargetFIRTable::OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) {
  dropAudioFilesOn(module, FIRTable::kAudioFile, droppedPaths(files));
  return true;
}

}  // namespace korvane
