#include "files/saved_bounds.h"

#include <charconv>
#include <cmath>

#include "files/board_format.h"
#include "model/parameter.h"

namespace korvane {

namespace {

// The bound of parameter whose 6-digit text is text; false when none is.
bool boundFor(const Parameter* parameter, const std::string& text, double& bound) {
  if (parameter == nullptr || text.empty()) return false;
  const double candidates[] = {parameter->getMax(),        parameter->getMin(),
                               parameter->getDefaultMax(), parameter->getDefaultMin(),
                               parameter->getRangeMax(),   parameter->getRangeMin()};
  for (double candidate : candidates) {
    if (std::isfinite(candidate) && formatGeneral(candidate) == text) {
      bound = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace

double exactBoundOf(const Parameter* parameter, const char* text, double read) {
  double bound = 0.0;
  if (text == nullptr || !boundFor(parameter, text, bound)) return read;
  return bound;
}

std::string exactPresetValueText(const Parameter* parameter, const std::string& text) {
  if (parameter == nullptr || parameter->getValueKind() != kParameterReal) return text;
  double bound = 0.0;
  if (!boundFor(parameter, text, bound)) return text;
  // The shortest text that reads back as the same double.
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), bound);
  if (result.ec != std::errc()) return text;
  return std::string(buffer, result.ptr);
}

}  // namespace korvane
