// The friends tab and the invite tab of the social screen.
#include "overlays/SocialLayer.h"

#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvScrollView.h"
#include "bridge/VelLibController.h"
#include "core/StaticVars.h"
#include "engine/CallFunc.h"
#include "overlays/SocialLayerParts.h"
#include "protocol/HttpUtil.h"
#include "protocol/Payloads.h"
#include "scenes/ProfilePicture.h"

#include <string>

using namespace engine;
using namespace SocialLayerParts;

namespace {

// Friends tab.
constexpr const char* kLevelPicture = "lv.png";
constexpr Vec2 kLevelPicturePosition{115, 22};
constexpr Vec2 kLevelPosition{142, 22};
constexpr float kLevelSize = 24;
constexpr const char* kGiftFrame = "btn_gift.png";
constexpr Vec2 kRowButtonPosition{624, 41.5f}; // the gift button, and the last row's add-friend button
// Tints a gift button whose gift has gone out; markGiftSent applies it together with disabling the
// button.
constexpr Color3B kSentGiftColour{180, 180, 180};
constexpr const char* kAddFriendFrame = "btn_addfriend.png";
// The part of the service's answer before the question mark; the friend's uid follows it.
constexpr const char* kGiftSent = "send_gift_ok";

// Invite tab.
constexpr const char* kInviteBackground = "social_invite_bg.png";
constexpr Vec2 kInviteBackgroundPosition{374, 272};
constexpr const char* kSendFrame = "btn_send.png";
constexpr Vec2 kSendPosition{374, 38};
constexpr const char* kSelectAllFrame = "btn_select.png";
constexpr Vec2 kSelectAllPosition{110, 26};
constexpr int kInviteControlsZ = 10;
// Before scaling: newList multiplies it by layoutFactor.
constexpr Size kGridSize{715, 386};
constexpr float kGridY = 272;

// The grid: rows of five friends, at most ten rows a page, then a show-more row.
constexpr int kFriendsPerRow = 5;
// Counts the rows added by one call of addInviteRows, not the rows in the list. Ten rows of five
// make 50 friends a page.
constexpr int kRowsPerPage = 10;
constexpr Size kGridRowSize{715, 120};
constexpr float kFirstColumnX = 101;
// Column centres fall at 101, 237, 373, 509 and 645, which fits five columns into the row width of
// 715. A change to kFriendsPerRow needs a new step.
constexpr float kColumnStep = 136;
constexpr const char* kCheckFrame = "btn_check.png";
// Puts the check button left of the picture: at x 32 in the first column and 168 in the second.
constexpr float kCheckOffsetX = -69; // from the column's x
constexpr float kCheckY = 98;
constexpr const char* kTickFrame = "check.png";
constexpr Vec2 kTickOffset{4, 6}; // from the check button's centre
constexpr float kGridPictureY = 72;
constexpr const char* kGridNameFont = "Arial";
constexpr float kGridNameSize = 18;
constexpr size_t kGridNameLength = 10;
// The right end of the name, not its start: 146, 282, 418, 554 and 690 for the five columns. It
// works together with the kRightMiddle anchor.
constexpr float kGridNameRightX = 146; // + kColumnStep per column
constexpr float kGridNameY = 10;
constexpr Vec2 kRightMiddle{1, 0.5f};
constexpr const char* kShowMoreFrame = "btn_showmore.png";
// The centre of a 715 by 120 grid row.
constexpr Vec2 kShowMorePosition{357.5f, 60};

// Enforced in both menuActionSelect and menuActionSelectAll through selectedCount, so code that
// ticks a button must keep that count right.
constexpr int kMaxInvites = 50;
constexpr const char* kInviteMessage = "Invite Message";

UserPacket* user() {
    return StaticVars::s_userPacket.get();
}

std::string fullName(const FriendPacket& f) {
    return f.firstName + " " + f.lastName;
}

// The tag is the real state, read by the select and send handlers; the visible tick only mirrors
// it. selectedCount is not touched here, so the caller has to adjust it.
void setTicked(KvButtonSprite* check, bool ticked) {
    check->setTag(ticked ? kTagChecked : kTagUnchecked);
    if (Node* tick = check->getChildByTag(kTagTick))
        tick->setVisible(ticked);
}

// Used when the reply arrives and again when the tab is rebuilt, so a friend already served looks
// the same in both cases.
void markGiftSent(KvButtonSprite* button) {
    button->setEnable(false);
    button->setColor(kSentGiftColour);
}

} // namespace

