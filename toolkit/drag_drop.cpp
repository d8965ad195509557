/*
 * Carries drags in both directions between the window system and the frame's views. An incoming
 * drag is wrapped by CDropTarget in a WinDragContainer, held in one file-wide pointer from enter
 * until leave or drop, and passed to the frame with points converted to frame units.
 * CFrameDroppable then walks its items and hands them to the view under the pointer or to the drop
 * handler. Outgoing drags are converted to a UTF-8 payload with a picture, and set flags on the
 * frame's own drop target that decideEffect reads should the drag come back over the window.
 */
#include "toolkit/drag_drop.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "runtime/files.h"
#include "runtime/log.h"
#include "toolkit/font.h"
#include "toolkit/text_conversion.h"

namespace VSTGUI {

namespace {

// Holds the reference taken in dragEnter. It is shared by every CDropTarget, so there is one
// current drag at a time, and each release must also null it, because the other calls test it for
// null.
WinDragContainer* theCurrentDrag = nullptr;

// Counted in wide characters before conversion, so the UTF-8 result can be longer in bytes.
constexpr size_t kMaxPathCharacters = 2048;

bool isWebAddress(const std::string& text) {
  return text.size() >= 6 && text.compare(0, 4, "http") == 0;
}

}  // namespace

WinDragContainer* currentDrag() { return theCurrentDrag; }

// ---- WinDragContainer ----

int32_t WinDragContainer::countItems(const DragDataObject* data) {
  if (!data) return 0;
  // Plain text outranks files: data offering both counts as one item, and next() then yields the
  // text alone.
  if (data->hasPlainText) return 1;
  // The file names of a drop may arrive only with the drop itself: an
  // offered list counts as at least one item until then.
  if (data->hasFiles) return data->files.empty() ? 1 : int32_t(data->files.size());
  if (data->hasUnicodeText) return 1;
  return 0;
}

WinDragContainer::WinDragContainer(const DragDataObject* data)
    : dataObject(data), itemCount(countItems(data)) {}

// Restarts the walk and counts again, because the file list may have been empty when the container
// was built at drag enter. The data object is read through the stored pointer, so it must outlive
// the container.
const char* WinDragContainer::first(int32_t& size, int32_t& type) {
  nextIndex = 0;
  itemCount = countItems(dataObject);
  return next(size, type);
}

const char* WinDragContainer::next(int32_t& size, int32_t& type) {
  if (!dataObject) {
    type = kError;
    return nullptr;
  }
  // The returned pointer refers to lastItem, so it is good until the following first() or next()
  // call or the container's end.
  lastItem.clear();
  size = 0;
  type = kNoMoreItems;
  const bool hasText = dataObject->hasUnicodeText || dataObject->hasPlainText;
  if (hasText) {
    // A text is a single item: the second call returns null with kNoMoreItems.
    if (nextIndex++ != 0) return nullptr;
    if (!wideToUtf8(dataObject->text, lastItem)) {
      korvane::logError("Dropped text is not valid Unicode; item skipped");
      // The type is still kNoMoreItems here, so a caller sees an ordinary end of the list rather
      // than kError.
      return nullptr;
    }
    // Size is the number of UTF-8 bytes, without the terminating zero.
    size = int32_t(lastItem.size());
    type = kUnicodeText;
    return lastItem.c_str();
  }
  if (!dataObject->hasFiles) return nullptr;
  while (size_t(nextIndex) < dataObject->files.size()) {
    std::wstring path = dataObject->files[size_t(nextIndex++)];
    if (path.size() > kMaxPathCharacters) path.resize(kMaxPathCharacters);
    if (!wideToUtf8(path, lastItem)) {
      korvane::logError("Dropped file name is not valid Unicode; item skipped");
      // Skipping moves on to the following file, so a walk can yield fewer items than getCount()
      // reports.
      continue;
    }
    size = int32_t(lastItem.size());
    type = kFile;
    return lastItem.c_str();
  }
  return nullptr;
}

int32_t WinDragContainer::getType(int32_t) const {
  if (!dataObject) return kError;
  return dataObject->hasPlainText ? kPlainText : kFile;
}

// ---- CDropTarget ----

CDropTarget::CDropTarget(CFrame* f) : frame(f) {}

CDropTarget::~CDropTarget() {
  if (theCurrentDrag) {
    theCurrentDrag->forget();
    theCurrentDrag = nullptr;
  }
}

// Window pixels divided by the pixel scale: at scale 2, pixel (300, 100) becomes (150, 50). The
// scale must not be zero.
CPoint CDropTarget::toFrame(const CPoint& pixel) const {
  const double s = frame->getPixelScale();
  return CPoint(pixel.x / s, pixel.y / s);
}

// Picks copy or move from the flags, the keys and the source's mask. A move is masked with
// allowed, so it becomes kDropNone when the source permits copying alone: 1 & 2 = 0 with the
// default flags. For a local drag with copyAllowed and a mask of 7, holding Control gives copy (1)
// and no key gives move (7 & 2 = 2).
int32_t CDropTarget::decideEffect(int32_t keys, int32_t allowed) const {
  bool move;
  if (dragFromElsewhere)
    move = (forceMove || !copyAllowed) ? true : !(allowed & kDropCopy);
  else if (copyAllowed && (allowed & kDropCopy))
    move = !(keys & kKeyControl);
  else
    move = true;
  return move ? (allowed & kDropMove) : kDropCopy;
}

// Read after the frame's handler has run, so a view that changed dropEffect through the container
// is respected. An effect the source does not allow, or one other than copy and move, is answered
// as kDropNone.
int32_t CDropTarget::answer(int32_t allowed) const {
  const int32_t effect = theCurrentDrag ? theCurrentDrag->dropEffect : kDropNone;
  if (effect == kDropCopy && (allowed & kDropCopy)) return kDropCopy;
  if (effect == kDropMove && (allowed & kDropMove)) return kDropMove;
  return kDropNone;
}

int32_t CDropTarget::dragEnter(const DragDataObject* data, int32_t keys, const CPoint& pixel,
                               int32_t allowed) {
  if (!data || !frame) return kDropNone;
  // An enter may follow another without a leave or drop between them; the earlier container is
  // released first so that it does not leak.
  if (theCurrentDrag) theCurrentDrag->forget();
  theCurrentDrag = new WinDragContainer(data);
  // With nothing to offer, the pointer goes back to null, and the dragOver, dragLeave and drop
  // calls that follow do not reach the frame.
  if (theCurrentDrag->getCount() == 0) {
    theCurrentDrag->forget();
    theCurrentDrag = nullptr;
    return kDropNone;
  }
  // Set before the frame is told, so that handlers find the proposed effect and can replace it.
  theCurrentDrag->dropEffect = decideEffect(keys, allowed);
  frame->onDragEnter(theCurrentDrag, toFrame(pixel));
  return answer(allowed);
}

int32_t CDropTarget::dragOver(int32_t keys, const CPoint& pixel, int32_t allowed) {
  if (!theCurrentDrag) return kDropNone;
  theCurrentDrag->dropEffect = decideEffect(keys, allowed);
  frame->onDragMove(theCurrentDrag, toFrame(pixel));
  return answer(allowed);
}

void CDropTarget::dragLeave() {
  if (!theCurrentDrag) return;
  // A leave brings no position with it, so the frame is asked for the pointer's.
  CPoint where;
  frame->getCurrentMouseLocation(where);
  frame->onDragLeave(theCurrentDrag, toFrame(where));
  theCurrentDrag->forget();
  theCurrentDrag = nullptr;
}

int32_t CDropTarget::drop(const DragDataObject* data, int32_t keys, const CPoint& pixel,
                          int32_t allowed) {
  (void)data;
  (void)keys;
  if (!theCurrentDrag) return allowed;
  frame->onDrop(theCurrentDrag, toFrame(pixel));
  // Tested again because the shared pointer may have been cleared while the frame's handlers ran.
  if (theCurrentDrag) {
    theCurrentDrag->forget();
    theCurrentDrag = nullptr;
  }
  // Restores the defaults meant for drags from elsewhere; otherwise the flags set by startTextDrag
  // or startFileDrag would decide the effect of the next foreign drag.
  dragFromElsewhere = true;
  copyAllowed = false;
  forceMove = true;
  return allowed;
}

// ---- CDragDataObject ----

CDragDataObject::CDragDataObject(const std::wstring& t) : text(t), fileMode(false) {}
CDragDataObject::CDragDataObject(const std::vector<std::wstring>& f) : files(f), fileMode(true) {}

bool CDragDataObject::queryGetData(int32_t format) const {
  if (fileMode) return format == kFormatFileList;
  return format == kFormatUnicodeText || format == kFormatText;
}

// A text converts as a whole or the call fails. In file mode names that do not convert are left
// out and the result is true, even if no file remains.
bool CDragDataObject::toPayload(DragPayload& payload) const {
  payload = DragPayload();
  payload.fileMode = fileMode;
  if (!fileMode) return wideToUtf8(text, payload.text);
  for (const std::wstring& f : files) {
    std::string path;
    if (!wideToUtf8(f, path)) {
      korvane::logError("Dragged file name is not valid Unicode; item skipped");
      continue;
    }
    payload.files.push_back(path);
  }
  return true;
}

// ---- CFrame drop support ----

bool CFrame::setDropActive(bool state) {
  // Switching off what is off succeeds even without a window. Switching on twice replaces the
  // target, which puts its drag flags back to their defaults.
  if (!dropActive && !state) return true;
  if (!window) return false;
  if (dropTarget) {
    // The window lets go of the target before it is deleted, so it does not keep a dangling
    // pointer.
    window->setDropTarget(nullptr);
    delete dropTarget;
    dropTarget = nullptr;
  }
  if (state) {
    dropTarget = new CDropTarget(this);
    window->setDropTarget(dropTarget);
  }
  dropActive = state;
  return true;
}

bool renderDragImage(const char* label, CFontDesc* font, const CColor& color, double zoom,
                     DragImage& out) {
  out = DragImage();
  if (!label || !*label) return false;
  if (!font) font = defaultFont;
  PangoFontDescription* format = font->getTextFormat(zoom > 0 ? zoom : 1);
  if (!format) return false;
  PangoLayout* layout = prepareTextLayout(format, label, 2000, true);
  double w = 0, h = 0;
  measureTextLayout(layout, w, h);
  // Rounded up so that a fractional last column or row is not lost: 80.2 by 14.5 gives 81 by 15.
  const int pw = int(std::ceil(std::min(w, 2000.0))), ph = int(std::ceil(std::min(h, 500.0)));
  if (pw <= 0 || ph <= 0) return false;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pw, ph);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return false;
  }
  // The picture has no transparency (the box beyond 500 pixels of text is
  // cut off): the text in its colour over black.
  cairo_t* cr = cairo_create(image);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0);
  cairo_move_to(cr, 0, 0);
  pango_cairo_show_layout(cr, layout);
  cairo_destroy(cr);
  // Cairo must finish pending drawing before the pixels are read directly.
  cairo_surface_flush(image);
  out.width = pw;
  out.height = ph;
  out.pixels.resize(size_t(pw) * size_t(ph));
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (int y = 0; y < ph; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    // RGB24 leaves the top byte undefined, so it is forced to opaque: 0x00FF8040 becomes
    // 0xFFFF8040. Rows are stepped by the stride, which is in bytes and may exceed the width.
    for (int x = 0; x < pw; ++x) out.pixels[size_t(y) * pw + x] = 0xFF000000u | row[x];
  }
  cairo_surface_destroy(image);
  return true;
}

