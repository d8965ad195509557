#include "app/editor_layout_report.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/zimble_app.h"
#include "board/patchbay.h"
#include "editors/gui_container_frame.h"
#include "editors/panel_support.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "model/zimble.h"
#include "platform/x_frame_state.h"
#include "registry/factory.h"
#include "toolkit/control.h"
#include "toolkit/frame.h"
#include "toolkit/view_container.h"

namespace korvane {

namespace {

constexpr int kTickMs = 30;
// Ticks a kind may take.
constexpr int kKindTicks = 2000;

// The X window of a top-level window; 0 when it has none yet.
unsigned long xWindowOf(wxWindow* window) {
  using WidgetWindow = void* (*)(void*);
  using X11WindowId = unsigned long (*)(void*);
  static auto widgetWindow =
      reinterpret_cast<WidgetWindow>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
  static auto windowId =
      reinterpret_cast<X11WindowId>(dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
  if (widgetWindow == nullptr || windowId == nullptr || window->GetHandle() == nullptr) return 0;
  void* gdkWindow = widgetWindow(window->GetHandle());
  return gdkWindow != nullptr ? windowId(gdkWindow) : 0;
}

// A shown window is placed once the window manager has framed it (its frame extents are on the
// window), the toolkit has taken that frame and the server's size of the window into its own
// size, and the frame's rows have been laid out over the client area that leaves.
bool placedByTheWindowManager(wxWindow* frame) {
  platform::XFrameState x;
  if (!platform::readXFrameState(xWindowOf(frame), x) || !x.framed) return false;
  const wxSize size = frame->GetSize();
  if (size != wxSize(x.width + x.left + x.right, x.height + x.top + x.bottom)) return false;
  const wxSizer* rows = frame->GetSizer();
  return rows == nullptr || rows->GetSize() == frame->GetClientSize();
}

std::string oneLine(const wxString& text) {
  std::string out = text.utf8_string();
  for (char& c : out)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return out;
}

bool showsText(wxWindow* w) {
  return dynamic_cast<wxChoice*>(w) != nullptr || dynamic_cast<wxStaticText*>(w) != nullptr ||
         dynamic_cast<wxTextCtrl*>(w) != nullptr || dynamic_cast<wxCheckBox*>(w) != nullptr;
}

// What a text control needs to show its text (an entry: the width of its value).
wxSize textNeeds(wxWindow* w) {
  if (!showsText(w)) return wxSize(0, 0);
  if (auto* entry = dynamic_cast<wxTextCtrl*>(w))
    return wxSize(entry->GetSizeFromTextSize(entry->GetTextExtent(entry->GetValue()).x).x, 0);
  return w->GetBestSize();
}

// A message box a kind shows as it is placed or opened runs a loop of its own (the reporter's
// timer does not tick in it): it is answered with OK, as a user answers it. The messages it
// answered are kept for the report.
class BoxAnswerer : public wxTimer {
 public:
  void Notify() override {
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* dialog = dynamic_cast<wxDialog*>(w); dialog != nullptr && dialog->IsModal()) {
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
          answered.push_back(oneLine(box->GetMessage()));
        } else {
          std::string said;
          for (wxWindow* child : dialog->GetChildren())
            if (dynamic_cast<wxStaticText*>(child) != nullptr)
              said += (said.empty() ? "" : " ") + oneLine(child->GetLabel());
          answered.push_back(said);
        }
        dialog->EndModal(wxID_OK);
      }
  }
  std::vector<std::string> answered;
};

// The editors are opened a few at a time: each is laid out on its own, and the report takes
// a fraction of the time.
class Reporter : public wxTimer {
 public:
  Reporter(ZimbleApp& app, const std::string& path, BoxAnswerer& boxes)
      : app_(app), out_(path, std::ios::trunc), boxes_(boxes) {
    Factory::instance()->getInfos(kinds_);
    // Only the kinds named (a comma-separated list) when the list is given.
    if (const char* only = std::getenv("ZIMBLE_TEST_EDITOR_LAYOUT_KINDS"); only != nullptr) {
      const std::string list = std::string(",") + only + ",";
      std::vector<ZimbleInfo> named;
      for (const ZimbleInfo& info : kinds_)
        if (list.find("," + info.typeId + ",") != std::string::npos) named.push_back(info);
      kinds_ = named;
    }
    keep_ = std::getenv("ZIMBLE_TEST_EDITOR_LAYOUT_KEEP") != nullptr;
  }

