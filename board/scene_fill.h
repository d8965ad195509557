#pragma once
// Fills a Scene for the group it shows, as the board window does after a
// group switch: the bodies of the group's modules (in UID order), the fixed
// connectors of the group's own ports along the top (inputs) and bottom
// (outputs), the cables of its links (a cable missing an end is dropped), and
// the connector layout.

namespace korvane {

class Cable;
class Scene;
struct ZimbleLink;

void populateScene(Scene* scene);

// A Cable for the link on the Scene; when it finds no connector at one of its
// ends it is taken out and deleted. The cable, or null.
Cable* addCableToScene(Scene* scene, const ZimbleLink& link);

}  // namespace korvane