// Shared by both friend tabs, which differ only in request type and handler. The indicator started
// here is stopped by that handler. Without a user packet the id is sent empty.
void SocialLayer::sendFriendList(int requestType, void (SocialLayer::*handler)(ResponseData*)) {
    startIndicator();
    HttpUtil::SharedUtil()->requestData(
        CallFuncO::create(this, handler),
        Payload::friendList(VelLibController::sharedController()->getFacebookToken(),
                            user() ? user()->facebookId : ""),
        requestType);
}

// ---- Friends who play -----------------------------------------------------------------------------

void SocialLayer::menuActionFriends(KvButtonSprite*) {
    // Comes first because it stops the indicator that sendFriendList starts, and because it drops
    // an earlier friend request whose reply would otherwise append the same friends again.
    cancelExchanges();
    // Fetched once per opening of the screen; later visits show the kept copies.
    if (friends.empty())
        sendFriendList(kRequestGetPlayingFriendList, &SocialLayer::onResponse_PlayingFriends);
    else
        initTabFriends();
}

void SocialLayer::onResponse_PlayingFriends(ResponseData* response) {
    stopIndicator();
    if (isResponseOK(response)) {
        // Appending is enough, since the request is only sent while the vector is empty. The
        // entries are copied because the response is released below. A reply without friends
        // leaves the vector empty, so the next visit asks again.
        for (const RefPtr<FriendPacket>& f : response->packet->friends)
            if (f)
                friends.push_back(f->copy());
        initTabFriends();
    }
    releaseResponseData(response);
}

void SocialLayer::initTabFriends() {
    removeList();
    clearInviteControls();
    panel->removeChildByTag(kTagNoMessage, true);
    newList(kListSize, kListY);
    setTabLook(kTagSocialTabFriends);
    if (!listView)
        return;

    for (size_t i = 0; i < friends.size(); ++i) {
        const FriendPacket& f = *friends[i];
        // The index in friends serves as tag for both the row and its gift button; menuActionGift
        // uses it to get back to the friend. Reordering or erasing friends while the list is shown
        // would break that link.
        const int tag = static_cast<int>(i);
        Sprite* row = Sprite::create(kRowImage);
        if (!row)
            continue;
        row->setTag(tag);
        const float h = row->getContentSize().height;
        addPicture(row, f.picSquare, {kPictureX, h / 2}, kNodeTagInvalid);
        addLabel(row, fullName(f), kNameSize, kNamePosition);
        if (Sprite* lv = Sprite::createWithSpriteFrameName(kLevelPicture)) {
            lv->setPosition(kLevelPicturePosition);
            row->addChild(lv);
        }
        addLabel(row, std::to_string(f.level), kLevelSize, kLevelPosition);
        if (KvButtonSprite* gift = KvButtonSprite::createWithSpriteFrameName(
                this, true, listView.get(), kGiftFrame, &SocialLayer::menuActionGift, kButtonTypeBounce)) {
            gift->setPosition(kRowButtonPosition);
            row->addChild(gift, 0, tag);
            // The flag lives on the kept copy, so a gift sent earlier in this opening is still
            // marked after a change of tab.
            if (f.isSentGift)
                markGiftSent(gift);
        }
        listView->addChildNode(row);
    }

    // The last row leads to the invite tab.
    if (Sprite* row = Sprite::create(kRowImage)) {
        const float h = row->getContentSize().height;
        if (Sprite* placeholder = Sprite::createWithSpriteFrameName(ProfilePicture::kNoPictureFrame)) {
            placeholder->setPosition(kPictureX, h / 2);
            row->addChild(placeholder, kPictureZ);
        }
        // Uses the same handler as the invite tab button, which disables whichever button it is
        // given.
        if (KvButtonSprite* add = KvButtonSprite::createWithSpriteFrameName(
                this, true, listView.get(), kAddFriendFrame, &SocialLayer::menuActionInvite,
                kButtonTypeBounce)) {
            add->setPosition(kRowButtonPosition);
            row->addChild(add);
        }
        listView->addChildNode(row);
    }
}

