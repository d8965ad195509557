/*
 * Builds, measures and draws the boxes that show modules on the board. createBodies decides
 * whether a module gets one box or separate ones for inputs and outputs, the constructor reads the
 * stored place and makes the ports, and later moves are written back to the module's view rects. A
 * render measures the width when needed, sets the screen rectangle, draws, and records the name,
 * mode, enabled state and badge texts it used, which lookChanged then compares with the module.
 * Moves and selection changes are reported to the Scene's view index until leaveSceneIndex cuts
 * that tie.
 */
#include "board/body.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "board/connector.h"
#include "board/render_context.h"
#include "board/scene.h"
#include "engine/dsp_adapter.h"
#include "engine/poly_group.h"
#include "engine/zimble_group.h"
#include "model/unknown_zimble.h"
#include "model/zimble.h"

namespace korvane {

namespace {

// Empty until setRecorderQuery fills it, so callers test it before the call. A result of 0 or more
// marks a recorder, and one above 0 shows the "rec" badge.
RecorderQuery& recorderQuery() {
  static RecorderQuery query;
  return query;
}

bool hasDuplexWord(const std::string& typeId) {
  return typeId.find("SlaveDuplex") != std::string::npos ||
         typeId.find("AudioDuplex") != std::string::npos ||
         typeId.find("PluginDuplex") != std::string::npos;
}

constexpr double kSqrtHalf = 0.70710678;

}  // namespace

// Bodies built before this call are not treated as recorders afterwards, because the constructor
// settles that once.
void setRecorderQuery(RecorderQuery query) { recorderQuery() = std::move(query); }

bool isTwoBodyModule(Zimble* module) {
  if (module == nullptr) return false;
  const std::string& typeId = module->getTypeId();
  if (hasDuplexWord(typeId) || typeId.find("com.korvane.OSCMIDI") != std::string::npos) return true;
  if (typeId.find("com.korvane.UnknownZimble") != std::string::npos) {
    auto* unknown = dynamic_cast<UnknownZimble*>(module);
    // An UnknownZimble is judged by its original type id, so it gets two bodies just as a module
    // of that type would.
    return unknown != nullptr && hasDuplexWord(unknown->getOriginalTypeId());
  }
  return false;
}

// For a two-body module both view rects must be stored before the first constructor runs: each
// Body reads its place from the rect at its view index, and two or more rects tell it to carry
// only one side's ports. Only the first Body is returned; the second is found through the Scene's
// index.
Body* createBodies(Scene* scene, Zimble* module, double width, double height, BoardPoint position) {
  if (!isTwoBodyModule(module)) return new Body(scene, module, width, height, position, 0);
  std::vector<WindowRect> rects = module->getViewRects();
  if (rects.empty()) {
    auto x = static_cast<float>(position.x);
    auto y = static_cast<float>(position.y);
    // The two boxes lie 100 units apart around the wanted position: y = 100 gives 50 for the
    // inputs and 150 for the outputs.
    module->setViewRect(
        0, WindowRect(x, y - 50, static_cast<float>(width), static_cast<float>(height)));
    module->setViewRect(
        1, WindowRect(x, y + 50, static_cast<float>(width), static_cast<float>(height)));
  } else if (rects.size() == 1) {
    // The known place goes to the output body and the input body gets a copy 50 lower: a rect at y
    // = 200 becomes 150 for view 0 and 200 for view 1.
    WindowRect before = rects[0];
    WindowRect moved = before;
    moved.y -= 50;
    module->setViewRect(0, moved);
    module->setViewRect(1, before);
  }
  Body* first = new Body(scene, module, width, height, position, 0);
  new Body(scene, module, width, height, position, 1);
  return first;
}

Body::Body(Scene* scene, Zimble* module, double width, double height, BoardPoint position,
           uint32_t viewIndex)
    : GLObject(scene, position),
      width_(width),
      height_(height),
      module_(module),
      moduleNamed_(module),
      viewIndex_(viewIndex),
      scene_(scene) {
  // A Body without a module has no ports, colours or index entry; the methods that need the module
  // test for null and return.
  if (module_ == nullptr) return;
  if (scene_ != nullptr) {
    indexScene_ = scene_;
    scene_->indexBody(this);
  }
  shownName_ = module_->getName();
  setContext(module_->getContext());
  const std::vector<WindowRect>& rects = module_->getViewRects();
  // A stored place wins over the position passed in. This has to come before makePorts, which
  // places the ports relative to position_.
  if (rects.size() > viewIndex_) {
    position_ = BoardPoint{rects[viewIndex_].x, rects[viewIndex_].y};
  }
  bool split = rects.size() >= 2;
  Skin* skin = Skin::instance();
  double pixelScale = scene_ != nullptr ? scene_->getPixelScale() : 1.0;
  // Inputs one body height above the position, outputs one square below it, 2c apart.
  auto makePorts = [&](int side, uint32_t spacing) {
    // Cut to a whole number: spacing 8 at pixel scale 1.5 gives squares of 12, so port i stands 24
    // * i to the right of the body's left edge.
    auto c = static_cast<uint32_t>(spacing * pixelScale);
    double y = side == kSideInput ? position_.y + height_ : position_.y - c;
    const std::vector<PortDescriptor>& ports = module_->getPorts(side);
    for (size_t i = 0; i < ports.size(); ++i) {
      new Connector(this, module_, c, c, side == kSideInput ? kConnectorInput : kConnectorOutput,
                    toInt(ports[i].kind), static_cast<int32_t>(i), ports[i].kindIndex,
                    BoardPoint{position_.x + static_cast<double>(i) * 2 * c, y});
    }
  };
  // An unsplit body carries both sides. Of a split pair, view 0 takes the inputs and view 1 the
  // outputs.
  if (!split || viewIndex_ == 0) makePorts(kSideInput, skin ? skin->getInSpacing() : 8);
  if (!split || viewIndex_ == 1) makePorts(kSideOutput, skin ? skin->getOutSpacing() : 8);
  // The width depends on measured text, which needs a render context, so it waits for the first
  // render.
  layoutPending_ = true;
  GLObject::applySkin();
  takeSkinColours();
  // The casts are done once here, so that drawing and badge collection need not repeat them on
  // each frame.
  asGroup_ = dynamic_cast<ZimbleGroup*>(module_);
  asPolyphonic_ = dynamic_cast<PolyphonicZimble*>(module_);
  asAdapter_ = dynamic_cast<DSPAdapter*>(module_);
  asRecorder_ = recorderQuery() && recorderQuery()(module_) >= 0;
  // After takeSkinColours, which would otherwise overwrite the custom top and bottom colours.
  if (module_->hasCustomBodyColour()) {
    const float* c = module_->getCustomBodyColour();
    setCustomColour(c[0], c[1], c[2], c[3]);
  }
  if (indexScene_ != nullptr) indexScene_->viewIndex().add(this);
}

Body::~Body() {
  // First, while the object is still whole, so that the Scene's indexes hold no pointer to a dead
  // Body.
  leaveSceneIndex();
  if (nameLayout_.layout != nullptr) g_object_unref(nameLayout_.layout);
  for (CachedLayout& cache : badgeLayouts_)
    if (cache.layout != nullptr) g_object_unref(cache.layout);
}

// While the Scene is emptying itself, the single removals are skipped. The pointer is cleared in
// either case, so a second call does nothing and later moves or selection changes are no longer
// reported.
void Body::leaveSceneIndex() {
  if (indexScene_ == nullptr) return;
  if (!indexScene_->isEmptying()) {
    indexScene_->viewIndex().remove(this);
    indexScene_->unindexBody(this);
  }
  indexScene_ = nullptr;
}

// Overwrites the top and bottom colours too, so a caller that wants to keep a custom colour must
// set it again afterwards. Without a skin the present colours stay.
void Body::takeSkinColours() {
  Skin* skin = Skin::instance();
  if (skin == nullptr) return;
  nameColour_ = skin->getColour(kBodyFontColour);
  hoverColour_ = skin->getColour(kBodyHoverColour);
  selectedColour_ = skin->getColour(kBodySelectedColour);
  topColour_ = skin->getColour(kBodyTopColour);
  bottomColour_ = skin->getColour(kBodyBottomColour);
  activeBadgeColour_ = skin->getColour(kBodyStatusActiveFontColour);
  inactiveBadgeColour_ = skin->getColour(kBodyStatusInactiveFontColour);
}

void Body::applySkin() {
  GLObject::applySkin();
  takeSkinColours();
  // The custom colour is worked out anew because the new skin decides whether bodies have a
  // gradient. If the module has lost its colour meanwhile, only the flag is dropped: the skin's
  // colours are already in place.
  if (customColour_ && module_ != nullptr && module_->hasCustomBodyColour()) {
    const float* c = module_->getCustomBodyColour();
    setCustomColour(c[0], c[1], c[2], c[3]);
  } else if (customColour_) {
    customColour_ = false;
  }
}

void Body::setCustomColour(float r, float g, float b, float a) {
  topColour_ = Colour{r, g, b, a};
  Skin* skin = Skin::instance();
  bool gradient =
      skin != nullptr && skin->getColour(kBodyTopColour) != skin->getColour(kBodyBottomColour);
  if (gradient) {
    // The bottom is the colour scaled by its own brightness, so dark colours darken more. Grey 0.5
    // has brightness 0.5 and a bottom of 0.25; white has brightness 1 and stays practically white.
    float l = 0.299f * r + 0.587f * g + 0.114f * b;
    bottomColour_ = Colour{r * l, g * l, b * l, a};
  } else {
    bottomColour_ = topColour_;
  }
  customColour_ = true;
}

// Only this Body forgets the colour. While the module still has one, the next refreshState brings
// it back.
void Body::resetColour() {
  Skin* skin = Skin::instance();
  if (skin != nullptr) {
    topColour_ = skin->getColour(kBodyTopColour);
    bottomColour_ = skin->getColour(kBodyBottomColour);
  }
  customColour_ = false;
}

// Acts only when Body and module disagree on whether there is a custom colour. A new shade in
// place of an old one comes in through setCustomColour or applySkin.
void Body::refreshState() {
  if (module_ == nullptr) return;
  if (!customColour_ && module_->hasCustomBodyColour()) {
    const float* c = module_->getCustomBodyColour();
    setCustomColour(c[0], c[1], c[2], c[3]);
  } else if (customColour_ && !module_->hasCustomBodyColour()) {
    resetColour();
  }
}

void Body::setSelected(bool selected) {
  // A Connector already in the state is left alone: setting it again would change nothing, its
  // Body being in the state already. The index holds a Body exactly while it is selected, so
  // it hears only of a change.
  const bool changed = selected_ != selected;
  selected_ = selected;
  for (GLObject* child : children_)
    if (child->isSelected() != selected) child->setSelected(selected);
  if (changed && indexScene_ != nullptr) indexScene_->viewIndex().noteSelected(this, selected);
}

// Each change of position or width ends here, so that the view index can follow the Body's new
// extent.
void Body::moved() {
  if (indexScene_ != nullptr) indexScene_->viewIndex().touch(this);
}

std::string Body::statusText() const {
  if (module_ == nullptr) return {};
  const std::string& name = module_->getName();
  const std::string& kind = module_->getTypeName();
  // A module "Reverb 1" of kind "Reverb" shows just its name, while "Hall" of the same kind shows
  // "Hall ( Reverb )". An empty kind is found in any name and adds nothing.
  if (name.find(kind) != std::string::npos) return name;
  return name + " ( " + kind + " )";
}

void Body::showNoEditorText() const { showStatusText(statusText() + ": no editor window"); }

void Body::setHovered(bool hovered) {
  hovered_ = hovered;
  // Leaving a body clears the text, so when the pointer goes from one body to another the old one
  // must be told first, or it would erase the new one's text.
  showStatusText(hovered ? statusText() : std::string());
}

void Body::collectSelected(std::vector<GLObject*>& list, int filter) {
  GLObject::collectSelected(list, filter);
  if (selected_ && (filter == kSelectBodies || filter == kSelectAll)) list.push_back(this);
}

// The base class adds its finds first, so this Body comes after them in the list.
void Body::hit(double x, double y, std::vector<GLObject*>& list) {
  GLObject::hit(x, y, list);
  if (screenRectContains(x, y)) list.push_back(this);
}

void Body::hitBox(double x0, double y0, double x1, double y1, std::vector<GLObject*>& list) {
  GLObject::hitBox(x0, y0, x1, y1, list);
  if (screenRectMeets(x0, y0, x1, y1)) list.push_back(this);
}

// Call it after position_ has changed, since the second branch stores that. With keepSize a stored
// (10, 20, 80, 30) moved by dx = 5 becomes (15, 20, 80, 30); without it the size is stored as 0.
// The constructor reads back only x and y.
void Body::storeViewRect(bool keepSize, double dx, double dy) {
  if (module_ == nullptr) return;
  const std::vector<WindowRect>& rects = module_->getViewRects();
  auto x = static_cast<float>(position_.x);
  auto y = static_cast<float>(position_.y);
  if (keepSize && rects.size() > viewIndex_) {
    WindowRect rect = rects[viewIndex_];
    rect.x += static_cast<float>(dx);
    rect.y += static_cast<float>(dy);
    module_->setViewRect(static_cast<int>(viewIndex_), rect);
  } else {
    // A body whose module had no place stored yet records where it now is.
    module_->setViewRect(static_cast<int>(viewIndex_), WindowRect(x, y, 0.0f, 0.0f));
  }
}

void Body::translate(double dx, double dy) {
  GLObject::translate(dx, dy);
  storeViewRect(true, dx, dy);
  moved();
}

void Body::moveBy(double dx, double dy) {
  GLObject::moveBy(dx, dy);
  storeViewRect(false, 0, 0);
  moved();
}

void Body::moveTo(double x, double y) {
  GLObject::moveTo(x, y);
  storeViewRect(false, 0, 0);
  moved();
}

void Body::setPosition(double x, double y) {
  GLObject::setPosition(x, y);
  storeViewRect(false, 0, 0);
  moved();
}

// The caller owns the returned layout and must unref it. Null means that there is no drawing
// target or no font for the role, so callers have to test for it.
PangoLayout* Body::layoutText(RenderContext& context, const std::string& text, FontRole role) {
  if (context.target == nullptr || context.textFormats == nullptr) return nullptr;
  PangoFontDescription* format = context.textFormats->get(role, context.zoom);
  if (format == nullptr) return nullptr;
  PangoLayout* layout = pango_cairo_create_layout(context.target);
  pango_layout_set_font_description(layout, format);
  std::string checked = boardtext::utf8ToWide(text);
  pango_layout_set_text(layout, checked.c_str(), -1);
  return layout;
}

// The cache keeps ownership, so callers must not unref the result. It stays valid until the next
// call with the same cache that finds a difference, or until the Body dies.
PangoLayout* Body::cachedLayout(CachedLayout& cache, RenderContext& context,
                                const std::string& text, FontRole role) {
  PangoFontDescription* format =
      context.textFormats != nullptr ? context.textFormats->get(role, context.zoom) : nullptr;
  const PangoFontDescription* used =
      cache.layout != nullptr ? pango_layout_get_font_description(cache.layout) : nullptr;
  // Kept while the text, the zoom and the font (a skin change makes new ones) stay the same.
  if (cache.layout != nullptr && cache.text == text && cache.zoom == context.zoom &&
      cache.role == role && format != nullptr && used != nullptr &&
      pango_font_description_equal(used, format)) {
    return cache.layout;
  }
  // A null result is stored as well, and since a null layout never counts as a match, the next
  // call tries again.
  if (cache.layout != nullptr) g_object_unref(cache.layout);
  cache.layout = layoutText(context, text, role);
  cache.text = text;
  cache.zoom = context.zoom;
  cache.role = role;
  return cache.layout;
}

namespace {

void layoutSize(PangoLayout* layout, double& width, double& height) {
  PangoRectangle logical;
  // The logical rectangle is used, not the inked one, so the height does not depend on which
  // letters occur. Pango counts in units of 1/PANGO_SCALE pixel.
  pango_layout_get_extents(layout, nullptr, &logical);
  width = static_cast<double>(logical.width) / PANGO_SCALE;
  height = static_cast<double>(logical.height) / PANGO_SCALE;
}

}  // namespace

double Body::portRowsWidth(double s) const {
  if (module_ == nullptr) return 0.0;
  Skin* skin = Skin::instance();
  uint32_t inSpacing = skin ? skin->getInSpacing() : 8;
  uint32_t outSpacing = skin ? skin->getOutSpacing() : 8;
  // Each port takes its square and an equal gap. At scale 1 and spacing 8, five inputs need 80 and
  // three outputs 48, so the result is 80; no ports at all give 0.
  auto inputsWidth = static_cast<uint32_t>(
      s * (static_cast<double>(inSpacing) * module_->getPorts(kSideInput).size() * 2));
  auto outputsWidth = static_cast<uint32_t>(
      s * (static_cast<double>(outSpacing) * module_->getPorts(kSideOutput).size() * 2));
  return std::max(inputsWidth, outputsWidth);
}

void Body::computeWidth(RenderContext& context) {
  if (module_ == nullptr) return;
  double s = context.pixelScale;
  double z = context.zoom;
  const auto portsWidth = static_cast<uint32_t>(portRowsWidth(s));
  // Stays 0 when no text can be laid out, leaving the ports alone to set the width.
  uint32_t nameWidth = 0;
  if (PangoLayout* layout = layoutText(context, module_->getName(), FontRole::Body)) {
    pango_layout_set_width(layout, 2000 * PANGO_SCALE);
    double w, h;
    layoutSize(layout, w, h);
    // The text is measured in zoomed pixels but width_ is in board units, hence the division by
    // the zoom, which must not be 0. At scale 1 and zoom 2, a name 120 pixels wide gives (120 +
    // 10) / 2 = 65; with 80 for the ports the body becomes 5 + 80 = 85 wide.
    nameWidth = static_cast<uint32_t>((w + s * 5 * z) / z);
    g_object_unref(layout);
  }
  width_ = s * 5 + std::max(portsWidth, nameWidth);
  moved();
}

// Gives the Body and its Connectors their screen places without drawing. It uses the width last
// computed and does not measure the name, so a pending layout stays pending.
void Body::placeOnScreen(const RenderContext& context) {
  if (module_ == nullptr) return;
  screenRect_.x = static_cast<float>(context.toScreenX(position_.x));
  screenRect_.y = static_cast<float>(context.toScreenY(position_.y));
  screenRect_.width = static_cast<float>(width_ * context.zoom);
  screenRect_.height = static_cast<float>(height_ * context.zoom);
  for (GLObject* child : children_) {
    if (auto* connector = dynamic_cast<Connector*>(child)) connector->placeOnScreen(context);
  }
}

// Shared by render and lookChanged, so both judge by the same texts. Place 0 is level with the
// body's top, 1 with its bottom, and 2 is centred on the top edge.
void Body::collectBadges(std::vector<Badge>& badges) const {
  if (module_ == nullptr) return;
  char text[32];
  if (module_->hasFlags(kFlagSyncSource)) {
    if (auto* source = dynamic_cast<SyncSource*>(module_)) {
      std::snprintf(text, sizeof text, "src%d", source->getNumber());
      badges.push_back({text, 0, activeBadgeColour_});
    }
  }
  if (module_->hasFlags(kFlagSyncFollower)) {
    SyncSource* followed = module_->getSyncSource();
    if (followed != nullptr) {
      auto* group = dynamic_cast<ZimbleGroup*>(followed);
      ZimbleGroup* own = module_->getGroup();
      // Following the group the module lies in reads "sync grp"; following source number 3 reads
      // "sync3". A follower without a source still shows "sync", in the inactive colour.
      if (group != nullptr && own != nullptr && group->getUID() == own->getUID())
        std::snprintf(text, sizeof text, "sync%s", " grp");
      else
        std::snprintf(text, sizeof text, "sync%d", followed->getNumber());
      badges.push_back({text, 1, activeBadgeColour_});
    } else {
      badges.push_back({"sync", 1, inactiveBadgeColour_});
    }
  }
  if (asPolyphonic_ != nullptr) {
    std::snprintf(text, sizeof text, "p(%d)", static_cast<int>(asPolyphonic_->getPolyphony()));
    badges.push_back({text, 2, activeBadgeColour_});
  }
  if (asAdapter_ != nullptr) {
    if (asAdapter_->usesSampleRateMultiplier()) {
      double m = asAdapter_->getSampleRateMultiplier();
      // Ratios above 1 are shown as whole numbers, the others with four decimals: 4.0 reads
      // "dsp(4x)" and 0.25 reads "dsp(0.2500x)".
      if (m > 1.0)
        std::snprintf(text, sizeof text, "dsp(%dx)", static_cast<int>(m));
      else
        std::snprintf(text, sizeof text, "dsp(%.4fx)", m);
    } else {
      DSPInfo* inner = asAdapter_->getDSPInfo();
      std::snprintf(text, sizeof text, "dsp(%d)",
                    inner != nullptr ? static_cast<int>(inner->bufferSize) : 0);
    }
    badges.push_back({text, 2, activeBadgeColour_});
  }
  // The query is tested again because it can be exchanged after the Body was built.
  if (asRecorder_ && recorderQuery() && recorderQuery()(module_) > 0)
    badges.push_back({"rec", 2, Colour{1.0f, 0.0f, 0.0f, 1.0f}});
}

// Compares the module with what the last render recorded and changes nothing itself. Hover,
// selection and colours are not part of the comparison.
bool Body::lookChanged() const {
  if (module_ == nullptr) return false;
  if (layoutPending_ || module_->getMode() != shownMode_ || module_->getName() != shownName_ ||
      module_->isEnabled() != shownEnabled_) {
    return true;
  }
  std::vector<Badge> badges;
  collectBadges(badges);
  if (badges.size() != shownBadges_.size()) return true;
  for (size_t i = 0; i < badges.size(); ++i) {
    if (badges[i].text != shownBadges_[i]) return true;
  }
  return false;
}

void Body::render(RenderContext& context) {
  if (module_ == nullptr) return;
  double z = context.zoom;
  double s = context.pixelScale;
  const std::string& name = module_->getName();
  // Measured before the screen rectangle is set, which takes its size from width_. The remembered
  // values keep the name from being measured on each frame.
  if (layoutPending_ || module_->getMode() != shownMode_ || name != shownName_) {
    computeWidth(context);
    shownMode_ = module_->getMode();
    shownName_ = name;
    layoutPending_ = false;
  }
  shownEnabled_ = module_->isEnabled();
  double x = context.toScreenX(position_.x);
  double top = context.toScreenY(position_.y);
  screenRect_.x = static_cast<float>(x);
  screenRect_.y = static_cast<float>(top);
  screenRect_.width = static_cast<float>(width_ * z);
  screenRect_.height = static_cast<float>(height_ * z);
  cairo_t* cr = context.target;
  // Without a target the Body still has its new width and screen rectangle, but the badge texts
  // are not recorded.
  if (cr == nullptr) return;
  double w = width_ * z;
  double d = height_ * z;
  double right = x + w;

  Colour upper, lower;
  // The order decides: hover hides selection, and both hide the disabled state, so a disabled
  // module shows its own colour only when neither applies.
  if (hovered_) {
    upper = lower = hoverColour_;
  } else if (selected_) {
    upper = lower = selectedColour_;
  } else if (shownEnabled_) {
    upper = topColour_;
    lower = bottomColour_;
  } else {
    upper = lower = defectiveColour_;
  }

  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, x, top, w, d);
  if (upper == lower) {
    setSourceColour(cr, upper);
    cairo_fill_preserve(cr);
  } else {
    // The context's gradient is shared between bodies and serves the skin's colours only, so a
    // custom colour needs one of its own. The span is set for each body because the shared pattern
    // still has that of the last one drawn. Destroying an own pattern drops just this reference;
    // cairo holds another while it is the source.
    bool own = customColour_ || context.bodyGradient == nullptr;
    cairo_pattern_t* gradient = own ? createVerticalGradient(upper, lower) : context.bodyGradient;
    setGradientSpan(gradient, x, top, x, top + d);
    cairo_set_source(cr, gradient);
    cairo_fill_preserve(cr);
    if (own) cairo_pattern_destroy(gradient);
  }
  // The fill kept the path, so this stroke outlines the same rectangle.
  setBoardPen(cr, 0.7 * s);
  setSourceColour(cr, outlineColour_);
  cairo_stroke(cr);

