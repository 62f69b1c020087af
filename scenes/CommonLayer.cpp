/*
 * Gives a screen a 960 by 640 design space fitted to the window, plus the session features drawn
 * over it: busy indicator, connection-error popup, promotion reward, sale popup and purchase. In
 * the sale path, menuActionEvent asks for the event, onResponse_GetEvent stores it in StaticVars
 * and gets its picture onto disk, and showEvent builds the popup from those two. A buy button then
 * leads through menuActionBuyEvent to didPurchased. The account in StaticVars is shared state,
 * replaced by reply handlers before they refresh the coins. init has to succeed first, since the
 * later methods place nodes by contentNode and the design size.
 */
#include "scenes/CommonLayer.h"

#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvFileName.h"
#include "KvLib/KvHttpClient.h"
#include "KvLib/KvNumberSprite.h"
#include "KvLib/KvURL.h"
#include "bridge/VelLibController.h"
#include "core/Helpers.h"
#include "core/StaticVars.h"
#include "engine/ActionEase.h"
#include "engine/Audio.h"
#include "engine/CallFunc.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/IntervalActions.h"
#include "engine/LabelTTF.h"
#include "engine/Scene.h"
#include "engine/Values.h"
#include "protocol/GameConfig.h"
#include "protocol/HttpUtil.h"
#include "protocol/Payloads.h"
#include "scenes/LoadingScene.h"
#include "ui/ModalLayer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

using namespace engine;

namespace {
constexpr float kDesignWidth = 960;
constexpr float kDesignHeight = 640;
constexpr float kLoadingQuarterTime = 0.6f;
constexpr float kLoadingHalfTime = 0.5f;
} // namespace

CommonLayer* CommonLayer::create() {
    return createLayer<CommonLayer>();
}

bool CommonLayer::init() {
    if (!LayerColor::initWithColor(Color4B{0, 0, 0, 0}))
        return false;
    layoutFactor = 1.0f;
    indicator = nullptr;
    designWidth = kDesignWidth;
    designHeight = kDesignHeight;

    // Anchored by its middle at the layer's middle, so the scaling below works about the centre
    // and leaves equal margins on opposite sides.
    Node* content = Node::create();
    content->setContentSize({designWidth, designHeight});
    content->setAnchorPoint({0.5f, 0.5f});
    Size layer = getContentSize();
    content->setPosition(layer.width * 0.5f, layer.height * 0.5f);
    addChild(content);
    contentNode = content;

    Size win = Director::shared().getWinSize();
    // The smaller ratio keeps the whole design area visible. A window of 1136 by 640 gives
    // min(1.18, 1) = 1, which leaves 88 free on the left and on the right.
    scaleFactor = std::min(win.width / designWidth, win.height / designHeight);
    contentNode->setScale(scaleFactor);
    return true;
}

// Takes its node as an argument, the form a CallFuncN action needs, as with updateEventTime below;
// a null node is ignored.
void CommonLayer::setVisibleTrue(Node* node) {
    if (node)
        node->setVisible(true);
}

void CommonLayer::setVisibleFalse(Node* node) {
    if (node)
        node->setVisible(false);
}

// The cast yields null for a null node and for one that is not a KvButtonSprite, so both are left
// alone.
void CommonLayer::setButtonEnableTrue(Node* node) {
    if (auto* button = dynamic_cast<KvButtonSprite*>(node))
        button->setEnable(true);
}

void CommonLayer::setButtonEnableFalse(Node* node) {
    if (auto* button = dynamic_cast<KvButtonSprite*>(node))
        button->setEnable(false);
}

// The parent gives up its reference here, so a caller that needs the node afterwards must hold its
// own.
void CommonLayer::destroy(Node* node) {
    if (node)
        node->removeFromParentAndCleanup(true);
}

