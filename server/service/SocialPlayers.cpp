/*
 * Creates game accounts in the store for the fixture's accounts that have a starting level, all
 * within one write call. It needs the catalogue, fixture, store and clock in place first.
 */
#include "server/service/SocialPlayers.h"

#include <algorithm>

namespace slotserver {

bool seedSocialPlayers(ServiceContext& context, std::string* error) {
    const Catalogue& c = context.catalogue;
    const bool stored = context.store->write([&](StoreTx& tx) {
        for (const SocialAccount& s : context.social.accounts()) {
            // An account already stored is left as it is, so a restart on the same database keeps
            // its progress.
            if (s.playsAtLevel < 1 || tx.accounts().bySocialId(s.socialId))
                continue;
            AccountRow a;
            a.socialId = s.socialId;
            a.name = s.name;
            a.picture = s.picture;
            // With a maxLevel of 50, a fixture level of 80 becomes 50.
            a.level = std::min(s.playsAtLevel, c.maxLevel);
            // Part of the way into the level, so equal levels still rank by experience.
            a.exp = c.levelStart(a.level) + (c.levelStart(a.level + 1) - c.levelStart(a.level)) / 3;
            a.startingCoins = c.startCoins;
            a.gems = c.startGems;
            a.bonusDueAt = context.now();
            a.createdAt = context.now();
            if (tx.accounts().create(a) == 0)
                return false;
        }
        return true;
    });
    if (!stored)
        *error = "the players of the social network could not be given their accounts";
    return stored;
}

} // namespace slotserver
