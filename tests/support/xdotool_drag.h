#pragma once
// A drag with the left button through xdotool, for views whose drag runs GTK's own drag loop:
// that loop runs inside the pointer move that starts the drag, so the test's code does not run
// again until the drop. A timer (its ticks still arrive inside the loop) walks the pointer to
// the target in steps once the drag is under way and lets go there once the target has answered.

#include <dlfcn.h>
#include <wx/gdicmn.h>
#include <wx/timer.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

namespace testenv {

struct XdotoolDrag {
  bool pressed = false;   // the press reached the view (pressedHere held)
  bool answered = false;  // the drop target answered a position at the target before the release
  bool done = false;      // done held before the time was up
  int steps = 0;          // pointer steps walked while the drag ran
};

namespace detail {

// GTK's own state of the drag in progress, read through GTK's and GObject's functions as the
// program has them loaded (the test programs are built without GTK's headers): the source's drag
// context, caught when a drag begins, and the drop target's "drag-motion" signals. GTK drops only
// when the source holds an answer with an action from the window under the pointer: a release
// before the target has answered a position at the drop point cancels the drag, or drops it at
// an earlier point.
class GtkDragWatch {
 public:
  static GtkDragWatch& instance() {
    static GtkDragWatch watch;
    return watch;
  }
  bool usable() const { return hooked_; }
  // "drag-motion" signals the drop targets have had so far.
  uint64_t motions() const { return motions_; }
  // The source's drag holds an answer with an action from a destination window.
  bool accepted() const {
    return context_ != nullptr && selectedAction_(context_) != 0 && destWindow_(context_) != nullptr;
  }

 private:
  struct Value {  // GValue: its type and two words of data
    size_t type;
    uint64_t data[2];
  };
  using Hook = int (*)(void*, unsigned, const Value*, void*);
  template <class F>
  static F find(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
  }
  GtkDragWatch() {
    auto widgetType = find<size_t (*)()>("gtk_widget_get_type");
    auto lookup = find<unsigned (*)(const char*, size_t)>("g_signal_lookup");
    auto addHook = find<unsigned long (*)(unsigned, unsigned, Hook, void*, void (*)(void*))>(
        "g_signal_add_emission_hook");
    getObject_ = find<void* (*)(const Value*)>("g_value_get_object");
    ref_ = find<void* (*)(void*)>("g_object_ref");
    unref_ = find<void (*)(void*)>("g_object_unref");
    selectedAction_ = find<int (*)(void*)>("gdk_drag_context_get_selected_action");
    destWindow_ = find<void* (*)(void*)>("gdk_drag_context_get_dest_window");
    if (!widgetType || !lookup || !addHook || !getObject_ || !ref_ || !unref_ || !selectedAction_ ||
        !destWindow_)
      return;
    const unsigned begin = lookup("drag-begin", widgetType());
    const unsigned motion = lookup("drag-motion", widgetType());
    if (begin == 0 || motion == 0) return;
    addHook(begin, 0, &GtkDragWatch::onBegin, this, nullptr);
    addHook(motion, 0, &GtkDragWatch::onMotion, this, nullptr);
    hooked_ = true;
  }
  // (widget, context): the source's context, kept until the next drag begins.
  static int onBegin(void*, unsigned n, const Value* values, void* self) {
    auto* watch = static_cast<GtkDragWatch*>(self);
    if (n < 2) return 1;
    if (watch->context_ != nullptr) watch->unref_(watch->context_);
    watch->context_ = watch->getObject_(&values[1]);
    if (watch->context_ != nullptr) watch->ref_(watch->context_);
    return 1;  // stays installed
  }
  static int onMotion(void*, unsigned, const Value*, void* self) {
    ++static_cast<GtkDragWatch*>(self)->motions_;
    return 1;
  }
  bool hooked_ = false;
  void* context_ = nullptr;
  uint64_t motions_ = 0;
  void* (*getObject_)(const Value*) = nullptr;
  void* (*ref_)(void*) = nullptr;
  void (*unref_)(void*) = nullptr;
  int (*selectedAction_)(void*) = nullptr;
  void* (*destWindow_)(void*) = nullptr;
};

}  // namespace detail

// Presses at `from` (screen pixels), waits until pressedHere, moves 8 pixels right to start the
// drag, walks to `to` in six steps while dragging holds, stays over it until the drop target has
// answered a position there (GTK's drag-motion at the target after the pointer arrived, and the
// source holding an answer with an action), releases, and waits until done.
// pumpUntil(condition, milliseconds) processes events. The button is released on failure.
inline XdotoolDrag dragWithXdotool(
    const wxPoint& from, const wxPoint& to, const std::function<bool()>& pressedHere,
    const std::function<bool()>& dragging, const std::function<bool()>& done,
    const std::function<bool(const std::function<bool()>&, int)>& pumpUntil) {
  auto xdo = [](const std::string& args) { return std::system(("xdotool " + args).c_str()) == 0; };
  auto at = [](const wxPoint& p) { return std::to_string(p.x) + " " + std::to_string(p.y); };
  constexpr int kSteps = 6;
  detail::GtkDragWatch& gtk = detail::GtkDragWatch::instance();
  XdotoolDrag result;
  if (!gtk.usable()) return result;
  uint64_t motionsOnArrival = 0;
  bool released = false;
  wxTimer walker;
  walker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (!dragging() || released) return;
    if (result.steps < kSteps) {
      ++result.steps;
      xdo("mousemove " + at(wxPoint(from.x + (to.x - from.x) * result.steps / kSteps,
                                    from.y + (to.y - from.y) * result.steps / kSteps)));
      if (result.steps == kSteps) motionsOnArrival = gtk.motions();
    } else if (gtk.motions() > motionsOnArrival && gtk.accepted()) {
      result.answered = true;
      released = true;
      xdo("mouseup 1");
      walker.Stop();
    }
  });
  walker.Start(100);
  xdo("mousemove " + at(from));
  xdo("mousedown 1");
  result.pressed = pumpUntil(pressedHere, 3000);
  // The first move with the button held starts the drag.
  if (result.pressed) xdo("mousemove " + at(wxPoint(from.x + 8, from.y)));
  result.done = result.pressed && pumpUntil(done, 10000);
  walker.Stop();
  if (!released) xdo("mouseup 1");
  return result;
}

}  // namespace testenv