std::string fileDragLabel(const std::vector<std::string>& files) {
  std::string label;
  // Four files show four names; five show three names and "and 2 more". The remainder is thus at
  // least 2.
  const size_t shown = files.size() > 4 ? 3 : files.size();
  for (size_t i = 0; i < shown; ++i) {
    const size_t slash = files[i].find_last_of('/');
    if (!label.empty()) label += '\n';
    label += slash == std::string::npos ? files[i] : files[i].substr(slash + 1);
  }
  if (shown < files.size()) label += "\nand " + std::to_string(files.size() - shown) + " more";
  return label;
}

int32_t CFrame::startTextDrag(const char* payloadText, const char* label, CFontDesc* font,
                              const CColor& color, bool localDrag, bool forceMove) {
  if (!window || !payloadText) return kDropNone;
  std::wstring wide;
  if (!utf8ToWide(payloadText, wide)) {
    korvane::logError("Text to drag is not valid UTF-8; drag skipped");
    return kDropNone;
  }
  CDragDataObject data(wide);
  DragPayload payload;
  if (!data.toPayload(payload)) return kDropNone;
  // The result is not tested: without a picture, as for an empty label, the drag still starts.
  renderDragImage(label, font, color, getZoom(), payload.image);
  // Set before the drag starts, since this window's own target may be the one asked for an effect.
  // A local drag can then be copied with Control.
  if (dropTarget) {
    dropTarget->dragFromElsewhere = !localDrag;
    dropTarget->copyAllowed = localDrag;
    dropTarget->forceMove = forceMove;
  }
  return window->doDragDrop(payload, kDropCopy | kDropMove | kDropLink);
}

