#pragma once
// Stand-in for a board element whose module kind cannot be built here (the polyphonic and
// rate-adapter groups while no AdapterFactory is installed): it keeps the element whole, offers
// the ports the element's inner group declares so that the cables of the board still connect,
// processes nothing, and writes the element back unchanged when the board is saved.

#include <memory>
#include <string>

#include "model/unknown_zimble.h"
#include "model/zimble.h"

class TiXmlElement;

namespace korvane {

class KeptElementZimble : public Zimble {
 public:
  static constexpr char kTypeId[] = "com.korvane.KeptElement";

  // Copies the element; ports from the "Channel" elements of its first "ZimbleGroup" child.
  explicit KeptElementZimble(const TiXmlElement& element);
  ~KeptElementZimble() override;

  void process() override {}
  // The kept element, written at level with the current id in place of the saved one.
  void appendElement(std::string& out, int level) const;
  const std::string& elementName() const { return elementName_; }

 private:
  std::unique_ptr<TiXmlElement> element_;
  std::string elementName_;
};

// The element of a module whose kind cannot be made here, as the board held it: the placeholder
// carries it so that the board writer gives back every child and attribute unchanged.
class KeptZimbleElement : public KeptBoardElement {
 public:
  explicit KeptZimbleElement(const TiXmlElement& element);
  ~KeptZimbleElement() override;
  const TiXmlElement& element() const { return *element_; }

 private:
  std::unique_ptr<TiXmlElement> element_;
};

}  // namespace korvane
