#pragma once

#include "engine/Layer.h"
#include "engine/RefPtr.h"

#include <vector>

class KvRankingList;

// The inside of a scroll view: takes the touches, keeps the bookkeeping of the rows and draws its list
// clipped to its rectangle. Rows are stacked from the top of the list, `rowGap` apart, under a 10-point
// top margin; the scroll position is the list's y (0 shows the top, larger values rows further down).
//
// Touch y values are divided by the y scale (the scale source's when one is set), so a drag moves the
// list as far as the finger in list units; `scaleX` and `scaleY` also size the clipping box in screen
// points, which is why screens pass their screen scale.
class KvRankingPanel : public engine::LayerColor {
public:
    const char* className() const override { return "KvRankingPanel"; }
    static KvRankingPanel* create(float scale, const engine::Size& size, float gap);
    static KvRankingPanel* create(float scaleX, float scaleY, const engine::Size& size, float gap);
    static KvRankingPanel* create(engine::Node* scaleSource, const engine::Size& size, float gap);

    void initPanel();

    void addRankChild(engine::Node* row);
    void addRankChild(engine::Node* row, int zOrder);
    void addRankChild(engine::Node* row, int zOrder, int tag);
    // Remove a row with clean-up and move the rows after it up into its place.
    void removeRankChild(int index);
    void removeRankChild(engine::Node* row);
    void removeAllRankChild();
    // Scrolls so that the row sits in the middle, as far as the bounds allow.
    void setRankChild(int index);
    void moveRankChild(int from, int to);
    void swapRankChild(int a, int b);
    const std::vector<engine::RefPtr<engine::Node>>& getRankChildren() const;
    KvRankingList* getList() const;

    float getMaxPosition() const { return maxPosition; }
    float getMaxHeight() const { return maxHeight; }
    float getChildCount() const { return childCount; }
    void setMaxPosition(float value) { maxPosition = value; }
    void setMaxHeight(float value) { maxHeight = value; }
    void setChildCount(float value) { childCount = value; }
    float getScrollPosition() const;

    // (-width / 2, -height / 2, width, height), and the same times the scales.
    engine::Rect rect() const;
    engine::Rect getRect() const;
    bool containsTouchLocation(engine::Touch* touch) const;
    void setEnableTouch(bool flag) { enableTouch = flag; }
    bool isEnableTouch() const { return enableTouch; }
    // Registers again with this priority, not swallowing; kept for later stage entries.
    void setTouchPriority(int priority);
    // Removes the node's sprite descendants depth first with clean-up, then its other children, then
    // the node itself.
    void removeChildClean(engine::Node* node);

    void onEnter() override;
    void onExit() override;
    bool touchBegan(engine::Touch* touch) override;
    void touchMoved(engine::Touch* touch) override;
    void touchEnded(engine::Touch* touch) override;
    void touchCancelled(engine::Touch* touch) override;
    void visit(engine::Renderer& renderer, const engine::AffineTransform& parentToWorld) override;

private:
    bool initWithScales(float scaleX, float scaleY, engine::Node* scaleSource, const engine::Size& size,
                        float gap);
    float touchScaleY() const;
    engine::Vec2 currentScale() const;
    void setScrollPosition(float y);
    void glideTo(float y, float seconds, bool easeOut);
    void placeRow(engine::Node* row);
    void updateRowVisibility();

    bool enableTouch = true;
    bool isDragging = false;
    float touchStartY = 0;
    float lastDelta = 0;
    float lastY = 0;
    float childCount = 0;
    float maxPosition = 0;
    float maxHeight = 10;
    float rowGap = 0;
    engine::WeakRef<engine::Node> scaleSource;
    float scaleX = 1;
    float scaleY = 1;
    int touchPriority = -128;
};