int32_t CFrame::startFileDrag(const std::vector<std::string>& files, const CColor& color,
                              bool localDrag) {
  if (!window) return kDropNone;
  std::vector<std::wstring> wideFiles;
  for (const std::string& f : files) {
    std::wstring w;
    if (!utf8ToWide(f, w)) {
      korvane::logError("File name to drag is not valid UTF-8; item skipped");
      continue;
    }
    wideFiles.push_back(w);
  }
  CDragDataObject data(wideFiles);
  DragPayload payload;
  data.toPayload(payload);
  // Built from the converted payload, so skipped names are neither listed nor counted in the
  // label.
  renderDragImage(fileDragLabel(payload.files).c_str(), nullptr, color, getZoom(), payload.image);
  if (dropTarget) {
    dropTarget->dragFromElsewhere = !localDrag;
    dropTarget->copyAllowed = localDrag;
    dropTarget->forceMove = true;
  }
  return window->doDragDrop(payload, kDropCopy | kDropMove | kDropLink);
}

// ---- CFrameDroppable ----

CFrameDroppable::CFrameDroppable(const CRect& rect, IPlatformParent* parentWindow, void* owner,
                                 DropListener* handler, int32_t reserved, int32_t styleFlags,
                                 double pixelScale)
    : CFrame(rect, parentWindow, owner, reserved, styleFlags, pixelScale), dropHandler(handler) {}

