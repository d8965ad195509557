// The leak checker of the sanitizer builds leaves alone what libvorbis leaks by itself on a damaged
// file (media/audio_library_leaks.h) in the programs that read damaged audio files.

#include "media/audio_library_leaks.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZIMBLE_MEDIA_TESTS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(ZIMBLE_MEDIA_TESTS_ASAN)
extern "C" const char* __lsan_default_suppressions() { return ZIMBLE_AUDIO_LIBRARY_LEAKS; }
#endif
