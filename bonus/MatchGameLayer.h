#pragma once

#include "bonus/BonusGameLayer.h"
#include "bonus/MatchRules.h"
#include "engine/Ref.h"

#include <vector>

class KvButtonSprite;

// One item of the match board, kept on its button.
class MatchData : public engine::Ref {
public:
    static MatchData* create(const MatchItem& item, int coverVariant);
    int score = 0;
    int kind = 0;
    int coverVariant = 0; // the cover picture of machine 7's items, 0 elsewhere
    bool opened = false;
};

// The match game: eighteen covered items, three of each of six kinds, uncovered one at a time; the first
// kind uncovered three times ends the game and pays its value x bet unit.
class MatchGameLayer : public BonusGameLayer {
public:
    const char* className() const override { return "MatchGameLayer"; }
    // Null when the machine's record cannot carry a match game (or the layer cannot be made).
    static MatchGameLayer* create(GameScene* scene, int themeId);
    bool init(GameScene* scene, int themeId) override;

    void menuActionItemTap(KvButtonSprite* box);
    void next();
    void endGame(int kind);

    std::vector<KvButtonSprite*> boxes; // in the order of the record's item points
    MatchRules::KindCounts kindCounts{};

    static constexpr int kTagItemPicture = 601;

protected:
    void beginGame() override { next(); }
    int gameKind() const override;

private:
    static MatchData* dataOf(KvButtonSprite* box);
};
