#pragma once
// The process-wide style sheet of the program's own controls and panels: colours, fonts,
// rectangles and numeric properties by style name and id, with the built-in style "Default" and
// further styles read from "UIStyles/**/*.xml" in the user's folder at start-up. The fillers copy
// a style's values into a control's construction record. A lookup always answers: a loaded
// style's value, else Default's, else the fallback. GUI thread only.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controls/control_records.h"
#include "controls/cz01_expand_view_button.h"
#include "controls/cz01_knob.h"
#include "controls/cz01_text_button.h"
#include "controls/slider_records.h"
#include "runtime/singleton.h"
#include "toolkit/base_types.h"
#include "toolkit/font.h"

namespace korvane {

using VSTGUI::CColor;
using VSTGUI::CFontDesc;
using VSTGUI::CRect;

enum UIStyleColourId : int32_t {
  kStyleLabelFont = 0,
  kStyleLabelFontHL = 1,
  kStyleLabelFontDisabled = 2,
  kStyleLabelFontOn = 3,
  kStyleLabelFontOnHL = 4,
  kStyleValueOn = 5,
  kStyleValueOnHL = 6,
  kStyleValueOff = 7,
  kStyleValueOffHL = 8,
  kStyleValueTextHL = 9,
  kStyleKnob = 10,
  kStyleKnobHL = 11,
  kStyleLEDOn = 12,
  kStyleLEDOff = 13,
  kStylePeakBack = 14,
  kStylePeakGreen = 15,
  kStylePeakYellow = 16,
  kStylePeakRed = 17,
  kStylePeakTicks = 18,
  kStyleContainerBackground = 19,
};

// 0: light text for dark backgrounds; 1: dark text for the grey container background.
using UIStyleVariant = int32_t;

inline constexpr int32_t kStylePropertyOnOffRoundedRectRatio = 0;

// One loaded style. The file reader fills only the variant-1 palette and the properties; the
// other lookups fall through to Default.
struct UIStyle {
  std::map<int32_t, CColor> palette0;
  std::map<int32_t, CColor> palette1;
  std::map<int32_t, CRect> rects;
  std::map<int32_t, double> properties;
  double highlightLuminance = 0.2;
  std::string name;
  std::string author;
};

class UIStyles : public Singleton<UIStyles> {
 public:
  // Builds Default and loads the style files below the folder set with setUserFolder.
  UIStyles();
  // Builds Default and loads the style files of "UIStyles" below userFolder (empty: none).
  explicit UIStyles(const std::string& userFolder);
  ~UIStyles() override;

  // The folder the singleton reads "UIStyles" from when it is first built (the application shell
  // sets the program's folder in the user's documents before then); empty by default.
  static void setUserFolder(const std::string& folder);

  std::string_view currentStyleName() const { return current_; }
  // Makes name current when it is "Default" or a loaded style; otherwise nothing changes.
  void selectStyle(std::string_view name);
  // Appends "Default", then every loaded style in load order.
  void listStyleNames(std::vector<std::string>& names) const;

  const CColor& getColour(std::string_view style, int32_t id, UIStyleVariant variant) const;
  // A shared font for scale 1, else a scaled copy made once per (id, scale) and kept for the
  // life of the process, so every control of a zoomed panel shares it.
  CFontDesc* getFont(std::string_view style, int32_t id, double scale) const;
  const CRect& getRect(std::string_view style, int32_t id) const;
  const double& getProperty(std::string_view style, int32_t id) const;

  void fillOnOffButtonStyle(VSTGUI::OnOffButtonDesc& d, std::string_view style,
                            UIStyleVariant variant, double scale) const;
  void fillTextButtonStyle(VSTGUI::ButtonStyle& d, std::string_view style, UIStyleVariant variant,
                           double scale) const;
  void fillExpandViewButtonStyle(VSTGUI::ExpandViewButtonDesc& d, std::string_view style,
                                 UIStyleVariant variant, double scale) const;
  void fillTransportButtonStyle(VSTGUI::TransportButtonDesc& d, std::string_view style,
                                UIStyleVariant variant) const;
  void fillTextDisplayStyle(VSTGUI::TextDisplayDesc& d, std::string_view style,
                            UIStyleVariant variant, double scale) const;
  void fillTextEditorStyle(VSTGUI::TextEditorDesc& d, std::string_view style,
                           UIStyleVariant variant, double scale) const;
  // The first-generation knob: fonts, text colours and the number field; no track or arc.
  void fillKnobStyle(VSTGUI::CZ01KnobDesc& d, std::string_view style, UIStyleVariant variant,
                     double scale) const;
  void fillCZ03KnobStyle(VSTGUI::KnobDesc& d, std::string_view style, UIStyleVariant variant,
                         double scale) const;
  void fillSliderStyle(VSTGUI::SliderDesc& d, std::string_view style, UIStyleVariant variant,
                       double scale) const;
  // The variant is not used: LED colours always come from palette 0.
  void fillLEDStyle(VSTGUI::LEDDesc& d, std::string_view style, UIStyleVariant variant,
                    double scale) const;
  // Background, gradient and tick colours, all from palette 0.
  void fillPeakMeterStyle(VSTGUI::PeakMeterDesc& d, std::string_view style) const;

 private:
  void buildDefault();
  void loadStyleFile(const std::string& path);
  const UIStyle* find(std::string_view name) const;

  std::vector<std::unique_ptr<UIStyle>> styles_;
  std::map<int32_t, CColor> palette0_;
  std::map<int32_t, CColor> palette1_;
  std::map<int32_t, CFontDesc*> fonts_;
  std::map<int32_t, CRect> rects_;
  std::map<int32_t, double> properties_;
  CColor fallbackColour_{255, 255, 255, 0};
  CRect fallbackRect_;
  double fallbackProperty_ = 0.0;
  double highlightLuminance_ = 0.2;
  std::string current_ = "Default";
};

}  // namespace korvane
