#pragma once
// Construction records of the two sliders. A creator default-constructs a record, lets the style
// sheet fill it (UIStyles::fillSliderStyle for SliderDesc), sets geometry, range and texts, and
// hands it to the slider, which keeps its own copy. Every rectangle but viewRect is relative to the
// slider's top-left corner and given at zoom 1. Strings, the entry vector and the index map copy
// deeply; fonts, the handle bitmap and the text transform are copied as pointers.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "toolkit/base_types.h"
#include "toolkit/font.h"

namespace VSTGUI {

class CBitmap;
class CZ01Text_TransformExtern;

// One entry of a list slider.
struct SliderEntry {
  std::string label;
  double value = 0.0;
};

// The slider of the generic module editor and the module editor panels (CZ03Slider).
struct SliderDesc {
  CRect viewRect;
  CRect trackRect;
  bool isVertical = true;  // vertical: value grows upwards; horizontal: to the right
  double minValue = 0.0;
  double maxValue = 1.0;
  double defaultValue = 0.5;
  bool isInteger = false;
  CColor trackColor = colorBlack;
  CColor trackColorHover = colorBlack;
  CColor trackColorInactive = colorGrey;
  // Width and height of the handle; in a vertical slider its left edge is the handle's offset.
  CRect handleRect;
  CBitmap* handleBitmap = nullptr;  // not owned, no reference taken
  CColor handleColor = colorTransparent;
  CColor handleColorHover = colorTransparent;
  CColor handleFrameColor = colorTransparent;
  CColor handleFrameColorHover = colorTransparent;
  int32_t handleDrawStyle = 1;  // 0 stroked, 1 filled, 2 filled and stroked
  int32_t handleShape = 0;      // 1 rectangle, 2 rounded rectangle, 3 ellipse, other: none
  float handleRoundness = 0.5f;
  // Distance from the handle's top to the value line of a vertical slider (0: inside the track).
  double handleOffset = 0.0;
  CColor fillColor = colorTransparent;
  CColor fillColorHover = colorTransparent;
  CColor fillColorInactive = colorTransparent;
  bool wheelEnabled = true;
  bool keysEnabled = true;
  bool resetOnRelease = false;
  bool isList = false;
  std::vector<SliderEntry> entries;
  std::map<double, int64_t> entryIndexByValue;
  std::string unitFormat;  // format of the text kinds 1 and 8
  int32_t textKind = 0;
  CZ01Text_TransformExtern* textTransform = nullptr;  // text kind 9; not owned
  bool textEntryEnabled = true;
  CColor entryBackColor = colorTransparent;
  CColor entryFontColor = colorTransparent;
  CFontDesc* entryFont = kFontVerySmall;
  double displayOffset = 0.0;
  double displayScale = 1.0;
  double grabMargin = 0.0;
  bool trackClickJumps = false;
  CRect barRect;  // the second value bar
  CColor barColor = colorTransparent;
  CColor secondaryColor = colorTransparent;
  CColor secondaryColorHover = colorTransparent;
  double integerStep = 1.0;
  CRect labelRect;
  std::string label;
  CFontDesc* labelFont = kFontSystem;
  CColor labelColor = colorTransparent;
  int32_t labelAlign = 1;  // 0 left, 1 centre, 2 right
  bool valueOnHover = false;
  bool valueInHandle = false;
  CColor valueColor = colorTransparent;
  CFontDesc* valueFont = kFontSmall;
  int32_t valueAlign = 1;
  int32_t secondaryTextStyle = 0;  // 0 "%s (%s)", 1 "%s %s", 2 "%s|%s"
  std::string valueFormat = "%.2f";
  double wheelStep = 0.1;
};

// The first-generation slider (CZ01Slider): viewRect is also the track.
struct CZ01SliderDesc {
  CRect viewRect;
  bool isVertical = true;
  double minValue = 0.0;
  double maxValue = 1.0;
  double defaultValue = 0.5;
  bool isInteger = false;
  CColor trackColor = colorBlack;
  CColor trackColorHover = colorBlack;
  CColor trackColorInactive = colorGrey;
  CRect handleRect;  // width and height of the handle
  CColor handleColor = colorBlack;
  CColor handleColorHover = colorBlack;
  CColor handleColorInactive = colorGrey;
  CColor fillColor = colorTransparent;
  CColor fillColorHover = colorTransparent;
  CColor fillColorInactive = colorTransparent;
  CColor valueColor = colorWhite;
  CColor valueColorHover = colorWhite;
  CFontDesc* valueFont = kFontVerySmall;
  bool valueOnHover = true;
  bool wheelEnabled = true;
  bool keysEnabled = true;
  bool resetOnRelease = false;
  bool isList = false;
  std::vector<SliderEntry> entries;
  std::map<double, int64_t> entryIndexByValue;
  std::string unitFormat;
  int32_t textKind = 0;  // kind 9 is not special: the record has no transform
  bool textEntryEnabled = true;
  CColor entryBackColor = colorTransparent;
  CColor entryFontColor = colorTransparent;
  CFontDesc* entryFont = kFontVerySmall;
  double displayOffset = 0.0;
  double displayScale = 1.0;
  double grabMargin = 0.0;
  bool trackClickJumps = false;
  CColor secondaryColor = colorTransparent;
  CColor secondaryColorHover = colorTransparent;
  double secondaryInset = 0.0;  // times the view's zoom
  double integerStep = 1.0;
  int32_t secondaryStyle = 0;  // 0 bar to the handle, 1 marker, 2 bar to the bottom plus marker
  CColor secondaryMarkerColor = colorTransparent;
  CColor secondaryMarkerColorHover = colorTransparent;
};

}  // namespace VSTGUI