// Goes through the items once. What the view declines goes to the drop handler in frame
// coordinates; what it accepts is gathered and delivered after the loop in the view's own
// coordinates.
bool CFrameDroppable::onDrop(CDragContainer* drag, const CPoint& where) {
  if (!dropHandler || !drag) return false;
  CView* target = getViewAt(where, true, true);
  auto* win = dynamic_cast<WinDragContainer*>(drag);
  // These codes differ from the kDrop constants: a copy (1) is reported as 2, and everything else
  // as 1.
  const int32_t effect = (win && win->dropEffect == kDropCopy) ? 2 : 1;
  const int32_t x = int32_t(where.x), y = int32_t(where.y);
  bool result = true;
  bool viewTakesIt = false;
  enum { kNone, kFiles, kUrlKind, kTextKind } lastKind = kNone;
  std::set<std::string> paths;
  std::string keptText;
  int32_t size = 0, type = 0;
  for (const char* item = drag->first(size, type);; item = drag->next(size, type)) {
    if (!item) {
      if (type == CDragContainer::kError) result = false;
      break;
    }
    korvane::logInfof("onDrop type:%d", type);
    // Copied because the following next() call overwrites the container's buffer.
    const std::string text(item, size_t(size));
    switch (type) {
      case CDragContainer::kFile: {
        std::string extension;
        korvane::fileExtensionOf(text, extension, true);
        // A PNG does not by itself make the view take the drop, but when another file does, the
        // PNG travels along in the same set.
        if (extension != "png" && target && target->acceptsFileDrops()) viewTakesIt = true;
        // The set merges repeated paths and orders them by name, not by their order in the drop.
        paths.insert(text);
        lastKind = kFiles;
        break;
      }
      case CDragContainer::kPlainText:
      case CDragContainer::kUnicodeText: {
        const bool url = isWebAddress(text);
        const bool accepted =
            target && (url ? target->acceptsUrlDrops() : target->acceptsTextDrops());
        if (accepted) {
          viewTakesIt = true;
          keptText = text;
        } else if (url) {
          dropHandler->urlDropped(text, x, y, effect);
        } else {
          dropHandler->textDropped(text, x, y, effect);
        }
        lastKind = url ? kUrlKind : kTextKind;
        break;
      }
      case CDragContainer::kUrl:
        if (target && target->acceptsUrlDrops())
          viewTakesIt = true;
        else
          dropHandler->urlDropped(text, x, y, effect);
        lastKind = kUrlKind;
        break;
      default:
        break;
    }
  }
  // Waiting until the loop ends gives the view all files in one call. The last item's kind selects
  // the method called.
  if (viewTakesIt && target) {
    CPoint local = where;
    target->frameToLocal(local);
    const int32_t lx = int32_t(local.x), ly = int32_t(local.y);
    if (lastKind == kFiles)
      target->onFilesDropped(paths, lx, ly, effect);
    else if (lastKind == kTextKind)
      target->onTextDropped(keptText, lx, ly, effect);
    else if (lastKind == kUrlKind)
      target->onUrlDropped(keptText, lx, ly, effect);
  }
  if (!paths.empty() && !viewTakesIt) dropHandler->filesDropped(paths, x, y, effect);
  return result;
}

}  // namespace VSTGUI
