#pragma once
// The texts the host gives CLAP plug-ins in its host structure (the module's and the probe's).
// Vendor and address are settings of the build (ZIMBLE_CLAP_HOST_VENDOR, ZIMBLE_CLAP_HOST_URL).

namespace korvane {

#ifndef ZIMBLE_CLAP_HOST_VENDOR
#define ZIMBLE_CLAP_HOST_VENDOR "Zimble"
#endif
#ifndef ZIMBLE_CLAP_HOST_URL
#define ZIMBLE_CLAP_HOST_URL ""
#endif

struct CLAPHostTexts {
  static const char* name() { return "Zimble"; }
  static const char* vendor() { return ZIMBLE_CLAP_HOST_VENDOR; }
  static const char* url() { return ZIMBLE_CLAP_HOST_URL; }
  static const char* version() { return "0.1207"; }
};

}  // namespace korvane
