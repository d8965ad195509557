#pragma once
// Point lists compared as read back from text: the same x in the same order, each number
// within a few units in the last place (the program's own number reader is not correctly
// rounded in the last digit).

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace korvane::testing {

inline ::testing::AssertionResult samePoints(const std::map<double, double>& read,
                                             const std::map<double, double>& expected) {
  auto close = [](double a, double b) {
    return a == b || std::fabs(a - b) <= 4e-16 * std::max(std::fabs(a), std::fabs(b));
  };
  auto failure = [&] {
    ::testing::AssertionResult r = ::testing::AssertionFailure();
    r << "read {";
    for (const auto& [x, y] : read) r << " (" << x << ", " << y << ")";
    r << " } expected {";
    for (const auto& [x, y] : expected) r << " (" << x << ", " << y << ")";
    return r << " }";
  };
  if (read.size() != expected.size()) return failure();
  for (auto a = read.begin(), b = expected.begin(); a != read.end(); ++a, ++b)
    if (!close(a->first, b->first) || !close(a->second, b->second)) return failure();
  return ::testing::AssertionSuccess();
}

}  // namespace korvane::testing
