#pragma once

#include "server/router/JsonOut.h"
#include "server/service/ServiceContext.h"

namespace slotserver {

// The whole current account as "user_packet": every member the game reads, always, since the game
// replaces its account with the record wholesale. Numbers go out as text, "free_spin" as integers with
// one entry per machine, and the timers as the seconds left at the time of the reply.
void writeUserPacket(JsonOut& j, ServiceContext& context, StoreTx& tx, const AccountRow& account);
// The same object without its key ("slotserver admin show").
void writeUserObject(JsonOut& j, ServiceContext& context, StoreTx& tx, const AccountRow& account);

// Seconds left in the account's sale event: its own, or the running event's, whichever lasts longer.
int64_t dailyEventLeft(ServiceContext& context, StoreTx& tx, const AccountRow& account);

// Raises experience by `gain` and the level by one at most, setting the bonus of the level reached in
// *bonus (to be credited) and in the account's level_up_bonus. True when the level went up.
bool addExperience(ServiceContext& context, AccountRow& account, int64_t gain, int64_t* bonus);

} // namespace slotserver
