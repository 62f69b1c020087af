// The social screens: friends from the test social network (those with a game account play, the others
// can be invited), gifts between friends (one per friend per day), the inbox kept by social id with its
// free-spin gifts and coin messages, and the leaderboard.

#include "server/admin/Admin.h"
#include "server/router/Router.h"
#include "server/routes/RouteSupport.h"
#include "server/routes/UserPacket.h"

namespace slotserver {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// The inbox type that decides who may take a message: allowGift accepts only this one, allowCoin
// every other.
constexpr const char* kGift = "gift";
constexpr const char* kCoin = "coin";

// Whole days since the epoch, so the day changes at 00:00 UTC and not 24 hours after a gift. For
// example, 1,700,000,000 / 86,400 gives 19675, and 6,400 seconds later it is 19676.
int64_t today(const ServiceContext& context) {
    return context.now() / kSecondsPerDay;
}

// Looks only at the account's own list; whether the other side lists it back is not asked.
bool isFriend(const SocialAccount& account, std::string_view socialId) {
    for (const std::string& f : account.friends) {
        if (f == socialId)
            return true;
    }
    return false;
}

// Also the answer for a message that exists but is addressed to someone else or is of the wrong
// type, so the caller cannot tell these cases apart.
Reply unknownInbox(int64_t id) {
    return Reply::refuse(kStatusUnknownInbox, "no inbox message has id " + std::to_string(id));
}

// Both lists are asked with the session's access token and the player's social id; the token must be
// that player's, since the lists show whose friends play.
Reply friendList(ServiceContext& context, const Request& r, bool playing) {
    const SocialAccount* player = context.social.byToken(r.text(0));
    if (!player)
        return Reply::refuse(kStatusUnknownToken, "the social network does not know this access token");
    if (player->socialId != r.text(1))
        return Reply::refuse(kStatusUnknownToken, "the access token is not the token of " + r.text(1));
    // Holds what the reply needs once the read is over: the account is a copy, while person points
    // into the social network's own data.
    struct Row {
        const SocialAccount* person;
        std::optional<AccountRow> account;
        bool giftSent = false;
    };
    std::vector<Row> rows;
    const bool read = context.store->read([&](StoreTx& tx) {
        for (const std::string& id : player->friends) {
            const SocialAccount* person = context.social.bySocialId(id);
            // A friend list may name an id the social network has no account for; such a friend
            // appears in neither list.
            if (!person)
                continue;
            Row row{person, tx.accounts().bySocialId(id)};
            // With playing true this drops friends without a game account, with false those who
            // have one, so each friend falls into exactly one of the two lists.
            if (row.account.has_value() != playing)
                continue;
            // Uses the same day number as sendGift, so the mark clears at the moment a new gift
            // becomes possible.
            row.giftSent = tx.social().giftSent(player->socialId, id, today(context));
            rows.push_back(std::move(row));
        }
    });
    if (!read)
        return Reply::refuse(kStatusUnavailable, "the service could not read the friends");
    return Reply::ok([&](JsonOut& j) {
        j.key("friend_packet").beginArray();
        for (const Row& row : rows) {
            j.beginObject();
            j.member("uid", row.person->socialId);
            j.member("first_name", row.person->firstName);
            j.member("last_name", row.person->lastName);
            j.member("pic_square", context.pictureUrl(row.person->picture));
            j.memberBool("is_app_user", row.account.has_value());
            j.memberTextInt("is_sent_request", 0);
            j.memberTextInt("is_sent_gift", row.giftSent ? 1 : 0);
            // Level 0 stands for a friend without a game account, which means every row of the
            // invite list.
            j.memberTextInt("level", row.account ? row.account->level : 0);
            j.endObject();
        }
        j.endArray();
    });
}

Reply getInbox(ServiceContext& context, const Request& r) {
    const std::string& socialId = r.text(0);
    // Accounts not linked to the social network have an empty social id, so an empty one would not
    // name a single player.
    if (socialId.empty())
        return Reply::refuse(kStatusBadFields, "the social id is empty");
    std::vector<InboxRow> rows;
    bool known = false;
    const bool read = context.store->read([&](StoreTx& tx) {
        // Keeps an unknown player apart from a player without messages: the first is refused, the
        // second gets an empty array.
        known = tx.accounts().bySocialId(socialId).has_value();
        if (known)
            rows = tx.inbox().list(socialId);
    });
    if (!read)
        return Reply::refuse(kStatusUnavailable, "the service could not read the inbox");
    if (!known)
        return Reply::refuse(kStatusUnknownUser, "no player has the social id " + socialId);
    return Reply::ok([&](JsonOut& j) {
        j.key("inbox_packet").beginArray();
        for (const InboxRow& m : rows) {
            j.beginObject();
            j.memberTextInt("id", m.id);
            j.member("from", m.fromSocialId);
            j.member("facebook_name", m.fromName);
            j.member("facebook_pic", context.pictureUrl(m.fromPicture));
            j.member("type", m.type);
            // The numbers of spins or coins are not sent as members of their own; the player
            // learns them from this text.
            j.member("message", m.message);
            j.endObject();
        }
        j.endArray();
    });
}

// A free-spins gift to a friend, once per friend per day: "send_gift_ok?<uid>" marks the friend as sent.
Reply sendGift(ServiceContext& context, const Request& r) {
    const std::string& from = r.text(0);
    const std::string& to = r.text(1);
    const SocialAccount* sender = context.social.bySocialId(from);
    if (!sender)
        return Reply::refuse(kStatusUnknownUser, "the social network has no account " + from);
    // Being on the list is not enough, since a list can name an id without an account. The friend
    // need not play yet: the message is kept by social id and can be read once a game account has
    // that id.
    if (!isFriend(*sender, to) || !context.social.bySocialId(to))
        return Reply::refuse(kStatusNotAllowed, to + " is not a friend of " + from);
    return inTransaction(context, [&](StoreTx& tx) {
        if (!tx.accounts().bySocialId(from))
            return Reply::refuse(kStatusUnknownUser, "no player has the social id " + from);
        // False has two meanings, a gift already recorded today or a store that failed, and
        // tx.failed() tells them apart. Without that question a storage error would be reported to
        // the player as the daily limit.
        if (!tx.social().recordGift(from, to, today(context), context.now())) {
            if (tx.failed())
                return Reply::refuse(kStatusUnavailable, "the gift could not be stored");
            return Reply::refuse(kStatusLimit,
                                 "limit?" + to + "?one gift per friend a day; this one was sent today");
        }
        // The sender's name and picture are copied into the message, so it keeps showing them as
        // they were when the gift was sent.
        InboxRow m;
        m.toSocialId = to;
        m.fromSocialId = from;
        m.fromName = sender->name;
        m.fromPicture = sender->picture;
        m.type = kGift;
        m.spins = kGiftSpins;
        m.message = sender->name + " sent you " + std::to_string(kGiftSpins) + " free spins!";
        m.createdAt = context.now();
        // An id of 0 means the message was not added. The refusal also rolls back the gift
        // recorded above, so the sender does not lose the day's gift to a friend who got nothing.
        if (tx.inbox().add(m) == 0)
            return Reply::refuse(kStatusUnavailable, "the gift could not be stored");
        return Reply::ok("send_gift_ok?" + to, {});
    });
}

// The message of an inbox id, when it is addressed to the account.
std::optional<InboxRow> messageFor(StoreTx& tx, const AccountRow& a, int64_t inboxId) {
    // Both allowGift and allowCoin fetch messages through here, inside their transaction, so a
    // player can only take what is addressed to them.
    std::optional<InboxRow> m = tx.inbox().byId(inboxId);
    // The test for an empty social id keeps an unlinked account from matching a message whose
    // recipient is empty as well.
    if (!m || a.socialId.empty() || m->toSocialId != a.socialId)
        return std::nullopt;
    return m;
}

// The lobby opens the machine named by the third "?" part of the message.
Reply allowGift(ServiceContext& context, const Request& r) {
    const int userId = r.number(0);
    const int inboxId = r.number(1);
    const int machine = r.number(2);
    const Machine* m = context.catalogue.machine(machine);
    // This also protects the index machine - 1 further down, which relies on the number being one
    // the catalogue has.
    if (!m)
        return Reply::refuse(kStatusUnknownMachine, "there is no machine " + std::to_string(machine));
    if (m->isJackpot())
        return Reply::refuse(kStatusNotAllowed,
                             "free spins cannot be played on the jackpot machine " + std::to_string(machine));
    return inTransaction(context, [&](StoreTx& tx) {
        std::optional<AccountRow> a = tx.accounts().byId(userId);
        if (!a)
            return unknownUser(userId);
        std::optional<InboxRow> gift = messageFor(tx, *a, inboxId);
        if (!gift || gift->type != kGift)
            return unknownInbox(inboxId);
        // Refused before anything is changed, so the gift stays in the inbox for another machine
        // or a higher level.
        if (a->level < m->openLevel)
            return Reply::refuse(kStatusNotAllowed, "machine " + std::to_string(machine) +
                                                        " opens at level " + std::to_string(m->openLevel));
        const int machines = static_cast<int>(context.catalogue.machines.size());
        // One entry per machine, with machine numbers starting at 1: machine 3 is entry 2.
        const int spins = tx.play().freeSpins(userId, machines)[static_cast<size_t>(machine - 1)];
        // setFreeSpins stores a total, so the spins left are added first: 4 left and a gift of 10
        // are stored as 14. Adding the spins and removing the message succeed or roll back
        // together; otherwise a gift could be taken twice or be lost.
        if (!tx.play().setFreeSpins(userId, machine, spins + gift->spins) || !tx.inbox().remove(inboxId))
            return Reply::refuse(kStatusUnavailable, "the gift could not be stored");
        // The packet reads the free spins through the same transaction, so it already shows the
        // new total.
        return Reply::ok("gift_ok?" + std::to_string(inboxId) + "?" + std::to_string(machine),
                         [&](JsonOut& j) { writeUserPacket(j, context, tx, *a); });
    });
}

Reply allowCoin(ServiceContext& context, const Request& r) {
    const int userId = r.number(0);
    const int inboxId = r.number(1);
    return inTransaction(context, [&](StoreTx& tx) {
        std::optional<AccountRow> a = tx.accounts().byId(userId);
        if (!a)
            return unknownUser(userId);
        std::optional<InboxRow> message = messageFor(tx, *a, inboxId);
        // Every type except a gift counts as a coin message. A gift is turned away because
        // removing it here would lose its spins.
        if (!message || message->type == kGift)
            return unknownInbox(inboxId);
        // The message is removed first, and if that fails the coins are not even tried. If the
        // save fails, the refusal brings the message back.
        if (!tx.inbox().remove(inboxId) || !tx.accounts().save(*a, message->coins, "inbox"))
            return Reply::refuse(kStatusUnavailable, "the coins could not be stored");
        return Reply::ok("coin_ok?" + std::to_string(inboxId),
                         [&](JsonOut& j) { writeUserPacket(j, context, tx, *a); });
    });
}

Reply deleteInbox(ServiceContext& context, const Request& r) {
    const int inboxId = r.number(0);
    return inTransaction(context, [&](StoreTx& tx) {
        // Looking first separates an id that does not exist from a delete that fails in the store.
        if (!tx.inbox().byId(inboxId))
            return unknownInbox(inboxId);
        if (!tx.inbox().remove(inboxId))
            return Reply::refuse(kStatusUnavailable, "the message could not be deleted");
        return Reply::ok("delete_ok?" + std::to_string(inboxId), {});
    });
}

// Nothing names the player: one board for everyone, in rank order.
Reply getLeaderBoard(ServiceContext& context, const Request&) {
    std::vector<LeaderRow> rows;
    // The size comes from the offers, where parseOffers holds it between 1 and 1000.
    if (!context.store->read(
            [&](StoreTx& tx) { rows = tx.social().leaders(context.offers.leaderboardSize); }))
        return Reply::refuse(kStatusUnavailable, "the service could not read the leaderboard");
    return Reply::ok([&](JsonOut& j) {
        j.key("leaderboard_packet").beginArray();
        // No rank is sent: a player's place in the array is the rank, so the order of the rows
        // must be kept.
        for (const LeaderRow& row : rows) {
            j.beginObject();
            j.member("name", row.name);
            j.memberTextInt("level", row.level);
            j.memberTextInt("exp", row.exp);
            j.member("facebook_pic", context.pictureUrl(row.picture));
            j.endObject();
        }
        j.endArray();
    });
}

} // namespace

