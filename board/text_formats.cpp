/*
 * Turns the skin's font file paths and the size settings into pango font descriptions, one cache
 * of zoom to format per role. init fills each cache with its base format under the key 1.0, taking
 * the family from fontconfig's reading of the font file. get later derives zoomed formats from
 * that base alone, so skin and settings are consulted again only by another init. The caches own
 * every description, and clear, also run by init and the destructor, frees them.
 */
#include "board/text_formats.h"

#include <fontconfig/fontconfig.h>
#include <pango/pango.h>

#include <cstring>
#include <exception>
#include <set>

#include "board/skin.h"
#include "runtime/config_keys.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "toolkit/font.h"
#include "toolkit/text_conversion.h"

namespace korvane {

namespace {

// Sizes outside this range (a damaged setting) fall back to the default.
constexpr int kMinFontSize = 1;
constexpr int kMaxFontSize = 500;

// Gives the setting when it lies within 1 to 500, both ends included. A stored 0 or 501 is logged
// and replaced by the fallback, which is itself not checked.
int sizeSetting(const char* key, int fallback) {
  int value = fallback;
  readRegistryInt(settingsRoot, key, value);
  if (value < kMinFontSize || value > kMaxFontSize) {
    logErrorf("Font size setting %s out of range: %d", key, value);
    value = fallback;
  }
  return value;
}

// The caller owns the result, which has to go through pango_font_description_free. The size is
// absolute, in pango units of 1/1024 pixel, so 12 pixels are stored as 12288 and the font
// resolution plays no part.
PangoFontDescription* makeFormat(const std::string& family, bool italic, double pixels) {
  PangoFontDescription* format = pango_font_description_new();
  pango_font_description_set_family(format, family.c_str());
  pango_font_description_set_style(format, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_font_description_set_weight(format, PANGO_WEIGHT_NORMAL);
  pango_font_description_set_stretch(format, PANGO_STRETCH_NORMAL);
  pango_font_description_set_absolute_size(format, pixels * PANGO_SCALE);
  return format;
}

}  // namespace

std::string fontFamilyOfFile(const std::string& path) {
  if (path.empty() || !FcInit()) return {};
  FcFontSet* set = FcFontSetCreate();
  std::string family;
  if (FcFileScan(set, nullptr, nullptr, nullptr, reinterpret_cast<const FcChar8*>(path.c_str()),
                 FcTrue) &&
      set->nfont > 0) {
    // The name points into the pattern held by the set, so it is copied into family before the set
    // is destroyed.
    FcChar8* name = nullptr;
    if (FcPatternGetString(set->fonts[0], FC_FAMILY, 0, &name) == FcResultMatch && name)
      family = reinterpret_cast<const char*>(name);
  }
  FcFontSetDestroy(set);
  // A file outside fontconfig's folders (the program's "fonts" folder) is made known to it, so
  // that pango finds the family.
  static std::set<std::string> added;
  // Each path is registered once per process, however often init runs. Files that gave no family
  // are not remembered and are scanned again next time.
  if (!family.empty() && added.insert(path).second)
    FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str()));
  return family;
}

// Going through c_str cuts the text at its first zero byte, and the length limit applies to what
// is left. Malformed text of 1023 bytes gives the first error text, 1024 bytes the second.
std::string boardtext::utf8ToWide(const std::string& text) {
  std::string upToZero(text.c_str());
  if (upToZero.empty()) return {};
  if (VSTGUI::isValidUtf8(upToZero)) return upToZero;
  return upToZero.size() <= 1023 ? "KVNSConv_ERROR3" : "KVNSConv_ERROR4";
}

TextFormats::TextFormats() = default;

TextFormats::~TextFormats() { clear(); }

// Pointers handed out by get and base dangle after this. Emptying the maps along with the frees
// lets the destructor run after an explicit clear without freeing twice.
void TextFormats::clear() {
  for (auto& cache : caches_) {
    for (auto& entry : cache) pango_font_description_free(entry.second);
    cache.clear();
  }
}

void TextFormats::init() {
  logInfo("Scene initFonts in");
  clear();
  try {
    Skin* skin = Skin::instance();
    struct RoleSetup {
      FontRole role;
      std::string path;
      bool italic;
      int size;
    };
    // The whole table is built before the first format is made, so an exception while reading a
    // path or setting leaves every role without a format, and base then answers null.
    RoleSetup roles[kFontRoleCount] = {
        {FontRole::Body, skin ? skin->getBodyFontPath() : std::string(), false,
         sizeSetting(Patchbay_fontSize, Patchbay_fontSizeDefault)},
        {FontRole::Groups, skin ? skin->getGroupsFontPath() : std::string(), true,
         sizeSetting(Patchbay_italicSize, Patchbay_italicSizeDefault)},
        {FontRole::State, skin ? skin->getStateFontPath() : std::string(), false, 10},
        {FontRole::HUD, skin ? skin->getHUDFontPath() : std::string(), false,
         sizeSetting(Patchbay_hudSize, Patchbay_hudSizeDefault)},
    };
    for (const RoleSetup& setup : roles) {
      std::string family = fontFamilyOfFile(boardtext::utf8ToWide(setup.path));
      // No usable font file: the program's mapping of "Segoe UI".
      if (family.empty()) family = VSTGUI::fontFamilyList("Segoe UI");
      // The key 1.0 marks the base format. The caches were emptied above and a role occurs once in
      // the table, so no owned pointer is overwritten here.
      caches_[static_cast<int>(setup.role)][1.0] = makeFormat(family, setup.italic, setup.size);
    }
  } catch (const std::exception&) {
    logError("Major problem when loading fonts");
  }
  logInfo("Scene initFonts out");
}

PangoFontDescription* TextFormats::base(FontRole role) const {
  const auto& cache = caches_[static_cast<int>(role)];
  auto it = cache.find(1.0);
  return it == cache.end() ? nullptr : it->second;
}

// Zooms are compared as exact doubles, and each new value adds a format that stays until clear or
// init. Zoom 1.0 finds the base itself. With a base of 12 pixels, zoom 1.5 makes a format of 18
// pixels.
PangoFontDescription* TextFormats::get(FontRole role, double zoom) {
  PangoFontDescription* baseFormat = base(role);
  if (baseFormat == nullptr || role == FontRole::HUD) return baseFormat;
  auto& cache = caches_[static_cast<int>(role)];
  auto it = cache.find(zoom);
  if (it != cache.end()) return it->second;
  // The family string belongs to the base format; makeFormat receives it as a std::string and so
  // works on a copy.
  const char* family = pango_font_description_get_family(baseFormat);
  double size = static_cast<double>(pango_font_description_get_size(baseFormat)) / PANGO_SCALE;
  bool italic = pango_font_description_get_style(baseFormat) == PANGO_STYLE_ITALIC;
  PangoFontDescription* format = makeFormat(family ? family : "", italic, size * zoom);
  cache[zoom] = format;
  return format;
}

std::string TextFormats::family(FontRole role) const {
  PangoFontDescription* format = base(role);
  const char* name = format ? pango_font_description_get_family(format) : nullptr;
  return name ? name : std::string();
}

double TextFormats::baseSize(FontRole role) const {
  PangoFontDescription* format = base(role);
  return format ? static_cast<double>(pango_font_description_get_size(format)) / PANGO_SCALE : 0.0;
}

// After a successful init this is 1 for each role, and it stays 1 for HUD because get adds nothing
// there.
size_t TextFormats::cachedCount(FontRole role) const {
  return caches_[static_cast<int>(role)].size();
}

}  // namespace korvane
