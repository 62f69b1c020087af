/*
 * Decides which layer serves a bonus game or the double-up, and creates it. A factory set from
 * outside is asked first; otherwise the choice falls to the layers whose headers were found when
 * this was compiled. The has and create functions test the same conditions in the same order, so a
 * change to one belongs in its partner too.
 */
#include "slot/BonusHandOver.h"

#include "slot/GameScene.h"

// The bonus layers join the build when their files appear in bonus/; until then the machine plays on
// without them.
#if __has_include("bonus/MatchGameLayer.h")
#include "bonus/MatchGameLayer.h"
#define SLOT_HAS_MATCH_GAME 1
#endif
#if __has_include("bonus/LadderGameLayer.h")
#include "bonus/LadderGameLayer.h"
#define SLOT_HAS_LADDER_GAME 1
#endif
#if __has_include("bonus/TreasureGameLayer.h")
#include "bonus/TreasureGameLayer.h"
#define SLOT_HAS_TREASURE_GAME 1
#endif
#if __has_include("bonus/DoubleGameLayer.h")
#include "bonus/DoubleGameLayer.h"
#define SLOT_HAS_DOUBLE_GAME 1
#endif

namespace BonusHandOver {

namespace {
// Held inside a function so that it is constructed on first use, even if a setter is called during
// static initialisation. An empty function tests false, which selects the built-in layers.
BonusGameFactory& bonusOverride() {
    static BonusGameFactory factory;
    return factory;
}
DoubleGameFactory& doubleOverride() {
    static DoubleGameFactory factory;
    return factory;
}
} // namespace

void setBonusGameFactory(BonusGameFactory factory) {
    bonusOverride() = std::move(factory);
}
void setDoubleGameFactory(DoubleGameFactory factory) {
    doubleOverride() = std::move(factory);
}

bool hasBonusGame(int bonusGameType) {
    // An override answers for every type, even one the switch does not know. It may still return
    // null when asked to create, so a true here does not replace the null check on the created
    // layer.
    if (bonusOverride())
        return true;
    switch (bonusGameType) {
#ifdef SLOT_HAS_MATCH_GAME
    case kBonusGameMatch:
        return true;
#endif
#ifdef SLOT_HAS_LADDER_GAME
    case kBonusGameLadder:
        return true;
#endif
#ifdef SLOT_HAS_TREASURE_GAME
    case kBonusGameTreasure:
        return true;
#endif
    default:
        return false;
    }
}

CommonLayer* createBonusGame(GameScene* scene, int bonusGameType, int themeId) {
    if (bonusOverride())
        return bonusOverride()(scene, bonusGameType, themeId);
    switch (bonusGameType) {
#ifdef SLOT_HAS_MATCH_GAME
    case kBonusGameMatch:
        return MatchGameLayer::create(scene, themeId);
#endif
#ifdef SLOT_HAS_LADDER_GAME
    case kBonusGameLadder:
        return LadderGameLayer::create(scene, themeId);
#endif
#ifdef SLOT_HAS_TREASURE_GAME
    case kBonusGameTreasure:
        return TreasureGameLayer::create(scene, themeId);
#endif
    default:
        (void)scene;
        (void)themeId;
        return nullptr;
    }
}

// Does nothing when none of the three bonus layers is built in; the double-up layer alone does not
// enable it.
void showBonusGameUnavailable(CommonLayer* screen) {
#if defined(SLOT_HAS_MATCH_GAME) || defined(SLOT_HAS_LADDER_GAME) || defined(SLOT_HAS_TREASURE_GAME)
    BonusGameLayer::showUnavailablePopup(screen);
#else
    (void)screen;
#endif
}

bool hasDoubleGame() {
    if (doubleOverride())
        return true;
#ifdef SLOT_HAS_DOUBLE_GAME
    return true;
#else
    return false;
#endif
}

CommonLayer* createDoubleGame(GameScene* scene) {
    if (doubleOverride())
        return doubleOverride()(scene);
#ifdef SLOT_HAS_DOUBLE_GAME
    return DoubleGameLayer::create(scene);
#else
    (void)scene;
    return nullptr;
#endif
}

} // namespace BonusHandOver
