#pragma once

#include "tools/assetgen/Canvas.h"
#include "tools/assetgen/Manifest.h"

#include <string>

// The look of every generated picture: one function per manifest style, one colour family per kind
// of element (buttons green unless told, panels violet, bars slate, icons gold, glyphs by their set).
namespace assetgen {

// The picture of a frame or image entry, at the entry's size. Empty and *error set for an unknown style.
Image drawArt(const Entry& entry, Fonts& fonts, std::string* error);

// One number-sprite glyph: the character, the set's height, its own width plus the entry's padding.
Image drawGlyph(const Entry& entry, Fonts& fonts, std::string* error);

// Named colours of the manifest ("gold", "sky" ...); false when the name is unknown.
bool namedColour(const std::string& name, Rgba* out);

// The colour family of machine n (1-based): one hue per machine.
Rgba machineColour(int machine);

} // namespace assetgen
