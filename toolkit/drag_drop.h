#pragma once
// Drag and drop: the drop target every frame window registers, the
// read-only view of dropped data as a list of items, the data of drags the
// toolkit starts, and the frame that hands dropped files, texts and web
// addresses to a drop handler or to the view under the pointer.
//
// A dropped text of at least 6 characters beginning with "http" is handed
// on as a web address. The toolkit never fetches or opens such an address;
// handlers may only offer it to the user (see DropListener).

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "toolkit/base_object.h"
#include "toolkit/frame.h"

namespace VSTGUI {

// Drop effects.
inline constexpr int32_t kDropNone = 0;
inline constexpr int32_t kDropCopy = 1;
inline constexpr int32_t kDropMove = 2;
inline constexpr int32_t kDropLink = 4;

// The data a drop offers, as the window's drop target received it (wide
// texts as the window system hands them).
struct DragDataObject {
  bool hasPlainText = false;    // an 8-bit text form is offered
  bool hasUnicodeText = false;  // a wide text form is offered
  std::wstring text;
  bool hasFiles = false;
  std::vector<std::wstring> files;
};

// Items of dropped data.
class CDragContainer : public CBaseObject {
 public:
  enum Type : int32_t {
    kFile = 0,
    kPlainText = 1,
    kUnicodeText = 2,
    kUrl = 3,
    kNoMoreItems = -1,
    kError = -2,
  };
  virtual const char* first(int32_t& size, int32_t& type) = 0;
  virtual const char* next(int32_t& size, int32_t& type) = 0;
  virtual int32_t getType(int32_t index) const = 0;
  virtual int32_t getCount() = 0;
};

class WinDragContainer : public CDragContainer {
 public:
  // data may be null; it is not owned.
  explicit WinDragContainer(const DragDataObject* data);

  const char* first(int32_t& size, int32_t& type) override;
  const char* next(int32_t& size, int32_t& type) override;
  int32_t getType(int32_t index) const override;
  int32_t getCount() override { return itemCount; }

  static int32_t countItems(const DragDataObject* data);

  int32_t dropEffect = kDropCopy;

 private:
  const DragDataObject* dataObject = nullptr;
  int32_t itemCount = 0;
  int32_t nextIndex = 0;
  std::string lastItem;
};

// Receives dropped media (implemented by the windows and editors that take
// files). A web address is handed over as text only: the handler must never
// fetch, open or run what it names without an explicit action of the user.
class DropListener {
 public:
  virtual ~DropListener() = default;
  virtual void filesDropped(const std::set<std::string>& paths, int32_t x, int32_t y,
                            int32_t effect) = 0;
  virtual void urlDropped(const std::string& url, int32_t x, int32_t y, int32_t effect) = 0;
  virtual void textDropped(const std::string& text, int32_t x, int32_t y, int32_t effect) = 0;
};

// The drop target of a frame window.
class CDropTarget {
 public:
  explicit CDropTarget(CFrame* frame);
  ~CDropTarget();

  // Key state bit of Control during a drag.
  static constexpr int32_t kKeyControl = 0x8;

  // Points are window pixels; allowed is the effects the source allows.
  // Each answers the effect offered to the source.
  int32_t dragEnter(const DragDataObject* data, int32_t keys, const CPoint& pixel, int32_t allowed);
  int32_t dragOver(int32_t keys, const CPoint& pixel, int32_t allowed);
  void dragLeave();
  int32_t drop(const DragDataObject* data, int32_t keys, const CPoint& pixel, int32_t allowed);

  // The effect decision of enter and over, exposed for the drag starts.
  int32_t decideEffect(int32_t keys, int32_t allowed) const;

  bool dragFromElsewhere = true;
  bool copyAllowed = false;
  bool forceMove = true;

 private:
  CPoint toFrame(const CPoint& pixel) const;
  int32_t answer(int32_t allowed) const;

  CFrame* frame;
};

// The drag in progress (null when none).
WinDragContainer* currentDrag();

// Data of a drag the toolkit starts: one text, or a list of files.
class CDragDataObject {
 public:
  enum Format : int32_t { kFormatText = 1, kFormatUnicodeText = 13, kFormatFileList = 15 };
  explicit CDragDataObject(const std::wstring& text);
  explicit CDragDataObject(const std::vector<std::wstring>& files);

  bool queryGetData(int32_t format) const;
  // The format a reader enumerates first.
  int32_t enumFormat() const { return fileMode ? kFormatFileList : kFormatUnicodeText; }
  // The payload handed to the window's drag; false when a text does not
  // convert (nothing is dragged then).
  bool toPayload(DragPayload& payload) const;

 private:
  std::wstring text;
  std::vector<std::wstring> files;
  bool fileMode = false;
};

// The drag image of a text drag: the label laid out in the font's text
// format at the zoom factor (a 2000 x 500 box), in the colour on black, as
// large as the measured text (rounded up). False, with out empty, for an
// empty label or one that does not lay out. A null font is the default one.
bool renderDragImage(const char* label, CFontDesc* font, const CColor& color, double zoom,
                     DragImage& out);
// The label of a file drag's image: the files' names, one a line; past four
// files the last line counts the rest.
std::string fileDragLabel(const std::vector<std::string>& files);

class CFrameDroppable : public CFrame {
 public:
  CFrameDroppable(const CRect& size, IPlatformParent* parentWindow, void* owner,
                  DropListener* dropHandler, int32_t reserved = 0,
                  int32_t styleFlags = kFrameStyleDirect2D, double pixelScale = 1.0);

  bool onDrop(CDragContainer* drag, const CPoint& where) override;
  DropListener* getDropHandler() const { return dropHandler; }

 private:
  DropListener* dropHandler;
};

}  // namespace VSTGUI
