/*
 * Builds a modal social screen over the lobby and runs the parts its tabs share: panel and tab
 * buttons, the list, cached pictures and the inbox. A tab handler first cancels pending exchanges,
 * then requests data or builds from kept copies; the builder replaces listView and sets the tab
 * look last among the shared steps. Pictures take a side path: addPicture puts a placeholder on a
 * row, and changePicture swaps it when the download ends. m_picturesOnTheWay ties that path to the
 * busy indicator. Inbox buttons carry their message as user object, and a reply's id leads back to
 * the rows to remove.
 */
#include "overlays/SocialLayer.h"

#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvHttpClient.h"
#include "KvLib/KvScrollView.h"
#include "KvLib/KvURL.h"
#include "core/Helpers.h"
#include "core/StaticVars.h"
#include "engine/CallFunc.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/LabelBMFont.h"
#include "engine/Scene.h"
#include "overlays/OverlaySupport.h"
#include "overlays/SocialLayerParts.h"
#include "protocol/HttpUtil.h"
#include "protocol/Payloads.h"
#include "scenes/MainScene.h"
#include "scenes/ProfilePicture.h"

using namespace engine;
using namespace SocialLayerParts;

namespace {

constexpr const char* kPanelImage = "social_bg.png";
constexpr Vec2 kPanelPosition{480, 280};
constexpr int kPanelZ = 2;
constexpr const char* kCloseFrame = "btn_close.png";
constexpr Vec2 kClosePosition{816, 566};
constexpr int kCloseZ = 1;

// The tab buttons along the panel's top edge, standing on it.
constexpr float kTabY = 516;
// The anchor is the middle of the bottom edge, so a tab's x is its centre and kTabY is the line it
// stands on, whatever the height of its frame.
constexpr Vec2 kTabAnchor{0.5f, 0};
constexpr int kTabZ = 1;
// One table serves both building and switching: initWithTab creates the buttons from it and
// setTabLook walks it again to choose frames. The enum value doubles as the button's tag under
// contentNode.
struct TabButton {
    kTagSocialTab tab;
    const char* shownFrame; // the tab shown: plain, disabled
    const char* otherFrame; // the other two: dimmed, enabled
    float x;
    void (SocialLayer::*handler)(KvButtonSprite*);
};
constexpr TabButton kTabs[] = {
    {kTagSocialTabFriends, "tab_friends.png", "tab_friends_dis.png", 241, &SocialLayer::menuActionFriends},
    {kTagSocialTabInvite, "tab_invite.png", "tab_invite_dis.png", 449, &SocialLayer::menuActionInvite},
    {kTagSocialTabInbox, "tab_inbox.png", "tab_inbox_dis.png", 655, &SocialLayer::menuActionInbox},
};

// The inbox rows.
constexpr const char* kNoMessage = "You have no message";
constexpr const char* kNoMessageFont = "Verdana-bold-30.fnt";
// The one type that is not collected by a request from this screen: menuActionCollectGift hands it
// to the lobby, and its row shows a picture where other types show their text.
constexpr const char* kGiftType = "gift";
constexpr const char* kGiftPicture = "5spins.png";
constexpr Vec2 kGiftPicturePosition{190, 22};
constexpr Vec2 kMessagePosition{100, 24};
constexpr float kMessageSize = 18;
// An inbox row's two list buttons, each carrying the row's message.
struct RowButton {
    const char* frame;
    Vec2 position;
    // Must differ between the two buttons of a row: removeInboxRows finds the collect button by
    // this tag and reads the message from it.
    int tag;
    void (SocialLayer::*handler)(KvButtonSprite*);
};
constexpr RowButton kInboxButtons[] = {
    {"btn_collect.png", {546, 41.5f}, kTagCollectButton, &SocialLayer::menuActionCollectGift},
    {"btn_delete.png", {675, 41.5f}, kTagDeleteButton, &SocialLayer::menuActionDeleteGift},
};

// A picture that is fetched: the placeholder it replaces, held weakly, so a placeholder whose row has
// gone is known to be gone rather than kept alive by the exchange.
class PlaceholderRef : public Ref {
public:
    // Returned autoreleased, so the request it is passed to has to hold it; it comes back as the
    // download's userObject in changePicture.
    static PlaceholderRef* create(Node* placeholder) {
        auto* ref = new PlaceholderRef;
        ref->placeholder = placeholder;
        ref->autorelease();
        return ref;
    }
    WeakRef<Node> placeholder;
};

// The lobby under the social screen, when the running scene has one.
MainScene* lobbyLayer() {
    // Yields null when no scene runs, when the scene has no child with the lobby tag, or when that
    // child is of another type. Callers test for it before use.
    Scene* running = Director::shared().getRunningScene();
    return running ? dynamic_cast<MainScene*>(running->getChildByTag(kTagLobbyLayer)) : nullptr;
}

// May be null. Callers then send an empty id or 0 in the payload, or skip the step.
UserPacket* user() {
    return StaticVars::s_userPacket.get();
}

// Null for a missing button as well as for one that carries no inbox message, so one test in the
// caller covers both.
InboxPacket* itemOf(Node* button) {
    return button ? dynamic_cast<InboxPacket*>(button->getUserObject()) : nullptr;
}

} // namespace