  // Name, in the groups format for a group.
  FontRole role = asGroup_ != nullptr ? FontRole::Groups : FontRole::Body;
  PangoLayout* nameLayout = cachedLayout(nameLayout_, context, name, role);
  if (nameLayout != nullptr) {
    // Set on each render, since a cached layout may date from another body width. The left margin
    // below is the same 5 units that computeWidth adds.
    pango_layout_set_width(nameLayout, static_cast<int>(w * PANGO_SCALE));
    pango_layout_set_alignment(nameLayout, PANGO_ALIGN_LEFT);
    double lw, lh;
    layoutSize(nameLayout, lw, lh);
    setSourceColour(cr, nameColour_);
    cairo_move_to(cr, x + 5 * z * s, top + (d - lh) / 2);
    pango_cairo_show_layout(cr, nameLayout);
  }

  // Mode sign right of the body.
  int32_t mode = module_->getMode();
  if (mode == kModeBypass) {
    Skin* skin = Skin::instance();
    Colour colour = skin ? skin->getColour(kPassthroughIconColour) : Colour{};
    cairo_new_path(cr);
    // An arrow pointing down, scaled with the body's height. For d = 20 it reaches from right + 4
    // to right + 16, with the tip at right + 10, level with the body's bottom.
    cairo_move_to(cr, right + 0.45 * d, top);
    cairo_line_to(cr, right + 0.55 * d, top);
    cairo_line_to(cr, right + 0.55 * d, top + 0.7 * d);
    cairo_line_to(cr, right + 0.8 * d, top + 0.7 * d);
    cairo_line_to(cr, right + 0.5 * d, top + d);
    cairo_line_to(cr, right + 0.2 * d, top + 0.7 * d);
    cairo_line_to(cr, right + 0.45 * d, top + 0.7 * d);
    cairo_close_path(cr);
    setSourceColour(cr, colour);
    cairo_fill_preserve(cr);
    setBoardPen(cr, s);
    cairo_stroke(cr);
  } else if (mode == kModeMute) {
    Skin* skin = Skin::instance();
    Colour colour = skin ? skin->getColour(kMuteIconColour) : Colour{};
    // Leaves 2 pixels above and below: d = 20 gives radius 8 around (right + 10, top + 10). A body
    // 4 pixels high or less shows no sign.
    double r = (d - 4) / 2;
    if (r > 0) {
      double cx = right + 2 + r;
      double cy = top + 2 + r;
      setSourceColour(cr, colour);
      setBoardPen(cr, 2 * s);
      cairo_new_path(cr);
      cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
      cairo_stroke(cr);
      // The factor is the sine and cosine of 45 degrees, which puts both ends of the slash on the
      // circle, from lower left to upper right.
      cairo_move_to(cr, cx - kSqrtHalf * r, cy + kSqrtHalf * r);
      cairo_line_to(cr, cx + kSqrtHalf * r, cy - kSqrtHalf * r);
      cairo_stroke(cr);
    }
  }

