/*
 * Builds sprite rows for lists and hands them out only once their init has succeeded: the
 * factories pass the new row and init's result through one shared helper, which settles ownership.
 */
#include "KvLib/KvScrollRow.h"

#include "engine/Log.h"
#include "engine/SpriteFrameCache.h"

namespace {
KvScrollRow* finish(KvScrollRow* row, bool ok) {
    if (!ok) {
        row->release();
        return nullptr;
    }
    row->autorelease();
    return row;
}
} // namespace

KvScrollRow* KvScrollRow::create() {
    auto* row = new KvScrollRow;
    return finish(row, row->init());
}

KvScrollRow* KvScrollRow::create(const std::string& imageFile) {
    auto* row = new KvScrollRow;
    return finish(row, row->initWithFile(imageFile));
}

KvScrollRow* KvScrollRow::createWithSpriteFrame(engine::SpriteFrame* frame) {
    if (!frame)
        return nullptr;
    auto* row = new KvScrollRow;
    return finish(row, row->initWithSpriteFrame(frame));
}

KvScrollRow* KvScrollRow::createWithSpriteFrameName(const std::string& frameName) {
    engine::SpriteFrame* frame = engine::SpriteFrameCache::shared().spriteFrameByName(frameName);
    // A missing name is logged here, because createWithSpriteFrame returns null for a null frame
    // without a word.
    if (!frame) {
        engine::log("KvScrollRow", engine::LogLevel::Warn, "Invalid spriteFrameName: %s", frameName.c_str());
        return nullptr;
    }
    return createWithSpriteFrame(frame);
}
