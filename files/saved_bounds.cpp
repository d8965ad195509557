#include "files/saved_bounds.h"

#include <charconv>
#include <cmath>

#include "files/board_format.h"
#include "model/parameter.h"
#include "runtime/text.h"

namespace korvane {

namespace {

// The bound of parameter whose text is text: written with 6 significant digits (user ranges,
// and preset values of older files) or, with storageText, as the storage text of a real value.
bool boundFor(const Parameter* parameter, const std::string& text, bool storageText,
              double& bound) {
  if (parameter == nullptr || text.empty()) return false;
  const double candidates[] = {parameter->getMax(),        parameter->getMin(),
                               parameter->getDefaultMax(), parameter->getDefaultMin(),
                               parameter->getRangeMax(),   parameter->getRangeMin()};
  std::string stored;
  for (double candidate : candidates) {
    if (!std::isfinite(candidate)) continue;
    if (storageText) formatDouble(stored, candidate, true);
    if (formatGeneral(candidate) == text || (storageText && stored == text)) {
      bound = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace

double exactBoundOf(const Parameter* parameter, const char* text, double read) {
  double bound = 0.0;
  if (text == nullptr || !boundFor(parameter, text, false, bound)) return read;
  return bound;
}

std::string exactPresetValueText(const Parameter* parameter, const std::string& text) {
  if (parameter == nullptr || parameter->getValueKind() != kParameterReal) return text;
  double bound = 0.0;
  if (!boundFor(parameter, text, true, bound)) return text;
  // The shortest text that reads back as the same double.
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), bound);
  if (result.ec != std::errc()) return text;
  return std::string(buffer, result.ptr);
}

}  // namespace korvane
