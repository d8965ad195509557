#pragma once
// The fonts of the board texts: one pango font description per role and zoom factor, sizes in
// absolute pixels. The family of each role is that of the skin's font file for the role; a role
// whose file is missing or unreadable uses the program's "Segoe UI" mapping. Body, groups and
// state formats are cached per zoom; the HUD format exists at the base size only.
//
// GUI thread only.

#include <cstddef>
#include <map>
#include <string>

typedef struct _PangoFontDescription PangoFontDescription;

namespace korvane {

enum class FontRole : int {
  Body = 0,    // module names ("font.body.normal.windows", "Patchbay.fontSize")
  Groups = 1,  // names of group modules, italic ("font.body.groups.windows", "Patchbay.italicSize")
  State = 2,   // badge texts, size 10 ("font.body.state.windows")
  HUD = 3,     // the group path ("font.HUD.windows", "Patchbay.hudSize")
};
inline constexpr int kFontRoleCount = 4;

class TextFormats {
 public:
  TextFormats();
  ~TextFormats();
  TextFormats(const TextFormats&) = delete;
  TextFormats& operator=(const TextFormats&) = delete;

  // Releases every format and makes the four base formats from the skin's font files and the
  // size settings (logs "Scene initFonts in" / "Scene initFonts out").
  void init();
  // Releases everything.
  void clear();

  // The format of a role at a zoom factor, made on first use (the HUD role answers its base
  // format at any zoom). Owned here; valid until init or clear. Null when the role has none.
  PangoFontDescription* get(FontRole role, double zoom);
  PangoFontDescription* base(FontRole role) const;

  // The family and base size (pixels) of a role's base format; empty / 0 when it has none.
  std::string family(FontRole role) const;
  double baseSize(FontRole role) const;
  // Number of cached formats of a role (base included).
  size_t cachedCount(FontRole role) const;

 private:
  std::map<double, PangoFontDescription*> caches_[kFontRoleCount];
};

// The family name of the first face in a font file (fontconfig); empty when the file cannot be
// read as a font.
std::string fontFamilyOfFile(const std::string& path);

// The text handed to pango for a board text: the text itself when it is well-formed UTF-8 (up
// to its first zero byte); otherwise "KVNSConv_ERROR3" for a text of at most 1023 bytes and
// "KVNSConv_ERROR4" for a longer one. In a namespace of its own: the media library has a
// korvane::utf8ToWide with the same parameters (for file paths), so callers name it with its
// namespace and a file may include both headers.
namespace boardtext {
std::string utf8ToWide(const std::string& text);
}  // namespace boardtext

}  // namespace korvane
