#pragma once

#include "engine/RefPtr.h"
#include "protocol/Records.h"
#include "protocol/SlotRecords.h"
#include "scenes/CommonLayer.h"
#include "slot/WinData.h"

#include <string>
#include <vector>

namespace engine {
class LabelTTF;
class Scene;
class Sprite;
} // namespace engine
class KvButtonSprite;
class KvNumberSprite;
class KvURL;
class ResponseData;
class SlotPanel;
class ThemePacket;

// The screen of one slot machine: its background, reels and pay lines, the top bar (coins, level and
// experience, gems, shop, pay table, lobby, settings, sale), the bottom bar (lines, bet, total bet, win
// and the spin controls, or the jackpot bar on jackpot machines), the spin cycle with the service and
// the presentation of its wins.
class GameScene : public CommonLayer {
public:
    const char* className() const override { return "GameScene"; }

    // A new engine scene holding a new machine screen; null when the machine cannot be opened (the
    // session has no record of it).
    static engine::Scene* scene(int themeId);
    static GameScene* create(int themeId);
    virtual bool initGameScene(int themeId);

    void refreshCoin() override;
    // Draws the screen with the coin and gem labels fitted to their bars first (see fitCoinLabels).
    void visit(engine::Renderer& renderer, const engine::AffineTransform& parentToWorld) override;
    int getBet() const { return bet; }
    int getThemeId() const { return themeId; }
    // The last spin's result; null before the first reply.
    const SlotResultPacket* getSlotResult() const { return slotResult.get(); }

    // ---- Bet and line controls, menus --------------------------------------------------------------
    void menuActionLinePlus(engine::Ref* button);
    void menuActionLineMinus(engine::Ref* button);
    void menuActionBetPlus(engine::Ref* button);
    void menuActionBetMinus(engine::Ref* button);
    void menuActionBetMax(engine::Ref* button);
    void menuActionLobby(engine::Ref* button);
    void goMainScene();
    void menuActionPayout(engine::Ref* button);
    void menuActionSetting(engine::Ref* button);
    void menuActionBuyCoins(engine::Ref* button);
    void menuActionBuyGems(engine::Ref* button);
    void updateBonusTime(float dt);
    void syncData(float dt);
    void onResponse_SyncData(KvURL* request);
    void changeRecentWinner();

    // ---- Spin cycle ----------------------------------------------------------------------------------
    void menuActionSpin(engine::Ref* button);
    // Also called without a button to switch auto-spin off.
    void menuActionAutoSpin(engine::Ref* button);
    void menuActionDouble(engine::Ref* button);
    void startSpin();
    void onResponse_PlayGame(ResponseData* data);
    void stopSpin();
    void didSpinStop(engine::Node* panel);
    void finishFreeSpin();
    void showFreeSpinResult();
    void startBonusGame();
    // Every bonus game and the double-up call this when they close (they remove themselves).
    void endBonusGame(engine::Node* node);

    // ---- Win presentation ----------------------------------------------------------------------------
    void playReelSound();
    void startExpParticle();
    void setExpProgressTo(float percent);
    void nextWinAnimation();
    void stopWinAnimation();
    void startBigWinEffect();
    void startFiveOfAKindEffect();
    void showJackpotResult();
    void menuActionJackpotShare(engine::Ref* button);
    void menuActionPlayNewSlot(engine::Ref* button);

    // ---- Fixed tags, z-orders and timings shared with the popups and the bonus games --------------
    static constexpr int kTagSaleButton = 1990;
    static constexpr int kTagJackpotTicker = 1991;
    static constexpr int kTagSpinIdleAction = 1992;
    static constexpr int kTagPopup = 1993; // level-up and unlock popups
    static constexpr int kTagPopupBackground = 1994;
    static constexpr int kTagLevelNumber = 1995;
    static constexpr int kTagFreeSpinCounter = 1997;
    static constexpr int kTagFreeSpinBar = 1998;
    static constexpr int kTagExpBar = 3999;
    static constexpr int kZOrderPopup = 100;
    static constexpr int kZOrderMiniGame = 10000;
    static constexpr int kZOrderOverlay = 10;
    static constexpr int kSpinTimeoutSeconds = 15;
    // The limit a spin request is sent with, kSpinTimeoutSeconds. Tests lower it to see a slow service
    // fail a spin without waiting the whole limit; the game never changes it.
    static inline int spinTimeoutSeconds = kSpinTimeoutSeconds;
    static constexpr float kSyncSeconds = 30;
    static constexpr float kWinStepSeconds = 2.0f;
    static constexpr int kThemeTypeJackpot = 3;
    // The centre of the design space, where backgrounds, overlays and popups sit.
    static constexpr float kCentreX = 480, kCentreY = 320;

