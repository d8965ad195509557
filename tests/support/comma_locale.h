#pragma once
// Makes a numeric locale with a decimal comma current on the calling thread only (uselocale; the
// process locale is never touched) for the object's life, so number texts can be checked
// against a locale that would put a comma where files need a point.

#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <initializer_list>

namespace testenv {

class CommaLocale {
 public:
  CommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8",
                             "nl_NL.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8", "ru_RU.UTF-8"}) {
      locale_t loc = newlocale(LC_ALL_MASK, name, locale_t(0));
      if (loc == locale_t(0)) continue;
      if (std::strcmp(nl_langinfo_l(RADIXCHAR, loc), ",") == 0) {
        loc_ = loc;
        saved_ = uselocale(loc_);
        return;
      }
      freelocale(loc);
    }
  }
  ~CommaLocale() {
    if (loc_ == locale_t(0)) return;
    uselocale(saved_);
    freelocale(loc_);
  }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;
  bool active() const { return loc_ != locale_t(0); }

 private:
  locale_t loc_ = locale_t(0);
  locale_t saved_ = locale_t(0);
};

}  // namespace testenv

#define REQUIRE_COMMA_LOCALE(guard)                                                        \
  if (!(guard).active())                                                                   \
  GTEST_SKIP() << "no locale with a decimal comma is installed (e.g. run "                 \
                  "'localedef -i de_DE -f UTF-8 de_DE.UTF-8', or set LOCPATH to a folder " \
                  "holding one)"
