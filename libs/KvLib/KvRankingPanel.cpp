/*
 * Stacks rows on a child list node and scrolls them by changing only that node's y, so the rows
 * keep their own positions while the list moves. Adding a row extends two running totals, the used
 * height and the furthest scroll position, and the touch code takes its bounds from the second. A
 * touch stops a running glide, moves drag the list one to one or more stiffly out of bounds, and
 * the release either flings it or brings it back. Each frame then hides the rows outside the panel
 * and draws the list through a clipping box.
 */
#include "KvLib/KvRankingPanel.h"

#include "KvLib/KvRankingList.h"
#include "engine/ActionEase.h"
#include "engine/Director.h"
#include "engine/IntervalActions.h"
#include "engine/Log.h"
#include "engine/Scissor.h"
#include "engine/Sprite.h"
#include "engine/TouchDispatcher.h"

#include <algorithm>
#include <cmath>

using namespace engine;

namespace {

// The list is looked up by this tag at each use and no pointer to it is kept, so another direct
// child of the panel must not carry the same tag.
constexpr int kTagList = 1000;
constexpr int kTagGlide = 1001;
constexpr float kTopMargin = 10;
// Past its bounds the list follows the finger a third as far.
constexpr float kRubberBand = 3;
// A release whose last move is at most this many points glides back inside the bounds, if needed.
constexpr int kFlingThreshold = 10;
constexpr float kReturnTime = 0.2f;
// A last move of 20 units glides 100 units in 0.4 seconds; if a bound cuts it short, the time
// drops to about 0.13 seconds.
constexpr float kFlingDistancePerPoint = 5;
constexpr float kFlingTimePerPoint = 1.0f / 50;
constexpr float kStopAtBoundTimeFactor = 1.0f / 3;

} // namespace

KvRankingPanel* KvRankingPanel::create(float scale, const Size& size, float gap) {
    return create(scale, scale, size, gap);
}

KvRankingPanel* KvRankingPanel::create(float sx, float sy, const Size& size, float gap) {
    auto* p = new KvRankingPanel;
    if (!p->initWithScales(sx, sy, nullptr, size, gap)) {
        p->release();
        return nullptr;
    }
    p->autorelease();
    return p;
}

KvRankingPanel* KvRankingPanel::create(Node* source, const Size& size, float gap) {
    auto* p = new KvRankingPanel;
    if (!p->initWithScales(1, 1, source, size, gap)) {
        p->release();
        return nullptr;
    }
    p->autorelease();
    return p;
}

bool KvRankingPanel::initWithScales(float sx, float sy, Node* source, const Size& size, float gap) {
    if (!LayerColor::initWithColor(Color4B{0, 0, 0, 0}, size.width, size.height))
        return false;
    KvRankingList* list = KvRankingList::create();
    list->setAnchorPoint({0, 0});
    list->setPosition(0, 0);
    list->setContentSize(size);
    addChild(list, 0, kTagList);
    initPanel();
    scaleX = sx;
    scaleY = sy;
    scaleSource = source;
    rowGap = gap;
    return true;
}

// Resets the totals and the drag state but removes no rows, and leaves scales, gap and touch
// priority alone. The height starts at the top margin because the first row is placed below it.
void KvRankingPanel::initPanel() {
    enableTouch = true;
    isDragging = false;
    touchStartY = 0;
    lastDelta = 0;
    lastY = 0;
    childCount = 0;
    maxPosition = 0;
    maxHeight = kTopMargin;
}

KvRankingList* KvRankingPanel::getList() const {
    return static_cast<KvRankingList*>(getChildByTag(kTagList));
}

// Returns the list's own vector by reference, so adding or removing rows changes what the caller
// is looking at. The static empty vector gives a valid reference when there is no list.
const std::vector<RefPtr<Node>>& KvRankingPanel::getRankChildren() const {
    static const std::vector<RefPtr<Node>> none;
    KvRankingList* list = getList();
    return list ? list->getChildren() : none;
}

float KvRankingPanel::getScrollPosition() const {
    KvRankingList* list = getList();
    return list ? list->getPositionY() : 0;
}