void SocialLayer::menuActionGift(KvButtonSprite* button) {
    // The tag is used as an index, so it is checked first: with three friends only 0, 1 and 2
    // pass.
    if (!button || button->getTag() < 0 || static_cast<size_t>(button->getTag()) >= friends.size())
        return;
    // Disabled before the request goes out, so a second press cannot send the same gift twice.
    button->setEnable(false);
    startIndicator();
    HttpUtil::SharedUtil()->requestData(
        CallFuncO::create(this, &SocialLayer::onResponse_SendGift),
        Payload::sendGift(user() ? user()->facebookId : "",
                          friends[static_cast<size_t>(button->getTag())]->uid),
        kRequestSendGift);
}

void SocialLayer::onResponse_SendGift(ResponseData* response) {
    stopIndicator();
    if (isResponseOK(response)) {
        // The reply "send_gift_ok?42" gives "send_gift_ok" and "42", and friend "42" is marked. A
        // bare "limit" gives a single part and fails the size test.
        const std::vector<std::string> parts = split(response->packet->result->message, '?');
        // Anything but "send_gift_ok?<uid>" ("limit" among them) leaves the friend as it was.
        if (parts.size() >= 2 && parts[0] == kGiftSent) {
            for (size_t i = 0; i < friends.size(); ++i) {
                if (friends[i]->uid != parts[1])
                    continue;
                // Set before the button is looked up: if no button is found now, the next build of
                // the tab still shows the gift as sent.
                friends[i]->isSentGift = true;
                const int tag = static_cast<int>(i);
                // Friend i is expected in row i, and the tag lookup confirms it: only a button
                // tagged i in that row is marked. The size test guards the index.
                if (listView && i < listView->getChildrenNode().size())
                    if (auto* gift =
                            dynamic_cast<KvButtonSprite*>(listView->getChildrenNode()[i]->getChildByTag(tag)))
                        markGiftSent(gift);
                break;
            }
        }
    }
    releaseResponseData(response);
}

// ---- Friends to invite ----------------------------------------------------------------------------

void SocialLayer::menuActionInvite(KvButtonSprite* button) {
    // Null when the tab is opened at creation; otherwise the tab button or the add-friend button
    // of the friends list.
    if (button)
        button->setEnable(false);
    cancelExchanges();
    // The list can also become empty again through inviteCompleted, once its last friends have
    // been invited; the next visit then sends a new request.
    if (inviteFriends.empty())
        sendFriendList(kRequestGetInviteFriendList, &SocialLayer::onResponse_AllFriends);
    else
        initTabInvite();
}

void SocialLayer::onResponse_AllFriends(ResponseData* response) {
    stopIndicator();
    if (isResponseOK(response)) {
        // Copies are appended to a list that was empty when the request went out, and their order
        // fixes the order of the grid.
        for (const RefPtr<FriendPacket>& f : response->packet->friends)
            if (f)
                inviteFriends.push_back(f->copy());
        initTabInvite();
    }
    releaseResponseData(response);
}

