#pragma once
// Texts read back from the drawn pixels of a window's screenshot with tesseract: the page as
// tesseract reads it, and the words in it.

#include <cctype>
#include <set>
#include <sstream>
#include <string>

#include "tests/app/real_program.h"

namespace realprogram {

// What tesseract reads on the part of a screenshot (a crop of it, or all of it), upscaled three
// times: as it is (GTK's dark texts on light grounds), or with its greys spread (the skin's dark
// labels on its dark ground). stem names the page written for tesseract.
inline std::string textRead(const std::string& png, const std::string& crop,
                            const std::string& stem, bool spread = false) {
  const std::string page = stem + (spread ? "-spread" : "") + "-ocr.png";
  shellRun("convert '" + png + "' " + (crop.empty() ? "" : "-crop " + crop + " +repage ") +
           "-colorspace Gray " + (spread ? "-level 18%,28% " : "") + "-resize 300% '" + page +
           "' 2>/dev/null");
  return output("tesseract '" + page + "' - --psm 11 2>/dev/null");
}

// The words read both ways; words are cut at anything but letters and digits.
inline std::set<std::string> wordsRead(const std::string& png, const std::string& crop,
                                       const std::string& stem) {
  std::set<std::string> words;
  for (const bool spread : {false, true}) {
    std::istringstream text(textRead(png, crop, stem, spread));
    std::string word;
    for (char c; text.get(c);) {
      if (std::isalnum(static_cast<unsigned char>(c))) {
        word += c;
      } else if (!word.empty()) {
        words.insert(word);
        word.clear();
      }
    }
    if (!word.empty()) words.insert(word);
  }
  return words;
}

}  // namespace realprogram