  // Badges left of the body.
  std::vector<Badge> badges;
  collectBadges(badges);
  shownBadges_.clear();
  for (const Badge& badge : badges) shownBadges_.push_back(badge.text);
  // Slots go by position and are never given up before the destructor. When another badge moves
  // into a slot, cachedLayout sees the changed text and replaces the layout.
  if (badgeLayouts_.size() < badges.size()) badgeLayouts_.resize(badges.size());
  for (size_t i = 0; i < badges.size(); ++i) {
    const Badge& badge = badges[i];
    PangoLayout* layout = cachedLayout(badgeLayouts_[i], context, badge.text, FontRole::State);
    if (layout == nullptr) continue;
    double lw, lh;
    layoutSize(layout, lw, lh);
    // Right-aligned, ending 2 zoomed pixels before the body. With top = 100, d = 30 and a text 10
    // high, places 0, 1 and 2 start at y = 100, 120 and 95.
    double bx = x - lw - 2 * z;
    double by = badge.place == 0 ? top : (badge.place == 1 ? top + d - lh : top - lh / 2);
    setSourceColour(cr, badge.colour);
    cairo_move_to(cr, bx, by);
    pango_cairo_show_layout(cr, layout);
  }
  cairo_restore(cr);
}

}  // namespace korvane