void KvRankingPanel::setScrollPosition(float y) {
    if (KvRankingList* list = getList())
        list->setPositionY(y);
}

// The source is held weakly: once it is gone the stored pair applies, which is 1 and 1 for a panel
// created from a source.
Vec2 KvRankingPanel::currentScale() const {
    if (Node* source = scaleSource.get())
        return {source->getScaleX(), source->getScaleY()};
    return {scaleX, scaleY};
}

float KvRankingPanel::touchScaleY() const {
    float s = currentScale().y;
    return s != 0 ? s : 1; // a source at scale 0 shows nothing to drag
}

// Places the row's centre below everything stacked so far, then grows the totals. With a panel 400
// high, a gap of 10 and rows of 100, the first row lands at 400 - (10 + 50) - 5 = 335 and the
// second at 225. The furthest position is then 230 - 400 = -170; it stays negative while the rows
// fit.
void KvRankingPanel::placeRow(Node* row) {
    float h = row->getContentSize().height;
    float top = getContentSize().height;
    row->setPosition(getContentSize().width / 2, top - (maxHeight + h / 2) - rowGap / 2);
    childCount += 1;
    maxHeight += h + rowGap;
    maxPosition = maxHeight - top;
}

// The checks come before placeRow, which would otherwise count a row that never joins the list.
void KvRankingPanel::addRankChild(Node* row) {
    if (!row || !getList())
        return;
    placeRow(row);
    getList()->addChild(row);
}

void KvRankingPanel::addRankChild(Node* row, int zOrder) {
    if (!row || !getList())
        return;
    placeRow(row);
    getList()->addChild(row, zOrder);
}

void KvRankingPanel::addRankChild(Node* row, int zOrder, int tag) {
    if (!row || !getList())
        return;
    placeRow(row);
    getList()->addChild(row, zOrder, tag);
}

void KvRankingPanel::removeRankChild(int index) {
    const auto& rows = getRankChildren();
    if (index < 0 || static_cast<size_t>(index) >= rows.size())
        return;
    removeRankChild(rows[static_cast<size_t>(index)].get());
}

// Takes the row's height plus one gap out of the totals and lifts the later rows by as much. The
// shift must run before removeChild, since it finds those rows by meeting the removed one in the
// list.
void KvRankingPanel::removeRankChild(Node* row) {
    KvRankingList* list = getList();
    if (!row || !list || row->getParent() != list)
        return;
    RefPtr<Node> keep(row);
    float step = row->getContentSize().height + rowGap;
    // The rows after it, in list order, close the gap.
    bool after = false;
    for (auto& r : list->getChildren()) {
        if (after)
            r->setPositionY(r->getPositionY() + step);
        else if (r.get() == row)
            after = true;
    }
    list->removeChild(row, true);
    childCount -= 1;
    maxPosition -= step;
    maxHeight -= step;
}

void KvRankingPanel::removeAllRankChild() {
    // Each removal keeps the heights right; the count ends at 0 rather than below it.
    while (!getRankChildren().empty())
        removeRankChild(0);
    childCount = 0;
}

void KvRankingPanel::setRankChild(int index) {
    const auto& rows = getRankChildren();
    if (index < 0 || static_cast<size_t>(index) >= rows.size())
        return;
    // This is the scroll position that would centre the row. In a 400-high panel with a furthest
    // position of 490, a row at y -105 gives 305 and is centred, one at -435 gives 635 and stops
    // at 490, and one at 335 gives -135 and scrolls to 0. The sign is tested on b because distance
    // has lost it.
    float b = getContentSize().height / 2 - rows[static_cast<size_t>(index)]->getPositionY();
    float distance = std::fabs(std::trunc(b));
    if (b > 0 && maxPosition > 0 && distance < maxPosition)
        setScrollPosition(distance);
    else if (b < 0)
        setScrollPosition(0);
    else if (maxPosition > 0 && maxPosition < distance)
        setScrollPosition(maxPosition);
}

