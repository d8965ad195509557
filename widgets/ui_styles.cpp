/*
 * Answers colours, fonts, rectangles and numbers for a style name and copies them into the
 * toolkit's control descriptions. Construction fills the built-in tables first and then adds one
 * style for each usable XML file below the user folder. A lookup tries the loaded style of that
 * name, then the built-in tables, then a fallback value, so an unknown name or id still gets an
 * answer. The fill methods go through these lookups and write only the fields they name; the rest
 * of a description stays as the caller left it.
 */
#include "widgets/ui_styles.h"

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "runtime/file_search.h"
#include "runtime/files.h"
#include "toolkit/control.h"

namespace korvane {

namespace {

using VSTGUI::adjustColorLightness;

// A function-local static is constructed on first use, so the folder can be set even while other
// static objects are still being initialised.
std::string& userFolderSetting() {
  static std::string folder;
  return folder;
}

// Scaled copies of the Default fonts, made once per (id, scale) for the life of the process.
std::map<std::pair<int32_t, double>, CFontDesc*>& scaledFontCache() {
  // Never freed, so the font pointers getFont hands out stay valid while other statics are
  // destroyed at exit. The key names no UIStyles object: all instances share the copies.
  static auto* cache = new std::map<std::pair<int32_t, double>, CFontDesc*>;
  return *cache;
}

// The names a style file gives the colour ids; id 18 (meter ticks) has none.
constexpr const char* kColourNames[20] = {
    "LabelFont", "LabelFontHL", "LabelFontDisabled", "LabelFontOn", "LabelFontOnHL",
    "ValueOn",   "ValueOnHL",   "ValueOff",          "ValueOffHL",  "ValueTextHL",
    "Knob",      "KnobHL",      "LEDOn",             "LEDOff",      "PeakBack",
    "PeakGreen", "PeakYellow",  "PeakRed",           nullptr,       "ContainerBackground"};

// The position in kColourNames is the palette key, so the table must keep the order of the kStyle
// constants. Matching is exact and case-sensitive; -1 means a missing or unknown name.
int colourIdOf(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < 20; ++i)
    if (kColourNames[i] != nullptr && std::strcmp(kColourNames[i], name) == 0) return i;
  return -1;
}

// "#RRGGBBAA": exactly nine characters with the number sign and eight hexadecimal digits.
bool parseColourValue(const char* text, CColor& out) {
  if (text == nullptr || std::strlen(text) != 9 || text[0] != '#') return false;
  // Each digit is checked because strtoul alone would also take a sign, leading blanks or a 0x
  // prefix: "#+1234567" has nine characters and would otherwise pass.
  for (int i = 1; i < 9; ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
      return false;
  }
  // Eight digits fill exactly 32 bits, red in the highest byte: "#2E4F6EFF" becomes red 0x2E,
  // green 0x4F, blue 0x6E, alpha 0xFF.
  const unsigned long v = std::strtoul(text + 1, nullptr, 16);
  out = CColor(uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
  return true;
}

// The leading numeric part of a text; 0 when absent, empty or not numeric.
double leadingNumber(const char* text) {
  if (text == nullptr) return 0.0;
  // strtod stops at the first character that doesn't fit, so "0.2x" still gives 0.2.
  return std::strtod(text, nullptr);
}

// Highlight colours derived from their base colour when a block leaves them out.
constexpr std::pair<int32_t, int32_t> kDerivedHighlights[] = {
    {kStyleLabelFontHL, kStyleLabelFont},
    {kStyleLabelFontOnHL, kStyleLabelFontOn},
    {kStyleValueOnHL, kStyleValueOn},
    {kStyleValueOffHL, kStyleValueOff},
    {kStyleKnobHL, kStyleKnob}};

}  // namespace

// Read only by the default constructor, so it must be called before that runs; existing objects
// keep the styles they loaded.
void UIStyles::setUserFolder(const std::string& folder) { userFolderSetting() = folder; }

UIStyles::UIStyles() : UIStyles(userFolderSetting()) {}

UIStyles::UIStyles(const std::string& userFolder) {
  buildDefault();
  if (userFolder.empty()) return;
  std::set<std::string> files;
  // The set hands the paths on in sorted order. As find takes the first match, of two files that
  // give the same style name the one with the lower path is used.
  findFilesRecursive(userFolder + "/UIStyles", "*.xml", files);
  for (const std::string& path : files) loadStyleFile(path);
}

UIStyles::~UIStyles() = default;

// palette0_ gets an entry for each of the 20 colour ids, while palette1_ gets only some; getColour
// falls back to palette0_ for the others. A new id therefore needs at least a palette0_ entry, or
// it ends at the fallback colour.
void UIStyles::buildDefault() {
  const double l = highlightLuminance_;
  const CColor labelDark(0xEE, 0xEE, 0xEE, 0xEE);
  palette0_[kStyleLabelFont] = labelDark;
  palette0_[kStyleLabelFontOn] = labelDark;
  palette0_[kStyleLabelFontHL] = adjustColorLightness(labelDark, l);
  palette0_[kStyleLabelFontOnHL] = adjustColorLightness(labelDark, l);
  palette0_[kStyleLabelFontDisabled] = CColor(0xEE, 0xEE, 0xEE, 0xBC);
  palette1_[kStyleLabelFont] = CColor(0x00, 0x00, 0x00, 0xF9);
  palette1_[kStyleLabelFontHL] = CColor(0x11, 0x11, 0x11, 0xE5);
  palette1_[kStyleLabelFontDisabled] = CColor(0x00, 0x00, 0x00, 0xC7);
  palette1_[kStyleLabelFontOn] = labelDark;
  palette1_[kStyleLabelFontOnHL] = adjustColorLightness(labelDark, l);
  const CColor container(0xA0, 0xA0, 0xA0, 0xFF);
  palette0_[kStyleContainerBackground] = container;
  palette1_[kStyleContainerBackground] = container;
  palette0_[kStyleValueOn] = CColor(0x2E, 0x4F, 0x6E, 0xFF);
  // Reads back the entry stored just above, so the base has to be assigned first; operator[] would
  // otherwise insert a default colour and derive the highlight from that.
  palette0_[kStyleValueOnHL] = adjustColorLightness(palette0_[kStyleValueOn], l);
  palette0_[kStyleValueOff] = CColor(0x7A, 0x7A, 0x7A, 0xF4);
  palette0_[kStyleValueOffHL] = adjustColorLightness(palette0_[kStyleValueOff], l);
  const CColor valueText(0x28, 0x28, 0x28, 0xEF);
  palette0_[kStyleValueTextHL] = valueText;
  palette1_[kStyleValueTextHL] = valueText;
  palette0_[kStyleKnob] = CColor(0x5A, 0x7B, 0x9A, 0xFF);
  palette0_[kStyleKnobHL] = adjustColorLightness(palette0_[kStyleKnob], l);
  palette0_[kStyleLEDOn] = CColor(0xFF, 0x00, 0x00, 0xFF);
  palette0_[kStyleLEDOff] = CColor(0x00, 0x00, 0x00, 0xFF);
  palette0_[kStylePeakBack] = CColor(0x46, 0x46, 0x44, 0xFF);
  palette0_[kStylePeakGreen] = CColor(0x1A, 0xFA, 0x06, 0xFF);
  palette0_[kStylePeakYellow] = CColor(0xDE, 0xFA, 0x04, 0xFF);
  palette0_[kStylePeakRed] = CColor(0xFA, 0x2D, 0x04, 0xFF);
  palette0_[kStylePeakTicks] = CColor(0xC0, 0xC0, 0xC0, 0xFF);

  // Segoe UI 11, 8, 18, 40; Courier New 13, 18, 40; Segoe UI 12; Courier New 10, 8.
  using namespace VSTGUI;
  // The array position is the font id that getFont takes; the fill methods use id 0, kFontSmall.
  // The pointers are copied here and remain the toolkit's, so the toolkit fonts must exist before
  // a UIStyles is constructed.
  CFontDesc* const fonts[10] = {kFontSmall, kFontTiny,   kFontVeryBig,   kFontGiant,
                                kFontMono,  kFontMonoBig, kFontMonoGiant, kFontSystem,
                                kFontMonoSmall, kFontMonoTiny};
  for (int i = 0; i < 10; ++i) fonts_[i] = fonts[i];

  rects_[0] = CRect(0, 0, 200, 16);
  rects_[1] = CRect(0, 0, 50, 14);
  // Id 2 is the unscaled LED shape that fillLEDStyle reads.
  rects_[2] = CRect(0, 0, 14, 14);
  properties_[kStylePropertyOnOffRoundedRectRatio] = 0.2;
}

// A file that can't be read or has another root element adds nothing. Within an accepted file a
// bad entry is skipped by itself and the rest still counts; the style is added even if no entry
// was usable.
void UIStyles::loadStyleFile(const std::string& path) {
  if (path.empty()) return;
  std::string systemPath;
  // When the conversion fails, the path is tried as it was given.
  if (!toSystemPath(path, systemPath)) systemPath = path;
  TiXmlDocument document;
  if (!document.LoadFile(systemPath.c_str())) return;
  const TiXmlElement* root = document.RootElement();
  if (root == nullptr || std::strcmp(root->Value(), "Appearances") != 0) return;
  // Held by pointer, so the address find returns doesn't change when styles_ grows.
  auto style = std::make_unique<UIStyle>();
  if (const char* name = root->Attribute("name")) style->name = name;
  if (const char* author = root->Attribute("author")) style->author = author;
  for (const TiXmlElement* block = root->FirstChildElement(); block != nullptr;
       block = block->NextSiblingElement()) {
    const char* os = block->Attribute("os");
    // Blocks name the system they were made for; this program reads the "Windows" blocks,
    // which is what every style file in circulation carries.
    if (os == nullptr || std::strcmp(os, "Windows") != 0) continue;
    // Applies to this block's derived highlights only; a missing attribute gives 0.
    const double delta = leadingNumber(block->Attribute("highlight_Luminance"));
    for (const TiXmlElement* e = block->FirstChildElement(); e != nullptr;
         e = e->NextSiblingElement()) {
      if (std::strcmp(e->Value(), "Color") == 0) {
        const int id = colourIdOf(e->Attribute("id"));
        CColor colour;
        // A null value attribute is handled inside parseColourValue, so it is skipped like a
        // malformed one.
        if (id < 0 || !parseColourValue(e->Attribute("value"), colour)) continue;
        style->palette1.emplace(id, colour);  // the first definition of an id wins
      } else if (std::strcmp(e->Value(), "Property") == 0) {
        const char* id = e->Attribute("id");
        if (id == nullptr || std::strcmp(id, "OnOffRoundedRectRatio") != 0) continue;
        // emplace keeps an existing entry, so here too the first definition wins. A value that
        // isn't numeric is stored as 0 rather than skipped, and then hides the built-in ratio.
        style->properties.emplace(kStylePropertyOnOffRoundedRectRatio,
                                  leadingNumber(e->Attribute("value")));
      }
    }
    // Runs after the whole block is read, so a highlight may stand before or after its base in the
    // file. A block with Knob but no KnobHL gets KnobHL from Knob and delta; one with neither gets
    // no entry, and the lookup moves on to the built-in tables. A highlight derived here counts as
    // defined for later blocks.
    for (const auto& [highlight, base] : kDerivedHighlights) {
      if (style->palette1.count(highlight) != 0) continue;
      auto it = style->palette1.find(base);
      if (it != style->palette1.end())
        style->palette1.emplace(highlight, adjustColorLightness(it->second, delta));
    }
  }
  styles_.push_back(std::move(style));
}

// Null means "use the built-in tables", for "Default" as well as for an unknown name. The object
// belongs to styles_; callers only borrow it.
const UIStyle* UIStyles::find(std::string_view name) const {
  // Tested first, so a file that calls its style "Default" can't replace the built-in one.
  if (name == "Default") return nullptr;
  for (const auto& s : styles_)
    if (s->name == name) return s.get();
  return nullptr;
}

// An unknown name leaves the current style unchanged, without any report to the caller.
void UIStyles::selectStyle(std::string_view name) {
  if (name == "Default" || find(name) != nullptr) current_ = std::string(name);
}

// Appends without clearing the vector. "Default" comes first, then the styles in load order, with
// repeated names repeated.
void UIStyles::listStyleNames(std::vector<std::string>& names) const {
  names.push_back("Default");
  for (const auto& s : styles_) names.push_back(s->name);
}

// Returns a reference into the tables, so it is valid only as long as this object and, for a
// loaded style, that style's entry exist. Any variant other than 1 is treated as 0.
const CColor& UIStyles::getColour(std::string_view style, int32_t id,
                                  UIStyleVariant variant) const {
  if (const UIStyle* s = find(style)) {
    const auto& palette = variant == 1 ? s->palette1 : s->palette0;
    auto it = palette.find(id);
    if (it != palette.end()) return it->second;
  }
  // Built-in variant 1 is sparse: ValueOff has no entry there, so the search goes on to palette0_
  // and answers 7A 7A 7A F4, while LabelFont is found here as 00 00 00 F9.
  if (variant == 1) {
    auto it = palette1_.find(id);
    if (it != palette1_.end()) return it->second;
  }
  auto it = palette0_.find(id);
  return it != palette0_.end() ? it->second : fallbackColour_;
}

// The caller doesn't own the result. At scale 1 it is the toolkit's shared font itself, so
// changing it would change that font for its other users too; at other scales it is a copy shared
// through the cache.
CFontDesc* UIStyles::getFont(std::string_view style, int32_t id, double scale) const {
  // Loaded styles have no fonts of their own and take Default's unscaled.
  if (find(style) != nullptr) scale = 1.0;
  auto it = fonts_.find(id);
  // Leaves before the cache is touched, so an unknown id never creates an entry; the toolkit's
  // default font is returned unscaled.
  if (it == fonts_.end()) return VSTGUI::defaultFont;
  if (scale == 1.0) return it->second;
  auto& cache = scaledFontCache();
  // operator[] inserts a null pointer on the first request, and the reference lets the code below
  // fill that same entry. Scales are compared exactly, so each distinct value gets its own copy:
  // size 11 at scale 1.5 is set to 16.5 once and then reused.
  CFontDesc*& scaled = cache[{id, scale}];
  if (scaled == nullptr) {
    scaled = new CFontDesc(*it->second);
    scaled->setSize(it->second->getSize() * scale);
  }
  return scaled;
}

// Same search order as getColour, without variants. loadStyleFile reads no rectangles into a
// style.
const CRect& UIStyles::getRect(std::string_view style, int32_t id) const {
  if (const UIStyle* s = find(style)) {
    auto it = s->rects.find(id);
    if (it != s->rects.end()) return it->second;
  }
  auto it = rects_.find(id);
  return it != rects_.end() ? it->second : fallbackRect_;
}

// A loaded style answers only for ids its file defined; for the others the built-in value is used,
// such as 0.2 for the corner ratio.
const double& UIStyles::getProperty(std::string_view style, int32_t id) const {
  if (const UIStyle* s = find(style)) {
    auto it = s->properties.find(id);
    if (it != s->properties.end()) return it->second;
  }
  auto it = properties_.find(id);
  return it != properties_.end() ? it->second : fallbackProperty_;
}

// The variant affects only the label colours; the four face colours are requested as variant 0 in
// either case. The font is a borrowed pointer from getFont.
void UIStyles::fillOnOffButtonStyle(VSTGUI::OnOffButtonDesc& d, std::string_view style,
                                    UIStyleVariant v, double scale) const {
  d.roundRatio = float(getProperty(style, kStylePropertyOnOffRoundedRectRatio));
  d.offColor = getColour(style, kStyleValueOff, 0);
  d.onColor = getColour(style, kStyleValueOn, 0);
  d.offColorHover = getColour(style, kStyleValueOffHL, 0);
  d.onColorHover = getColour(style, kStyleValueOnHL, 0);
  d.font = getFont(style, 0, scale);
  d.fontColor = getColour(style, kStyleLabelFont, v);
  d.fontColorOn = getColour(style, kStyleLabelFontOn, v);
  d.fontColorInactive = getColour(style, kStyleLabelFontDisabled, v);
  d.fontColorHover = getColour(style, kStyleLabelFontHL, v);
  d.fontColorOnHover = getColour(style, kStyleLabelFontOnHL, v);
}

// The corner ratio, face colours, title font and title colours of the push-button records.
template <class Desc>
void fillPushButtonFields(const UIStyles& s, Desc& d, std::string_view style, UIStyleVariant v,
                          double scale) {
  // A template because the description types share field names rather than a base class; a type
  // lacking one of these fields fails to compile. It stands outside the class, so it can use only
  // the public lookups.
  d.roundRatio = float(s.getProperty(style, kStylePropertyOnOffRoundedRectRatio));
  d.offColor = s.getColour(style, kStyleValueOff, 0);
  d.onColor = s.getColour(style, kStyleValueOn, 0);
  d.offColorHover = s.getColour(style, kStyleValueOffHL, 0);
  d.onColorHover = s.getColour(style, kStyleValueOnHL, 0);
  d.font = s.getFont(style, 0, scale);
  d.fontColor = s.getColour(style, kStyleLabelFont, v);
  d.fontColorHover = s.getColour(style, kStyleLabelFontHL, v);
}

void UIStyles::fillTextButtonStyle(VSTGUI::ButtonStyle& d, std::string_view style,
                                   UIStyleVariant v, double scale) const {
  fillPushButtonFields(*this, d, style, v, scale);
  // Set here and not in the shared helper, which also serves the expand-view description.
  d.keyEnabled = true;
}

void UIStyles::fillExpandViewButtonStyle(VSTGUI::ExpandViewButtonDesc& d, std::string_view style,
                                         UIStyleVariant v, double scale) const {
  fillPushButtonFields(*this, d, style, v, scale);
}

void UIStyles::fillTransportButtonStyle(VSTGUI::TransportButtonDesc& d, std::string_view style,
                                        UIStyleVariant v) const {
  d.color = getColour(style, kStyleValueOn, 0);
  d.colorHover = getColour(style, kStyleValueOnHL, 0);
  // Pressed colours repeat the two fields assigned above, so these lines must stay below them.
  d.colorPressed = d.color;
  d.colorPressedHover = d.colorHover;
  d.colorInactive = getColour(style, kStyleLabelFontDisabled, v);
}

void UIStyles::fillTextDisplayStyle(VSTGUI::TextDisplayDesc& d, std::string_view style,
                                    UIStyleVariant v, double scale) const {
  d.font = getFont(style, 0, scale);
  d.fontColor = getColour(style, kStyleLabelFont, v);
  d.fontColorHover = getColour(style, kStyleValueTextHL, v);
  d.fontColorInactive = getColour(style, kStyleLabelFontDisabled, v);
  d.textAlign = 0;
  d.editFont = getFont(style, 0, scale);
  d.editFontColor = getColour(style, kStyleLabelFont, v);
  d.editBackColor = getColour(style, kStyleContainerBackground, v);
  // Overwrites hover and edit colours set above, so it has to come last. With the built-in tables
  // the hover text goes from 28 28 28 EF to the light EE EE EE EE, to stand on the ValueOnHL
  // background. For other variants backDrawStyle and backColorHover aren't written, so a reused
  // description keeps its earlier values there.
  if (v == 1) {
    d.backDrawStyle = 1;
    d.backColorHover = getColour(style, kStyleValueOnHL, 0);
    d.fontColorHover = getColour(style, kStyleLabelFontOn, v);
    d.editFontColor = getColour(style, kStyleLabelFontOn, v);
    d.editBackColor = getColour(style, kStyleValueOnHL, 0);
  }
}

void UIStyles::fillTextEditorStyle(VSTGUI::TextEditorDesc& d, std::string_view style,
                                   UIStyleVariant v, double scale) const {
  d.font = getFont(style, 0, scale);
  d.textAlign = 0;
  d.fontColor = getColour(style, kStyleLabelFont, v);
  d.frameColor = getColour(style, kStyleValueOff, 0);
  d.fontColorHover = getColour(style, kStyleValueTextHL, v);
  d.frameColorHover = getColour(style, kStyleValueOffHL, 0);
  // Written before the variant test, so a description last filled for variant 1 gets its draw
  // style reset; fillColorHover is the one field written for variant 1 alone.
  d.drawStyle = 0;
  d.editBackColor = getColour(style, kStyleContainerBackground, v);
  d.editFontColor = getColour(style, kStyleLabelFont, v);
  if (v == 1) {
    d.fillColorHover = getColour(style, kStyleValueOnHL, 0);
    d.fontColorHover = getColour(style, kStyleLabelFontOn, v);
    d.drawStyle = 2;
    d.editBackColor = getColour(style, kStyleValueOnHL, 0);
    d.editFontColor = getColour(style, kStyleLabelFontOn, v);
  }
  d.fontColorInactive = getColour(style, kStyleLabelFontDisabled, v);
}

void UIStyles::fillKnobStyle(VSTGUI::CZ01KnobDesc& d, std::string_view style, UIStyleVariant v,
                             double scale) const {
  d.fontColor = getColour(style, kStyleLabelFont, v);
  d.fontColorHL = getColour(style, kStyleValueTextHL, v);
  d.font = getFont(style, 0, scale);
  d.format = "%g";
  d.editFontColor = getColour(style, kStyleLabelFont, v);
  d.editFont = getFont(style, 0, scale);
  d.drawTrack = false;
  d.drawValueArc = false;
  // The edit background is set for variant 1 only; otherwise it stays as the caller had it. Text
  // colours are replaced along with it, because the plain variant 1 label is near black in the
  // built-in palette.
  if (v == 1) {
    d.fontColorHL = getColour(style, kStyleLabelFontOn, v);
    d.editBackColor = getColour(style, kStyleValueOnHL, 0);
    d.editFontColor = getColour(style, kStyleLabelFontOn, v);
  }
}

void UIStyles::fillCZ03KnobStyle(VSTGUI::KnobDesc& d, std::string_view style, UIStyleVariant v,
                                 double scale) const {
  CFontDesc* font = getFont(style, 0, scale);
  // One lookup serves all three texts, so they share a single font object and size.
  d.labelFont = d.valueFont = d.editFont = font;
  d.labelColor = getColour(style, kStyleLabelFont, v);
  d.editFontColor = getColour(style, kStyleLabelFont, v);
  d.labelAlign = 1;
  d.textEntry = true;
  d.valueOnHover = true;
  d.valueFormat = "%g";
  // The scale argument reaches only the font here; ring and pointer sizes are fixed numbers.
  d.valueRingWidth = 2.0;
  d.valueRingGap = 1.0;
  d.ringOrder = 0;
  d.valueRingTrackColor = getColour(style, kStyleValueOff, 0);
  d.valueRingFillColor = getColour(style, kStyleValueOn, 0);
  d.valueRingTrackColorHover = getColour(style, kStyleValueOffHL, 0);
  d.valueRingFillColorHover = getColour(style, kStyleValueOnHL, 0);
  d.valueColor = getColour(style, kStyleValueTextHL, v);
  d.pointerShape = 1;
  d.pointerWidth = 2.0;
  d.pointerHeight = 4.0;
  // Copied from the ring fields, so the pointer matches the value ring; both ring fill colours
  // must already be set.
  d.pointerFillColor = d.valueRingFillColor;
  d.pointerFillColorHover = d.valueRingFillColorHover;
  d.bodyFillColor = getColour(style, kStyleKnob, 0);
  d.bodyFillColorHover = getColour(style, kStyleKnobHL, 0);
  d.wheelStep = 0.04;
  if (v == 1) {
    d.editBackColor = getColour(style, kStyleValueOnHL, 0);
    d.editFontColor = getColour(style, kStyleLabelFontOn, v);
  }
}

void UIStyles::fillSliderStyle(VSTGUI::SliderDesc& d, std::string_view style, UIStyleVariant v,
                               double scale) const {
  // Used for entry, label and value alike, and the only thing the scale affects in this method.
  CFontDesc* font = getFont(style, 0, scale);
  d.isVertical = false;
  d.trackColor = getColour(style, kStyleValueOff, 0);
  d.trackColorHover = getColour(style, kStyleValueOffHL, 0);
  d.handleColor = getColour(style, kStyleKnob, 0);
  d.handleColorHover = getColour(style, kStyleKnobHL, 0);
  d.handleDrawStyle = 1;
  d.handleShape = 1;
  d.fillColor = getColour(style, kStyleValueOn, 0);
  d.fillColorHover = getColour(style, kStyleValueOnHL, 0);
  d.entryBackColor = getColour(style, kStyleContainerBackground, v);
  d.entryFontColor = getColour(style, kStyleLabelFont, v);
  d.entryFont = font;
  d.trackClickJumps = true;
  d.labelFont = font;
  d.labelColor = getColour(style, kStyleLabelFont, v);
  d.labelAlign = 0;
  d.valueOnHover = true;
  d.valueColor = getColour(style, kStyleValueTextHL, v);
  d.valueFont = font;
  d.wheelStep = 0.01;
}

void UIStyles::fillLEDStyle(VSTGUI::LEDDesc& d, std::string_view style, UIStyleVariant,
                            double scale) const {
  const CRect& r = getRect(style, 2);
  // All four edges are multiplied, so an offset would scale along with the size: the built-in 14 x
  // 14 shape at scale 1.5 becomes 21 x 21. Both states take the same rectangle, so the LED keeps
  // its place and size when it switches.
  const CRect scaled(r.left * scale, r.top * scale, r.right * scale, r.bottom * scale);
  d.offShapeRect = scaled;
  d.onShapeRect = scaled;
  d.offFillColor = getColour(style, kStyleLEDOff, 0);
  d.onFillColor = getColour(style, kStyleLEDOn, 0);
}

void UIStyles::fillPeakMeterStyle(VSTGUI::PeakMeterDesc& d, std::string_view style) const {
  d.backColor = getColour(style, kStylePeakBack, 0);
  d.lowColor = getColour(style, kStylePeakGreen, 0);
  d.midColor = getColour(style, kStylePeakYellow, 0);
  d.highColor = getColour(style, kStylePeakRed, 0);
  // The tick colour has no name in kColourNames, so a style file can't define it.
  d.tickColor = getColour(style, kStylePeakTicks, 0);
}

}  // namespace korvane
