#pragma once

#include "engine/Geometry.h"
#include "scenes/CommonLayer.h"

#include <string>

class GameScene;
class KvButtonSprite;
class ResponseData;
class ThemePacket;

// The frame the three pick games (ladder, match, treasure) share: background and music of the
// machine's bonus game, the start popup, the end popup with the win and its detail, the result report
// to the service, the back button and the slide back to the machine.
//
// A report that does not reach the service (no reply, or one that does not read) leaves the end popup
// with what the player won and offers to send it again; a reply the service refuses opens the
// connection-error popup, whose restart reloads the account from the service.
class BonusGameLayer : public CommonLayer {
public:
    const char* className() const override { return "BonusGameLayer"; }

    // The creation step after the common layer's: keeps the scene and the machine, shows the background.
    virtual bool init(GameScene* scene, int themeId);

    // Why machine `themeId`'s record cannot carry its bonus game of type `bonusGameType`; "" when it can.
    static std::string refusalFor(int themeId, int bonusGameType);
    // Tells the player that the machine's bonus game could not be started, on `screen`.
    static void showUnavailablePopup(CommonLayer* screen);
    // One line in the log for a result the service took, with the balance it answered.
    static void logTaken(int gameKind, long long coins, long long gems);

    void startGame(KvButtonSprite* button);
    void sendResult();
    void onResponse_SendResult(ResponseData* data);
    void menuActionRetry(KvButtonSprite* button);
    void close(KvButtonSprite* button);
    void playRewardSound();

    void onEnter() override;

    GameScene* gameScene = nullptr; // not owned: the machine outlives the games it opens
    std::string totalScore;         // the win before the bet unit, enciphered
    int themeId = 0;

    // Node tags of the frame.
    static constexpr int kTagTotal = 501;
    static constexpr int kTagStartPopup = 602;
    static constexpr int kTagEndPopup = 604;
    static constexpr int kTagEndPanel = 605;
    static constexpr int kTagRetryButton = 607;
    static constexpr int kTagRetryText = 608;
    static constexpr int kTagBackButton = 609;

    // How a game's popups sit and come in.
    struct StartPopupStyle {
        int panelZ;
        bool buttonAtRecordPoint; // at the record's start button point, else centred 60 points up
    };
    struct EndPopupStyle {
        int panelZ;
        float wait;
        bool fade;
    };

protected:
    // What the game does once the start popup has gone.
    virtual void beginGame() = 0;
    // The game's number in the result report: 1 ladder, 2 match, 3 treasure.
    virtual int gameKind() const = 0;

    ThemePacket* theme() const;
    int total() const;
    void addToTotal(int value);
    void setTotal(int value);

    void showStartPopup(const StartPopupStyle& style);
    // The end popup with total x unit = win, its entrance, and the report.
    void showEndPopup(const EndPopupStyle& style);
    // A number from the frame prefix "bonus_win_<machine>_" on `box`, fading in (and greying when asked).
    void revealValue(engine::Node* box, int score, bool grey);

    static void playEffect(const char* path);
    engine::Vec2 center() const { return {designWidth * 0.5f, designHeight * 0.5f}; }

private:
    bool m_reportSent = false; // a report is in flight or was taken by the service
    long long m_reported = 0;
};
