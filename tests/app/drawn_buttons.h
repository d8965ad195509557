#pragma once
// The program's owner-drawn buttons found on a window's screenshot and judged whole: a button
// is a blob of the skin's button colour; its label's dark pixels keep clear of the blob's ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/real_program.h"

namespace realprogram {

// The skin's button colours: up, and down or disabled.
inline constexpr const char* kButtonColours[] = {"#AAB0BA", "#6E747E"};

struct DrawnButton {
  int x = 0, y = 0, width = 0, height = 0;
};

// The white blobs of a screenshot once `recolour` (ImageMagick's options) made what is looked for
// white and the rest black: their boxes, of `minArea` pixels or more, joined through 4 or 8
// neighbours.
inline std::vector<DrawnButton> whiteBlobsOf(const std::string& png, const std::string& recolour,
                                             int minArea, int neighbours) {
  std::vector<DrawnButton> found;
  std::istringstream blobs(
      output("convert '" + png + "' " + recolour + " -define connected-components:verbose=true " +
             "-define connected-components:area-threshold=" + std::to_string(minArea) +
             " -connected-components " + std::to_string(neighbours) +
             " null: 2>/dev/null | grep 'srgb(255,255,255)\\|gray(255)'"));
  for (std::string line; std::getline(blobs, line);) {
    DrawnButton b;
    if (std::sscanf(line.c_str(), " %*d: %dx%d+%d+%d", &b.width, &b.height, &b.x, &b.y) == 4)
      found.push_back(b);
  }
  return found;
}

// The buttons of a window's screenshot: blobs of a button colour (the skin's, unless others are
// given: the drawn dialogs' own) of a button's shape.
inline std::vector<DrawnButton> buttonsOn(const std::string& png,
                                          const std::vector<std::string>& colours = {
                                              std::begin(kButtonColours),
                                              std::end(kButtonColours)}) {
  std::vector<DrawnButton> found;
  for (const std::string& colour : colours)
    for (const DrawnButton& b : whiteBlobsOf(
             png,
             "-fuzz 4% -fill white -opaque '" + colour + "' -fill black +opaque white",
             80, 8))
      // Wider than high (check boxes are square); a labelled one is a button.
      if (b.height >= 10 && b.height <= 90 && b.width > b.height + 2 && b.width <= 600)
        found.push_back(b);
  return found;
}

// Every button of the window drawn inside it with its whole label: the label's dark pixels
// (over the middle half of the button's rows) keep two pixels from each end of the button.
// Gives the buttons' heights, the margins of their drawn face (2 pixels above, 4 below) added.
// above: only the buttons that start above this row of the window count (the main window's
// toolbar above its board, whose module bodies have the buttons' colour).
inline ::testing::AssertionResult buttonsWhole(
    const std::string& window, const std::string& what, const std::string& stem,
    std::vector<int>& heights, size_t atLeast, int above = 1 << 30,
    const std::vector<std::string>& colours = {std::begin(kButtonColours),
                                               std::end(kButtonColours)}) {
  WindowPixels grey;
  if (!greyOf(window, stem, grey)) return ::testing::AssertionFailure() << "no screenshot";
  const std::vector<DrawnButton> buttons = buttonsOn(stem + ".png", colours);
  size_t labelled = 0;
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  bool whole = true;
  for (const DrawnButton& b : buttons) {
    if (b.y >= above) continue;
    int left = b.x + b.width, right = -1;
    for (int y = b.y + b.height / 4; y <= b.y + 3 * b.height / 4; ++y)
      for (int x = b.x; x < b.x + b.width; ++x)
        if (grey.at(x, y) < 100) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    const bool inside =
        b.x > 0 && b.y > 0 && b.x + b.width < grey.width && b.y + b.height < grey.height;
    // A blob without a label is a bar of that colour (a slider's track), not a button.
    if (right < left) continue;
    ++labelled;
    const bool clear = left >= b.x + 2 && right <= b.x + b.width - 3;
    if (inside && clear) {
      heights.push_back(b.height + 6);
      continue;
    }
    if (whole) result = ::testing::AssertionFailure() << what << ":";
    whole = false;
    result << " the button at " << b.x << "," << b.y << " " << b.width << "x" << b.height
           << (inside ? "" : " (cut by the window's edge)")
           << (clear ? ""
                     : " has its label cut (it runs from " + std::to_string(left - b.x) + " to " +
                           std::to_string(right - b.x) + ")");
  }
  if (labelled < atLeast)
    return ::testing::AssertionFailure()
           << what << ": " << labelled << " buttons drawn, " << atLeast << " expected";
  return result;
}

}  // namespace realprogram
