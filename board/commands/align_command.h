#pragma once
// "Align Selection": lines up or spreads out the selected bodies in one of
// eight modes, and puts them back on undo. Every Do and Undo works from the
// places recorded at construction, so a redo gives the first result again and
// an undo the places the bodies had. Touches only view rectangles and bodies:
// no lock.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "board/commands/command_base.h"
#include "model/records.h"

namespace korvane {

class GLObject;

enum AlignMode : int32_t {
  kAlignCentreHorizontally = 0,  // every y on the middle of the vertical span
  kAlignTop = 1,                 // every y on the highest y
  kAlignBottom = 2,              // every y on the lowest y
  kAlignCentreVertically = 3,    // every view centred on the middle of the horizontal span
  kAlignLeft = 4,                // every x on the lowest x
  kAlignRight = 5,               // every right edge on the highest right edge
  kDistributeHorizontally = 6,   // left to right, gaps of 20
  kDistributeVertically = 7,     // bottom to top, gaps of 50
};

// The mode of a menu id of the alignment range 60920-60927; any other id gives kAlignLeft.
int32_t alignModeForId(int id);

class AlignCommand : public CommandBase {
 public:
  // One entry per selected body: (module UID, view index) -> the module's
  // view rectangle position of that index and the body's size. Cables and
  // other objects are ignored; a key keeps its first value.
  AlignCommand(const std::vector<GLObject*>& selection, ZimbleInstance* instance, int32_t mode);
  bool Do() override;
  bool Undo() override;

  struct Place {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;   // the body's
    float height = 0.0f;  // the body's
    WindowRect stored;    // the module's whole view rectangle, given back by Undo
  };
  using Key = std::pair<std::string, int32_t>;
  const std::map<Key, Place>& getViews() const { return views; }
  int32_t getMode() const { return mode; }

 private:
  // Moves the view's bodies to (x, y) and sets its view rectangle; modes 0 to
  // 2 move first, the others set the rectangle first. shift: each moved body
  // goes 25 further right (a duplex view on top of its first view).
  void apply(const Key& key, const Place& place, float x, float y, bool shift);

  int32_t mode;
  std::map<Key, Place> views;
};

}  // namespace korvane