void SocialLayer::initTabInvite() {
    // A new grid is untouched: nothing ticked, and select-all ticks on its first press.
    selectedCount = 0;
    allSelected = false;
    // Goes together with the list: the entries are the buttons of the old grid, and addInviteRows
    // fills the vector anew from friend 0.
    checkButtons.clear();
    removeList();

    // Background and buttons are created only if absent, because the tab is also rebuilt in place
    // after an invitation. The other tabs remove them through clearInviteControls.
    if (!inviteBackground) {
        inviteBackground = Sprite::create(kInviteBackground);
        if (inviteBackground) {
            inviteBackground->setPosition(kInviteBackgroundPosition);
            panel->addChild(inviteBackground);
        }
    }
    if (!panel->getChildByTag(kTagSendButton))
        if (KvButtonSprite* send = KvButtonSprite::createWithSpriteFrameName(
                this, kSendFrame, &SocialLayer::menuActionSendInvite, kButtonTypeBounce)) {
            send->setPosition(kSendPosition);
            panel->addChild(send, kInviteControlsZ, kTagSendButton);
        }
    if (!panel->getChildByTag(kTagSelectAllButton))
        if (KvButtonSprite* all = KvButtonSprite::createWithSpriteFrameName(
                this, kSelectAllFrame, &SocialLayer::menuActionSelectAll, kButtonTypeBounce)) {
            all->setPosition(kSelectAllPosition);
            panel->addChild(all, kInviteControlsZ, kTagSelectAllButton);
        }
    panel->removeChildByTag(kTagNoMessage, true);

    newList(kGridSize, kGridY);
    setTabLook(kTagSocialTabInvite);
    // Comes after newList, because it counts the rows already in the list to know where to start;
    // in a new list that is zero.
    addInviteRows();
}

// Adds the next page to the list and works out from the rows present where to go on. With 120
// friends, 24 rows are needed: the first call adds rows 0 to 9 and a show-more row, the second
// adds 10 to 19 and another, the third adds 20 to 23 and ends.
void SocialLayer::addInviteRows() {
    if (!listView)
        return;
    const size_t count = inviteFriends.size();
    // Rounds up: 12 friends need (12 + 4) / 5 = 3 rows, and none need 0.
    const size_t needed = (count + kFriendsPerRow - 1) / kFriendsPerRow;
    const size_t first = listView->getChildrenNode().size();
    // Assumes that the rows present are full friend rows: ten rows mean that friend 50 is next.
    size_t c = first * kFriendsPerRow;
    for (size_t r = first; r < needed; ++r) {
        Node* row = Node::create();
        row->setContentSize(kGridRowSize);
        row->setAnchorPoint({0.5f, 0.5f});
        // True on the eleventh row of this call, which becomes the show-more row instead. With
        // exactly 50 friends only ten rows are needed, so it is not reached.
        if (r > first + kRowsPerPage - 1) {
            if (KvButtonSprite* more = KvButtonSprite::createWithSpriteFrameName(
                    this, true, listView.get(), kShowMoreFrame, &SocialLayer::menuActionInviteMore,
                    kButtonTypeBounce)) {
                more->setPosition(kShowMorePosition);
                row->addChild(more);
            }
            listView->addChildNode(row);
            return;
        }
        // Here c runs on from row to row while k restarts. With 12 friends the third row stops
        // after two columns.
        for (int k = 0; k < kFriendsPerRow && c < count; ++k, ++c) {
            const FriendPacket& f = *inviteFriends[c];
            const float x = kFirstColumnX + kColumnStep * static_cast<float>(k);
            if (KvButtonSprite* check = KvButtonSprite::createWithSpriteFrameName(
                    this, true, listView.get(), kCheckFrame, &SocialLayer::menuActionSelect,
                    kButtonTypeShrink)) {
                check->setPosition(x + kCheckOffsetX, kCheckY);
                check->setTag(kTagUnchecked);
                if (Sprite* tick = Sprite::createWithSpriteFrameName(kTickFrame)) {
                    const Size size = check->getContentSize();
                    tick->setPosition(size.width / 2 + kTickOffset.x, size.height / 2 + kTickOffset.y);
                    // Starts hidden to match the unchecked tag; setTicked finds it by kTagTick and
                    // shows it.
                    tick->setVisible(false);
                    check->addChild(tick, 0, kTagTick);
                }
                row->addChild(check);
                // Pushed in the order of c, which is what lets menuActionSendInvite pair button i
                // with friend i.
                checkButtons.push_back(check);
            }
            addPicture(row, f.picSquare, {x, kGridPictureY}, static_cast<int>(c));
            // The name is cut to ten characters and anchored at its right end, so names of
            // different lengths line up on the right of their column.
            addLabel(row, firstCharacters(fullName(f), kGridNameLength), kGridNameSize,
                     {kGridNameRightX + kColumnStep * static_cast<float>(k), kGridNameY}, kGridNameFont,
                     kRightMiddle);
        }
        listView->addChildNode(row);
    }
}

