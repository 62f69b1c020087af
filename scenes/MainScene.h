#pragma once

#include "engine/LabelBMFont.h"
#include "engine/RefPtr.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "protocol/ResponseData.h"
#include "protocol/SlotRecords.h"
#include "scenes/CommonLayer.h"
#include "scenes/LobbyRules.h"

#include <string>
#include <utility>
#include <vector>

class GalleryView;
class KvButtonContainer;
class KvButtonSprite;
class KvNumberSprite;
class KvScrollView;
class ThemeSprite;

// Tags other screens find the lobby's nodes by.
inline constexpr int kTagLobbyLayer = 1002; // the social overlay finds the lobby by it
inline constexpr int kTagEarnCoinPopup = 3992;
inline constexpr int kTagJackpotLabel = 3993; // on a jackpot machine's picture
inline constexpr int kTagSaleButton = 3994;
inline constexpr int kTagLeaderBoardPopup = 3995;
inline constexpr int kTagBonusCountingDown = 3996; // the bonus button, built counting down
inline constexpr int kTagBonusCollectable = 3997;  // the bonus button, built collectable
inline constexpr int kTagDownloadBar = 3998;       // a machine's download progress
inline constexpr int kTagExpBar = 3999;

// The lobby: the machines in a scrolling gallery behind a clipping window, the player's coins, level,
// experience and gems along the top, the social, leaderboard, earn-coins and bonus buttons along the
// bottom. It opens a machine (downloading its artwork first when the service has a newer version),
// counts the periodic bonus and the sale down, redeems free-spin gifts, shows the leaderboard and the
// lobby's popups, and syncs with the game service every 30 s while it is shown.
class MainScene : public CommonLayer {
public:
    const char* className() const override { return "MainScene"; }
    static MainScene* create();
    // A new scene holding a new lobby as its first child.
    static engine::Scene* scene();

    MainScene(); // loads the bonus wheel's sheet
    ~MainScene() override;
    bool init() override;
    void onEnter() override;
    void onExit() override;
    void refreshCoin() override;
    void refreshJackpot(engine::Node* label) {}

    // ---- Machines: layout, selection, downloads ----------------------------------------------------

    void menuActionMoveThemeToLeft(engine::Ref* button);
    void menuActionMoveThemeToRight(engine::Ref* button);
    void menuActionGoGameScene(engine::Ref* button);
    // Opens machine themeId (from 1): downloads its artwork first when needed; redeems a pending gift.
    void goGameScene(int themeId);
    void themeDownloadFinish(engine::Ref* download);
    // A download that failed: the progress bar gives way to a message, the gallery and the picture
    // can be used again (another tap tries again), and nothing is recorded as installed.
    void themeDownloadFailed(engine::Ref* download);
    void initThemeData(int count);
    int getThemeVersion(int index);
    void setThemeVersion(int index, int version);

    // ---- Bonus, sale, gifts, review, promotion, sync ---------------------------------------------

    void updateBonusTime();
    void menuActionCollectBonus(engine::Ref* button);
    // Sends the collection of `coins` (200, or the wheel's prize), answered in onResponse_CollectBonus.
    void requestCollectBonus(int coins);
    void onResponse_CollectBonus(ResponseData* response);
    // The bonus wheel has been closed: a machine chosen while it was open opens now (or once the
    // collection's reply is in).
    void wheelClosed();
    // The social overlay hands over a free-spin gift: the player chooses a machine for it.
    void onGiftAllowed(int inboxId);
    void onResponse_AllowGift(ResponseData* response);
    void getReviewAlertMessage();
    void showReviewAlert(engine::Ref* download);
    void goReview();
    void getReviewReward();
    void onResponse_GetReviewReward(ResponseData* response);
    void showPromotion();
    void menuActionPromotionOK(engine::Ref* button);
    void moveToStore(engine::Ref* download);
    void syncData();
    void onResponse_SyncData(engine::Ref* download);

    // ---- Leaderboard, player panel, menus ----------------------------------------------------------

