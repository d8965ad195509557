#pragma once
// Font descriptions: a family name, a size and style bits, with the text
// formats (pango font descriptions) made from them, one for zoom 1 and one
// per further zoom factor used. Families come from the system through
// fontconfig; faces missing on this system map to installed ones ("Segoe UI"
// to DejaVu Sans or Liberation Sans, "Courier New" to Liberation Mono).
//
// Fifteen shared fonts live for the whole run and are never deleted by
// forget; the twelve kFont* names refer to them.

#include <cstdint>
#include <map>
#include <string>

#include "toolkit/base_object.h"

typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoLayout PangoLayout;

namespace VSTGUI {

enum CTxtFace : int32_t {
  kNormalFace = 0,
  kBoldFace = 1,
  kItalicFace = 2,
};

class CFontDesc : public CBaseObject {
 public:
  explicit CFontDesc(const char* name = nullptr, double size = 0, int32_t style = 0);
  // Copies name, size and style; the copy makes its own text formats.
  CFontDesc(const CFontDesc& other);
  CFontDesc& operator=(const CFontDesc&) = delete;
  ~CFontDesc() override;

  // A shared font is left unchanged; any other decrements and deletes
  // itself at zero.
  void forget() override;

  void setSize(double newSize);
  // The text format for a zoom factor, created on first use; owned by the
  // font and valid until its size changes or it is destroyed.
  PangoFontDescription* getTextFormat(double zoomFactor);
  void releaseTextFormats();
  // Measures a UTF-8 text at zoom 1 in a 2000 x 500 layout box (wider
  // texts wrap): width without trailing white space, height of all lines.
  void getTextExtent(const char* text, double& width, double& height);

  const char* getName() const { return name; }
  double getSize() const { return size; }
  int32_t getStyle() const { return style; }
  bool isShared() const;
  size_t getZoomFormatCount() const { return zoomFormats.size(); }
  bool hasTextFormat() const { return textFormat != nullptr; }

 private:
  PangoFontDescription* createTextFormat(double pixelSize) const;

  char* name = nullptr;
  double size = 0;
  int32_t style = 0;
  PangoFontDescription* textFormat = nullptr;
  std::map<double, PangoFontDescription*> zoomFormats;
};

using CFontRef = CFontDesc*;

// The fifteen shared fonts in their fixed order.
inline constexpr int kSharedFontCount = 15;
extern CFontDesc sharedFonts[kSharedFontCount];

// The draw context's initial font (shared font 1, "Segoe UI" 12).
extern CFontDesc* const defaultFont;

// The program's font table, naming shared fonts.
extern CFontDesc* const kFontSystem;     // "Segoe UI" 12 (= defaultFont)
extern CFontDesc* const kFontVeryBig;    // "Segoe UI" 18
extern CFontDesc* const kFontNormal;     // "Segoe UI" 12, frames and parameter displays
extern CFontDesc* const kFontSmall;      // "Segoe UI" 11
extern CFontDesc* const kFontVerySmall;  // "Segoe UI" 9
extern CFontDesc* const kFontTiny;       // "Segoe UI" 8
extern CFontDesc* const kFontGiant;      // "Segoe UI" 40
extern CFontDesc* const kFontMono;       // "Courier New" 13
extern CFontDesc* const kFontMonoSmall;  // "Courier New" 10
extern CFontDesc* const kFontMonoTiny;   // "Courier New" 8
extern CFontDesc* const kFontMonoBig;    // "Courier New" 18
extern CFontDesc* const kFontMonoGiant;  // "Courier New" 40

// A text layout of the GUI thread set up for one text in a given format and
// alignment (a PangoAlignment): wrapped at maxWidth (pango units are handled inside) when wrap is
// true, otherwise one unbounded line per paragraph. Layouts are kept in a
// small cache, so a text drawn again in the same form is not shaped again;
// the layout stays valid until the next call.
PangoLayout* prepareTextLayout(PangoFontDescription* format, const char* text, double maxWidth,
                               bool wrap, int align = 0);
// Width of a prepared layout without trailing white space, and its height.
void measureTextLayout(PangoLayout* layout, double& width, double& height);
// The family list given to fontconfig for a face name.
std::string fontFamilyList(const char* face);

}  // namespace VSTGUI
