#pragma once
// Construction records of the program's own controls. A caller default-constructs a record, lets
// the style sheet fill it for the current style, adjusts rectangles, texts, ranges and flags, and
// hands it to the control's constructor, which takes a copy. Strings, maps and vectors copy deeply;
// fonts, images and transforms are copied as pointers (the controls say whether they take a
// reference). Fields marked "unused" keep their place and default; no control reads them.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "toolkit/base_types.h"
#include "toolkit/font.h"

namespace VSTGUI {

class CBitmap;
class CZ01Text_TransformExtern;

// One named value of a list control.
struct TextItem {
  std::string text;
  double value = 0.0;
};

// Frees every item's text and the storage; the vector is left empty.
void destroyTextItemVector(std::vector<TextItem>& items);

// The on/off button.
struct OnOffButtonDesc {
  CRect shapeRect;
  CRect viewRect;
  float roundRatio = 0.5f;
  float initialValue = 0.0f;
  CColor offColor = colorBlack;
  CColor onColor = colorWhite;
  CColor pressedColor = colorRed;
  CColor inactiveColor = colorGrey;
  CColor offColorHover = colorBlack;
  CColor onColorHover = colorWhite;
  CColor pressedColorHover = colorRed;
  bool showPressed = false;
  double offValue = 0.0;
  double onValue = 1.0;
  bool actOnPress = false;
  bool momentary = false;
  bool wheelToggles = true;
  bool enabled = true;
  CColor secondaryOnColor = colorTransparent;
  CColor secondaryOnColorHover = colorTransparent;
  CColor secondaryOffColor = colorTransparent;
  CColor secondaryOffColorHover = colorTransparent;
  double secondaryInset = 0.0;
  CFontDesc* font = defaultFont;
  CColor fontColor = colorTransparent;
  CColor fontColorOn = colorTransparent;
  CColor fontColorInactive = colorTransparent;
  CColor fontColorHover = colorTransparent;
  CColor fontColorOnHover = colorTransparent;
  CRect titleRect;
  std::string title;
  bool editGestures = true;
};

// The second-generation knob.
struct KnobDesc {
  CRect viewRect;
  CRect knobRect;
  CBitmap* knobImage = nullptr;
  int64_t unused1 = 0;
  int64_t unused2 = 0;
  double knobImageAngle = -1.0;
  CBitmap* pointerImage = nullptr;
  double pointerImageAngle = -1.0;
  CRect pointerImageRect;
  double minValue = 0.0;
  double maxValue = 1.0;
  double defaultValue = 0.0;
  bool unipolar = true;
  bool integerSteps = false;
  double displayOffset = 0.0;
  double displayScale = 0.0;
  bool useItems = false;
  std::vector<TextItem> items;
  std::map<double, int64_t> itemIndex;
  double secondRingWidth = 0.0;
  double secondRingGap = 0.0;
  CColor secondRingTrackColor = colorTransparent;
  CColor secondRingFillColor = colorTransparent;
  CColor secondRingTrackColorHover = colorTransparent;
  CColor secondRingFillColorHover = colorTransparent;
  CColor secondRingTrackColorInactive = colorTransparent;
  CColor secondRingFillColorInactive = colorTransparent;
  int32_t secondRingMode = -1;
  double valueRingWidth = 0.0;
  double valueRingGap = 0.0;
  CColor valueRingTrackColor = colorTransparent;
  CColor valueRingFillColor = colorTransparent;
  CColor valueRingTrackColorHover = colorTransparent;
  CColor valueRingFillColorHover = colorTransparent;
  CColor valueRingTrackColorInactive = colorTransparent;
  CColor valueRingFillColorInactive = colorTransparent;
  int32_t ringOrder = -1;
  bool valueOnHover = false;
  bool valueInKnob = false;
  CColor valueColor = colorTransparent;
  CFontDesc* valueFont = defaultFont;
  std::string valueFormat;
  std::string combinedFormat;
  int32_t textKind = 0;
  CZ01Text_TransformExtern* textTransform = nullptr;
  bool textEntry = false;
  CColor editBackColor = colorTransparent;
  CColor editFontColor = colorTransparent;
  CFontDesc* editFont = defaultFont;
  double stepsPerPixel = -1.0;
  std::map<double, double> stepMap;
  CRect labelRect;
  std::string label;
  CFontDesc* labelFont = defaultFont;
  CColor labelColor = colorTransparent;
  int32_t labelAlign = 1;
  double pointerWidth = 0.0;
  double pointerHeight = 0.0;
  int32_t pointerShape = 0;
  double pointerInset = 0.0;
  double bodyLineWidth = 0.0;
  double pointerLineWidth = 0.0;
  CColor bodyFillColor = colorTransparent;
  CColor bodyFrameColor = colorTransparent;
  CColor pointerFillColor = colorTransparent;
  CColor pointerFrameColor = colorTransparent;
  CColor bodyFillColorHover = colorTransparent;
  CColor bodyFrameColorHover = colorTransparent;
  CColor pointerFillColorHover = colorTransparent;
  CColor pointerFrameColorHover = colorTransparent;
  CColor bodyFillColorInactive = colorTransparent;
  CColor bodyFrameColorInactive = colorTransparent;
  CColor pointerFillColorInactive = colorTransparent;
  CColor pointerFrameColorInactive = colorTransparent;
  int32_t bodyDrawStyle = 1;
  int32_t pointerDrawStyle = 1;
  int32_t secondaryTextStyle = 0;
  bool coverWhenInactive = false;
  CColor coverColor = colorTransparent;
  double wheelStep = 0.1;
};

// The default font of the multi-line text view ("Segoe UI" 11).
CFontDesc* textEditorDefaultFont();

// The multi-line text view. Rectangles textRect and editRect hold x, y, width, height.
struct TextEditorDesc {
  CRect viewRect;
  CRect textRect;
  CRect editRect;
  CFontDesc* font = textEditorDefaultFont();
  int32_t textAlign = 0;
  CColor fillColor = colorTransparent;
  CColor fontColor = colorTransparent;
  CColor frameColor = colorTransparent;
  CColor fillColorHover = colorTransparent;
  CColor fontColorHover = colorTransparent;
  CColor frameColorHover = colorTransparent;
  int32_t drawStyle = 1;
  CColor fontColorInactive = colorWhite;
  CColor editBackColor = colorTransparent;
  CColor editFontColor = colorTransparent;
  CColor unusedColor = colorTransparent;
  std::string unusedText1;
  std::string unusedText2;
  bool editOnClick = true;
  bool multiLine = false;
  bool writable = true;
  bool multiLineEdit = false;
  bool richEdit = false;
  bool keepTextOnCancel = false;
  bool unusedFlag = false;
  bool useEditRect = false;
  uint64_t maxLength = 2048;
  bool noWrap = false;
};

// The value-as-text control.
struct TextDisplayDesc {
  CRect viewRect;
  CFontDesc* font = defaultFont;
  CColor fontColor = colorTransparent;
  CColor fontColorHover = colorTransparent;
  CColor fontColorInactive = colorTransparent;
  int32_t textAlign = 1;
  std::string format;
  bool integerDisplay = false;
  CFontDesc* editFont = defaultFont;
  CColor editFontColor = colorTransparent;
  CColor editBackColor = colorTransparent;
  double minValue = 0.0;
  double maxValue = 1.0;
  double initialValue = 0.0;
  std::string editFormat = "%.2f";
  int32_t backDrawStyle = 0;
  CColor backColor = colorTransparent;
  CColor backColorHover = colorTransparent;
};

// The LED. The LED holds one reference of font from construction to destruction.
struct LEDDesc {
  CRect viewRect;
  CRect offShapeRect;
  CRect onShapeRect;
  CRect unusedRect;
  int32_t offShapeIsRect = 0;
  int32_t onShapeIsRect = 0;
  int32_t offDrawStyle = 1;
  int32_t onDrawStyle = 1;
  CColor offFillColor = colorTransparent;
  CColor offFrameColor = colorTransparent;
  CColor onFillColor = colorTransparent;
  CColor onFrameColor = colorTransparent;
  CColor unusedColor = colorTransparent;
  std::string text;
  CFontDesc* font = defaultFont;
  int32_t unusedFlag = 1;
  double flashTime = 500.0;
  double blinkTime = 1000.0;
  double shortFlashTime = 50.0;
};

// The peak meter.
struct PeakMeterDesc {
  CRect viewRect;
  CColor backColor = colorTransparent;
  CColor unusedColor = colorTransparent;
  int32_t unusedFlag = 1;
  CColor lowColor = colorTransparent;
  CColor midColor = colorTransparent;
  CColor highColor = colorTransparent;
  CColor tickColor = colorTransparent;
  double tickSize = 1.0;
};

}  // namespace VSTGUI
