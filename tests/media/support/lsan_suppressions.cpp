// libvorbis keeps the codec setup of a Vorbis header it fails to parse (5784 bytes per damaged
// file, allocated in vorbis_info_init and never freed by the library): the leak checker of the
// sanitizer builds leaves that alone in the programs that read damaged audio files.

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZIMBLE_MEDIA_TESTS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(ZIMBLE_MEDIA_TESTS_ASAN)
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }
#endif
