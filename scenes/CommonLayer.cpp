#include "scenes/CommonLayer.h"

#include "KvLib/KvButtonSprite.h"
#include "core/Helpers.h"
#include "engine/ActionEase.h"
#include "engine/Director.h"
#include "engine/IntervalActions.h"

#include <algorithm>

using namespace engine;

namespace {
constexpr float kDesignWidth = 960;
constexpr float kDesignHeight = 640;
constexpr float kLoadingQuarterTime = 0.6f;
constexpr float kLoadingHalfTime = 0.5f;
} // namespace

CommonLayer* CommonLayer::create() {
    return createLayer<CommonLayer>();
}

bool CommonLayer::init() {
    if (!LayerColor::initWithColor(Color4B{0, 0, 0, 0}))
        return false;
    layoutFactor = 1.0f;
    indicator = nullptr;
    designWidth = kDesignWidth;
    designHeight = kDesignHeight;

    Node* content = Node::create();
    content->setContentSize({designWidth, designHeight});
    content->setAnchorPoint({0.5f, 0.5f});
    Size layer = getContentSize();
    content->setPosition(layer.width * 0.5f, layer.height * 0.5f);
    addChild(content);
    contentNode = content;

    Size win = Director::shared().getWinSize();
    scaleFactor = std::min(win.width / designWidth, win.height / designHeight);
    contentNode->setScale(scaleFactor);
    return true;
}

void CommonLayer::setVisibleTrue(Node* node) {
    if (node)
        node->setVisible(true);
}

void CommonLayer::setVisibleFalse(Node* node) {
    if (node)
        node->setVisible(false);
}

void CommonLayer::setButtonEnableTrue(Node* node) {
    if (auto* button = dynamic_cast<KvButtonSprite*>(node))
        button->setEnable(true);
}

void CommonLayer::setButtonEnableFalse(Node* node) {
    if (auto* button = dynamic_cast<KvButtonSprite*>(node))
        button->setEnable(false);
}

void CommonLayer::destroy(Node* node) {
    if (node)
        node->removeFromParentAndCleanup(true);
}

void CommonLayer::onLoading(Node* node) {
    if (!node)
        return;
    node->runAction(RepeatForever::create(Sequence::create({
        EaseSineIn::create(RotateBy::create(kLoadingQuarterTime, 90)),
        RotateBy::create(kLoadingHalfTime, 180),
        EaseSineOut::create(RotateBy::create(kLoadingQuarterTime, 90)),
    })));
}

Rect CommonLayer::convertToScaledBoungingBox(const Rect& rect) {
    float s = getScreenRate();
    return {rect.origin.x * s, rect.origin.y * s, rect.size.width * s, rect.size.height * s};
}