// Reordering changes no heights, so the totals stay valid and only each row's y is worked out
// again, by the same formula as in placeRow.
void KvRankingPanel::moveRankChild(int from, int to) {
    KvRankingList* list = getList();
    size_t n = getRankChildren().size();
    if (!list || from < 0 || to < 0 || static_cast<size_t>(from) >= n || static_cast<size_t>(to) >= n)
        return;
    list->moveRow(static_cast<size_t>(from), static_cast<size_t>(to));
    // Stack the rows again from the top in their new order.
    float top = getContentSize().height;
    float used = kTopMargin;
    for (auto& r : list->getChildren()) {
        float h = r->getContentSize().height;
        r->setPositionY(top - (used + h / 2) - rowGap / 2);
        used += h + rowGap;
    }
}

void KvRankingPanel::swapRankChild(int a, int b) {
    KvRankingList* list = getList();
    size_t n = getRankChildren().size();
    if (!list || a < 0 || b < 0 || static_cast<size_t>(a) >= n || static_cast<size_t>(b) >= n || a == b)
        return;
    Node* ra = list->getChildren()[static_cast<size_t>(a)].get();
    Node* rb = list->getChildren()[static_cast<size_t>(b)].get();
    Vec2 pa = ra->getPosition();
    ra->setPosition(rb->getPosition());
    rb->setPosition(pa);
    list->swapRows(static_cast<size_t>(a), static_cast<size_t>(b));
}

Rect KvRankingPanel::rect() const {
    Size s = getContentSize();
    return {-s.width / 2, -s.height / 2, s.width, s.height};
}

Rect KvRankingPanel::getRect() const {
    Size s = getContentSize();
    Vec2 k = currentScale();
    return {-s.width * k.x / 2, -s.height * k.y / 2, s.width * k.x, s.height * k.y};
}

bool KvRankingPanel::containsTouchLocation(Touch* touch) const {
    return rect().containsPoint(convertTouchToNodeSpaceAR(touch));
}

void KvRankingPanel::setTouchPriority(int priority) {
    touchPriority = priority;
    if (!isRunning())
        return; // registers with it when it enters the stage
    TouchDispatcher& d = Director::shared().getTouchDispatcher();
    d.removeDelegate(this);
    d.addTargetedDelegate(this, touchPriority, false);
}

void KvRankingPanel::removeChildClean(Node* node) {
    if (!node)
        return;
    RefPtr<Node> keep(node);
    // A copy on purpose: each recursive call removes a child from this node, which would change
    // the vector under the loop.
    auto children = node->getChildren();
    for (auto& c : children) {
        removeChildClean(c.get());
    }
    node->removeAllChildrenWithCleanup(true);
    node->removeFromParentAndCleanup(true);
}

void KvRankingPanel::onEnter() {
    Director::shared().getTouchDispatcher().addTargetedDelegate(this, touchPriority, false);
    LayerColor::onEnter();
}

void KvRankingPanel::onExit() {
    Director::shared().getTouchDispatcher().removeDelegate(this);
    LayerColor::onExit();
}

// The panel does not swallow touches, so the rows beneath the finger can receive the same one.
// Only finger 0 drags, and it first stops a glide so that the list is taken over where it stands.
bool KvRankingPanel::touchBegan(Touch* touch) {
    Node* parent = getParent();
    if (!parent || !enableTouch || !boundingBox().containsPoint(parent->convertTouchToNodeSpace(touch)))
        return false;
    if (touch->getID() != 0)
        return true; // a second finger: held, and otherwise ignored
    if (!containsTouchLocation(touch)) {
        isDragging = false;
        return false;
    }
    if (KvRankingList* list = getList())
        list->stopActionByTag(kTagGlide);
    isDragging = true;
    lastDelta = 0;
    touchStartY = lastY = touch->getLocation().y / touchScaleY();
    return true;
}

