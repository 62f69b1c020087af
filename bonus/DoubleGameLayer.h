#pragma once

#include "engine/RefPtr.h"
#include "scenes/CommonLayer.h"

#include <string>
#include <vector>

class DoubleGameCard;
class GameScene;
class KvButtonContainer;
class KvButtonSprite;
class ResponseData;

namespace engine {
class LabelBMFont;
}

// The double-up card game offered after a winning spin: the player risks the win on the colour (x2) or
// the suit (x4) of the next card, up to five cards, then takes it. A wrong guess loses the win unless
// the player pays gems to guess that card again. The final amount and the gems spent go to the service.
class DoubleGameLayer : public CommonLayer {
public:
    const char* className() const override { return "DoubleGameLayer"; }
    // The stake is the spin's win (the scene's last result).
    static DoubleGameLayer* create(GameScene* scene);
    bool init(GameScene* scene);

    void startGame();
    void startAnimateButton();
    void menuActionBet(KvButtonSprite* button);
    void changeCard(engine::Node* card);
    void reorderCard(DoubleGameCard* card);
    void touchOn();
    void touchOff();
    void animateMoney();
    void gameFailed();
    void next(KvButtonSprite* button);
    void again(KvButtonSprite* button);
    void menuActionTakeWin(KvButtonSprite* button);
    void sendResult();
    void onResponse_SendResult(ResponseData* data);
    void playRewardSound();
    void close(KvButtonSprite* button);

    void onEnter() override;

    int stakeAmount() const;

    GameScene* gameScene = nullptr; // not owned
    std::string stake;              // the amount at risk, enciphered
    int shownAmount = 0;
    int roundCount = 0;
    int gemsDelta = 0;
    int retryPrice = 1;
    std::vector<engine::RefPtr<DoubleGameCard>> deck;    // the top card is the last
    std::vector<engine::RefPtr<DoubleGameCard>> history; // the newest card is the last
    engine::RefPtr<KvButtonContainer> buttons;
    KvButtonSprite* nextButton = nullptr;  // of the lost popup, while it is open
    KvButtonSprite* againButton = nullptr; // of the lost popup, while it is open
    engine::LabelBMFont* amountLabel = nullptr;

    static constexpr int kTagTakeWin = 707;
    static constexpr int kTagWinPopup = 604;
    static constexpr int kTagLostPopup = 605;
    static constexpr int kTagLostPanel = 606;
    static constexpr int kTagBackButton = 608;

private:
    void buildDeck();
    void fanOutDeck(float delay);
    void deckShown();
    void showAmount(int amount);
    // The gem shop, on its gem tab, when the gems do not cover a retry; the lost popup stays.
    void openGemShop();

    int m_spinWin = 0;
    bool m_resultSent = false; // the result goes out once, however the game ends
    bool m_dealing = false;    // a new deck is on its way, its cards not yet shown
    bool m_mustGuess = false;  // a retry was paid: the win is taken only after the next guess
    float m_newestRestX = 0;   // where the newest turned card comes to rest
};
