#pragma once

#include "server/service/ServiceContext.h"

#include <string>

namespace slotserver {

// Gives every account of the test social network that plays from the start (plays_at_level) its game
// account, once: the friend lists and the leaderboard then have players before anyone logs in. False,
// with the reason in *error, when the database cannot take them.
bool seedSocialPlayers(ServiceContext& context, std::string* error);

} // namespace slotserver
