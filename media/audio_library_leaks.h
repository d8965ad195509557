#pragma once

// The leak checker's suppressions of what the audio libraries leak by themselves, for every
// program that reads damaged audio files (the program, the media tests, the audio fuzz targets).
// Each one shows in a C program that only opens such a file with libsndfile's sf_open, reads it
// to its end and closes it (Debian 12: libsndfile 1.2.0 over libvorbis 1.3.7). libvorbis keeps no
// frame pointers, so the sanitizer's unwinder ends these stacks at libvorbis's own frame, which
// each entry names: a leak of our code never ends there.
#define ZIMBLE_AUDIO_LIBRARY_LEAKS                                                              \
  /* The codec setup of a Vorbis header libvorbis fails to parse (5784 bytes a file). */        \
  "leak:vorbis_info_init\n"                                                                     \
  /* The vendor text and comment arrays of a Vorbis comment header it read, when the setup */   \
  /* header after it is damaged or lost with its page (42 bytes in 3 allocations without */     \
  /* comments). */                                                                              \
  "leak:vorbis_synthesis_headerin\n"
