#pragma once

#include "engine/Geometry.h"

#include <array>
#include <cstdint>

namespace engine {
class Layer;
class Node;
class Touch;
} // namespace engine

// What the overlays share: the panel's pop-in and the modal touch handling of a whole-screen layer.
namespace OverlaySupport {

inline constexpr int kTouchPriority = -128;
inline constexpr uint8_t kBackdropOpacity = 100; // the dark veil over the screen below

struct PopStep {
    float seconds;
    float scale;
};
// Scale steps from 0, while the panel fades to full opacity in kPopInFadeSeconds.
inline constexpr std::array<PopStep, 3> kPopIn = {{{0.15f, 1.1f}, {0.1f, 0.95f}, {0.1f, 1.0f}}};
inline constexpr float kPopInFadeSeconds = 0.3f;

// Starts the panel at scale 0 and runs the pop-in on it.
void popIn(engine::Node* panel);

// The overlay registers as a swallowing modal receiver at priority -128 when it enters the stage, so
// nothing drawn beneath it gets a touch, and unregisters when it leaves.
void enterModal(engine::Layer* layer);
void exitModal(engine::Layer* layer);
// Whether the touch lies inside the layer's bounds (its parent's space): the touches it swallows.
bool touchInside(const engine::Layer* layer, const engine::Touch* touch);

} // namespace OverlaySupport
