#include "ui/GalleryView.h"

#include "engine/Director.h"
#include "engine/TouchDispatcher.h"

#include <algorithm>
#include <cmath>

using namespace engine;

namespace {

constexpr int kGalleryTouchPriority = -128;
constexpr float kPictureY = 190;
constexpr float kDragFactor = 0.7f;      // of the finger's last move, per frame
constexpr float kMaxSpeed = 70;          // points per frame
constexpr float kSnapSpeed = 1000;       // points per second
constexpr float kCancelTapDistance = 50; // a drag this far from where it began is no tap
constexpr Color3B kGrey{120, 120, 120};
// Positions are sums of floats; "in the middle" allows for their rounding, far below a pixel.
constexpr float kMiddleTolerance = 1e-3f;

bool finite(Vec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

} // namespace

GalleryView* GalleryView::create(const Size& size) {
    auto* g = new GalleryView;
    if (!g->initWithColor(Color4B{0, 0, 0, 0}, size.width, size.height)) {
        g->Ref::release();
        return nullptr;
    }
    g->autorelease();
    return g;
}

void GalleryView::addTheme(ThemeSprite* item) {
    if (!item)
        return;
    item->setVisible(false);
    addChild(item, 0, getThemeCount());
    themes.emplace_back(item);
}

void GalleryView::removeThemeAtIndex(int index) {
    if (index < 0 || index >= getThemeCount())
        return;
    RefPtr<ThemeSprite> item = themes[static_cast<size_t>(index)];
    themes.erase(themes.begin() + index);
    item->removeFromParentAndCleanup(true);
    // The shorter row's bound holds from the next frame on: with last frame's, the row would first
    // show past its last picture and then jump back under a snap aimed before the jump.
    if (minOffset != 0)
        minOffset = lastCentredOffset();
}

void GalleryView::insertThemeAtIndex(int index, ThemeSprite* item) {
    if (!item)
        return;
    index = std::clamp(index, 0, getThemeCount());
    item->setVisible(false);
    addChild(item, 0, index);
    themes.emplace(themes.begin() + index, item);
    if (minOffset != 0)
        minOffset = lastCentredOffset();
}

ThemeSprite* GalleryView::getThemeAtIndex(int index) const {
    return index >= 0 && index < getThemeCount() ? themes[static_cast<size_t>(index)].get() : nullptr;
}

float GalleryView::lastCentredOffset() const {
    float total = 0;
    for (auto& item : themes)
        total += item->getContentSize().width + spacing;
    float lastWidth = themes.empty() ? 0 : themes.back()->getContentSize().width;
    return getContentSize().width / 2 - total + spacing + lastWidth / 2;
}

void GalleryView::setIndex(int index) {
    if (index < 0 || index >= getThemeCount())
        return;
    float offset = getContentSize().width / 2 - themes[0]->getContentSize().width / 2;
    for (int j = 0; j < index; ++j)
        offset -= themes[static_cast<size_t>(j)]->getContentSize().width + spacing;
    scrollOffset = offset;
    isAutoMoving = false;
    centerIndex = index;
    pendingMove = 0;
    velocity = 0;
}

void GalleryView::moveToLeft() {
    // The centre picture may have been taken out since it was centred; the next frame finds another.
    if (centerIndex < 1 || centerIndex >= getThemeCount())
        return;
    velocity = 0;
    isAutoMoving = true;
    pendingMove += themes[static_cast<size_t>(centerIndex)]->getContentSize().width + spacing;
}

void GalleryView::moveToRight() {
    if (centerIndex + 1 >= getThemeCount())
        return;
    velocity = 0;
    isAutoMoving = true;
    pendingMove -= themes[static_cast<size_t>(centerIndex)]->getContentSize().width + spacing;
}

void GalleryView::didScrollEnded() {
    ThemeSprite* middle = center.get();
    for (auto& item : themes) {
        Sprite* head = item->headSprite.get();
        if (item.get() == middle && !item->isLocked && head) {
            item->setColor(colors::white);
            head->setColor(colors::white);
            item->runHeadAnimation();
            item->setEnable(true);
        } else if (head) {
            item->setColor(kGrey);
            head->setColor(kGrey);
            item->stopHeadAnimation();
        }
    }
}

void GalleryView::update(float dt) {
    if (!isEnabled)
        return;
    const float width = getContentSize().width;

    // 1. The finger, or the glide that follows it.
    if (isTouching) {
        isAutoMoving = false;
        pendingMove = kNoMove;
    } else {
        if (velocity > 0) {
            scrollOffset += velocity;
            velocity -= 1;
        }
        if (velocity < 0) {
            scrollOffset += velocity;
            velocity += 1;
        }
        if (velocity == 0 && pendingMove != kNoMove) {
            if (isAutoMoving)
                didScrollEnded();
            else
                isAutoMoving = true;
        }
    }

    // 2. The snap or arrow move.
    if (isAutoMoving && pendingMove != kNoMove) {
        float step = kSnapSpeed * dt;
        if (pendingMove >= step) {
            pendingMove -= step;
            scrollOffset += step;
            if (scrollOffset >= maxOffset) {
                pendingMove = kNoMove;
                isAutoMoving = false;
            }
        } else if (pendingMove <= -step) {
            scrollOffset -= step;
            pendingMove += step;
            if (scrollOffset <= minOffset) {
                pendingMove = kNoMove;
                isAutoMoving = false;
            }
        } else {
            scrollOffset += pendingMove;
            pendingMove = 0;
        }
    }

    // 3. A move that has arrived.
    if (pendingMove == 0) {
        pendingMove = kNoMove;
        isAutoMoving = false;
    }

    // 4, 5. The bounds: the first picture centred at most, the last one at least (last frame's value).
    maxOffset = themes.empty() ? width / 2 : width / 2 - themes.front()->getContentSize().width / 2;
    if (scrollOffset > maxOffset)
        scrollOffset = maxOffset;
    else if (minOffset != 0 && scrollOffset < minOffset)
        scrollOffset = minOffset;

    // 6. Layout, the centre picture and the nearest distance to the middle.
    float x = scrollOffset;
    for (size_t i = 0; i < themes.size(); ++i) {
        ThemeSprite* item = themes[i].get();
        float w = item->getContentSize().width;
        float c = x + w / 2;
        x += w + spacing;
        if (c < -w / 2 || c > width + w / 2) {
            item->setVisible(false);
            continue;
        }
        item->setVisible(true);
        item->setPosition(c, kPictureY);
        if (std::fabs(c - width / 2) <= kMiddleTolerance) {
            // The index is taken again even for the same picture: pictures before it may have been
            // taken out, and the arrows move from it.
            centerIndex = static_cast<int>(i);
            if (item != center.get()) {
                center = item;
                didScrollEnded();
            }
            if (ThemeSprite* middle = center.get())
                middle->setEnable(true);
        } else {
            item->setEnable(false);
        }
        if (!isAutoMoving && pendingMove != 0) {
            float distance = width / 2 - c;
            if (pendingMove == kNoMove || std::fabs(distance) < std::fabs(pendingMove))
                pendingMove = distance;
        }
    }

    // 7.
    minOffset = lastCentredOffset();
}

void GalleryView::onEnter() {
    Director::shared().getTouchDispatcher().addTargetedDelegate(this, kGalleryTouchPriority, false);
    LayerColor::onEnter();
    scheduleUpdate();
}

void GalleryView::onExit() {
    Director::shared().getTouchDispatcher().removeDelegate(this);
    LayerColor::onExit();
}

bool GalleryView::touchBegan(Touch* touch) {
    Node* parent = getParent();
    if (!isEnabled || !parent || !boundingBox().containsPoint(parent->convertTouchToNodeSpace(touch)))
        return false;
    isTouching = true;
    touchStart = convertTouchToNodeSpace(touch);
    return true;
}

void GalleryView::touchMoved(Touch* touch) {
    Vec2 now = convertTouchToNodeSpace(touch);
    Vec2 before = convertToNodeSpace(touch->getPreviousLocation());
    if (!finite(now) || !finite(before))
        return; // shrunk to nothing under the finger
    float dx = now.x - before.x;
    velocity = kDragFactor * dx;
    scrollOffset += dx;
    ThemeSprite* middle = center.get();
    if ((std::fabs(now.x - touchStart.x) > kCancelTapDistance ||
         std::fabs(now.y - touchStart.y) > kCancelTapDistance) &&
        middle && !middle->isLocked)
        middle->forceCancel();
}

void GalleryView::endDrag() {
    isTouching = false;
    velocity = std::clamp(std::round(velocity), -kMaxSpeed, kMaxSpeed);
}

void GalleryView::touchEnded(Touch*) {
    endDrag();
}

// A cancelled drag ends like a release: a gallery left "touched" would never snap, and with no picture
// in the middle none could be tapped.
void GalleryView::touchCancelled(Touch*) {
    endDrag();
}
