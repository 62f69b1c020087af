#pragma once

#include "engine/Geometry.h"

#include <string>

namespace engine {
class Node;
}

// What scripted play looks for on screen, and the scene dump. Everything reads the running scene of the
// director; positions are in the 960 x 640 design space, fitted to the window as every screen fits it.
namespace scenequery {

enum class Kind {
    Text,  // a label whose text contains the value
    Frame, // a sprite showing the sheet frame or the image file named by the value
    Layer, // a node whose class name is the value
};

// The topmost node of that kind matching value that is visible: it and every ancestor shown, on the
// window, and (labels and sprites) not fully transparent. Null when there is none.
engine::Node* findTopmost(Kind kind, const std::string& value);

// The node's content rectangle in window points.
engine::Rect windowBox(const engine::Node* node);

// The design space and the window.
engine::Vec2 designToWindow(engine::Vec2 design);
engine::Rect windowToDesign(const engine::Rect& window);

// The image file a sprite shows, as the game named it (relative to the resource or writable folder
// it came from); "" for a sprite showing a sheet frame, a label or nothing.
std::string imageFileOf(const engine::Node* node);

// The running scene as JSON: one object per node with "class", "tag", "z", "visible", "box" (design
// x, y, width, height), "frame" or "image" for sprites, "text" for labels, "touch" (registered with
// the touch dispatcher) and "children" in drawing order.
std::string dumpScene();

} // namespace scenequery