    // ---- State, for tests and the screens that look at the machine -------------------------------
    int getLines() const { return lines; }
    int getMaxLines() const { return maxLines; }
    const std::vector<int>& getBetTable() const { return betTable; }
    bool isAutoSpinOn() const { return isAutoSpin; }
    bool isFreeSpinOn() const { return isFreeSpin; }
    bool isMiniGameOpenNow() const { return isMiniGameOpen; }
    int getFreeSpinCount() const { return freeSpinCount; }
    int getFreeSpinTotalWin() const { return freeSpinTotalWin; }
    int getWinIndex() const { return winIndex; }
    const std::vector<WinData>& getWins() const { return wins; }
    SlotPanel* getSlotPanel() const { return slotPanel; }
    engine::Sprite* getLineSprite(int line) const; // line 1 to 30
    KvButtonSprite* getSpinButton() const { return spinButton; }
    KvButtonSprite* getDoubleButton() const { return doubleButton; }
    KvButtonSprite* getAutoSpinButton() const { return autoSpinButton; }
    KvNumberSprite* getCoinLabel() const { return coinLabel; }
    KvNumberSprite* getWinLabel() const { return winLabel; }
    KvNumberSprite* getJackpotLabel() const { return jackpotLabel; }
    bool isJackpotMachine() const;

    void onEnter() override;
    void onExit() override;

private:
    // One button of a layout table.
    struct ButtonSpec {
        const char* frame;
        void (GameScene::*action)(engine::Ref*);
        float x, y;
        int z;
        int type;          // kButtonType
        const char* sound; // null: the button's default click
        KvButtonSprite* GameScene::*member;
    };
    static const ButtonSpec kTopButtons[4];
    static const ButtonSpec kSettingButton;
    static const ButtonSpec kControls[6];
    static const ButtonSpec kSpinButton;
    static const ButtonSpec kDoubleButton;

    KvButtonSprite* addButton(const ButtonSpec& spec);
    void buildLayout(const ThemePacket& theme);
    void buildPayLineBadges(const ThemePacket& theme);
    void buildJackpotBar(const ThemePacket& theme);
    void buildSaleButton(bool animate);
    void fitCoinLabels();
    void showBetAndLines();
    // Ends the win presentation and shows the selected lines over the reels.
    void showSelectedLines();
    void lockControls();
    void unlockControls();
    void beginFreeSpinSeries(bool fromEntry);
    void slideOutFreeSpinBar();
    void scheduleSpin(float delay);
    // What follows a settled spin that starts no bonus game.
    void continueWithoutBonus();
    // Leaves for the lobby (kToLobby) or a machine, unless a spin's reply or a won bonus game keeps the
    // player for now; leaveNow goes at once.
    void leave(int to);
    void leaveNow(int to);
    void closeOldestPopup();
    void showLevelUp();
    void offerDouble();
    void highlight(const std::vector<int>& positions, int count, int line);
    void blinkLine(int line, int zOrder);
    void winAnimationTimer(float dt);
    void slideInMiniGame(CommonLayer* layer);
    void playEffect(const char* path);
    const UserPacket& user() const;
    ThemePacket* theme() const;
    int freeSpinsLeft() const;

    int themeId = 0;
    engine::RefPtr<SlotResultPacket> slotResult;
    KvButtonSprite* payoutButton = nullptr;
    KvButtonSprite* lobbyButton = nullptr;
    KvButtonSprite* lineMinusButton = nullptr;
    KvButtonSprite* linePlusButton = nullptr;
    KvButtonSprite* betMinusButton = nullptr;
    KvButtonSprite* betPlusButton = nullptr;
    KvButtonSprite* betMaxButton = nullptr;
    KvButtonSprite* autoSpinButton = nullptr;
    KvButtonSprite* spinButton = nullptr;
    KvButtonSprite* doubleButton = nullptr;
    KvNumberSprite* coinLabel = nullptr;
    KvNumberSprite* gemLabel = nullptr;
    KvNumberSprite* lineLabel = nullptr;
    KvNumberSprite* betLabel = nullptr;
    KvNumberSprite* totalBetLabel = nullptr;
    KvNumberSprite* winLabel = nullptr;
    KvNumberSprite* jackpotLabel = nullptr;
    KvNumberSprite* saleTimeLabel = nullptr;
    int maxLines = 0;
    int lines = 0;
    int freeSpinTotalWin = 0;
    int freeSpinCount = 0;
    bool isFreeSpin = false;
    bool isAutoSpin = false;
    bool isMiniGameOpen = false;
    int bet = 0;
    std::vector<int> betTable;
    int winIndex = -2;
    std::vector<WinData> wins;
    std::vector<engine::Sprite*> lineSprites; // children of the content node; null where art is missing
    SlotPanel* slotPanel = nullptr;
    engine::LabelTTF* jackpotTicker = nullptr;
    // Whether the settled spin hands over to a bonus game (a trigger on a machine without one does not).
    bool bonusFollows = false;
    // From a reply that wins a bonus game to the game opening: no spin may start and the player stays.
    bool bonusPending = false;
    // Where the player goes from the machine: the lobby, or through it into the machine at a gallery index.
    static constexpr int kStay = -2, kToLobby = -1;
    // Where the lobby or an unlock popup's play button, tapped while a spin's reply was on its way, goes.
    int leaveAfterReply = kStay;
};
