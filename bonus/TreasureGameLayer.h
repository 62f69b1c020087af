#pragma once

#include "bonus/BonusGameLayer.h"
#include "bonus/TreasureRules.h"
#include "engine/Ref.h"

#include <vector>

class KvButtonSprite;

// One chest of the treasure board, kept on its button.
class TreasureData : public engine::Ref {
public:
    static TreasureData* create(const TreasureItem& item, int slot);
    int score = 0;
    int slot = 0;       // the chest's position, from 1
    int itemNumber = 0; // 1..7, 0 for a trap
    bool isFail = false;
    bool opened = false;
};

// The treasure game: nine chests, seven with coin values and two traps, opened one at a time; every
// value adds to the total and the second trap ends the game, which pays total x bet unit.
class TreasureGameLayer : public BonusGameLayer {
public:
    const char* className() const override { return "TreasureGameLayer"; }
    // Null when the machine's record cannot carry a treasure game (or the layer cannot be made).
    static TreasureGameLayer* create(GameScene* scene, int themeId);
    bool init(GameScene* scene, int themeId) override;

    void menuActionItemTap(KvButtonSprite* chest);
    void next();
    void endGame();

    std::vector<KvButtonSprite*> boxes; // in the order of the record's item points
    int failCount = 0;

    static constexpr int kTagRunningTotal = 603;

protected:
    void beginGame() override { next(); }
    int gameKind() const override;

private:
    static TreasureData* dataOf(KvButtonSprite* chest);
    void showChestPicture(KvButtonSprite* chest, const TreasureData& d);
    // The chest's value (or the fail label) at the record's point on the chest.
    void showValueLabel(KvButtonSprite* chest, const TreasureData& d);
};
