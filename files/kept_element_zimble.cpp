#include "files/kept_element_zimble.h"

#include <tinyxml.h>

#include <cstring>

#include "files/xml_text.h"

namespace korvane {

KeptElementZimble::KeptElementZimble(const TiXmlElement& element)
    : element_(std::make_unique<TiXmlElement>(element)), elementName_(element.Value()) {
  setTypeId(kTypeId);
  setTypeName(elementName_);
  setEditorKind(2);
  setFlags(getFlags() & ~kFlagPresets);
  // First index 0 is input, 1 output. Two "samples" channels with direction "input" and one "midi"
  // channel with "output" give counts[0][Sample] = 2 and counts[1][MIDI] = 1.
  uint32_t counts[2][kPortKindCount] = {};
  if (const TiXmlElement* inner = element.FirstChildElement("ZimbleGroup")) {
    for (const TiXmlElement* c = inner->FirstChildElement("Channel"); c != nullptr;
         c = c->NextSiblingElement("Channel")) {
      const std::string type = attributeText(c, "type");
      // Any type text not listed below counts as Magnitude, and any direction other than "input"
      // as output.
      PortKind kind = PortKind::Magnitude;
      if (type == "samples") kind = PortKind::Sample;
      if (type == "midi") kind = PortKind::MIDI;
      if (type == "discrete") kind = PortKind::Discrete;
      if (type == "frequencies") kind = PortKind::Frequency;
      const int side = attributeText(c, "direction") == "input" ? 0 : 1;
      ++counts[side][toInt(kind)];
    }
  }
  for (int k = 0; k < kPortKindCount; ++k) {
    setPortCounts(PortKind(k), counts[0][k], counts[1][k]);
  }
}

// Defined here because the header only declares TiXmlElement, and unique_ptr needs the complete
// type to delete it.
KeptElementZimble::~KeptElementZimble() = default;

void KeptElementZimble::appendElement(std::string& out, int level) const {
  // The id goes into a copy, so the kept element stays as it was read.
  TiXmlElement copy(*element_);
  copy.SetAttribute("id", getUID().c_str());
  korvane::appendElement(out, &copy, level);
}

KeptZimbleElement::KeptZimbleElement(const TiXmlElement& element)
    : element_(std::make_unique<TiXmlElement>(element)) {}

KeptZimbleElement::~KeptZimbleElement() = default;

}  // namespace korvane
