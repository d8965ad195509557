#pragma once
// The board window's drop target: files (board files are merged into the
// shown group, group files added as one module, anything else loaded into the
// media pool) and text (a module kind id, created where it was dropped).
// Every board change is an undoable command.

#include <wx/dnd.h>

#include <string>
#include <vector>

namespace korvane {

class ZimbleInstance;

class PatchbayDropTarget : public wxDropTarget {
 public:
  PatchbayDropTarget(ZimbleInstance* instance, double pixelScale);
  ~PatchbayDropTarget() override;

  // Fetches the dropped data and hands it to takeData.
  wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult suggested) override;
  // Acts on what the data object holds now: files first, else text.
  wxDragResult takeData(wxCoord x, wxCoord y, wxDragResult suggested);
  // The files in order, by extension (lower case): "zimble" merged, "zgrp"
  // added as a group, anything else to the media pool.
  void dropFiles(const std::vector<std::string>& paths);
  // The text is a module kind id: the module is created at window position
  // (x, y); true when it was created and its command submitted.
  bool OnDropText(wxCoord x, wxCoord y, const std::string& text);
  // Loads a board or group file and submits "Insert Layout" or, with asGroup,
  // "Add zimble" for it; nothing when the file is missing or unreadable.
  void dropBoardFile(const std::string& path, bool asGroup);

 private:
  ZimbleInstance* instance;
  double pixelScale;
  class wxFileDataObject* files;  // parts of the composite data object
  class wxTextDataObject* text;
};

}  // namespace korvane
