#pragma once

#include "engine/RefPtr.h"
#include "scenes/CommonLayer.h"

class MainScene;

// The bonus wheel that replaces every sixth periodic bonus. The player taps the spin button; the disc
// turns for 10 s and stops on a prize drawn on the device; the prize is reported with the ordinary
// bonus request (its reply goes to the lobby, which credits the coins) and a card shows the amount.
// The wheel swallows every touch while it is open and can only be closed from the card.
class RulletLayer : public CommonLayer {
public:
    const char* className() const override { return "RulletLayer"; }
    // Null when set-up fails. The lobby adds it to its own layer at z-order 30.
    static RulletLayer* create(MainScene* lobby);
    bool init(MainScene* lobby);

    void menuActionSpin(engine::Ref* button);
    // A random stop angle inside a segment's range.
    float getAngle(int segment);
    void startSpin(float angle);
    void stopSpin();
    void showReward();
    void close(engine::Ref* button = nullptr);

    void update(float dt) override {}
    void onEnter() override;
    void onExit() override;
    bool touchBegan(engine::Touch* touch) override;

    int getReward() const { return reward; }
    bool getIsSpinning() const { return isSpinning; }

    engine::RefPtr<engine::Node> wheelNode; // a child of contentNode
    bool isSpinning = false;
    int reward = 0;
    engine::WeakRef<MainScene> lobby; // not owned: the lobby holds the wheel
};