// ---- Screen ---------------------------------------------------------------------------------------

SocialLayer* SocialLayer::create(kTagSocialTab tab) {
    auto* layer = new SocialLayer;
    // A failed init drops the reference that new gave, so a half-built layer does not leak. On
    // success the layer is autoreleased, and the caller has to add it to a parent or retain it to
    // keep it.
    if (!layer->initWithTab(tab)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool SocialLayer::initWithTab(kTagSocialTab tab) {
    if (!CommonLayer::init())
        return false;
    setOpacity(OverlaySupport::kBackdropOpacity);
    selectedCount = 0;
    checkButtons.clear();

    panel = Sprite::create(kPanelImage);
    if (!panel)
        return false; // a veil without its panel could not even be closed
    panel->setPosition(kPanelPosition);
    contentNode->addChild(panel, kPanelZ);
    if (KvButtonSprite* close = KvButtonSprite::createWithSpriteFrameName(
            this, kCloseFrame, &SocialLayer::menuActionClose, kButtonTypeBounce)) {
        close->setPosition(kClosePosition);
        contentNode->addChild(close, kCloseZ);
    }
    for (const TabButton& t : kTabs) {
        KvButtonSprite* button =
            KvButtonSprite::createWithSpriteFrameName(this, t.shownFrame, t.handler, kButtonTypeSquash);
        // A tab whose button cannot be made is left out: its member stays null, and setTabLook
        // passes over it because the tag lookup finds nothing.
        if (!button)
            continue;
        button->setAnchorPoint(kTabAnchor);
        button->setPosition(t.x, kTabY);
        contentNode->addChild(button, kTabZ, t.tab);
        (t.tab == kTagSocialTabFriends  ? friendsTab
         : t.tab == kTagSocialTabInvite ? inviteTab
                                        : inboxTab) = button;
    }

    // The opening tab goes through the same handler as a press, with no button to disable. This
    // comes after the panel and tab buttons exist, since a handler may build its list at once.
    // Friends is also the choice for a value outside the enum.
    switch (tab) {
    case kTagSocialTabInvite:
        menuActionInvite(nullptr);
        break;
    case kTagSocialTabInbox:
        menuActionInbox(nullptr);
        break;
    default:
        menuActionFriends(nullptr);
        break;
    }
    return true;
}

void SocialLayer::onEnter() {
    OverlaySupport::enterModal(this);
    CommonLayer::onEnter();
}

void SocialLayer::onExit() {
    OverlaySupport::exitModal(this);
    CommonLayer::onExit();
}

bool SocialLayer::touchBegan(Touch* touch) {
    return OverlaySupport::touchInside(this, touch);
}

void SocialLayer::menuActionClose(KvButtonSprite*) {
    // Cancelled before the layer leaves its parent, so no handler bound to it is still due when it
    // goes.
    cancelExchanges();
    removeFromParentAndCleanup(true);
}

void SocialLayer::cancelExchanges() {
    // The client is shared, so this also ends requests the lobby had running; that is why the
    // lobby is told below. The picture count goes to zero here because the cancelled downloads
    // will not come back to lower it.
    KvHttpClient::sharedInstance()->cancelAllAsyncLoad();
    m_picturesOnTheWay = 0;
    stopIndicator();
    // The lobby's own exchanges went with them.
    if (MainScene* lobby = lobbyLayer())
        lobby->exchangesCancelled();
}

// Called by the tab builders, not by the press itself, so the old look stays until the new tab's
// data is there. With the inbox shown, for example, its button gets the plain frame and is
// disabled, while friends and invite get the dimmed frames and are enabled.
void SocialLayer::setTabLook(kTagSocialTab shown) {
    for (const TabButton& t : kTabs) {
        auto* button = dynamic_cast<KvButtonSprite*>(contentNode->getChildByTag(t.tab));
        if (!button)
            continue;
        const bool isShown = t.tab == shown;
        button->setSpriteFrame(isShown ? t.shownFrame : t.otherFrame);
        button->setEnable(!isShown);
    }
}

void SocialLayer::clearInviteControls() {
    if (inviteBackground) {
        inviteBackground->removeFromParentAndCleanup(true);
        // Must be cleared along with the removal: initTabInvite creates a background only while
        // this pointer is null.
        inviteBackground = nullptr;
    }
    panel->removeChildByTag(kTagSendButton, true);
    panel->removeChildByTag(kTagSelectAllButton, true);
}

void SocialLayer::removeList() {
    if (!listView)
        return;
    // The rows are taken out before the view itself, and the pointer is cleared last. Handlers and
    // row code test listView, so null is their sign that there is no list to touch.
    listView->removeAllRowNode();
    listView->removeFromParentAndCleanup(true);
    listView = nullptr;
}

// Size and y are given in layout units and scaled by layoutFactor; x is the middle of the panel.
// At a factor of 0.5, a size of 715 by 386 becomes 357.5 by 193. Call removeList first, since the
// member is overwritten here, and test listView afterwards, since it stays null on failure.
void SocialLayer::newList(Size size, float y) {
    listView =
        KvScrollView::create(scaleFactor, {size.width * layoutFactor, size.height * layoutFactor}, kListGap);
    if (!listView)
        return;
    listView->setPosition(panel->getContentSize().width / 2, y * layoutFactor);
    panel->addChild(listView, kListZ);
}

// ---- Pictures -------------------------------------------------------------------------------------

Sprite* SocialLayer::maskedSpriteWithSprite(Sprite* picture, Sprite* mask) {
    return ProfilePicture::maskedSpriteWithSprite(picture, mask);
}

// Draws in two independent steps: the ring first, then the picture cut to the mask. If the picture
// or the mask cannot be loaded, the ring alone remains on the row.
void SocialLayer::showMaskedPicture(Node* parent, const std::string& path, Vec2 position) {
    if (Sprite* ring = Sprite::createWithSpriteFrameName(ProfilePicture::kRingFrame)) {
        ring->setPosition(position);
        parent->addChild(ring, kRingZ);
    }
    Sprite* picture = Sprite::create(path);
    // The mask is only created when the picture loaded, so the single null test below covers both.
    Sprite* mask = picture ? Sprite::createWithSpriteFrameName(ProfilePicture::kMaskFrame) : nullptr;
    if (!mask)
        return;
    // Picture and mask get the same raised position so that they coincide when they are combined.
    picture->setPosition(position + kMaskRaise);
    mask->setPosition(position + kMaskRaise);
    if (Sprite* masked = maskedSpriteWithSprite(picture, mask)) {
        masked->setScale(ProfilePicture::kMaskedScale);
        parent->addChild(masked, kPictureZ);
    }
}

// Tries the cache first and returns at once on a hit. Otherwise a placeholder goes on the row, and
// a download is started only for an address that is not a GIF and has a cache path. Without a
// placeholder nothing is fetched, as there would be nothing to replace.
void SocialLayer::addPicture(Node* row, const std::string& url, Vec2 position, int placeholderTag) {
    const bool gif = ProfilePicture::isGif(url);
    const std::string path = ProfilePicture::cachedPicturePath(url);
    if (!gif && !path.empty() && FileUtils::shared().isFileExist(path)) {
        // Only a file that loads is shown; one that does not is fetched again.
        if (RefPtr<Sprite> probe = Sprite::create(path)) {
            showMaskedPicture(row, path, position);
            return;
        }
    }
    Sprite* placeholder = Sprite::createWithSpriteFrameName(ProfilePicture::kNoPictureFrame);
    if (!placeholder)
        return;
    placeholder->setPosition(position);
    row->addChild(placeholder, kPictureZ, placeholderTag);
    // An address whose last part cannot name a file in the cache could never be kept: not fetched.
    if (gif || path.empty())
        return;
    // Counted before the request starts, and lowered once per answer in pictureHandled; a return
    // added between the two would leave the indicator turning.
    ++m_picturesOnTheWay;
    startIndicator();
    KvHttpClient::sharedInstance()->startAsyncLoad(CallFuncO::create(this, &SocialLayer::changePicture),
                                                   nullptr, url, "", PlaceholderRef::create(placeholder),
                                                   ProfilePicture::kFetchTimeout);
}

// Ends one picture download. The file is cached even if its row has gone meanwhile, so a later
// visit can use it; the swap on screen happens only while the placeholder still has a parent.
void SocialLayer::changePicture(Ref* object) {
    auto* download = dynamic_cast<KvURL*>(object);
    if (download && !download->data.empty()) {
        const std::string_view body = download->text();
        const bool written = ProfilePicture::writeCachedPicture(
            download->fileName, std::vector<uint8_t>(body.begin(), body.end()));
        auto* ref = dynamic_cast<PlaceholderRef*>(download->userObject.get());
        // Alive means still on a row of this screen: the exchange never kept it.
        Node* placeholder = ref ? ref->placeholder.get() : nullptr;
        Node* parent = placeholder ? placeholder->getParent() : nullptr;
        // Looked up through the address, as addPicture does, although the file was written under
        // the download's own name. The swap therefore relies on what the next visit will find too.
        const std::string path = ProfilePicture::cachedPicturePath(download->url);
        if (written && parent && !path.empty() && FileUtils::shared().isFileExist(path)) {
            // The file has to load as a sprite before the placeholder is removed, so a damaged
            // download leaves the placeholder standing.
            if (RefPtr<Sprite> probe = Sprite::create(path)) {
                // Position and parent are taken before the removal, which detaches the placeholder
                // from its row.
                const Vec2 position = placeholder->getPosition();
                RefPtr<Node> keep(placeholder);
                placeholder->removeFromParentAndCleanup(true);
                showMaskedPicture(parent, path, position);
            }
        }
    }
    // Reached for failed and empty downloads as well, otherwise the count would never return to
    // zero.
    pictureHandled();
}

void SocialLayer::pictureHandled() {
    // The count is held at zero or above; cancelExchanges may already have reset it. With three
    // downloads out, the indicator stops on the third answer.
    if (m_picturesOnTheWay > 0)
        --m_picturesOnTheWay;
    if (m_picturesOnTheWay == 0)
        stopIndicator();
}

// ---- Inbox ----------------------------------------------------------------------------------------

void SocialLayer::menuActionInbox(KvButtonSprite*) {
    // Has to come before startIndicator, because cancelling also stops the indicator.
    cancelExchanges();
    startIndicator();
    HttpUtil::SharedUtil()->requestData(CallFuncO::create(this, &SocialLayer::onResponse_Inbox),
                                        Payload::getInbox(user() ? user()->facebookId : ""),
                                        kRequestGetInbox);
}

// A good reply replaces inboxItems and builds the tab. A failed one changes neither the list nor
// the tab look, so the tab shown before stays. The response is released on both paths.
void SocialLayer::onResponse_Inbox(ResponseData* response) {
    stopIndicator();
    if (isResponseOK(response)) {
        // The messages are copied because the response is released at the end, while the rows and
        // their buttons go on using them.
        inboxItems.clear();
        for (const RefPtr<InboxPacket>& item : response->packet->inbox)
            if (item)
                inboxItems.push_back(item->copy());
        initTabInbox();
    }
    releaseResponseData(response);
}

void SocialLayer::initTabInbox() {
    // The old list goes before newList overwrites the pointer to it.
    removeList();
    clearInviteControls();
    // An inbox shown again must not keep the label of an empty one under its rows.
    panel->removeChildByTag(kTagNoMessage, true);
    newList(kListSize, kListY);
    setTabLook(kTagSocialTabInbox);
    if (!listView)
        return;

    if (inboxItems.empty()) {
        if (LabelBMFont* label = LabelBMFont::create(kNoMessage, kNoMessageFont)) {
            const Size size = panel->getContentSize();
            label->setPosition(size.width / 2, size.height / 2);
            // The label hangs on the panel and not in the list, so removeList does not take it
            // away; each tab builder removes it by its tag.
            panel->addChild(label, 0, kTagNoMessage);
        }
    }
    for (const RefPtr<InboxPacket>& item : inboxItems) {
        Sprite* row = Sprite::create(kRowImage);
        if (!row)
            continue;
        const float h = row->getContentSize().height;
        addPicture(row, item->facebookPic, {kPictureX, h / 2}, kNodeTagInvalid);
        addLabel(row, item->facebookName, kNameSize, kNamePosition);
        // A gift shows the spins picture in the message's place, and its text is not displayed.
        if (item->type != kGiftType) {
            addLabel(row, item->message, kMessageSize, kMessagePosition);
        } else if (Sprite* spins = Sprite::createWithSpriteFrameName(kGiftPicture)) {
            spins->setPosition(kGiftPicturePosition);
            row->addChild(spins);
        }
        for (const RowButton& b : kInboxButtons) {
            KvButtonSprite* button = KvButtonSprite::createWithSpriteFrameName(
                this, true, listView.get(), b.frame, b.handler, kButtonTypeBounce);
            if (!button)
                continue;
            // The button carries the message itself, not an index, so removing other rows cannot
            // make it point to the wrong one.
            button->setUserObject(item.get());
            button->setPosition(b.position);
            row->addChild(button, 0, b.tag);
        }
        listView->addChildNode(row);
    }
}

void SocialLayer::menuActionCollectGift(KvButtonSprite* button) {
    cancelExchanges();
    InboxPacket* item = itemOf(button);
    if (!item)
        return;
    // Coins are collected from here: the button is disabled against a second press, and the row
    // stays until the reply names its id.
    if (item->type != kGiftType) {
        button->setEnable(false);
        startIndicator();
        HttpUtil::SharedUtil()->requestData(CallFuncO::create(this, &SocialLayer::onResponse_AllowCoin),
                                            Payload::allowCoin(user() ? user()->userId : 0, item->inboxId),
                                            kRequestAllowCoin);
        return;
    }
    // Free spins: the lobby asks for a machine to spend them on and redeems the gift itself.
    const int inboxId = item->inboxId;
    RefPtr<SocialLayer> keep(this);
    removeFromParentAndCleanup(true);
    if (MainScene* lobby = lobbyLayer())
        lobby->onGiftAllowed(inboxId);
}

// Rows are matched by id rather than by position. Only rows go: inboxItems keeps its copies until
// the next inbox reply replaces them.
void SocialLayer::removeInboxRows(int inboxId) {
    if (!listView)
        return;
    // A copy: removing a row changes the list.
    const std::vector<RefPtr<Node>> rows = listView->getChildrenNode();
    for (const RefPtr<Node>& row : rows) {
        InboxPacket* item = itemOf(row->getChildByTag(kTagCollectButton));
        if (item && item->inboxId == inboxId)
            listView->removeRowNode(row.get());
    }
}

void SocialLayer::onResponse_AllowCoin(ResponseData* response) {
    stopIndicator();
    if (isResponseOK(response)) {
        if (auto id = messageId(response->packet->result->message))
            removeInboxRows(*id);
        // The new user packet is stored before the lobby refreshes, so whatever it reads from
        // StaticVars is already current.
        if (response->packet->user)
            StaticVars::setUserPacket(response->packet->user.get());
        if (MainScene* lobby = lobbyLayer()) {
            lobby->refreshCoin();
            lobby->refreshMessageCount();
        }
    }
    releaseResponseData(response);
}

// Unlike collecting, deleting does not cancel pending exchanges, so picture downloads for the
// remaining rows carry on.
void SocialLayer::menuActionDeleteGift(KvButtonSprite* button) {
    InboxPacket* item = itemOf(button);
    if (!item)
        return;
    startIndicator();
    HttpUtil::SharedUtil()->requestData(CallFuncO::create(this, &SocialLayer::onResponse_DeleteGift),
                                        Payload::deleteInbox(item->inboxId), kRequestDeleteInbox);
}

void SocialLayer::onResponse_DeleteGift(ResponseData* response) {
    stopIndicator();
    if (isResponseOK(response)) {
        // Only the id in the reply decides which rows go; if the message yields none, the list is
        // left as it is.
        if (auto id = messageId(response->packet->result->message))
            removeInboxRows(*id);
        // The service lowers its count too; the badge follows without waiting for the next sync.
        MainScene* lobby = lobbyLayer();
        if (lobby && user()) {
            user()->msgCount -= 1;
            lobby->refreshMessageCount();
        }
    }
    releaseResponseData(response);
}
