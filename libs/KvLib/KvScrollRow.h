#pragma once

#include "engine/Sprite.h"

#include <string>

// A plain sprite for list rows. Each factory returns an autoreleased row or null.
class KvScrollRow : public engine::Sprite {
public:
    const char* className() const override { return "KvScrollRow"; }
    static KvScrollRow* create();
    static KvScrollRow* create(const std::string& imageFile);
    static KvScrollRow* createWithSpriteFrame(engine::SpriteFrame* frame);
    // Logs "Invalid spriteFrameName: NAME" when the cache has no such frame.
    static KvScrollRow* createWithSpriteFrameName(const std::string& frameName);
};
