#pragma once
// The colour-attribute interface through which a colour scheme reaches
// controls and draw shapes: colorsChanged gets a map from attribute name
// ("backgroundColor", "fontColor", "fillColor", ...) to colour, and
// attributesChanged a map from attribute name to text (as "image").

#include <map>
#include <string>

#include "toolkit/base_types.h"

namespace VSTGUI {

using ColorMap = std::map<std::string, CColor>;
using AttributeMap = std::map<std::string, std::string>;

class CZ01ColorChangeListener {
 public:
  virtual ~CZ01ColorChangeListener() = default;
  virtual void colorsChanged(const ColorMap& colors) = 0;
  virtual void colorsReset() {}
  virtual void attributesChanged(const AttributeMap& attributes) { (void)attributes; }

  // Attribute names kept for the scheme's users; empty by default.
  std::string colorAttributeName1;
  std::string colorAttributeName2;
};

}  // namespace VSTGUI