  void Notify() override {
    ZimbleMainWindow* window = app_.getMainWindow();
    if (window == nullptr || !window->IsShownOnScreen()) return;
    while (open_.size() < kAtOnce && next_ < kinds_.size()) openNext(window);
    for (auto it = open_.begin(); it != open_.end();) it = settled(*it) ? open_.erase(it) : ++it;
    out_.flush();
    for (Kept& k : kept_) reportResized(k);
    if (next_ >= kinds_.size() && open_.empty() && !done_) {
      out_ << "done\n";
      done_ = true;
      if (!keep_) Stop();
    }
    out_.flush();
  }

 private:
  static constexpr size_t kAtOnce = 8;

  struct Opened {
    std::string typeId;
    Zimble* module = nullptr;
    int ticks = 0;
  };
  // An editor left open after its report, and the size it was last reported at.
  struct Kept {
    std::string typeId;
    Zimble* module = nullptr;
    wxSize size;
  };

  // True once the kind's editor has been reported (or has not come) and is closed.
  bool settled(Opened& o) {
    ++o.ticks;
    auto* frame = dynamic_cast<GUIContainerFrame*>(o.module->getEditorFrame());
    if (frame == nullptr || !frame->IsShownOnScreen()) {
      if (o.ticks <= kKindTicks) return false;
      return finish(o, frame == nullptr ? "no editor window" : "not shown");
    }
    if (!placedByTheWindowManager(frame)) {
      if (o.ticks <= kKindTicks) return false;
      return finish(o, "not placed by the window manager");
    }
    out_ << "kind\t" << o.typeId << "\n";
    report(frame);
    if (keep_) {
      kept_.push_back({o.typeId, o.module, frame->GetSize()});
      return true;
    }
    return finish(o, "");
  }

  // A kept editor the window manager has placed again at another size is reported again,
  // followed by another "done".
  void reportResized(Kept& k) {
    auto* frame = dynamic_cast<GUIContainerFrame*>(k.module->getEditorFrame());
    if (frame == nullptr || !frame->IsShownOnScreen() || frame->GetSize() == k.size) return;
    if (!placedByTheWindowManager(frame)) return;
    k.size = frame->GetSize();
    out_ << "kind\t" << k.typeId << "\n";
    report(frame);
    out_ << "done\n";
  }

  bool finish(Opened& o, const std::string& why) {
    if (!why.empty()) out_ << "kind\t" << o.typeId << "\nnone\t" << why << "\n";
    if (o.module->getEditorFrame() != nullptr) o.module->closeGUI();
    return true;
  }

  void openNext(ZimbleMainWindow* window) {
    const ZimbleInfo& info = kinds_[next_++];
    Patchbay* board = window->getBoardWindow();
    ZimbleGroup* group = board != nullptr ? board->getGroup() : nullptr;
    const auto none = [&](const char* why) {
      out_ << "kind\t" << info.typeId << "\nnone\t" << why << "\n";
    };
    if (group == nullptr) return none("no board");
    std::set<Zimble*> before;
    for (const auto& [uid, m] : group->getChildren()) before.insert(m);
    boxes_.answered.clear();
    board->addZimble(info.typeId, 0, 0);
    Zimble* added = nullptr;
    for (const auto& [uid, m] : group->getChildren())
      if (before.count(m) == 0) added = m;
    if (added == nullptr) {
      // What the program told the user as it refused the kind.
      none("not placed");
      for (const std::string& message : boxes_.answered) out_ << "message\t" << message << "\n";
      return;
    }
    if (added->getParameter(kParamOpenUI) == nullptr || added->getEditorKind() != 0)
      return none("no editor");
    Opened o;
    o.typeId = info.typeId;
    o.module = added;
    open_.push_back(o);
    if (ZimbleInstance* instance = app_.getZimbleInstance()) instance->openModuleUIs({added});
  }

