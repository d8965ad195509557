#pragma once
// The look of the board: colours of the background, bodies, connectors and cables in each of
// their states, the cable dash patterns, the connector spacings, the four font files of the
// board texts and a few colours of windows outside the board.
//
// A skin is a text file "skin" in a folder named after the skin inside a folder "Skins". The
// skin "default" beside the program is the base of every other: a skin file only gives the keys
// in which it differs. Lines are "key = value"; "#" at the very start makes a comment. Colours
// are up to four integers 0-255 (red, green, blue, alpha); with fewer than four the last one
// fills the remaining channels, so "255, 0, 0" has alpha 0.
//
// The installed skins are found once, when the singleton is made, in the "Skins" folders of the
// folder list entries 2, 1 and 0 and of the base directory (the program folder, whose copy of a
// name wins). Font values name font files: only plain file names are looked up, in the font
// folders (fontconfig's, plus "fonts" in the base directory); anything holding a path separator
// or ".." gives the empty path.
//
// GUI thread only: creation and loads are not locked.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "runtime/singleton.h"

class wxColour;

namespace korvane {

// Four floats red, green, blue, alpha, nominally 0-1 (skin values are not clamped).
struct Colour {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  bool operator==(const Colour& other) const {
    return r == other.r && g == other.g && b == other.b && a == other.a;
  }
  bool operator!=(const Colour& other) const { return !(*this == other); }
};

// Ids of the skin's colour table.
enum SkinColour : int32_t {
  kCableSampleColour = 0,
  kCableMidiColour = 1,
  kCableFrequencyColour = 2,
  kCableMagnitudeColour = 3,
  kCableSampleSelectedColour = 4,
  kCableMidiSelectedColour = 5,
  kCableFrequencySelectedColour = 6,
  kCableMagnitudeSelectedColour = 7,
  kCableSampleHoverColour = 8,
  kCableMidiHoverColour = 9,
  kCableFrequencyHoverColour = 10,
  kCableMagnitudeHoverColour = 11,
  kBodyHoverColour = 12,
  kBodySelectedColour = 13,
  kBackgroundColour = 14,
  kDefectiveColour = 15,
  kBodyFontColour = 16,
  kBodyTopColour = 17,
  kBodyBottomColour = 18,
  kButtonUpColour = 19,
  kButtonDownColour = 20,
  kToolBarColour = 21,
  kZimbleWindowBackgroundColour = 22,
  kApplicationWindowBackgroundColour = 23,
  kConnectorSampleColour = 24,
  kConnectorMidiColour = 25,
  kConnectorFrequencyColour = 26,
  kConnectorMagnitudeColour = 27,
  kConnectorSampleSelectedColour = 28,
  kConnectorMidiSelectedColour = 29,
  kConnectorFrequencySelectedColour = 30,
  kConnectorMagnitudeSelectedColour = 31,
  kConnectorSampleHoverColour = 32,
  kConnectorMidiHoverColour = 33,
  kConnectorFrequencyHoverColour = 34,
  kConnectorMagnitudeHoverColour = 35,
  kRadarFontColour = 36,
  kBodyStatusActiveFontColour = 37,
  kBodyStatusInactiveFontColour = 38,
  kRadarBoxColour = 39,
  kRadarContentColour = 40,
  kSelectionBoxColour = 41,
  kOutlineColour = 42,
  kConnectorDiscreteColour = 43,
  kConnectorDiscreteSelectedColour = 44,
  kConnectorDiscreteHoverColour = 45,
  kCableDiscreteColour = 46,
  kCableDiscreteSelectedColour = 47,
  kCableDiscreteHoverColour = 48,
  kPassthroughIconColour = 49,
  kMuteIconColour = 50,
  kTransportButtonsFillColour = 51,
  kTransportButtonsFrameColour = 52,
  kTransportButtonsDisabledColour = 53,
  kSkinColourCount = 54,
};

// Dash pattern words of the cables.
inline constexpr uint16_t kStippleSolid = 0xFFFF;
inline constexpr uint16_t kStippleDotted = 0x0101;
inline constexpr uint16_t kStippleDashed = 0x00FF;
inline constexpr uint16_t kStippleDashDotDash = 0x1C47;

// Where the skins and fonts are looked for.
struct SkinFolders {
  // Folder list entry n (0, 1, 2) of the application; empty when it has none.
  std::function<std::string(int)> folder;
  // The program folder, which holds "Skins/default/skin" and may hold "fonts".
  std::string baseDirectory;
  // Font folders searched by file name before "fonts" in the base directory; when not set,
  // fontconfig's configured font folders.
  std::function<std::vector<std::string>()> fontFolders;
};

class Skin : public Singleton<Skin> {
 public:
  Skin();
  ~Skin() override = default;

