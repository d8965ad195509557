#pragma once
// The records that configure a browser: its look, its selection and choice
// behaviour, and how items are dragged out of it. The drag block is also
// part of the assignment map's record.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/base_types.h"
#include "toolkit/font.h"

namespace korvane {
class BrowserDataTagSource;
}

namespace VSTGUI {

class CBitmap;

// How items are dragged out of a list.
struct DragSettings {
  bool dragEnabled = false;        // a press on an item followed by a move drags it
  bool secondFlag = false;         // not read by the browser
  bool multipleSelection = false;  // Shift and Control selection; drags the whole selection
  std::string dragType;            // prefix of the drag text; "FILE" makes a file drag
  std::vector<std::string> texts;  // not read by the browser
  CFontDesc* dragFont = kFontNormal;
  CColor dragColor = colorTransparent;
  int32_t dragItemLimit = -1;  // most items one drag carries; -1 no limit
  int32_t integer = 1;         // not read by the browser
};

// The drag type that makes a drag of file paths.
inline constexpr char kDragTypeFile[] = "FILE";

struct BrowserConfig {
  CRect rect;
  CColor backgroundColor = colorTransparent;
  int32_t scrollbarWidth = 8;
  CColor scrollerColor = colorWhite;
  CColor scrollbarBackgroundColor = colorTransparent;
  CColor scrollbarFrameColor = colorTransparent;
  CFontDesc* font = nullptr;
  CColor fontColor = colorTransparent;
  double indent = 0;     // per depth level; also the icon column's width
  double rowHeight = 0;  // height of a row band
  double rowGap = 0;     // space above each row
  CColor selectedFillColor = colorTransparent;
  CColor selectedFontColor = colorTransparent;
  // The browser takes over one reference to each bitmap.
  CBitmap* openFolderBitmap = nullptr;
  CBitmap* closedFolderBitmap = nullptr;
  // On: items are chosen by a double click, Return, Space or Enter; off: by
  // a single click and by moving onto them with the arrow keys.
  bool chooseOnDoubleClick = false;
  std::string rootLabel = "Root";
  bool hoverHighlight = false;
  CColor hoverFillColor = colorTransparent;
  CColor hoverFontColor = colorTransparent;
  std::string ownerName;  // handed to every itemChosen call
  DragSettings drag;
  bool accumulate = true;  // a press adds its row to the selection
  // Told, after a drawing, the width in view units the drawn rows need whole beside the vertical
  // scrollbar when that is more than the list shows.
  std::function<void(double)> rowsNeedWidth;
  std::vector<std::string> namesToOpen;
  bool dragItemData = false;  // drag text carries item data instead of ids
};

// Told when the tags selected in a tag selection view change.
class CZ01TagSelectionChangeListener {
 public:
  virtual ~CZ01TagSelectionChangeListener() = default;
  virtual void tagSelectionChanged(int32_t category, const std::vector<int32_t>& tags) = 0;
};

// What a browser asks of a data source that lists files: such sources fill
// themselves on request instead of at once.
class BrowserFileListing {
 public:
  virtual ~BrowserFileListing() = default;
  // The label of the root row after a rebuild (the base folder, "Files").
  virtual std::string listingRootLabel() const = 0;
  // Whether the configuration's names to open apply at the first listing.
  virtual bool opensNamedFolders() const = 0;
  // True while the files are still to be listed.
  virtual bool listingPending() const = 0;
  // Fills the listing when idle; what the argument means is the source's.
  virtual void requestFill(int64_t argument) = 0;
  // Forgets the listing so that it is made again (the refresh control).
  virtual void clearListing() = 0;
};

// What the browser container asks of a tag selection view: whom to tell of
// selection changes and which tag source to show.
class CZ01TagSelectionTarget {
 public:
  virtual ~CZ01TagSelectionTarget() = default;
  virtual void setTagSelectionChangeListener(CZ01TagSelectionChangeListener* listener) = 0;
  virtual void setTagSource(korvane::BrowserDataTagSource* source) = 0;
};

}  // namespace VSTGUI
