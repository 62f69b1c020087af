#pragma once

#include <functional>

class CommonLayer;
class GameScene;

// The machine's side of the bonus games and the double-up: the one place where GameScene asks for the
// layer of a machine's bonus game (by the machine record's bonusGameType: 1 match, 2 ladder,
// 3 treasure) or of the double-up card game.
//
// Contract with the layers (bonus/): each is made by `create(GameScene*, themeId)`
// (`DoubleGameLayer::create(GameScene*)`), reads what it needs from the scene (`getBet`,
// `getSlotResult`, `getThemeId`), and when it closes removes itself and calls
// `GameScene::endBonusGame(node)` on the scene, which brings the machine back. A layer whose class is
// not part of the build yet is simply not available: the machine then plays the spin on as one
// without a bonus game and offers no double-up.
namespace BonusHandOver {

inline constexpr int kBonusGameMatch = 1;
inline constexpr int kBonusGameLadder = 2;
inline constexpr int kBonusGameTreasure = 3;

// Whether a bonus trigger on a machine of this bonusGameType opens a game.
bool hasBonusGame(int bonusGameType);
// The machine's bonus game, or null (no such game, or its layer could not be made).
CommonLayer* createBonusGame(GameScene* scene, int bonusGameType, int themeId);

// Tells the player on `screen` that the machine's bonus game could not be opened (its record cannot
// carry it); the machine plays on.
void showBonusGameUnavailable(CommonLayer* screen);

bool hasDoubleGame();
CommonLayer* createDoubleGame(GameScene* scene);

// Stand in for the built-in layers (every bonusGameType then has a game, and the double-up is
// offered); an empty function brings the built-in ones back. For tests and tools that play the
// hand-over itself.
using BonusGameFactory = std::function<CommonLayer*(GameScene* scene, int bonusGameType, int themeId)>;
using DoubleGameFactory = std::function<CommonLayer*(GameScene* scene)>;
void setBonusGameFactory(BonusGameFactory factory);
void setDoubleGameFactory(DoubleGameFactory factory);

} // namespace BonusHandOver
