// Accounts: the login (a guest by device id, or a social account by access token) and the periodic
// bonus with its wheel.

#include "server/router/Router.h"
#include "server/routes/LoginReply.h"
#include "server/routes/RouteSupport.h"
#include "server/routes/UserPacket.h"

#include <algorithm>

namespace slotserver {

namespace {

constexpr int kCheckCodeDigits = 16;

// The id is still missing and comes from create(). exp is the start of the starting level, so
// level and experience agree.
AccountRow newAccount(ServiceContext& context) {
    const Catalogue& c = context.catalogue;
    AccountRow a;
    a.level = c.startLevel;
    a.exp = c.levelStart(c.startLevel);
    a.startingCoins = c.startCoins;
    a.gems = c.startGems;
    a.bonusDueAt = context.now(); // a new player can collect the first bonus at once
    a.createdAt = context.now();
    return a;
}

// With a token, the account is the one with that social id, else the device's guest account, else
// a new one. Without a token, it is the device's account or a new one. The check code, the save
// and the reply then follow in the same transaction.
Reply login(ServiceContext& context, const Request& r) {
    const std::string& deviceId = r.text(0);
    const std::string& token = r.text(6);
    if (deviceId.empty())
        return Reply::refuse(kStatusBadFields, "the device id is empty");
    const SocialAccount* social = nullptr;
    if (!token.empty()) {
        social = context.social.byToken(token);
        if (!social)
            return Reply::refuse(kStatusUnknownToken, "the social network does not know this access token");
    }
    return inTransaction(context, [&](StoreTx& tx) {
        AccountTable& accounts = tx.accounts();
        std::optional<AccountRow> account;
        const std::optional<AccountRow> deviceAccount = accounts.byDevice(deviceId);
        if (social) {
            account = accounts.bySocialId(social->socialId);
            // The first social login on a device binds the device's guest account to the player.
            if (!account && deviceAccount && deviceAccount->socialId.empty())
                account = deviceAccount;
        } else {
            account = deviceAccount;
        }
        if (!account) {
            // When the device's account already belongs to another social player, the new row gets
            // no device id, so a login without a token still finds the earlier account.
            AccountRow row = newAccount(context);
            // A device reaches at most one account without a token.
            if (!deviceAccount)
                row.deviceId = deviceId;
            // create() reports failure as 0. The row is read back by id, so the steps below work
            // on the account as stored.
            const int64_t id = accounts.create(row);
            if (id == 0)
                return Reply::refuse(kStatusUnavailable, "the account could not be created");
            account = accounts.byId(id);
            if (!account)
                return Reply::refuse(kStatusUnavailable, "the account could not be created");
        }
        if (social) {
            // True for a guest account being bound and for a row just created; a returning player
            // is linked already. Name and picture are refreshed at each social login.
            if (account->socialId != social->socialId) {
                account->socialId = social->socialId;
                if (!accounts.link(*account))
                    return Reply::refuse(kStatusUnavailable, "the account could not be linked");
            }
            account->name = social->name;
            account->picture = social->picture;
        }
        // Each login stores a new code over the one from the previous login.
        account->checkCode = context.random->hex(kCheckCodeDigits);
        if (!accounts.save(*account))
            return Reply::refuse(kStatusUnavailable, "the account could not be stored");
        return Reply::ok([&](JsonOut& j) {
            writeUserPacket(j, context, tx, *account);
            writeLobbyData(j, context, tx);
            j.memberTextInt("freecoin_visible", 1);
            writeThemePacket(j, context, tx);
            writeBetData(j, context.catalogue);
            // The sections run last, in the order they were added, and write into the open
            // top-level object, so their keys must differ from those above.
            for (const LoginSection& section : context.router->loginSections())
                section(context, tx, r, *account, j);
        });
    });
}

// The lobby's bonus button claims the ordinary amount; the sixth claim of a cycle comes from the
// wheel, whose prize the device draws. Which one it is follows from the account's collect count.
Reply resetBonusTime(ServiceContext& context, const Request& r) {
    const int userId = r.number(0);
    const int amount = r.number(1);
    const Catalogue& c = context.catalogue;
    return inTransaction(context, [&](StoreTx& tx) {
        std::optional<AccountRow> a = tx.accounts().byId(userId);
        if (!a)
            return unknownUser(userId);
        // A bonus due at 1000 and claimed at 940 leaves 60 seconds and is refused; at exactly 1000
        // the wait is 0 and the claim goes on.
        const int64_t wait = a->bonusDueAt - context.now();
        if (wait > 0)
            return Reply::refuse(kStatusNotDue,
                                 "the bonus can be collected in " + std::to_string(wait) + " seconds");
        // Claims at counts 0 to 4 are ordinary and bring the count to 5; the next one uses the
        // wheel and returns it to 0. The amount comes from the device, so it is checked against
        // the catalogue before the account changes.
        const bool wheel = a->collectCount >= 5;
        if (wheel) {
            if (std::find(c.wheelPrizes.begin(), c.wheelPrizes.end(), amount) == c.wheelPrizes.end())
                return Reply::refuse(kStatusClaimRefused,
                                     std::to_string(amount) + " is not a prize of the bonus wheel");
            a->collectCount = 0;
        } else {
            if (amount != c.ordinaryBonus)
                return Reply::refuse(kStatusClaimRefused, "the periodic bonus is " +
                                                              std::to_string(c.ordinaryBonus) +
                                                              " coins, not " + std::to_string(amount));
            ++a->collectCount;
        }
        // The interval starts at the claim, not at the old due time, so a late player cannot
        // collect several missed bonuses in a row.
        a->bonusDueAt = context.now() + c.bonusInterval;
        if (!tx.accounts().save(*a, amount, wheel ? "wheel" : "bonus"))
            return Reply::refuse(kStatusUnavailable, "the bonus could not be stored");
        return Reply::ok([&](JsonOut& j) { writeUserPacket(j, context, tx, *a); });
    });
}

// The order is that of the payload: login() reads positions 0 and 6, and the lobby's login
// sections read the bundle id at 4, so moving a field means changing those indexes. The names
// serve only the refusal messages.
const FieldList kLoginFields = {{"device id", FieldKind::Text},   {"device model", FieldKind::Text},
                                {"OS version", FieldKind::Text},  {"device language", FieldKind::Text},
                                {"bundle id", FieldKind::Text},   {"app version", FieldKind::Text},
                                {"access token", FieldKind::Text}};

} // namespace

void registerAccountRoutes(Router& router) {
    router.add({Service::Game, "/login/loginUser", Body::Enciphered, "loginInfo", {kLoginFields}, login});
    router.add({Service::Game,
                "/user/resetBonusTime",
                Body::Enciphered,
                "resetInfo",
                {{{"user id", FieldKind::Number}, {"coins", FieldKind::Number}}},
                resetBonusTime});
}

} // namespace slotserver