// Spins a node for as long as it lives: 90 + 180 + 90 degrees make one full turn in 0.6 + 0.5 +
// 0.6 = 1.7 seconds, so each round starts at the angle where the last one ended.
void CommonLayer::onLoading(Node* node) {
    if (!node)
        return;
    node->runAction(RepeatForever::create(Sequence::create({
        EaseSineIn::create(RotateBy::create(kLoadingQuarterTime, 90)),
        RotateBy::create(kLoadingHalfTime, 180),
        EaseSineOut::create(RotateBy::create(kLoadingQuarterTime, 90)),
    })));
}

// Scales position and size alike, about the origin and not the rectangle's centre: at a rate of 2,
// {10, 20, 30, 40} becomes {20, 40, 60, 80}.
Rect CommonLayer::convertToScaledBoungingBox(const Rect& rect) {
    float s = getScreenRate();
    return {rect.origin.x * s, rect.origin.y * s, rect.size.width * s, rect.size.height * s};
}

// ---- The session's part: indicator, restart, connection error, promotion, purchase, sale popup ----

namespace {

// Counts only among the children of contentNode. The popups are added to the layer itself, so
// their orders compete with contentNode's own, not with this value.
constexpr int kIndicatorZ = 1000;
constexpr const char* kIndicatorFrame = "level_star.png";
constexpr float kIndicatorTurnTime = 1.0f; // one whole turn

constexpr const char* kPopupFont = "Arial Rounded MT Bold";

// The connection-error popup: a background at the centre of the design space, the rest on it, in the
// background's own coordinates.
constexpr int kNetworkErrorZ = 10000;
constexpr const char* kNetworkErrorBackground = "popup_bg.png";
struct PopupText {
    const char* text;
    float size;
    Vec2 position;
    Vec2 anchor;
    Color3B colour;
};
// The anchors decide how a text grows: the title is centred on y = 336, while the message hangs
// down from y = 260, its second line going below the first.
constexpr PopupText kNetworkErrorTexts[] = {
    {"Connection Error!", 36, {308, 336}, {0.5f, 0.5f}, {226, 96, 0}},
    {"Internet connection is constantly\nrequired to play this game.",
     22,
     {308, 260},
     {0.5f, 1},
     {41, 41, 41}},
};
constexpr const char* kNetworkErrorButton = "btn_popup_okay.png";
constexpr Vec2 kNetworkErrorButtonPosition{308, 60};

// The sale popup: the event's picture at the centre, the rest on it.
constexpr int kTagEventPopup = 90000;
constexpr int kEventPopupZ = 10;
constexpr const char* kEventTimePrefix = "event_time_";
constexpr Vec2 kEventTimePosition{480, 470};
constexpr float kEventTimeInterval = 1.0f;
// At one refresh a second this lasts 100000 seconds, about 27 hours and 46 minutes.
constexpr unsigned kEventTimeRefreshes = 100000;
constexpr const char* kEventCloseButton = "btn_close.png";
constexpr float kEventCloseInset = 20; // from the picture's top-right corner

constexpr int kEventImageTimeoutSeconds = 180;
constexpr const char* kImageCacheFolder = "images/";
constexpr const char* kBuySound = "sounds/buy_success.mp3";

// (480, 320) with the sizes init sets. The result is meant for children of a contentNode, not for
// the unscaled layer.
Vec2 designCentre(const CommonLayer& layer) {
    return {layer.designWidth * 0.5f, layer.designHeight * 0.5f};
}

// 0 stands for no account, the same value a UserFields starts with.
int currentUserId() {
    return StaticVars::s_userPacket ? StaticVars::s_userPacket->userId : 0;
}

// The screen the player sees: the running scene's first child, when it is a common layer.
CommonLayer* runningScreen() {
    Scene* running = Director::shared().getRunningScene();
    if (!running || running->getChildrenCount() == 0)
        return nullptr;
    return dynamic_cast<CommonLayer*>(running->getChildren().front().get());
}

} // namespace

// loadEventImage and showEvent both get their path here, so the file one writes is the file the
// other opens. An empty result means the address gives no file name, and callers then give up.
std::string cachedImagePath(const std::string& url) {
    const std::string name = cacheFileNameForUrl(url);
    if (name.empty())
        return "";
    return FileUtils::shared().getWritablePath() + kImageCacheFolder + name;
}