  void report(GUIContainerFrame* frame) {
    const wxSize size = frame->GetSize(), client = frame->GetClientSize();
    const wxSize rows = frame->GetSizer() != nullptr ? frame->GetSizer()->GetMinSize() : wxSize();
    out_ << "frame\t" << size.x << "\t" << size.y << "\t" << client.x << "\t" << client.y << "\t"
         << rows.x << "\t" << rows.y << "\t" << xWindowOf(frame) << "\n";
    std::map<wxWindow*, int> numbers{{frame, 0}};
    collect(frame, frame, numbers);
    if (auto* contained = dynamic_cast<wxWindow*>(frame->getPanel())) {
      const auto found = numbers.find(contained);
      if (found != numbers.end()) out_ << "contained\t" << found->second << "\n";
    }
    if (auto* panel = dynamic_cast<ToolkitPanel*>(frame->getPanel())) {
      const auto found = numbers.find(panel);
      const int n = found != numbers.end() ? found->second : -1;
      VSTGUI::CViewContainer* container = panel->getContainer();
      if (container != nullptr) {
        const VSTGUI::CRect& bounds = container->getViewSize();
        out_ << "panel\t" << n << "\t" << bounds.getWidth() << "\t" << bounds.getHeight() << "\n";
        for (const VSTGUI::CView* v : container->getChildren()) {
          if (!v->isVisible()) continue;
          const VSTGUI::CRect& r = v->getViewSize();
          out_ << "view\t" << n << "\t" << r.left - bounds.left << "\t" << r.top - bounds.top
               << "\t" << r.right - bounds.left << "\t" << r.bottom - bounds.top << "\t"
               << (dynamic_cast<const VSTGUI::CControl*>(v) != nullptr ? 1 : 0) << "\n";
        }
      }
    }
  }

  // The shown windows below parent, in the frame's client coordinates (the status line lies
  // outside the client area and is left out).
  void collect(wxWindow* frame, wxWindow* parent, std::map<wxWindow*, int>& numbers) {
    for (wxWindow* child : parent->GetChildren()) {
      if (!child->IsShown() || child->IsTopLevel() || dynamic_cast<wxStatusBar*>(child) != nullptr)
        continue;
      const wxSize size = child->GetSize();
      if (size.x <= 0 || size.y <= 0) continue;
      const int n = int(numbers.size());
      numbers[child] = n;
      const wxPoint at = frame->ScreenToClient(child->GetScreenPosition());
      const wxSize needs = textNeeds(child);
      const wxClassInfo* info = child->GetClassInfo();
      out_ << "window\t" << n << "\t" << numbers[parent] << "\t" << at.x << "\t" << at.y << "\t"
           << size.x << "\t" << size.y << "\t" << needs.x << "\t" << needs.y << "\t"
           << (info != nullptr ? oneLine(info->GetClassName()) : std::string("?")) << "\t"
           << oneLine(child->GetLabel()) << "\n";
      collect(frame, child, numbers);
    }
  }

  ZimbleApp& app_;
  std::ofstream out_;
  BoxAnswerer& boxes_;
  std::vector<ZimbleInfo> kinds_;
  size_t next_ = 0;
  std::vector<Opened> open_;
  bool keep_ = false;
  bool done_ = false;
  std::vector<Kept> kept_;
};

}  // namespace

double testUIScaleOverride() {
  const char* scale = std::getenv("ZIMBLE_TEST_UI_SCALE");
  return scale != nullptr ? std::atof(scale) : 0.0;
}

void startEditorLayoutReport(ZimbleApp& app) {
  const char* path = std::getenv("ZIMBLE_TEST_EDITOR_LAYOUT");
  if (path == nullptr || path[0] == '\0') return;
  // Lives as long as the program.
  auto* answerer = new BoxAnswerer;
  answerer->Start(kTickMs * 5);
  auto* reporter = new Reporter(app, path, *answerer);
  reporter->Start(kTickMs);
}

}  // namespace korvane