// As with the shop, handlers read fields by their place in these lists, so list and handler must
// change together. Text and number fields share one count.
void registerSocialRoutes(Router& router) {
    // Shared by both friend lists, which run the same handler and differ only in the flag their
    // lambda passes.
    const FieldList friends = {{"access token", FieldKind::Text}, {"social id", FieldKind::Text}};
    router.add({Service::Game,
                "/social/getInviteFriendList",
                Body::Enciphered,
                "friendInfo",
                {friends},
                [](ServiceContext& c, const Request& r) { return friendList(c, r, false); }});
    router.add({Service::Game,
                "/social/getPlayingFriendList",
                Body::Enciphered,
                "friendInfo",
                {friends},
                [](ServiceContext& c, const Request& r) { return friendList(c, r, true); }});
    router.add({Service::Game,
                "/social/getInbox",
                Body::Enciphered,
                "inboxInfo",
                {{{"social id", FieldKind::Text}}},
                getInbox});
    router.add({Service::Game,
                "/social/sendGift",
                Body::Enciphered,
                "giftInfo",
                {{{"social id", FieldKind::Text}, {"friend's social id", FieldKind::Text}}},
                sendGift});
    // The machine comes last here, and allowGift reads it as r.number(2).
    router.add(
        {Service::Game,
         "/social/allowGift",
         Body::Enciphered,
         "inboxInfo",
         {{{"user id", FieldKind::Number}, {"inbox id", FieldKind::Number}, {"machine", FieldKind::Number}}},
         allowGift});
    router.add({Service::Game,
                "/social/allowCoin",
                Body::Enciphered,
                "inboxInfo",
                {{{"user id", FieldKind::Number}, {"inbox id", FieldKind::Number}}},
                allowCoin});
    router.add({Service::Game,
                "/social/deleteInbox",
                Body::Enciphered,
                "inboxID",
                {{{"inbox id", FieldKind::Number}}},
                deleteInbox});
    router.add({Service::Game, "/social/getLeaderBoard", Body::Form, "", {{}}, getLeaderBoard});
}

} // namespace slotserver
