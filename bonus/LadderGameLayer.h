#pragma once

#include "bonus/BonusGameLayer.h"
#include "bonus/LadderRules.h"
#include "engine/Ref.h"

#include <vector>

class KvButtonSprite;

// One box of the ladder, kept on its button.
class LadderData : public engine::Ref {
public:
    static LadderData* create(const LadderBox& box);
    int score = 0;
    bool isLucky = false;
    bool isFail = false;
    LadderBox box() const { return {score, isLucky, isFail}; }
};

// The ladder game: four rows of seven boxes climbed from the bottom, one pick a row. A coin adds its
// value and opens the next row, a lucky coin collects every coin of its row, a skull ends the game with
// what was collected; after the fourth row the game ends. The win is total x bet unit.
class LadderGameLayer : public BonusGameLayer {
public:
    const char* className() const override { return "LadderGameLayer"; }
    // Null when the machine's record cannot carry a ladder (or the layer cannot be made).
    static LadderGameLayer* create(GameScene* scene, int themeId);
    bool init(GameScene* scene, int themeId) override;

    void menuActionItemTap(KvButtonSprite* box);
    void nextLine();
    void endGame();

    std::vector<std::vector<KvButtonSprite*>> rows; // bottom row first, each in its shuffled order
    int currentRow = -1;

protected:
    void beginGame() override { nextLine(); }
    int gameKind() const override;

private:
    static LadderData* dataOf(KvButtonSprite* box);
    void showIcon(KvButtonSprite* box, const char* frame);
};
