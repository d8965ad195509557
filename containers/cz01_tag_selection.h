#pragma once
// The tag selection: a panel showing the tags of a tag source as a flowing
// cloud of words. The user selects tags with the mouse; the resulting tag
// list goes to the change listeners (a browser filters by it). In the
// two-level mode a tag "Parent;Child" is a child of the root tag "Parent",
// and the children of the selected roots show in a section below the roots.
// A click that changes the selection lays the cloud out again at once, so a
// children section always follows the selected roots.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "containers/cz01_browser_config.h"
#include "registry/browser/browser_data_source.h"
#include "toolkit/font.h"
#include "toolkit/scroll_view.h"
#include "toolkit/view_container.h"

namespace VSTGUI {

struct TagSelectionDesc {
  CRect viewRect;
  CRect listRect;
  CFrame* frame = nullptr;
  bool drawOutline = false;
  CColor outlineColor = colorTransparent;
  double outlineWidth = 0;
  CColor backgroundColor = colorTransparent;
  int32_t scrollbarWidth = 8;
  CColor scrollerColor = colorWhite;
  CColor scrollbarFrameColor = colorTransparent;
  CColor scrollbarBackgroundColor = colorTransparent;
  int32_t key = 0;
  CFontDesc* font = nullptr;  // required
  CColor textColor = colorTransparent;
  double gapX = 0, gapY = 0;  // spacing, also the left and top margins
  double sectionGap = 0;      // extra space before the children section
  CColor selectedTextColor = colorTransparent;
  int32_t boxShape = 0;  // 0 rectangle, 1 rounded rectangle
  double cornerFactor = 0;
  bool boxFrame = false;
  CColor boxFrameColor = colorTransparent;
  double boxLineWidth = 0;
  bool boxFill = false;
  CColor boxFillColor = colorTransparent;
};

// One placed tag, in view coordinates.
struct TagLayoutEntry {
  double left = 0, top = 0, right = 0, bottom = 0;
  uint64_t id = 0;
};

class CZ01TagSelectionViewContainer : public CViewContainer, public CZ01TagSelectionTarget {
 public:
  class CZ01TagSelection : public CScrollView {
   public:
    class CZ01TagSelectionInnerView : public CView, public korvane::BrowserDataTagSourceListener {
     public:
      CZ01TagSelectionInnerView(const CRect& size, const TagSelectionDesc& desc,
                                CZ01TagSelection* owner);
      ~CZ01TagSelectionInnerView() override;

      void draw(CDrawContext* context) override;
      CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
      int32_t onKeyDown(KeyCode&) override { return -1; }
      void setZoom(double factor) override;
      bool isTypeOf(const char* name) const override;
      void tagsChanged(int32_t key, korvane::BrowserDataTagSource* source) override;

      void setTagSource(korvane::BrowserDataTagSource* source);
      void addChangeListener(CZ01TagSelectionChangeListener* listener);
      void removeChangeListener(CZ01TagSelectionChangeListener* listener);
      // Fetches the tags, the list and the mode and sorts roots from children.
      void loadTags();
      // Places the tags (done at the first draw after a change of tags or selection).
      void layoutTags();

      const std::vector<TagLayoutEntry>& getLayout() const { return layout; }
      bool isLaidOut() const { return laidOut; }
      const std::vector<uint64_t>& getSelected() const { return selected; }
      const std::vector<uint64_t>& getEffective() const { return effective; }
      int32_t getMode() const { return mode; }
      // The shown name of a tag ("" for an unknown id).
      std::string nameOf(uint64_t id) const;

     private:
      void toggle(uint64_t id, bool control);
      void toggleTwoLevel(uint64_t id, bool control);
      // The root of a child tag, 0 with found false when it is none.
      uint64_t rootOf(uint64_t child, bool& found) const;
      std::vector<uint64_t> childrenOf(uint64_t root) const;
      double textWidth(const std::string& text) const;

      TagSelectionDesc desc;
      double gapX, gapY, sectionGap;  // zoomed
      CZ01TagSelection* owner;
      korvane::BrowserDataTagSource* source = nullptr;
      int32_t mode = korvane::BrowserDataTagSource::kTagModeFlat;
      std::vector<CZ01TagSelectionChangeListener*> listeners;
      std::map<uint64_t, std::string> names;
      std::vector<uint64_t> roots;
      std::multimap<uint64_t, uint64_t> children;  // root -> child
      std::vector<uint64_t> tagList;                // asked of the source, not read
      std::vector<uint64_t> selected;
      std::vector<uint64_t> effective;
      std::vector<TagLayoutEntry> layout;
      bool laidOut = false;
    };

    explicit CZ01TagSelection(const TagSelectionDesc& desc);
    bool isTypeOf(const char* name) const override;

    void setTagSource(korvane::BrowserDataTagSource* source) { inner->setTagSource(source); }
    void addChangeListener(CZ01TagSelectionChangeListener* l) { inner->addChangeListener(l); }
    void removeChangeListener(CZ01TagSelectionChangeListener* l) { inner->removeChangeListener(l); }
    CZ01TagSelectionInnerView* getInnerView() const { return inner; }

   private:
    CZ01TagSelectionInnerView* inner = nullptr;
  };
  using CZ01TagSelectionInnerView = CZ01TagSelection::CZ01TagSelectionInnerView;

  explicit CZ01TagSelectionViewContainer(const TagSelectionDesc& desc);

  void drawRect(CDrawContext* context, const CRect& updateRect) override;
  bool isTypeOf(const char* name) const override;

  // Keeps the source, registers with it and loads its tags.
  void setTagSource(korvane::BrowserDataTagSource* source) override;
  void setTagSelectionChangeListener(CZ01TagSelectionChangeListener* listener) override {
    addChangeListener(listener);
  }
  void addChangeListener(CZ01TagSelectionChangeListener* l) { list->addChangeListener(l); }
  void removeChangeListener(CZ01TagSelectionChangeListener* l) { list->removeChangeListener(l); }

  CZ01TagSelection* getList() const { return list; }
  CZ01TagSelectionInnerView* getInnerView() const { return list->getInnerView(); }

 private:
  TagSelectionDesc desc;
  CZ01TagSelection* list = nullptr;
};

}  // namespace VSTGUI