// Formats as hours, minutes and seconds, with "" for no time left. Hours are not turned into days:
// 90000 seconds read "25:00:00". The negated test also sends NaN to the empty result, before the
// cast below.
std::string eventTimeText(float secondsLeft) {
    // Whole seconds: under one second left counts as over, and the last time shown stays.
    if (!(secondsLeft >= 1))
        return "";
    // The fraction is cut off, not rounded: 3725.9 becomes 3725, shown as "01:02:05".
    const long long s = static_cast<long long>(secondsLeft);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
    return text;
}

void CommonLayer::goLoadingScene() {
    Director::shared().replaceScene(LoadingScene::scene());
}

// The star is made on the first call and afterwards only shown or hidden. Calls are not counted,
// so a single stopIndicator hides it however many starts came before. Without the frame, indicator
// stays null and the next call tries again.
void CommonLayer::startIndicator() {
    if (!indicator) {
        Sprite* star = Sprite::createWithSpriteFrameName(kIndicatorFrame);
        if (!star)
            return;
        star->setPosition(designCentre(*this));
        contentNode->addChild(star, kIndicatorZ);
        star->runAction(RepeatForever::create(RotateBy::create(kIndicatorTurnTime, 360)));
        indicator = star;
    }
    indicator->setVisible(true);
}

void CommonLayer::stopIndicator() {
    if (indicator)
        indicator->setVisible(false);
}

// The popup is put together completely before it joins the layer, so a missing background leaves
// nothing half-built on screen.
void CommonLayer::networkError() {
    ModalLayer* modal = ModalLayer::create();
    Sprite* background = modal ? Sprite::create(kNetworkErrorBackground) : nullptr;
    if (!background)
        return;
    background->setPosition(designCentre(*this));
    modal->contentNode->addChild(background);
    for (const PopupText& t : kNetworkErrorTexts) {
        LabelTTF* label = LabelTTF::create(t.text, kPopupFont, t.size);
        label->setHorizontalAlignment(TextAlignment::Center);
        label->setVerticalAlignment(VerticalTextAlignment::Top);
        label->setAnchorPoint(t.anchor);
        label->setPosition(t.position);
        label->setColor(t.colour);
        background->addChild(label);
    }
    // The target is this screen and not the popup: the button restarts at the loading scene
    // instead of just closing the message.
    if (KvButtonSprite* ok = KvButtonSprite::createWithSpriteFrameName(
            this, kNetworkErrorButton, &CommonLayer::goLoadingScene, kButtonTypeBounce)) {
        ok->setPosition(kNetworkErrorButtonPosition);
        background->addChild(ok);
    }
    addChild(modal, kNetworkErrorZ);
}

void CommonLayer::checkPromotion() {
    HttpUtil::SharedUtil()->requestData(
        CallFuncO::create(this, &CommonLayer::onResponse_CheckPromotion),
        Payload::setPromotionReward(VelLibController::sharedController()->getDeviceID(), currentUserId(),
                                    GameConfig::current().promotionGameId),
        kRequestSetPromotionReward);
}

void CommonLayer::onResponse_CheckPromotion(ResponseData* response) {
    if (isResponseOK(response)) {
        // The stored account is replaced before refreshCoin runs, so the refresh finds the new one
        // in place.
        StaticVars::setUserPacket(response->packet->user.get());
        VelLibController::sharedController()->showAlert("Promotion reward", response->packet->result->message,
                                                        "OK", nullptr, "", nullptr);
        refreshCoin();
    }
    releaseResponseData(response);
}

