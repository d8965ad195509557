// What GTK, pango, fontconfig and the other GUI libraries allocate at start-up and keep for the
// life of the process (font caches, type registrations, the display connection), and RtMidi's
// JACK ring buffers kept when no JACK server runs (also when the unwinder stops inside libjack):
// the leak checker of the sanitizer builds leaves those alone. Each GUI test program compiles this file once (its support/ folder has a
// one-line file including it).

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZIMBLE_GUI_TESTS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(ZIMBLE_GUI_TESTS_ASAN)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libgtk-3\nleak:libgdk-3\nleak:libglib-2.0\nleak:libgobject-2.0\n"
         "leak:libfontconfig\nleak:libpango\nleak:libwx_\nleak:libX11\nleak:libcairo\n"
         "leak:libgio-2.0\nleak:libharfbuzz\nleak:libatk\nleak:libdbus\n"
         "leak:MidiOutJack\nleak:MidiInJack\nleak:jack_ringbuffer_create\n";
}
#endif