void KvRankingPanel::touchMoved(Touch* touch) {
    if (!enableTouch || touch->getID() != 0 || !isDragging)
        return;
    float y = touch->getLocation().y / touchScaleY();
    // A finger moving up gives a negative delta, which raises the position and shows later rows.
    // Out of bounds the stored delta itself is divided, so a last move of 30 counts as 10 and is
    // too small to fling. When the rows fit, position 0 already exceeds the negative maximum and
    // the drag is stiff from the start.
    lastDelta = lastY - y;
    float position = getScrollPosition();
    if (position < 0 || position > maxPosition)
        lastDelta /= kRubberBand;
    setScrollPosition(position - lastDelta);
    lastY = y;
}

void KvRankingPanel::touchEnded(Touch* touch) {
    if (!enableTouch || touch->getID() != 0 || !isDragging)
        return;
    lastY = touch->getLocation().y / touchScaleY();
    float position = getScrollPosition();
    // Fractions are dropped first, so a last move of 10.9 still counts as 10 and does not fling.
    int c = std::abs(static_cast<int>(std::trunc(lastDelta)));
    if (c <= kFlingThreshold) {
        if (position < 0)
            glideTo(0, kReturnTime, false);
        else if (position > maxPosition)
            glideTo(std::max(maxPosition, 0.0f), kReturnTime, false);
        return;
    }
    float distance = kFlingDistancePerPoint * c;
    float time = kFlingTimePerPoint * c;
    float target;
    if (lastDelta > 0) {
        target = position - distance;
    } else if (maxPosition < 0) {
        // The target already lies on the bound here, so the clamp below leaves it alone and the
        // time is shortened only once.
        target = 0;
        time *= kStopAtBoundTimeFactor;
    } else {
        target = position + distance;
    }
    // A fling that would pass a bound stops at it, sooner. So does one that does not reach it: a list
    // pulled beyond one bound and flicked back not far enough ends at that bound rather than held out
    // of it with a gap until the next touch.
    const float lowest = 0, highest = std::max(maxPosition, 0.0f);
    if (target < lowest || target > highest) {
        target = std::clamp(target, lowest, highest);
        time *= kStopAtBoundTimeFactor;
    }
    glideTo(target, time, true);
}

void KvRankingPanel::touchCancelled(Touch*) {}

void KvRankingPanel::glideTo(float y, float seconds, bool easeOut) {
    KvRankingList* list = getList();
    if (!list)
        return;
    // One glide at a time: two would both set the list's position. The tag goes on the outermost
    // action, the one that runs, so that a touch can stop it.
    list->stopActionByTag(kTagGlide);
    ActionInterval* move = MoveTo::create(seconds, {0, y});
    Action* glide = easeOut ? static_cast<Action*>(EaseExponentialOut::create(move)) : move;
    glide->setTag(kTagGlide);
    list->runAction(glide);
}

// A row counts as shown while its position, shifted by the scroll, is within half its height of
// the panel. At position 110 in a 400-high panel, rows of 100 show from y -160 to 340. This sets
// the flag of every row at each visit, so hiding a row with setVisible does not last.
void KvRankingPanel::updateRowVisibility() {
    Size panel = getContentSize();
    float position = getScrollPosition();
    for (auto& row : getRankChildren()) {
        float h = row->getContentSize().height;
        Vec2 p = row->getPosition();
        bool shown = p.x >= 0 && p.x <= panel.width && p.y >= -h / 2 - position &&
                     p.y <= panel.height + h / 2 - position;
        row->setVisible(shown);
    }
}

// Draws the list and the panel's own fill only; other nodes added directly to the panel do not
// appear. The clipping box takes its size from currentScale and its centre from the world
// transform.
void KvRankingPanel::visit(Renderer& renderer, const AffineTransform& parentToWorld) {
    if (!m_visible)
        return;
    AffineTransform world = parentToWorld.concat(nodeToParentTransform());
    // Decided before drawing, so a row that scrolls in shows in the same frame.
    updateRowVisibility();
    Size s = getContentSize();
    Vec2 centre = world.apply({s.width / 2, s.height / 2});
    Rect box = getRect();
    box.origin = box.origin + centre;
    ScissorScope clip(renderer, box);
    if (KvRankingList* list = getList())
        list->visit(renderer, world);
    else
        log("KvRankingPanel", LogLevel::Warn, "Node NULL");
    draw(renderer, world);
}
