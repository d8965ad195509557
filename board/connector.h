#pragma once
// The board object of one port: a small square in the colour of the port's kind, a child of its
// module's Body, or, for the ports of the group shown in the board window, a fixed child of the
// Scene (a group input appears as an output-side Connector and a group output as an input-side
// one). A Connector knows the Cables attached to it (not owned) and detaches itself from them
// when it is deleted. GUI thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "board/gl_object.h"

namespace korvane {

class Cable;
class Scene;
class Zimble;

// Sides of a port.
inline constexpr uint32_t kConnectorInput = 0;   // a cable ends here
inline constexpr uint32_t kConnectorOutput = 1;  // a cable starts here

class Connector : public GLObject {
 public:
  // The module is the parent Body's module, or the Scene's shown group when the parent is the
  // Scene.
  Connector(GLObject* parent, double width, double height, uint32_t side, int32_t kind,
            int32_t portNumber, int32_t indexInKind, BoardPoint position);
  // With the module given explicitly (the fixed Connectors of the shown group).
  Connector(GLObject* parent, Zimble* module, double width, double height, uint32_t side,
            int32_t kind, int32_t portNumber, int32_t indexInKind, BoardPoint position);
  ~Connector() override;

  void setSelected(bool selected) override;
  void setHovered(bool hovered) override;
  void applySkin() override;
  void collectSelected(std::vector<GLObject*>& list, int filter) override;
  void render(RenderContext& context) override;
  void drawScaled(float ratio, RenderContext& context) override;
  void hit(double x, double y, std::vector<GLObject*>& list) override;
  void hitBox(double x0, double y0, double x1, double y1, std::vector<GLObject*>& list) override;

  // Sets the screen rectangle as a drawing in the frame would, without drawing.
  void placeOnScreen(const RenderContext& context);
  // Lights (or unlights) the Connector for a selected cable: it shows its hover colour and
  // keeps it while the pointer passes, without touching the status bar.
  void setLit(bool lit);
  void addCable(Cable* cable);
  // Forgets the cable; unless fixed, also clears the hover as setLit(false) does.
  void removeCable(int32_t cableId);
  // Appends the attached cables in id order.
  void getCables(std::vector<Cable*>& list) const;
  size_t getCableCount() const { return cables_.size(); }

  uint32_t getSide() const { return side_; }
  int32_t getKind() const { return kind_; }
  int32_t getPortNumber() const { return portNumber_; }
  int32_t getIndexInKind() const { return indexInKind_; }
  Zimble* getModule() const { return module_; }
  double getWidth() const { return width_; }
  double getHeight() const { return height_; }
  bool isLit() const { return holdHover_; }

  // The status text of a port: its name from the module's port list (the Connector's own side
  // on a Body, the other side on the Scene), else the kind word and "input" or "output".
  std::string portText() const;

  // Leaves the index of the Scene (see Scene::findConnector); done when the Connector or its
  // Body is taken out of the Scene, and on deletion.
  void leaveSceneIndex();

 private:
  void takeKindColours();

  double width_;
  double height_;
  uint32_t side_;
  int32_t kind_;
  int32_t portNumber_;
  int32_t indexInKind_;
  Zimble* module_ = nullptr;
  std::map<int32_t, Cable*> cables_;
  bool holdHover_ = false;
  bool quietHover_ = false;
  Scene* indexScene_ = nullptr;  // the Scene indexing the Connector, null when none
  Scene* viewScene_ = nullptr;   // the Scene whose view index draws it (a Connector of its own)
  std::string indexUID_;          // the module UID it is indexed under
};

// The skin colour ids of a port kind: normal, selected, hover, for connectors and for cables;
// false for a kind outside 0-4.
bool connectorColourIds(int32_t kind, int32_t ids[3]);
bool cableColourIds(int32_t kind, int32_t ids[3]);

// The name of a port kind as the hover texts write it ("Sample ", "MIDI ", ...); empty for an
// unknown kind.
const char* portKindWord(int32_t kind);

}  // namespace korvane
