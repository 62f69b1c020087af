#pragma once

#include "engine/RefPtr.h"
#include "engine/Sprite.h"
#include "protocol/Records.h"
#include "scenes/CommonLayer.h"

#include <string>
#include <vector>

class KvButtonSprite;
class KvScrollView;
class KvURL;

// The tab the social screen opens on.
enum kTagSocialTab : int {
    kTagSocialTabFriends = 1,
    kTagSocialTabInvite = 2,
    kTagSocialTabInbox = 3,
};

// The social screen, bound to the player's social-network account: friends who play (a free gift to
// each), friends to invite (a grid of five per row, up to 50 ticked, the host's request dialog) and the
// inbox (coin messages collected, free-spin gifts handed to the lobby, messages deleted). One tab at a
// time; each tab rebuilds the list. The friend lists are fetched once per opening, the inbox on every
// visit of its tab.
//
// Every tab change, collect and close cancels all of the game client's pending exchanges, so nothing
// still on its way from a tab that is gone lands in the one shown.
//
// Profile pictures are cached under the writable path + "images/"; a missing one shows a placeholder
// and is fetched (never a GIF), then shown cut to the round mask.
class SocialLayer : public CommonLayer {
public:
    const char* className() const override { return "SocialLayer"; }
    static SocialLayer* create(kTagSocialTab tab);
    virtual bool initWithTab(kTagSocialTab tab);

    // Tabs and close. A handler called without a button (the tab opened at creation) disables nothing.
    void menuActionFriends(KvButtonSprite* button);
    void menuActionInvite(KvButtonSprite* button);
    void menuActionInbox(KvButtonSprite* button);
    void menuActionClose(KvButtonSprite* button);

    // Inbox.
    void onResponse_Inbox(ResponseData* response);
    void initTabInbox();
    void menuActionCollectGift(KvButtonSprite* button);
    void onResponse_AllowCoin(ResponseData* response);
    void menuActionDeleteGift(KvButtonSprite* button);
    void onResponse_DeleteGift(ResponseData* response);

    // Friends who play.
    void onResponse_PlayingFriends(ResponseData* response);
    void initTabFriends();
    void menuActionGift(KvButtonSprite* button);
    void onResponse_SendGift(ResponseData* response);

    // Friends to invite.
    void onResponse_AllFriends(ResponseData* response);
    void initTabInvite();
    void addInviteRows();
    void menuActionInviteMore(KvButtonSprite* button);
    void menuActionSelect(KvButtonSprite* check);
    void menuActionSelectAll(KvButtonSprite* button);
    void menuActionSendInvite(KvButtonSprite* button);
    void inviteCompleted();

    // Pictures.
    engine::Sprite* maskedSpriteWithSprite(engine::Sprite* picture, engine::Sprite* mask);
    void changePicture(engine::Ref* download);

    void onEnter() override;
    void onExit() override;
    bool touchBegan(engine::Touch* touch) override;

    engine::RefPtr<engine::Sprite> panel;            // "social_bg.png": holds the lists and invite controls
    engine::RefPtr<engine::Sprite> inviteBackground; // while the invite tab is shown
    engine::RefPtr<KvScrollView> listView;           // the list of the tab shown
    engine::RefPtr<KvButtonSprite> friendsTab;
    engine::RefPtr<KvButtonSprite> inviteTab;
    engine::RefPtr<KvButtonSprite> inboxTab;
    std::vector<engine::RefPtr<InboxPacket>> inboxItems; // copies of the last inbox reply
    // The invite grid's check buttons in the order of inviteFriends: entry i is friend i.
    std::vector<engine::RefPtr<KvButtonSprite>> checkButtons;
    std::vector<std::string> pendingInvites; // the friends of the last request dialog
    int selectedCount = 0;
    bool allSelected = false;
    std::vector<engine::RefPtr<FriendPacket>> friends;       // friends who play
    std::vector<engine::RefPtr<FriendPacket>> inviteFriends; // friends to invite

private:
    // Cancels every pending exchange of the game client. Their handlers never run, so nothing is
    // left waiting for them: the indicator stops and no picture counts as on its way.
    void cancelExchanges();
    // Replaces the tab's list by a new, empty one; the invite background and controls go unless the
    // invite tab keeps them.
    void removeList();
    void clearInviteControls();
    void newList(engine::Size size, float y);
    void setTabLook(kTagSocialTab shown);
    // The picture of url at `position` in `row`: the cached one cut to the mask, or a placeholder
    // (tagged `placeholderTag`) and a fetch.
    void addPicture(engine::Node* row, const std::string& url, engine::Vec2 position, int placeholderTag);
    void showMaskedPicture(engine::Node* parent, const std::string& path, engine::Vec2 position);
    void pictureHandled();
    // Removes every row whose collect button carries the inbox item with that id.
    void removeInboxRows(int inboxId);
    void sendFriendList(int requestType, void (SocialLayer::*handler)(ResponseData*));

    int m_picturesOnTheWay = 0;
};
