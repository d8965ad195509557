/*
 * Owns the shared font table and turns font descriptions into measured pango layouts. A CFontDesc
 * builds a pango format per zoom factor on demand, prepareTextLayout shapes a text in that format
 * through a fixed-size cache, and measureTextLayout reads the size back. The layouts share one
 * pango context and the cache has no lock, so these calls belong on one thread. A returned layout
 * belongs to the cache and may be set up for another text by the next call.
 */
#include "toolkit/font.h"

#include <pango/pangocairo.h>

#include <cstring>
#include <functional>
#include <string>

namespace VSTGUI {

// The order is fixed, because the pointers below pick entries by index. Entries 2, 5 and 8 have no
// kFont name and are reached only through the array.
CFontDesc sharedFonts[kSharedFontCount] = {
    CFontDesc("Segoe UI", 12),   CFontDesc("Segoe UI", 18),    CFontDesc("Segoe UI", 14),
    CFontDesc("Segoe UI", 12),   CFontDesc("Segoe UI", 11),    CFontDesc("Segoe UI", 10),
    CFontDesc("Segoe UI", 9),    CFontDesc("Segoe UI", 8),     CFontDesc("Segoe UI", 36),
    CFontDesc("Segoe UI", 40),   CFontDesc("Courier New", 13), CFontDesc("Courier New", 10),
    CFontDesc("Courier New", 8), CFontDesc("Courier New", 18), CFontDesc("Courier New", 40),
};

// These hold addresses only, not copies, so a change of size made through one name shows in each
// other name for the same entry, as with defaultFont and kFontSystem.
CFontDesc* const defaultFont = &sharedFonts[0];
CFontDesc* const kFontSystem = &sharedFonts[0];
CFontDesc* const kFontVeryBig = &sharedFonts[1];
CFontDesc* const kFontNormal = &sharedFonts[3];
CFontDesc* const kFontSmall = &sharedFonts[4];
CFontDesc* const kFontVerySmall = &sharedFonts[6];
CFontDesc* const kFontTiny = &sharedFonts[7];
CFontDesc* const kFontGiant = &sharedFonts[9];
CFontDesc* const kFontMono = &sharedFonts[10];
CFontDesc* const kFontMonoSmall = &sharedFonts[11];
CFontDesc* const kFontMonoTiny = &sharedFonts[12];
CFontDesc* const kFontMonoBig = &sharedFonts[13];
CFontDesc* const kFontMonoGiant = &sharedFonts[14];

namespace {

// One pango context serves every measurement and drawing of the GUI thread.
// Metrics are not hinted, so a text measures the same at every zoom and on
// every surface.
PangoContext* sharedContext() {
  // Built on the first call and never released, so it outlives each layout made from it.
  static PangoContext* context = [] {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    // The resolution matters only for sizes given in points; createTextFormat sets absolute sizes,
    // which pango does not scale by it.
    pango_cairo_context_set_resolution(context, 96);
    return context;
  }();
  return context;
}

// Direct-mapped cache of shaped layouts: each slot keeps a copy of the format
// it was set up with (a format's address may be reused after it is freed).
struct LayoutSlot {
  PangoLayout* layout = nullptr;
  PangoFontDescription* format = nullptr;
  std::string text;
  int width = -1;
  bool wrap = false;
  PangoAlignment align = PANGO_ALIGN_LEFT;
};
constexpr size_t kLayoutSlots = 1024;

LayoutSlot& layoutSlotFor(PangoFontDescription* format, const std::string& text, int width,
                          bool wrap, PangoAlignment align) {
  // Allocated once and never deleted, so no layout is torn down during static destruction at exit.
  static LayoutSlot* slots = new LayoutSlot[kLayoutSlots];
  size_t h = std::hash<std::string>()(text);
  h ^= size_t(pango_font_description_hash(format)) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  h ^= size_t(width) * 31 + size_t(wrap) * 7 + size_t(align);
  // The hash only picks a slot. Two texts that fall on the same one displace each other, which
  // costs a new shaping but cannot give a wrong layout, since the caller compares the full key.
  return slots[h % kLayoutSlots];
}

bool isTrailingSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::string fontFamilyList(const char* face) {
  if (!face || !*face) return "sans-serif";
  if (strcmp(face, "Segoe UI") == 0) return "Segoe UI,DejaVu Sans,Liberation Sans,sans-serif";
  if (strcmp(face, "Courier New") == 0)
    return "Courier New,Liberation Mono,DejaVu Sans Mono,monospace";
  return face;
}

PangoLayout* prepareTextLayout(PangoFontDescription* format, const char* text, double maxWidth,
                               bool wrap, int alignment) {
  const PangoAlignment align = PangoAlignment(alignment);
  // A text that is not valid UTF-8 counts as empty, as a failed conversion.
  if (!text || !g_utf8_validate(text, -1, nullptr)) text = "";
  // Pango counts in 1/1024 units, so a maxWidth of 2000 becomes 2048000; -1 means no width limit.
  const int width = wrap ? int(maxWidth * PANGO_SCALE) : -1;
  const std::string key(text);
  LayoutSlot& slot = layoutSlotFor(format, key, width, wrap, align);
  if (slot.layout && slot.width == width && slot.wrap == wrap && slot.align == align &&
      slot.text == key && pango_font_description_equal(slot.format, format))
    return slot.layout;
  if (!slot.layout) slot.layout = pango_layout_new(sharedContext());
  PangoLayout* layout = slot.layout;
  // The old format copy must be freed before the slot takes a new one. The layout object itself is
  // kept and reconfigured.
  if (slot.format) pango_font_description_free(slot.format);
  slot.format = pango_font_description_copy(format);
  slot.text = key;
  slot.width = width;
  slot.wrap = wrap;
  slot.align = align;
  pango_layout_set_font_description(layout, format);
  pango_layout_set_alignment(layout, align);
  pango_layout_set_indent(layout, 0);
  pango_layout_set_width(layout, width);
  // An unwrapped layout may keep the wrap mode of an earlier text, which has no effect while its
  // width is -1.
  if (wrap) pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_text(layout, text, -1);
  return layout;
}

void measureTextLayout(PangoLayout* layout, double& width, double& height) {
  const char* text = pango_layout_get_text(layout);
  int widest = 0;
  for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
    auto* line = static_cast<PangoLayoutLine*>(l->data);
    // Indexes are byte offsets into the whole text. For a line "ab  " starting at 0, end goes from
    // 4 to 2, last becomes 1, and the width runs to the trailing edge of "b".
    int end = line->start_index + line->length;
    while (end > line->start_index && isTrailingSpace(text[end - 1])) --end;
    // A line of white space alone adds nothing to the width, yet still counts in the height, which
    // comes from the logical extents of the whole layout.
    if (end == line->start_index) continue;
    // Start of the last character kept, measured to its trailing edge.
    int last = end - 1;
    while (last > line->start_index && (uint8_t(text[last]) & 0xC0) == 0x80) --last;
    int x = 0;
    pango_layout_line_index_to_x(line, last, 1, &x);
    if (x > widest) widest = x;
  }
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  width = double(widest) / PANGO_SCALE;
  height = double(logical.height) / PANGO_SCALE;
}

CFontDesc::CFontDesc(const char* fontName, double fontSize, int32_t fontStyle)
    : size(fontSize), style(fontStyle) {
  // The name is a private copy from strdup, released with free in the destructor. A null name
  // stays null and later selects the sans-serif family.
  if (fontName) name = strdup(fontName);
}

CFontDesc::CFontDesc(const CFontDesc& other) : CBaseObject(), size(other.size), style(other.style) {
  if (other.name) name = strdup(other.name);
}

CFontDesc::~CFontDesc() {
  releaseTextFormats();
  free(name);
}

// Decided by address: only the array's own elements are shared, and a copy of one is an ordinary
// font.
bool CFontDesc::isShared() const {
  return this >= &sharedFonts[0] && this < &sharedFonts[kSharedFontCount];
}

void CFontDesc::forget() {
  // Array elements are not heap objects, so they must never reach a delete.
  if (isShared()) return;
  CBaseObject::forget();
}

void CFontDesc::setSize(double newSize) {
  size = newSize;
  // Each format was built for the old size. Format pointers fetched earlier are invalid from here
  // on.
  releaseTextFormats();
}

void CFontDesc::releaseTextFormats() {
  if (textFormat) pango_font_description_free(textFormat);
  textFormat = nullptr;
  for (auto& entry : zoomFormats) pango_font_description_free(entry.second);
  zoomFormats.clear();
}

PangoFontDescription* CFontDesc::createTextFormat(double pixelSize) const {
  PangoFontDescription* format = pango_font_description_new();
  if (!format) return nullptr;
  pango_font_description_set_family(format, fontFamilyList(name).c_str());
  pango_font_description_set_weight(format,
                                    (style & kBoldFace) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(format,
                                   (style & kItalicFace) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_font_description_set_stretch(format, PANGO_STRETCH_NORMAL);
  // The size is in pixels times 1024 after rounding to float: size 12 at zoom 1.5 is 18 pixels, or
  // 18432 units.
  pango_font_description_set_absolute_size(format, double(float(pixelSize)) * PANGO_SCALE);
  return format;
}

PangoFontDescription* CFontDesc::getTextFormat(double zoomFactor) {
  if (zoomFactor == 1.0) {
    if (!textFormat) textFormat = createTextFormat(size);
    return textFormat;
  }
  // The key is the exact double, so two zooms that differ in the last bit get a format each.
  // Entries stay until releaseTextFormats.
  auto found = zoomFormats.find(zoomFactor);
  if (found != zoomFormats.end()) return found->second;
  PangoFontDescription* format = createTextFormat(zoomFactor * size);
  if (format) zoomFormats.emplace(zoomFactor, format);
  return format;
}

void CFontDesc::getTextExtent(const char* text, double& width, double& height) {
  width = 0;
  height = 0;
  PangoFontDescription* format = getTextFormat(1.0);
  // A null text gives 0 by 0, since both results were cleared first.
  if (!format || !text) return;
  measureTextLayout(prepareTextLayout(format, text, 2000, true), width, height);
}

}  // namespace VSTGUI
