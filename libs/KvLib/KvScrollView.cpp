/*
 * Wraps one scrolling panel of the view's own size in a transparent layer and passes the row,
 * touch and scroll calls on to it. The factories differ only in where the scales come from; they
 * share one init and release the view when it fails. Because no factory hands out a view without a
 * panel, the forwarding calls use the panel pointer without a null check.
 */
#include "KvLib/KvScrollView.h"

#include "KvLib/KvRankingList.h"
#include "KvLib/KvRankingPanel.h"

using namespace engine;

namespace {
constexpr int kTagPanel = 2000;
}

KvScrollView* KvScrollView::create(float scale, const Size& size, float gap) {
    return create(scale, scale, size, gap);
}

KvScrollView* KvScrollView::create(float sx, float sy, const Size& size, float gap) {
    auto* v = new KvScrollView;
    if (!v->initView(sx, sy, nullptr, size, gap)) {
        v->release();
        return nullptr;
    }
    v->autorelease();
    return v;
}

KvScrollView* KvScrollView::create(Node* source, const Size& size, float gap) {
    auto* v = new KvScrollView;
    // The 1s are only stored beside the source; with a source set, the panel is made from the node
    // and not from these numbers.
    if (!v->initView(1, 1, source, size, gap)) {
        v->release();
        return nullptr;
    }
    v->autorelease();
    return v;
}

bool KvScrollView::initView(float sx, float sy, Node* source, const Size& size, float gap) {
    if (!LayerColor::initWithColor(Color4B{255, 255, 255, 0}, size.width, size.height))
        return false;
    // Both settings are needed for setPosition to place the view by its centre: the anchor picks
    // the point, and the flag makes the layer heed it.
    setAnchorPoint({0.5f, 0.5f});
    ignoreAnchorPointForPosition(false);
    scaleSource = source;
    scaleX = sx;
    scaleY = sy;
    KvRankingPanel* p =
        source ? KvRankingPanel::create(source, size, gap) : KvRankingPanel::create(sx, sy, size, gap);
    if (!p)
        return false;
    p->setPosition(0, 0);
    addChild(p, 0, kTagPanel);
    // Set last, when the child list holds the panel; this pointer does not own it.
    panel = p;
    return true;
}

void KvScrollView::addChildNode(Node* row) {
    panel->addRankChild(row);
}
void KvScrollView::addChildNode(Node* row, int zOrder) {
    panel->addRankChild(row, zOrder);
}
void KvScrollView::addChildNode(Node* row, int zOrder, int tag) {
    panel->addRankChild(row, zOrder, tag);
}
void KvScrollView::removeRowIndex(int index) {
    panel->removeRankChild(index);
}
void KvScrollView::removeRowNode(Node* row) {
    panel->removeRankChild(row);
}
void KvScrollView::removeAllRowNode() {
    panel->removeAllRankChild();
}
void KvScrollView::setRowIndex(int index) {
    panel->setRankChild(index);
}
void KvScrollView::moveRowIndex(int from, int to) {
    panel->moveRankChild(from, to);
}
void KvScrollView::swapRowIndex(int a, int b) {
    panel->swapRankChild(a, b);
}
const std::vector<RefPtr<Node>>& KvScrollView::getChildrenNode() const {
    return panel->getRankChildren();
}
Vec2 KvScrollView::getOffset() const {
    return {0, panel->getScrollPosition()};
}
Rect KvScrollView::getViewRect() const {
    return panel->getRect();
}
bool KvScrollView::containsTouchLocation(Touch* touch) const {
    return panel->containsTouchLocation(touch);
}
void KvScrollView::setEnableTouch(bool flag) {
    panel->setEnableTouch(flag);
}
void KvScrollView::setPanelTouchPriority(int priority) {
    panel->setTouchPriority(priority);
}
