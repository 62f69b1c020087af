// The social screens against the test social network: friend lists, gifts once per friend per day,
// the inbox with its free-spin gifts and coin messages, the leaderboard and the pictures it names.

#include "ClientTest.h"

#include "core/Helpers.h"
#include "server/router/Reply.h"

#include <algorithm>

namespace servertest {
namespace {

// Plays several people against one service and checks what each sees of the others. Logging in
// with a social token ties a device's account to a social id; friend lists, gifts and inboxes are
// then addressed by social id, while taking a gift or coins names the account's user id. Payload
// fields are joined with "::", and replies carry ids back in a message split at '?'. State builds
// up within a test, so the order of requests matters.
class Social : public ClientTest {
protected:
    // Both friend lists take the same payload, so the request type alone decides whether playing
    // or invitable friends come back.
    engine::RefPtr<ResponsePacket> friends(int type, const std::string& token, const std::string& socialId) {
        return request(type, token + "::" + socialId);
    }
    // Keeps the order of the reply, so comparing the result with a list checks the order as well
    // as the members.
    static std::vector<std::string> uids(const engine::RefPtr<ResponsePacket>& p) {
        std::vector<std::string> out;
        for (const auto& f : p->friends)
            out.push_back(f->uid);
        return out;
    }
    engine::RefPtr<ResponsePacket> inbox(const std::string& socialId) {
        return request(kRequestGetInbox, socialId);
    }
};

TEST_F(Social, FriendsWhoPlayAndFriendsToInviteComeFromTheSocialNetwork) {
    ASSERT_TRUE(login("ava-phone", kAvaToken));
    engine::RefPtr<ResponsePacket> playing = friends(kRequestGetPlayingFriendList, kAvaToken, kAvaId);
    engine::RefPtr<ResponsePacket> invite = friends(kRequestGetInviteFriendList, kAvaToken, kAvaId);
    ASSERT_TRUE(ok(playing));
    ASSERT_TRUE(ok(invite));
    // The fixture's players have accounts from the start; Ben and Chloe have not logged in yet.
    EXPECT_EQ(uids(playing),
              (std::vector<std::string>{"100000000000004", "100000000000005", "100000000000006",
                                        "100000000000009", "100000000000011", "100000000000013"}));
    std::vector<std::string> invitable = uids(invite);
    // Ava has 13 friends here: the 6 above who play and these 7. When Ben logs in below, the
    // playing list grows to 7.
    EXPECT_EQ(invitable.size(), 7u);
    EXPECT_NE(std::find(invitable.begin(), invitable.end(), kBenId), invitable.end());
    // The first row belongs to the uid ending in 004, as the list compared above shows.
    const FriendPacket& dev = *playing->friends[0];
    EXPECT_EQ(dev.firstName, "Dev");
    EXPECT_EQ(dev.lastName, "Raman");
    EXPECT_EQ(dev.level, 14);
    EXPECT_TRUE(dev.isAppUser);
    EXPECT_FALSE(dev.isSentGift);
    EXPECT_EQ(dev.picSquare, service.baseUrl() + "/static/pictures/social_100000000000004.png");
    EXPECT_FALSE(invite->friends[0]->isAppUser);

    // Once Ben logs in he plays.
    ASSERT_TRUE(login("ben-phone", kBenToken));
    engine::RefPtr<ResponsePacket> later = friends(kRequestGetPlayingFriendList, kAvaToken, kAvaId);
    ASSERT_TRUE(ok(later));
    EXPECT_EQ(later->friends.size(), 7u);

    // The token must be the player's own.
    EXPECT_EQ(status(friends(kRequestGetPlayingFriendList, kBenToken, kAvaId)),
              slotserver::kStatusUnknownToken);
    EXPECT_EQ(status(friends(kRequestGetInviteFriendList, "tok-nobody", kAvaId)),
              slotserver::kStatusUnknownToken);
}

TEST_F(Social, AGiftGoesOncePerFriendPerDayAndArrivesAsFreeSpins) {
    engine::RefPtr<UserPacket> ava = login("ava-phone", kAvaToken);
    engine::RefPtr<UserPacket> ben = login("ben-phone", kBenToken);
    ASSERT_TRUE(ava && ben);
    // Sender first, then recipient, both as social ids.
    engine::RefPtr<ResponsePacket> sent = request(kRequestSendGift, std::string(kAvaId) + "::" + kBenId);
    ASSERT_TRUE(ok(sent));
    EXPECT_EQ(sent->result->message, std::string("send_gift_ok?") + kBenId);
    // Each call asks for the list again, so the gift mark is read as it stands at that moment. If
    // Ben is not in the list the result is a null pointer, which is why it is asserted before the
    // mark is read.
    auto benRow = [&] {
        engine::RefPtr<ResponsePacket> p = friends(kRequestGetPlayingFriendList, kAvaToken, kAvaId);
        for (const auto& f : p->friends) {
            if (f->uid == kBenId)
                return f;
        }
        return engine::RefPtr<FriendPacket>();
    };
    ASSERT_TRUE(benRow());
    EXPECT_TRUE(benRow()->isSentGift);

    // The same day again: refused, with a message that is not the one marking the friend.
    engine::RefPtr<ResponsePacket> twice = request(kRequestSendGift, std::string(kAvaId) + "::" + kBenId);
    EXPECT_EQ(status(twice), slotserver::kStatusLimit);
    // rfind with position 0 tests for the prefix, leaving the rest of the text free.
    EXPECT_EQ(twice->result->message.rfind("limit?", 0), 0u) << twice->result->message;
    engine::RefPtr<ResponsePacket> benInbox = inbox(kBenId);
    ASSERT_TRUE(ok(benInbox));
    ASSERT_EQ(benInbox->inbox.size(), 1u);
    // The reference points into benInbox, which keeps the packet alive, so the id can still be
    // used after the message has been taken from the service.
    const InboxPacket& gift = *benInbox->inbox[0];
    EXPECT_EQ(gift.type, "gift");
    EXPECT_EQ(gift.from, kAvaId);
    EXPECT_EQ(gift.facebookName, "Ava Hart");
    EXPECT_EQ(gift.facebookPic, service.baseUrl() + "/static/pictures/social_100000000000001.png");
    // Logging in again returns the account with its current message count.
    EXPECT_EQ(login("ben-phone", kBenToken)->msgCount, 1);

    // Ben takes it on machine 2: five free spins there, the message gone, the machine named third.
    engine::RefPtr<ResponsePacket> taken =
        request(kRequestAllowGift, std::to_string(ben->userId) + "::" + std::to_string(gift.inboxId) + "::2");
    ASSERT_TRUE(ok(taken));
    const std::vector<std::string> parts = split(taken->result->message, '?');
    ASSERT_GE(parts.size(), 3u) << taken->result->message;
    EXPECT_EQ(parts[2], "2");
    // Machines count from 1 and the array from 0, so machine 2 is at index 1.
    EXPECT_EQ(taken->user->freeSpins[1], 5);
    EXPECT_EQ(taken->user->msgCount, 0);
    EXPECT_TRUE(inbox(kBenId)->inbox.empty());
    EXPECT_EQ(status(request(kRequestAllowGift,
                             std::to_string(ben->userId) + "::" + std::to_string(gift.inboxId) + "::2")),
              slotserver::kStatusUnknownInbox)
        << "a gift is taken once";

    // The next day Ava may send another; gifts to people who are not her friends never go.
    service.clock().advance(86400);
    EXPECT_TRUE(ok(request(kRequestSendGift, std::string(kAvaId) + "::" + kBenId)));
    EXPECT_EQ(status(request(kRequestSendGift, std::string(kChloeId) + "::100000000000015")),
              slotserver::kStatusNotAllowed);
}

TEST_F(Social, InboxMessagesAreTakenOnlyByTheirRecipientAndOnlyWhereTheyFit) {
    engine::RefPtr<UserPacket> ben = login("ben-phone", kBenToken);
    engine::RefPtr<UserPacket> chloe = login("chloe-phone", kChloeToken);
    ASSERT_TRUE(ben && chloe);
    std::string error;
    // Messages are placed directly, which allows a coin message and avoids the daily gift limit.
    // The gift goes in first and the coins second, and the rows read below are expected in that
    // order.
    ASSERT_TRUE(service.admin().inbox("ben-phone", "gift", 0, kAvaId, &error)) << error;
    ASSERT_TRUE(service.admin().inbox("ben-phone", "coin", 2500, kChloeId, &error)) << error;
    engine::RefPtr<ResponsePacket> messages = inbox(kBenId);
    ASSERT_TRUE(ok(messages));
    ASSERT_EQ(messages->inbox.size(), 2u);
    const int gift = messages->inbox[0]->inboxId;
    const int coin = messages->inbox[1]->inboxId;
    EXPECT_EQ(messages->inbox[1]->type, "coin");
    // The text is built from the sender's name and the amount, though only the social id and 2500
    // were passed in.
    EXPECT_EQ(messages->inbox[1]->message, "Chloe Lindqvist sent you 2500 coins!");
    const std::string benId = std::to_string(ben->userId);
    const std::string chloeId = std::to_string(chloe->userId);

    struct Case {
        const char* what;
        int type;
        std::string payload;
        int status;
    };
    // Each row breaks one rule. Someone else's message and a message of the wrong kind get the
    // same answer as a message that does not exist. For machines the reasons differ: 7 and 12
    // exist but are not allowed for this gift, while 13 does not exist. Deleting takes the row id
    // alone, the other requests start with the user id.
    const Case refused[] = {
        {"another player's gift", kRequestAllowGift, chloeId + "::" + std::to_string(gift) + "::2",
         slotserver::kStatusUnknownInbox},
        {"a coin message taken as a gift", kRequestAllowGift, benId + "::" + std::to_string(coin) + "::2",
         slotserver::kStatusUnknownInbox},
        {"a gift taken as coins", kRequestAllowCoin, benId + "::" + std::to_string(gift),
         slotserver::kStatusUnknownInbox},
        {"free spins on a jackpot machine", kRequestAllowGift, benId + "::" + std::to_string(gift) + "::7",
         slotserver::kStatusNotAllowed},
        {"a machine above the player's level", kRequestAllowGift,
         benId + "::" + std::to_string(gift) + "::12", slotserver::kStatusNotAllowed},
        {"no such machine", kRequestAllowGift, benId + "::" + std::to_string(gift) + "::13",
         slotserver::kStatusUnknownMachine},
        {"another player's coins", kRequestAllowCoin, chloeId + "::" + std::to_string(coin),
         slotserver::kStatusUnknownInbox},
        {"no such message", kRequestDeleteInbox, "99999", slotserver::kStatusUnknownInbox},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(status(request(c.type, c.payload)), c.status);
    }
    // Both messages must survive, because the steps below still take the coins and delete the gift
    // by the ids read earlier.
    EXPECT_EQ(inbox(kBenId)->inbox.size(), 2u) << "a refusal takes nothing";
    EXPECT_EQ(account("ben-phone")->coins, ben->coins);

    // The coins: credited, the row named second, the count down by one.
    engine::RefPtr<ResponsePacket> coins = request(kRequestAllowCoin, benId + "::" + std::to_string(coin));
    ASSERT_TRUE(ok(coins));
    const std::vector<std::string> parts = split(coins->result->message, '?');
    ASSERT_GE(parts.size(), 2u);
    EXPECT_EQ(parts[1], std::to_string(coin));
    // ben holds the balance from login, and the check above showed that the refusals left it
    // unchanged, so exactly 2500 is added.
    EXPECT_EQ(coins->user->coins, ben->coins + 2500);
    // Two messages less the one just taken; the gift is still waiting.
    EXPECT_EQ(coins->user->msgCount, 1);

    // Deleting names its row the same way and leaves the count at what the inbox holds.
    engine::RefPtr<ResponsePacket> deleted = request(kRequestDeleteInbox, std::to_string(gift));
    ASSERT_TRUE(ok(deleted));
    // at() throws if the message has no second part, so a malformed reply fails the test instead
    // of reading past the end.
    EXPECT_EQ(split(deleted->result->message, '?').at(1), std::to_string(gift));
    EXPECT_TRUE(inbox(kBenId)->inbox.empty());
    EXPECT_EQ(account("ben-phone")->msgCount, 0);
    // A social id without an account is an error, not an empty inbox.
    EXPECT_EQ(status(inbox("100000000000099")), slotserver::kStatusUnknownUser);
}

TEST_F(Social, TheLeaderboardRanksSocialPlayersAndServesTheirPictures) {
    engine::RefPtr<UserPacket> ben = login("ben-phone", kBenToken);
    ASSERT_TRUE(ben);
    // This login passes no token, so the account has no social identity. It must be missing from
    // the names compared below.
    ASSERT_TRUE(login("guest-phone")) << "a guest has no name to rank";
    std::string error;
    // Level 26, at its start: behind Kofi, who is further into it.
    ASSERT_TRUE(service.admin().set("ben-phone", "level", 26, &error)) << error;
    engine::RefPtr<ResponsePacket> board = request(kRequestGetLeaderBoard, "");
    ASSERT_TRUE(ok(board));
    std::vector<std::string> names;
    for (const auto& leader : board->leaders)
        names.push_back(leader->name);
    const std::vector<std::string> expected = {"Grace Nakamura", "Kofi Mensah",      "Ben Osei",
                                               "Elena Marquez",  "Ivan Petrov",      "Dev Raman",
                                               "Mateo Rossi",    "Felix Baumgartner"};
    EXPECT_EQ(names, expected);
    // Neighbours may share a level, so this checks that levels do not rise down the board; the
    // order within a level is covered by the list of names. Starting at 1 keeps i - 1 from
    // wrapping around.
    for (size_t i = 1; i < board->leaders.size(); ++i)
        EXPECT_GE(board->leaders[i - 1]->level, board->leaders[i]->level);

    // Every account of the social network has its picture on the service.
    for (const slotserver::SocialAccount& a : service.service().context().social.accounts()) {
        SCOPED_TRACE(a.name);
        int http = 0;
        // The address comes from the same context that the service uses, and the file is then
        // fetched over HTTP, so a picture that is named but not served shows up here.
        const std::string png = get(service.service().context().pictureUrl(a.picture), &http);
        EXPECT_EQ(http, 200);
        // A PNG file starts with the byte 0x89 followed by the letters PNG, so the check skips the
        // first byte.
        EXPECT_EQ(png.substr(1, 3), "PNG");
    }
}

} // namespace
} // namespace servertest
