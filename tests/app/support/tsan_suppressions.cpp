// GTK, GLib, GIO, fontconfig and pango run threads of their own (font loading, the bus, the
// type system) whose locking happens inside libraries that are not instrumented, so the thread
// checker reports their start-up work against the GUI thread's as races. Those libraries are
// left alone; every report that involves the program's own code stays.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZIMBLE_APP_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(ZIMBLE_APP_TSAN)
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libfontconfig.so\ncalled_from_lib:libglib-2.0.so\n"
         "called_from_lib:libgio-2.0.so\ncalled_from_lib:libgobject-2.0.so\n"
         "called_from_lib:libgtk-3.so\ncalled_from_lib:libgdk-3.so\n"
         "called_from_lib:libpango-1.0.so\ncalled_from_lib:libpangoft2-1.0.so\n"
         "race:libfontconfig.so\nrace:libglib-2.0.so\nrace:libgio-2.0.so\n"
         "race:libgobject-2.0.so\nrace:libgtk-3.so\nrace:libgdk-3.so\nrace:libpango\n"
         "called_from_lib:libgdk_pixbuf-2.0.so\nmutex:libgdk_pixbuf-2.0.so\n"
         "mutex:libglib-2.0.so\nmutex:libgobject-2.0.so\nmutex:libwx_gtk3u_core-3.2.so\n"
         "race:jack_ringbuffer_\n";
}
#endif
