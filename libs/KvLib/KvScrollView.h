#pragma once

#include "engine/Layer.h"
#include "engine/RefPtr.h"

#include <vector>

class KvRankingPanel;

// The game's vertical list: rows stacked from the top, dragged, flung with an eased glide, held inside
// its bounds with a rubber band, drawn clipped to its rectangle. Placed by its centre. Every operation
// forwards to its panel (KvRankingPanel, tag 2000), which holds the list of rows (tag 1000).
//
// Buttons in the rows are made with inScrollView set and this view as their scroll view: they ask it
// whether a touch lies in its visible part and how far it has scrolled since they were pressed.
class KvScrollView : public engine::LayerColor {
public:
    const char* className() const override { return "KvScrollView"; }
    // `scale` turns list units into screen points (the screen's scaleFactor).
    static KvScrollView* create(float scale, const engine::Size& size, float gap);
    static KvScrollView* create(float scaleX, float scaleY, const engine::Size& size, float gap);
    // The scales are read from the node at each use.
    static KvScrollView* create(engine::Node* scaleSource, const engine::Size& size, float gap);

    void addChildNode(engine::Node* row);
    void addChildNode(engine::Node* row, int zOrder);
    void addChildNode(engine::Node* row, int zOrder, int tag);
    void removeRowIndex(int index);
    void removeRowNode(engine::Node* row);
    void removeAllRowNode();
    void setRowIndex(int index);
    void moveRowIndex(int from, int to);
    void swapRowIndex(int a, int b);
    // The rows, in list order.
    const std::vector<engine::RefPtr<engine::Node>>& getChildrenNode() const;
    // (0, scroll position).
    engine::Vec2 getOffset() const;
    engine::Rect getViewRect() const;
    bool containsTouchLocation(engine::Touch* touch) const;
    void setEnableTouch(bool flag);
    void setPanelTouchPriority(int priority);
    KvRankingPanel* getPanel() const { return panel; }

private:
    bool initView(float scaleX, float scaleY, engine::Node* scaleSource, const engine::Size& size, float gap);

    engine::WeakRef<engine::Node> scaleSource;
    float scaleX = 1;
    float scaleY = 1;
    KvRankingPanel* panel = nullptr; // a child, as long as this view lives
};