  // Folders used by the next construction of the singleton (and by later loads). Without a
  // call: no folder list entries and the running program's own folder as base directory.
  static void setFolders(SkinFolders folders);
  static const SkinFolders& folders();

  // Loads a skin merged over "default"; false (nothing changed) when a file cannot be read.
  bool load(const std::string& name);

  // The colour of an id; the default colour (1, 1, 1, 1) for ids outside 0-53.
  const Colour& getColour(int32_t id) const;
  // Red, green and blue times 255 truncated; alpha dropped.
  wxColour getWxColour(int32_t id) const;
  const Colour& getDefaultColour() const { return defaultColour_; }
  // Dash pattern of a port kind; solid for kinds outside 0-4.
  uint16_t getStipple(int32_t kind) const;
  uint32_t getInSpacing() const { return inSpacing_; }
  uint32_t getOutSpacing() const { return outSpacing_; }

  const std::string& getBodyFontPath() const { return bodyFontPath_; }
  const std::string& getGroupsFontPath() const { return groupsFontPath_; }
  const std::string& getHUDFontPath() const { return hudFontPath_; }
  const std::string& getStateFontPath() const { return stateFontPath_; }

  const std::string& getName() const { return name_; }
  const std::string& getAuthor() const { return author_; }
  const std::string& getAuthorUrl() const { return authorUrl_; }
  const std::string& getDefaultSkinPath() const { return defaultSkinPath_; }

  // Appends the installed skin names in name order.
  void getSkinNames(std::vector<std::string>& names) const;
  // Installed skins: name to folder list entry (0-2), -1 for the program folder.
  const std::map<std::string, int32_t>& installedSkins() const { return installed_; }

  // The skin file key of a colour id; null outside 0-53.
  static const char* colourKey(int32_t id);
  // The skin file key of a port kind's dash pattern; null outside 0-4.
  static const char* stippleKey(int32_t kind);
  // A colour value of the skin format ("r, g, b, a"; missing parts repeat the last).
  static Colour parseColour(const std::string& text);
  // An unsigned decimal value as the format converts it (leading blanks, stops at a non-digit).
  static uint32_t parseUnsigned(const std::string& text);
  // The pattern word of a stipple value ("DOTTED", "DASHED", "DASH_DOT_DASH", else solid).
  static uint16_t parseStipple(const std::string& text);
  // Adds the "key = value" lines of a skin text to keys (later lines replace earlier ones);
  // skipKey, when not empty, is not taken.
  static void readSkinText(std::istream& in, std::map<std::string, std::string>& keys,
                           const std::string& skipKey = std::string());
  // The full path of a font file named by a skin value, or empty (see the file comment).
  static std::string resolveFontPath(const std::string& value);

 private:
  void scanInstalledSkins();
  void applyKeys(const std::map<std::string, std::string>& keys);

  std::string defaultSkinPath_;
  std::string bodyFontPath_;
  std::string groupsFontPath_;
  std::string hudFontPath_;
  std::string stateFontPath_;
  std::string name_;
  std::string author_;
  std::string authorUrl_;
  Colour colours_[kSkinColourCount];
  Colour defaultColour_{1.0f, 1.0f, 1.0f, 1.0f};
  uint16_t stipples_[5];
  uint32_t inSpacing_ = 0;
  uint32_t outSpacing_ = 0;
  std::map<std::string, int32_t> installed_;
};

}  // namespace korvane