// Receives the store's outcome as a String: either "error" or the text of a player reply. An
// object of another kind, or none, counts as "error".
void CommonLayer::didPurchased(Ref* result) {
    // Cleared before the outcome is looked at, so a failed purchase also lets the buy buttons work
    // again.
    m_eventPurchase = nullptr;
    stopIndicator();
    auto* text = dynamic_cast<String*>(result);
    const std::string reply = text ? text->getString() : "error";
    if (reply == "error")
        return;
    if (StaticVars::s_isSoundOn)
        AudioEngine::shared().playEffect(kBuySound, false);
    // A reply without a user id leaves it at 0, and such a record must not overwrite the account.
    // The purchase still counts as successful, and the old account stays.
    if (RefPtr<ResponsePacket> packet = HttpUtil::getPlayerPacket(reply.c_str());
        packet && packet->user && packet->user->userId > 0)
        StaticVars::setUserPacket(packet->user.get());
    // The player may have moved to another screen before the store answered, so the one now
    // running is refreshed, not necessarily this one.
    if (CommonLayer* screen = runningScreen())
        screen->refreshCoin();
}

void CommonLayer::menuActionEvent(Ref*) {
    // Two presses (the loading scene's and the sale button's, or two quick taps) would stack two popups.
    if (getChildByTag(kTagEventPopup) || m_eventRequest)
        return;
    startIndicator();
    VelLibController* host = VelLibController::sharedController();
    CallFuncO* handler = CallFuncO::create(this, &CommonLayer::onResponse_GetEvent);
    // Recorded before the request is sent: the reply handler clears it, and setting it after an
    // immediate reply would block the sale popup from then on.
    m_eventRequest = handler;
    HttpUtil::SharedUtil()->requestData(
        handler, Payload::checkEvent(host->getDeviceLanguage(), host->getBundleID()), kRequestCheckEvent);
}

void CommonLayer::onResponse_GetEvent(ResponseData* response) {
    // Cleared whatever the reply says, so a failed request can be repeated.
    m_eventRequest = nullptr;
    stopIndicator();
    if (isResponseOK(response)) {
        // A successful reply without an event ends the stored one, while a failed reply leaves it
        // as it was.
        StaticVars::setEventPacket(nullptr);
        if (EventPacket* event = response->packet->event.get()) {
            StaticVars::setEventPacket(event);
            // Has to come before showEvent, which shows nothing unless the picture file exists.
            if (!event->picture.empty())
                loadEventImage(event->picture);
            showEvent();
        }
    }
    // Must stay last: event points into the packet dropped here.
    releaseResponseData(response);
}

// Reports no result; success shows only in the file being there afterwards.
void CommonLayer::loadEventImage(const std::string& url) {
    const std::string path = cachedImagePath(url);
    if (path.empty() || FileUtils::shared().isFileExist(path))
        return;
    RefPtr<KvURL> download =
        KvHttpClient::sharedInstance()->startSyncLoad(url, "", kEventImageTimeoutSeconds);
    // A view and not a copy, so download has to stay alive until the bytes are written.
    const std::string_view body = download->text();
    // Without the status test, the body of an error reply would be stored and then taken for the
    // picture on later calls.
    if (download->responseCode != 200 || body.empty())
        return;
    // The output stream creates files but no folders, so the folder has to be there first.
    if (!_mkdir(FileUtils::shared().getWritablePath() + kImageCacheFolder))
        return;
    // Through a temporary file: a cached picture is never fetched again, so a half-written one must
    // never carry the name.
    const std::string partial = path + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(body.data(), static_cast<std::streamsize>(body.size()));
        // Flushing brings a late write error, such as a full disk, to light before the file gets
        // its final name. The stream keeps an earlier failure too, so this one test also covers
        // the write above.
        if (!out.flush()) {
            out.close();
            std::remove(partial.c_str());
            return;
        }
    }
    // The block above has closed the stream, so the complete file is renamed. If that fails, the
    // partial file goes and a later call downloads again.
    if (std::rename(partial.c_str(), path.c_str()) != 0)
        std::remove(partial.c_str());
}

