#include "server/routes/UserPacket.h"

#include "server/router/Payload.h"

#include <algorithm>

namespace slotserver {

int64_t dailyEventLeft(ServiceContext& context, StoreTx& tx, const AccountRow& account) {
    int64_t end = account.dailyEventEnd;
    int64_t global = 0;
    if (auto text = tx.controls().setting(setting::kEventEnd);
        text && parseNumber(*text, 0, INT64_MAX / 2, &global))
        end = std::max(end, global);
    return std::max<int64_t>(0, end - context.now());
}

void writeUserObject(JsonOut& j, ServiceContext& context, StoreTx& tx, const AccountRow& a) {
    const Catalogue& c = context.catalogue;
    const int machines = static_cast<int>(c.machines.size());
    j.beginObject();
    j.memberTextInt("user_id", a.userId);
    j.member("user_code", a.userCode);
    j.member("facebook_id", a.socialId);
    j.member("facebook_name", a.name);
    j.member("facebook_pic", context.pictureUrl(a.picture));
    j.member("check_code", a.checkCode);
    j.memberTextInt("level", a.level);
    j.memberTextInt("exp", a.exp);
    j.memberTextInt("min_exp", c.levelStart(a.level));
    j.memberTextInt("max_exp", c.levelStart(a.level + 1));
    j.memberTextInt("level_up_bonus", a.levelUpBonus);
    j.memberTextInt("coins", a.coins);
    j.memberTextInt("gems", a.gems);
    j.memberTextInt("msg_count", a.socialId.empty() ? 0 : tx.inbox().count(a.socialId));
    j.memberTextInt("collect_count", a.collectCount);
    j.memberTextInt("bonus_date", std::max<int64_t>(0, a.bonusDueAt - context.now()));
    j.memberTextInt("daily_event", dailyEventLeft(context, tx, a));
    j.intArray("free_spin", tx.play().freeSpins(a.userId, machines));
    j.endObject();
}

void writeUserPacket(JsonOut& j, ServiceContext& context, StoreTx& tx, const AccountRow& account) {
    j.key("user_packet");
    writeUserObject(j, context, tx, account);
}

bool addExperience(ServiceContext& context, AccountRow& a, int64_t gain, int64_t* bonus) {
    const Catalogue& c = context.catalogue;
    *bonus = 0;
    // One level a spin at most: the game shows one level-up popup (its bonus, the machine it unlocks) a
    // spin, so experience past the next level would skip levels unannounced. It stops just short of the
    // level after next (at the top level, of where the bar is full), and is never taken away.
    const int next = std::min(a.level + 1, c.maxLevel);
    a.exp = std::max(a.exp, std::min(a.exp + gain, c.levelStart(next + 1) - 1));
    if (a.level >= c.maxLevel || a.exp < c.levelStart(a.level + 1))
        return false;
    ++a.level;
    *bonus = c.levelBonus(a.level);
    a.levelUpBonus = *bonus;
    return true;
}

} // namespace slotserver