    void menuActionLeaderBoard(engine::Ref* button);
    void onResponse_LeaderBoard(ResponseData* response);
    void closeLeaderBoard(engine::Ref* button);
    // Every pending exchange of the game's client was cancelled (the leaderboard's close, the social
    // screen): nothing the lobby waits for is coming.
    void exchangesCancelled();
    void menuActionEarnCoin(engine::Ref* button);
    void menuActionEarnCoin_gift(engine::Ref* button);
    void menuActionEarnCoin_buy(engine::Ref* button);
    void menuActionConnectFacebook(engine::Ref* button);
    void menuActionSocial(engine::Ref* button);
    void menuActionSetting(engine::Ref* button);
    void menuActionBuyCoins(engine::Ref* button);
    void menuActionBuyGems(engine::Ref* button);
    void showGameList(engine::Ref* button);
    void onInstallGame(engine::Ref* button);
    void onPlayGame(engine::Ref* button);
    void refreshMessageCount();
    engine::Sprite* maskedSpriteWithSprite(engine::Sprite* picture, engine::Sprite* mask);
    void changePicture(engine::Ref* download);

    // ---- Members --------------------------------------------------------------------------------

    engine::RefPtr<GalleryView> gallery;
    engine::RefPtr<KvButtonContainer> buttons; // released when the lobby leaves the stage
    engine::RefPtr<KvButtonSprite> settingButton;
    engine::RefPtr<KvButtonSprite> socialButton;
    engine::RefPtr<KvButtonSprite> leaderBoardButton;
    engine::RefPtr<KvButtonSprite> earnCoinButton;
    engine::RefPtr<KvButtonSprite> bonusButton;
    engine::RefPtr<KvNumberSprite> coinLabel;
    engine::RefPtr<KvNumberSprite> gemLabel;
    engine::RefPtr<KvNumberSprite> bonusTimeLabel;
    engine::RefPtr<KvNumberSprite> saleTimeLabel;
    engine::RefPtr<KvScrollView> leaderBoardList;
    engine::RefPtr<engine::Sprite> messageBadge;
    engine::RefPtr<engine::LabelBMFont> messageCountLabel;
    int giftInboxId = -1;

    LobbyRules::BonusState bonusState = LobbyRules::BonusState::CountingDown;
    // The machines as the lobby was built with them (the session's records, shared): machine n is
    // entry n - 1.
    std::vector<engine::RefPtr<ThemePacket>> themes;

private:
    void buildGallery();
    ThemeSprite* makeThemeItem(int themeId);
    void buildTopBar();
    void buildBottomBar();
    void buildPlayerPanel();
    void buildBonusButton();
    void showBonusCountdown();
    void scheduleBonusNotification();
    void buildSaleButton(bool animated);
    void addSaleCountdown();
    void showMessageBadge(bool atCreation);
    void openConnectPopup();
    // The overlays the menus open go on the lobby layer at z-order 10.
    void addOverlay(engine::Node* overlay);
    void openGameFromList(const std::string& downloadUrl, const std::string& urlSchemes);
    void startDownload(ThemeSprite* item, int themeId);
    void clearDownloadState(ThemeSprite* item);
    void endGiftState();
    // Opens the machine chosen while the bonus collection was out, if there is one.
    void openMachineAfterCollection();
    void fetchPicture(const std::string& url, engine::Node* placeholder);
    void pictureFetchEnded();
    ThemeSprite* themeItem(int themeId) const;
    void popIn(engine::Node* background);

    // The jackpot machines taken out of the gallery while the player chooses a machine for a gift,
    // with their places, to be put back if the gift is not redeemed.
    std::vector<std::pair<int, engine::RefPtr<ThemeSprite>>> m_giftHiddenThemes;
    int m_pendingPictures = 0; // profile-picture fetches whose completion has not run
    // The handler of the bonus collection that is out. The transport drops it with its exchange when an
    // overlay's close cancels every exchange, and the collection then counts as failed.
    engine::WeakRef<engine::CallFuncO> m_collectRequest;
    // A machine chosen while the bonus collection's reply was on its way: it opens once the reply has
    // been taken in (or the exchange has gone), so the session keeps the coins and the timer it brings.
    int m_machineAfterCollection = 0;
    bool m_leaving = false; // a machine replaces the lobby at the end of this frame
};