// Works only from the stored event and the cached file, and returns without a popup when either is
// missing.
void CommonLayer::showEvent() {
    const EventPacket* event = StaticVars::s_eventPacket.get();
    if (!event || event->picture.empty())
        return;
    const std::string path = cachedImagePath(event->picture);
    if (path.empty() || !FileUtils::shared().isFileExist(path))
        return;
    ModalLayer* modal = ModalLayer::create();
    Sprite* picture = modal ? Sprite::create(path) : nullptr;
    if (!picture)
        return;
    // menuActionEvent looks for this tag among the layer's children to see that a popup is already
    // open.
    modal->setTag(kTagEventPopup);
    picture->setPosition(designCentre(*this));
    modal->contentNode->addChild(picture);

    const float secondsLeft = StaticVars::s_userPacket ? StaticVars::s_userPacket->dailyEvent : 0;
    if (KvNumberSprite* countdown =
            KvNumberSprite::create(kEventTimePrefix, eventTimeText(secondsLeft), false)) {
        countdown->setPosition(kEventTimePosition);
        picture->addChild(countdown);
        // The update comes first in the sequence and the wait second, so the time is refreshed as
        // soon as the action starts.
        countdown->runAction(
            Repeat::create(Sequence::create({CallFuncN::create(this, &CommonLayer::updateEventTime),
                                             DelayTime::create(kEventTimeInterval)}),
                           kEventTimeRefreshes));
    }

    const Size size = picture->getContentSize();
    // Here the target is the popup, so closing it leaves the screen underneath running. A picture
    // of 600 by 400 gets the button at (580, 380).
    if (KvButtonSprite* close = KvButtonSprite::createWithSpriteFrameName(
            modal, kEventCloseButton, &ModalLayer::menuActionClose, kButtonTypeBounce)) {
        close->setPosition(size.width - kEventCloseInset, size.height - kEventCloseInset);
        picture->addChild(close);
    }
    // A button needs its frame; positions beyond the names the service sent get no button.
    for (size_t i = 0; i < event->buttonPositions.size() && i < event->buttonNames.size(); ++i) {
        KvButtonSprite* buy = KvButtonSprite::createWithSpriteFrameName(
            this, event->buttonNames[i], &CommonLayer::menuActionBuyEvent, kButtonTypeBounce);
        if (!buy)
            continue;
        buy->setPosition(event->buttonPositions[i]);
        // The tag carries the index into productIds to menuActionBuyEvent. It is the loop index
        // and not a count of buttons made, so a skipped button does not shift the products of
        // those after it.
        buy->setTag(static_cast<int>(i));
        picture->addChild(buy);
    }
    addChild(modal, kEventPopupZ);
}

// Does no counting of its own: each tick shows what dailyEvent holds at that moment, so late ticks
// add no drift.
void CommonLayer::updateEventTime(Node* label) {
    auto* countdown = dynamic_cast<KvNumberSprite*>(label);
    const std::string text =
        eventTimeText(StaticVars::s_userPacket ? StaticVars::s_userPacket->dailyEvent : 0);
    // At the end the last time shown stays.
    if (countdown && !text.empty())
        countdown->setString(text);
}

// Buys the product whose index is the button's tag. With two product ids, tags 0 and 1 buy, while
// a button tagged 2 does nothing.
void CommonLayer::menuActionBuyEvent(Ref* button) {
    auto* node = dynamic_cast<Node*>(button);
    const EventPacket* event = StaticVars::s_eventPacket.get();
    // The store answers later, and the popup stays open meanwhile: a second press (an impatient double
    // tap) must not buy the pack again.
    if (!node || !event || m_eventPurchase || node->getTag() < 0 ||
        static_cast<size_t>(node->getTag()) >= event->productIds.size())
        return;
    startIndicator();
    CallFuncO* completion = CallFuncO::create(this, &CommonLayer::didPurchased);
    // Blocks further presses until didPurchased clears it, and is set before the store is called
    // so that an immediate answer finds it in place.
    m_eventPurchase = completion;
    VelLibController::sharedController()->purchase(event->productIds[static_cast<size_t>(node->getTag())],
                                                   currentUserId(), completion);
}
