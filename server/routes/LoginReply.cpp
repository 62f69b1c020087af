/*
 * Writes the members of the login reply that do not depend on the player: archives, machines with
 * their jackpots, and bet limits. Each writer adds one member to an object the caller has already
 * opened. Versions and jackpots are read through the caller's transaction, the rest comes from the
 * catalogue and the served files. An archive that is not served gets an empty checksum and an
 * empty URL.
 */
#include "server/routes/LoginReply.h"

#include "server/router/Payload.h"
#include "server/routes/RouteSupport.h"

#include <map>

namespace slotserver {

namespace {

// A setting that is absent, not a number or outside 0 to 1000000 gives the fallback, so a mistyped
// version does not stop the login.
int versionSetting(StoreTx& tx, const std::string& name, int fallback) {
    int64_t v = 0;
    if (auto text = tx.controls().setting(name); text && parseNumber(*text, 0, 1000000, &v))
        return static_cast<int>(v);
    return fallback;
}

std::string themeArchive(int machine) {
    return "theme" + std::to_string(machine) + ".zip";
}

// Rows may differ in length: {{1, 2}, {3}} gives [[1,2],[3]], and a table without rows gives an
// empty array.
void writeTable(JsonOut& j, const char* key, const std::vector<std::vector<int>>& rows) {
    j.key(key).beginArray();
    for (const auto& row : rows) {
        j.beginArray();
        for (int v : row)
            j.integer(v);
        j.endArray();
    }
    j.endArray();
}

} // namespace

// The archive is looked up first, so a version set for the machine has no effect while its archive
// is absent.
int themeVersion(ServiceContext& context, StoreTx& tx, int machine) {
    if (!context.files.archiveMd5(themeArchive(machine)))
        return 0;
    return versionSetting(tx, setting::kThemeVersionPrefix + std::to_string(machine), kDefaultThemeVersion);
}

void writeLobbyData(JsonOut& j, ServiceContext& context, StoreTx& tx) {
    const auto md5 = context.files.archiveMd5("machine.zip");
    j.key("lobby_data").beginObject();
    j.memberTextInt("lobby_version", versionSetting(tx, setting::kLobbyVersion, kDefaultLobbyVersion));
    j.memberTextInt("theme_count", static_cast<int64_t>(context.catalogue.machines.size()));
    j.member("lobby_image_checksum", md5.value_or(""));
    j.member("lobby_image_url", md5 ? context.staticUrl("downloads/machine.zip") : "");
    j.endObject();
}

void writeThemePacket(JsonOut& j, ServiceContext& context, StoreTx& tx) {
    std::map<int, JackpotRow> pots;
    for (const JackpotRow& row : tx.play().jackpots())
        pots[row.machine] = row;
    j.key("theme_packet").beginArray();
    for (const Machine& m : context.catalogue.machines) {
        const std::string archive = themeArchive(m.number);
        const auto md5 = context.files.archiveMd5(archive);
        // A machine without a stored row shows its seed as the pot and, as its last prize is 0,
        // "none yet" and "-".
        JackpotRow pot{m.number, m.jackpotSeed, 0, 0};
        if (auto it = pots.find(m.number); it != pots.end())
            pot = it->second;
        j.beginObject();
        j.memberTextInt("theme_version", themeVersion(context, tx, m.number));
        j.member("theme_checksum", md5.value_or(""));
        j.memberTextInt("theme_type", m.themeType);
        j.memberTextInt("fixed_cost", m.fixedCost);
        j.member("theme_url", md5 ? context.staticUrl("downloads/" + archive) : "");
        // Machines without a jackpot get the same keys with empty texts, so the entries all have
        // one shape.
        if (m.isJackpot()) {
            j.member("jackpot_last_prize",
                     pot.lastPrize > 0 ? "$" + groupedNumber(pot.lastPrize) : "none yet");
            j.member("jackpot_last_win_day",
                     pot.lastPrize > 0 ? elapsedText(context.now() - pot.lastWinAt) : "-");
        } else {
            j.member("jackpot_last_prize", "");
            j.member("jackpot_last_win_day", "");
        }
        j.memberTextInt("bonus_game_type", m.bonusGameType);
        j.memberTextInt("theme_limit_line", m.limitLine);
        j.memberTextInt("theme_bet_min", m.betMin);
        j.memberTextInt("theme_open_level", m.openLevel);
        j.memberTextInt("jackpot_coin", m.isJackpot() ? pot.pot : 0);
        writeTable(j, "bonus_game_score", m.bonusScore);
        writeTable(j, "theme_payout", m.payout);
        // The text goes in as it stands, so the catalogue must hold one complete JSON value here
        // or the whole reply becomes unreadable.
        j.key("bonus_game_position").raw(m.bonusLayoutJson);
        j.endObject();
    }
    j.endArray();
}

void writeBetData(JsonOut& j, const Catalogue& c) {
    // Each step becomes one object, in the order of the list; an empty list still gives its key
    // with an empty array.
    auto steps = [&j](const char* key, const std::vector<LevelStep>& list) {
        j.key(key).beginArray();
        for (const LevelStep& s : list)
            j.beginObject().memberTextInt("level", s.level).memberTextInt("value", s.value).endObject();
        j.endArray();
    };
    j.key("bet_data").beginObject();
    steps("max_bet", c.maxBet);
    steps("limit_line", c.limitLine);
    j.endObject();
}

} // namespace slotserver
