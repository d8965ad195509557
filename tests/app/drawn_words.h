#pragma once
// Texts read back from the drawn pixels of a window's screenshot with tesseract: the page as
// tesseract reads it, and the words in it, all expected ones among them.

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

// The words of a text; words are cut at anything but letters and digits.
inline std::set<std::string> wordsOf(const std::string& text) {
  std::set<std::string> words;
  std::string word;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      word += c;
    } else if (!word.empty()) {
      words.insert(word);
      word.clear();
    }
  }
  if (!word.empty()) words.insert(word);
  return words;
}

// The words read both ways; words are cut at anything but letters and digits.
inline std::set<std::string> wordsRead(const std::string& png, const std::string& crop,
                                       const std::string& stem) {
  std::set<std::string> words;
  for (const bool spread : {false, true}) words.merge(wordsOf(textRead(png, crop, stem, spread)));
  return words;
}

// The words tesseract reads on the part of a screenshot once made black and white at the grey
// level `percent` (ImageMagick's threshold: the skin's labels on its buttons), upscaled three
// times and set in a white border.
inline std::set<std::string> wordsReadAtThreshold(const std::string& png, const std::string& crop,
                                                  const std::string& stem, int percent) {
  const std::string page = stem + "-threshold" + std::to_string(percent) + "-ocr.png";
  shellRun("convert '" + png + "' " + (crop.empty() ? "" : "-crop " + crop + " +repage ") +
           "-colorspace Gray -threshold " + std::to_string(percent) +
           "% -resize 300% -bordercolor white -border 20 '" + page + "' 2>/dev/null");
  return wordsOf(output("tesseract '" + page + "' - --psm 11 2>/dev/null"));
}

// Every expected word among those read; else what was missed and what was read.
inline ::testing::AssertionResult allRead(const std::set<std::string>& read,
                                          const std::vector<std::string>& expected,
                                          const std::string& what) {
  std::string missing;
  for (const std::string& w : expected)
    if (read.count(w) == 0) missing += " \"" + w + "\"";
  if (missing.empty()) return ::testing::AssertionSuccess();
  std::string all;
  for (const std::string& w : read) all += " " + w;
  return ::testing::AssertionFailure()
         << what << ": not read whole:" << missing << " (read:" << all << ")";
}

}  // namespace realprogram
