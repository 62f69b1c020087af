/*
 * Shows a panel over a dimmed screen, asks the promotion service for a list of games and builds
 * one row per game when the reply arrives. The games vector is the shared state: each row's button
 * carries its index there as its tag, and an install press uses the tag to find its game. Icons
 * come from a folder on disk or are fetched into it and shown afterwards. An install press is
 * reported to the service first, and the owner's callback is queued when that request ends; a play
 * press queues its callback at once.
 */
#include "KvLib/KvGameList.h"

#include "KvLib/KvFileName.h"
#include "KvLib/KvPromoButton.h"
#include "KvLib/KvPromoHttpClient.h"
#include "KvLib/KvPromoUtil.h"
#include "KvLib/KvScrollView.h"
#include "KvLib/KvURL.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/IntervalActions.h"
#include "engine/LabelTTF.h"
#include "engine/Sprite.h"
#include "engine/TextureCache.h"
#include "engine/TouchDispatcher.h"
#include "protocol/Payloads.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace engine;

namespace {

constexpr uint8_t kVeilOpacity = 100;
constexpr int kTouchPriority = -128; // the list's own receiver; its buttons and rows use touchPriority
constexpr int kTimeoutSeconds = 30;

// How the list's reply finds the panel again, since no pointer to it is kept.
constexpr int kTagPanel = 5001;
constexpr int kPanelZ = 1;
// A stem without an ending; picture() adds the one for the orientation. The close picture is a
// full name, the same in both.
constexpr const char* kPanelPicture = "moxbay_promo/gamelist_bg";
constexpr const char* kClosePicture = "moxbay_promo/gamelist_btn_close.png";
constexpr float kCloseInset = 5; // from the panel's top-right corner
constexpr int kCloseZ = 2;

struct PopStep {
    float seconds;
    float scale;
};
// From scale 0 the panel overshoots to 1.1, dips to 0.95 and settles at 1.0, in 0.35 s altogether.
constexpr PopStep kPopIn[] = {{0.15f, 1.1f}, {0.1f, 0.95f}, {0.1f, 1.0f}};
constexpr float kPopInFade = 0.3f;

// The list on the panel, and its rows, per orientation.
struct Layout {
    float listHeight;
    float listY;
    float titleSize;
    float descriptionSize;
    Size descriptionBox; // none when empty
};
// The empty box leaves landscape descriptions unbounded; portrait ones are confined to 332 x 61.
constexpr Layout kLandscape{530, 300, 34, 24, {}};
constexpr Layout kPortrait{750, 395, 30, 18, {332, 61}};
constexpr int kListZ = 5;
constexpr const char* kRowPicture = "moxbay_promo/gamelist_bar";
constexpr const char* kPlayPicture = "moxbay_promo/gamelist_btn_play";
constexpr const char* kInstallPicture = "moxbay_promo/gamelist_btn_install";
constexpr Vec2 kIconPosition{67, 65.5f};
constexpr float kIconSide = 114; // pixels of the icon's picture shown, from its top-left corner
constexpr const char* kFont = "Arial Rounded MT Bold";
constexpr Color3B kTextColour{43, 43, 43};
constexpr Vec2 kTextAnchor{0, 0.5f};
constexpr Vec2 kTitlePosition{140, 93};
constexpr Vec2 kDescriptionPosition{140, 46};
constexpr float kButtonInset = 10; // from the row's right edge

constexpr const char* kImageFolder = "images/";

std::string imageFolder() {
    // The folder constant ends in "/", so a file name can be appended directly.
    return FileUtils::shared().getWritablePath() + kImageFolder;
}

// The cached picture of an address; "" when its last part cannot name a file in the folder.
std::string cachedIconPath(const std::string& url) {
    const std::string name = cacheFileNameForUrl(url);
    return name.empty() ? std::string() : imageFolder() + name;
}

// An icon being fetched: the empty sprite it fills, held weakly, so one whose row has gone is known to
// be gone rather than kept alive by the exchange.
class IconRef : public Ref {
public:
    static IconRef* create(Sprite* icon) {
        auto* ref = new IconRef;
        ref->icon = icon;
        ref->autorelease();
        return ref;
    }
    WeakRef<Sprite> icon;
};

// Shows the top-left kIconSide x kIconSide pixels of the picture (all of a smaller one).
bool showIcon(Sprite* icon, const std::string& path) {
    Texture2D* texture = TextureCache::shared().addImage(path);
    if (!texture)
        return false;
    // A 200 x 100 picture is shown as 114 x 100: each side is limited on its own, without scaling.
    const float w = std::min(kIconSide, static_cast<float>(texture->getPixelsWide()));
    const float h = std::min(kIconSide, static_cast<float>(texture->getPixelsHigh()));
    icon->setTexture(texture);
    icon->setTextureRect(Rect(0, 0, w, h));
    return true;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Through a temporary file, so a cached icon is never read half written.
bool writeIcon(const std::string& fileName, const std::vector<uint8_t>& bytes) {
    // The name is checked again here because it comes from the finished download, not from
    // cachedIconPath. The folder must exist first, as fopen does not create it.
    if (!isSafeFileName(fileName) || !__mkdir(imageFolder()))
        return false;
    const std::string path = imageFolder() + fileName;
    const std::string partial = path + ".part";
    bool ok = false;
    {
        std::unique_ptr<std::FILE, FileCloser> out(std::fopen(partial.c_str(), "wb"));
        if (out) {
            ok = std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size();
            // Closed by hand so that the result counts: buffered bytes may fail to reach the file
            // only now. The close stands before "&& ok" so that it also happens after a short
            // write.
            ok = std::fclose(out.release()) == 0 && ok;
        }
    }
    // Only a complete file gets the final name, which is the one the cache lookup tests for.
    if (ok)
        ok = std::rename(partial.c_str(), path.c_str()) == 0;
    // Clears away a partial file after a failed write, close or rename; the result does not
    // matter, as there may be none.
    if (!ok)
        std::remove(partial.c_str());
    return ok;
}

} // namespace

KvGameList* KvGameList::create(const std::string& baseUrl, const std::string& deviceId,
                               const std::string& gameId, const std::string& platform,
                               KvOrientation::OrientationType orientation, KvButtonCallback installCallback,
                               KvButtonCallback playCallback, int touchPriority) {
    auto* list = new KvGameList;
    // The fields are filled in before initList, which already needs the orientation for the
    // pictures, the ids for the request and the priority for the close button.
    list->baseUrl = baseUrl;
    list->deviceId = deviceId;
    list->gameId = gameId;
    list->platform = platform;
    list->orientation = orientation;
    list->installCallback = std::move(installCallback);
    list->playCallback = std::move(playCallback);
    list->touchPriority = touchPriority;
    if (!list->initList()) {
        list->release();
        return nullptr;
    }
    list->autorelease();
    return list;
}

std::string KvGameList::picture(const char* name) const {
    // "moxbay_promo/gamelist_bg" becomes "moxbay_promo/gamelist_bg_p.png" in portrait and
    // "moxbay_promo/gamelist_bg.png" otherwise.
    return std::string(name) + (portrait() ? "_p.png" : ".png");
}

bool KvGameList::initList() {
    const Size window = Director::shared().getWinSize();
    if (!initWithColor(Color4B{0, 0, 0, 255}, window.width, window.height))
        return false;
    // Replaces the full alpha given above: 100 of 255 is about 39 percent black, so the screen
    // behind stays visible.
    setOpacity(kVeilOpacity);
    setAnchorPoint({0.5f, 0.5f});
    // Makes the layer's position refer to the anchor set above, its centre.
    ignoreAnchorPointForPosition(false);

    Sprite* panel = Sprite::create(picture(kPanelPicture));
    if (!panel)
        return false;
    panel->setPosition(window.width / 2, window.height / 2);
    // Starts invisible; the pop-in below brings it to full size.
    panel->setScale(0);
    addChild(panel, kPanelZ, kTagPanel);
    const Size p = panel->getContentSize();
    // Without its picture the close button is left out and the panel is still shown; only a
    // missing panel picture makes creation fail.
    if (KvPromoButton* close = KvPromoButton::create(this, kClosePicture, &KvGameList::menuActionClose,
                                                     kButtonTypeBounce, touchPriority)) {
        const Size b = close->getContentSize();
        // The position is taken as the button's centre: on a panel 800 wide, a button 60 wide goes
        // to 800 - 30 - 5 = 765.
        close->setPosition(p.width - b.width / 2 - kCloseInset, p.height - b.height / 2 - kCloseInset);
        panel->addChild(close, kCloseZ);
    }
    std::vector<FiniteTimeAction*> steps;
    for (const PopStep& s : kPopIn)
        steps.push_back(ScaleTo::create(s.seconds, s.scale));
    // Fade and scaling run side by side, so the fade ends at 0.3 s, shortly before the last scale
    // step.
    panel->runAction(Spawn::create({FadeTo::create(kPopInFade, 255), Sequence::create(steps)}));

    // Comes last, after every failure return, so a list that could not be built has sent no
    // request.
    KvPromoHttpClient::sharedInstance()->startAsyncLoad(
        CallFuncO::create(this, &KvGameList::onResponse_CrossPromotionList), nullptr,
        baseUrl + Payload::kPathGetGameList, Payload::getGameListBody(deviceId, gameId, platform), nullptr,
        kTimeoutSeconds);
    return true;
}

void KvGameList::onEnter() {
    Director::shared().getTouchDispatcher().addModalDelegate(this, kTouchPriority);
    LayerColor::onEnter();
}

void KvGameList::onExit() {
    Director::shared().getTouchDispatcher().removeDelegate(this);
    LayerColor::onExit();
}

bool KvGameList::touchBegan(Touch* touch) {
    Node* parent = getParent();
    // The layer is as large as the window, so it claims touches across it, not just those on the
    // panel. Without a parent there is no space to convert into, and the touch is refused.
    return parent && boundingBox().containsPoint(parent->convertTouchToNodeSpace(touch));
}

void KvGameList::menuActionClose(Ref*) {
    // Takes the list off its parent, which may drop the last reference to it, so nothing may use
    // the object after this call.
    removeFromParentAndCleanup(true);
}

void KvGameList::onResponse_CrossPromotionList(Ref* object) {
    auto* download = dynamic_cast<KvURL*>(object);
    // Here, as for the bad replies below, the method just returns: the panel stays up without rows
    // and can still be closed.
    if (!download || download->data.empty())
        return;
    const std::string_view text = download->text();
    rapidjson::Document document;
    // Iterative: a reply nested without end cannot run the parser out of stack.
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (document.HasParseError() || !document.IsObject())
        return;
    // Stands in for a missing "result_packet". rapidjson values cannot be copied, so both sides of
    // the choice below must be existing objects to bind to by reference.
    static const rapidjson::Value kAbsent;
    auto resultMember = document.FindMember("result_packet");
    RefPtr<KvResultPacket> result =
        KvResultPacket::fromJson(resultMember != document.MemberEnd() ? resultMember->value : kAbsent);
    if (result->status != 0)
        return;
    auto list = document.FindMember("game_packet");
    // Entries that are not objects are skipped, so an index in games can be lower than the
    // position in the reply.
    if (list != document.MemberEnd() && list->value.IsArray())
        for (const rapidjson::Value& game : list->value.GetArray())
            if (game.IsObject())
                games.push_back(KvGameListPacket::fromJson(game));
    if (Node* panel = getChildByTag(kTagPanel))
        buildRows(panel);
}

void KvGameList::buildRows(Node* panel) {
    const Layout& layout = portrait() ? kPortrait : kLandscape;
    const Size p = panel->getContentSize();
    // The scroll view is told the scale of the list's parent; with no parent, 1 is used.
    const float scale = getParent() ? getParent()->getScale() : 1.0f;
    listView = KvScrollView::create(scale, {p.width, layout.listHeight}, 0);
    if (!listView)
        return;
    listView->setPosition(p.width / 2, layout.listY);
    listView->setPanelTouchPriority(touchPriority);
    panel->addChild(listView, kListZ);

    const std::string rowPicture = picture(kRowPicture);
    const std::string playPicture = picture(kPlayPicture);
    const std::string installPicture = picture(kInstallPicture);
    // The index runs over games, not over rows made: a game whose row picture fails is skipped,
    // and later tags still match their entries.
    for (size_t i = 0; i < games.size(); ++i) {
        KvGameListPacket* game = games[i].get();
        Sprite* row = Sprite::create(rowPicture);
        if (!row)
            continue;
        const Size r = row->getContentSize();

        Sprite* icon = Sprite::create();
        icon->setPosition(kIconPosition);
        row->addChild(icon);
        const std::string path = cachedIconPath(game->iconUrl);
        // The order matters: the file is loaded only if it exists, and one that will not load as a
        // picture counts as not cached, so it is fetched again.
        const bool cached = !path.empty() && FileUtils::shared().isFileExist(path) && showIcon(icon, path);
        // An address that cannot name a file in the cache could never be kept: not fetched.
        if (!cached && !path.empty())
            KvPromoHttpClient::sharedInstance()->startAsyncLoad(
                CallFuncO::create(this, &KvGameList::changePicture), nullptr, game->iconUrl, "",
                IconRef::create(icon), kTimeoutSeconds);

        std::string description = game->rewardDescription;
        // The service's text may hold a backslash followed by the letter n as two characters;
        // these become a real line break.
        _replaceString(description, "\\n", "\n");
        const std::pair<const std::string*, std::pair<float, Vec2>> texts[] = {
            {&game->gameTitle, {layout.titleSize, kTitlePosition}},
            {&description, {layout.descriptionSize, kDescriptionPosition}},
        };
        for (const auto& [text, look] : texts) {
            // The address tells the description from the title, so only the description gets the
            // box, and only in the layout that has one.
            const bool boxed = text == &description && layout.descriptionBox.width > 0;
            LabelTTF* label =
                boxed ? LabelTTF::create(*text, kFont, look.first, layout.descriptionBox, TextAlignment::Left)
                      : LabelTTF::create(*text, kFont, look.first);
            if (!label)
                continue;
            label->setHorizontalAlignment(TextAlignment::Left);
            label->setColor(kTextColour);
            label->setAnchorPoint(kTextAnchor);
            label->setPosition(look.second);
            row->addChild(label);
        }

        // Installed games get a play button, the others an install button; both scroll with the
        // list and use the list's touchPriority.
        KvPromoButton* button =
            game->isInstalled
                ? KvPromoButton::create(this, true, listView.get(), playPicture, &KvGameList::menuActionPlay,
                                        kButtonTypeDarken, touchPriority)
                : KvPromoButton::create(this, true, listView.get(), installPicture,
                                        &KvGameList::menuActionInstall, kButtonTypeDarken, touchPriority);
        if (button) {
            // Gives whoever receives the button its game packet; the tag gives this class the
            // index.
            button->setUserObject(game);
            button->setTag(static_cast<int>(i));
            // Centred vertically, with its right edge 10 in from the row's: a row 600 wide and a
            // button 100 wide give 600 - 50 - 10 = 540.
            button->setPosition(r.width - button->getContentSize().width / 2 - kButtonInset, r.height / 2);
            row->addChild(button);
        }
        listView->addChildNode(row);
    }
}

void KvGameList::changePicture(Ref* object) {
    auto* download = dynamic_cast<KvURL*>(object);
    if (!download || download->data.empty())
        return;
    const std::string_view body = download->text();
    // Stored before the row is looked at, so the picture is kept for the next time even if the row
    // has gone. If storing fails, the icon stays empty.
    if (!writeIcon(download->fileName, std::vector<uint8_t>(body.begin(), body.end())))
        return;
    auto* ref = dynamic_cast<IconRef*>(download->userObject.get());
    // Null when the sprite has been destroyed since the request began; then only the file remains.
    Sprite* icon = ref ? ref->icon.get() : nullptr;
    const std::string path = imageFolder() + download->fileName;
    if (icon && FileUtils::shared().isFileExist(path))
        showIcon(icon, path);
}

void KvGameList::runCallback(const KvButtonCallback& callback, Ref* button) {
    auto* node = dynamic_cast<Node*>(button);
    // The action has to run on a node, and the button is that node; anything else is ignored.
    if (!node)
        return;
    if (CallFunc* action = callback.makeAction(button))
        node->runAction(action);
}

void KvGameList::menuActionInstall(Ref* button) {
    auto* node = dynamic_cast<Node*>(button);
    // The negative test comes first, since a negative tag cast to size_t would turn into a huge
    // index.
    if (!node || node->getTag() < 0 || static_cast<size_t>(node->getTag()) >= games.size())
        return;
    // One report at a time per game: a second press taken in with the first (two fingers in one frame)
    // or made while the report is out would send another and open the store page once more.
    if (KvButtonSprite::pressedWhileOff(button))
        return;
    // Off until moveToStore turns it on again; this is what the test above sees on a repeated
    // press.
    if (auto* pressed = dynamic_cast<KvButtonSprite*>(button))
        pressed->setEnable(false);
    const KvGameListPacket& game = *games[static_cast<size_t>(node->getTag())];
    selectedUrl = game.downloadUrl;
    // The store page opens once the report has ended, whether or not it reached the service.
    KvPromoHttpClient::sharedInstance()->startAsyncLoad(
        CallFuncO::create(this, &KvGameList::moveToStore), nullptr, baseUrl + Payload::kPathSetPromotionGame,
        Payload::setPromotionGameFromListBody(deviceId, gameId, game.gameId), button, kTimeoutSeconds);
}

void KvGameList::moveToStore(Ref* object) {
    auto* download = dynamic_cast<KvURL*>(object);
    if (!download)
        return;
    // Turned on before the callback is queued, so a handler that asks pressedWhileOff does not
    // mistake this press for a repeated one.
    if (auto* pressed = dynamic_cast<KvButtonSprite*>(download->userObject.get()))
        pressed->setEnable(true);
    runCallback(installCallback, download->userObject.get());
}

void KvGameList::menuActionPlay(Ref* button) {
    // Two fingers on play buttons taken in within one frame start one game, once.
    const uint64_t frame = Director::shared().getTotalFrames() + 1;
    if (frame == playFrame)
        return;
    playFrame = frame;
    runCallback(playCallback, button);
}