void SocialLayer::menuActionInviteMore(KvButtonSprite*) {
    if (!listView || listView->getChildrenNode().empty())
        return;
    // The show-more row is the last one and has to go before rows are counted. Left in place, it
    // would make eleven rows, and the next page would start at friend 55 instead of 50.
    listView->removeRowIndex(static_cast<int>(listView->getChildrenNode().size()) - 1);
    addInviteRows();
}

// Flips one check button and keeps selectedCount in step with it.
void SocialLayer::menuActionSelect(KvButtonSprite* check) {
    if (!check)
        return;
    if (check->getTag() == kTagUnchecked) {
        // At 50 a further tick is ignored without changing anything, while unticking below still
        // works.
        if (selectedCount >= kMaxInvites)
            return;
        setTicked(check, true);
        ++selectedCount;
    } else if (check->getTag() == kTagChecked) {
        setTicked(check, false);
        --selectedCount;
    }
}

void SocialLayer::menuActionSelectAll(KvButtonSprite*) {
    // Clears every button in the grid, including those ticked by hand or added by a later page, so
    // the count can simply be set to zero.
    if (allSelected) {
        allSelected = false;
        for (const RefPtr<KvButtonSprite>& check : checkButtons)
            setTicked(check.get(), false);
        selectedCount = 0;
        return;
    }
    // Set even if the limit stops the loop early, so the next press clears the ticks.
    allSelected = true;
    for (const RefPtr<KvButtonSprite>& check : checkButtons) {
        // Ticks made by hand count towards the limit: with 3 already set in a grid of 60, the loop
        // adds 47 more from the top and stops. Buttons already ticked are passed over and not
        // counted twice.
        if (selectedCount >= kMaxInvites)
            break;
        if (check->getTag() == kTagUnchecked) {
            setTicked(check.get(), true);
            ++selectedCount;
        }
    }
}

void SocialLayer::menuActionSendInvite(KvButtonSprite*) {
    if (checkButtons.empty())
        return;
    // Refilled for each dialog, because the callback brings no arguments and inviteCompleted has
    // only this list to go by.
    pendingInvites.clear();
    std::string ids;
    for (size_t i = 0; i < checkButtons.size() && i < inviteFriends.size(); ++i) {
        if (checkButtons[i]->getTag() != kTagChecked)
            continue;
        // A comma follows the last uid too: friends "12" and "34" give "12,34,".
        ids += inviteFriends[i]->uid + ",";
        pendingInvites.push_back(inviteFriends[i]->uid);
    }
    VelLibController::sharedController()->FBRequestDialog(
        kInviteMessage, ids, CallFunc::create(this, &SocialLayer::inviteCompleted));
}

// Takes the friends of the last dialog out of the kept list. They are found by uid and not by
// index, since each erase shifts the entries behind it.
void SocialLayer::inviteCompleted() {
    for (const std::string& uid : pendingInvites) {
        for (auto it = inviteFriends.begin(); it != inviteFriends.end(); ++it) {
            if ((*it)->uid == uid) {
                inviteFriends.erase(it);
                // Needed after the erase, which leaves the iterator invalid.
                break;
            }
        }
    }
    // The whole grid is rebuilt, because checkButtons no longer matches the shortened
    // inviteFriends; this also resets the ticks and the count, and returns to the first page.
    initTabInvite();
}
