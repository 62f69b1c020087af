/*
 * Carries out operator commands on the game server's store: switches and settings, staged failures
 * and delays, a queued spin, account edits, inbox messages and device registrations. Each changing
 * command checks what it can from its arguments and the loaded configuration first, then does its
 * table work inside one call of write, where checks that need an account are made. Commands return
 * false with a readable reason in *error, which must not be null. Optional texts and on/off flags
 * share one pattern: a value stores the setting, its absence clears it.
 */
#include "server/admin/Admin.h"

#include "server/game/SlotMath.h"
#include "server/router/Payload.h"
#include "server/routes/UserPacket.h"

namespace slotserver {

// Runs the work in one store write and makes sure a failure has a text. Work that refuses for its
// own reason sets *error before returning false, and that text is kept; the general one fills in
// only when nothing was said. Callers capture their locals by reference, so the work must have run
// by the time this returns.
bool Admin::write(const std::function<bool(StoreTx&)>& work, std::string* error) {
    // Drops text left from an earlier command, which would otherwise pass for this one's reason.
    error->clear();
    const bool ok = m_context.store->write(work);
    if (!ok && error->empty())
        *error = "the database could not be written";
    return ok;
}

// Accepts an account id or a device id. Text that reads as a number in range is tried as an id
// first and, when no account has it, still as a device id, so an all-digit device id is found
// unless it equals some account's id.
std::optional<AccountRow> Admin::findUser(StoreTx& tx, const std::string& user) {
    int64_t id = 0;
    if (parseNumber(user, 1, INT64_MAX / 2, &id)) {
        if (auto a = tx.accounts().byId(id))
            return a;
    }
    return tx.accounts().byDevice(user);
}

// An empty text still counts as a value and is stored; only nullopt clears the setting.
bool Admin::maintenance(const std::optional<std::string>& text, std::string* error) {
    return write(
        [&](StoreTx& tx) {
            return text ? tx.controls().setSetting(setting::kMaintenance, *text)
                        : tx.controls().clearSetting(setting::kMaintenance);
        },
        error);
}

// The three settings change in one write. Without a version, url and force are ignored. The &&
// chain stops at the first table call that fails, and that false becomes the result of the work.
bool Admin::update(const std::optional<std::string>& version, const std::string& url, bool force,
                   std::string* error) {
    return write(
        [&](StoreTx& tx) {
            ControlTable& c = tx.controls();
            if (!version)
                return c.clearSetting(setting::kUpdateVersion) && c.clearSetting(setting::kUpdateUrl) &&
                       c.clearSetting(setting::kUpdateForce);
            return c.setSetting(setting::kUpdateVersion, *version) &&
                   c.setSetting(setting::kUpdateUrl, url) &&
                   c.setSetting(setting::kUpdateForce, force ? "1" : "0");
        },
        error);
}

bool Admin::reward(const std::optional<std::string>& text, int64_t coins, std::string* error) {
    // Coins matter only when a reward is being set; clearing accepts any number.
    if (text && coins < 1) {
        *error = "a reward gives at least 1 coin";
        return false;
    }
    return write(
        [&](StoreTx& tx) {
            ControlTable& c = tx.controls();
            if (!text)
                return c.clearSetting(setting::kRewardText) && c.clearSetting(setting::kRewardCoins);
            return c.setSetting(setting::kRewardText, *text) &&
                   c.setSetting(setting::kRewardCoins, std::to_string(coins));
        },
        error);
}

// A count of 0 is valid input and is handed to setFailure like any other.
bool Admin::fail(const std::string& path, int count, int status, std::string* error) {
    if (path.empty() || count < 0 || status < 100 || status > 599) {
        *error = "fail needs a path, a count of 0 or more and an HTTP status 100-599";
        return false;
    }
    return write([&](StoreTx& tx) { return tx.controls().setFailure(path, count, status); }, error);
}

bool Admin::delay(const std::string& path, int ms, std::string* error) {
    // The upper limit is ten minutes.
    if (path.empty() || ms < 0 || ms > 600000) {
        *error = "delay needs a path and 0 to 600000 ms";
        return false;
    }
    return write([&](StoreTx& tx) { return tx.controls().setDelay(path, ms); }, error);
}

// Takes the symbols as one flat list, reel after reel and each reel from its first row, and queues
// them as the machine's next grid. All are checked before the write, so one bad symbol means
// nothing is queued.
bool Admin::nextSpin(int machine, const std::array<int, kReels * kRows>& symbols, std::string* error) {
    if (!m_context.catalogue.machine(machine)) {
        *error = "there is no machine " + std::to_string(machine);
        return false;
    }
    Grid grid{};
    for (size_t i = 0; i < symbols.size(); ++i) {
        if (symbols[i] < 1 || symbols[i] > kSymbolCount) {
            *error = "symbols are numbers 1 to 13";
            return false;
        }
        // Index 0 is the first row of the first reel, and index kRows the first row of the second.
        grid[i / kRows][i % kRows] = symbols[i];
    }
    return write([&](StoreTx& tx) { return tx.play().queueNextSpin(machine, gridText(grid)); }, error);
}

// Changes one field of an account, chosen by name. The branches edit the loaded copy, and the
// single save at the end stores it; a branch that refuses returns before that save, so its edits
// are dropped with the copy.
bool Admin::set(const std::string& user, const std::string& field, int64_t value, std::string* error) {
    const Catalogue& c = m_context.catalogue;
    const int64_t now = m_context.now();
    return write(
        [&](StoreTx& tx) {
            std::optional<AccountRow> a = findUser(tx, user);
            if (!a) {
                *error = "no account is " + user;
                return false;
            }
            // The balance is changed through this difference, not by writing a->coins: an account
            // with 500 coins set to 800 passes 300 to save. It stays 0 for the other fields.
            int64_t coinDelta = 0;
            if (field == "coins") {
                coinDelta = value - a->coins;
            } else if (field == "gems") {
                a->gems = value;
            } else if (field == "level") {
                if (value < 1 || value > c.maxLevel) {
                    *error = "level is 1 to " + std::to_string(c.maxLevel);
                    return false;
                }
                // Set first, because the range test below reads the new level. The highest level
                // has no next start, so there only the lower bound applies.
                a->level = static_cast<int>(value);
                // Experience stays inside the level, so the experience bar can be drawn.
                if (a->exp < c.levelStart(a->level) ||
                    (a->level < c.maxLevel && a->exp >= c.levelStart(a->level + 1)))
                    a->exp = c.levelStart(a->level);
            } else if (field == "exp") {
                if (value < 0) {
                    *error = "exp is 0 or more";
                    return false;
                }
                // Level follows from experience here, the reverse of the "level" field, so the two
                // stay in step whichever is set.
                a->exp = value;
                a->level = c.levelForExp(value);
            } else if (field == "bonus_date") {
                // The value is an offset from now, not a date: 0 makes the bonus due at once and a
                // negative one puts it in the past.
                a->bonusDueAt = now + value;
            } else if (field == "collect_count") {
                if (value < 0 || value > 5) {
                    *error = "collect_count is 0 to 5";
                    return false;
                }
                a->collectCount = static_cast<int>(value);
            } else if (field == "daily_event") {
                // Also an offset from now, but 0 or less stores 0 instead of a time in the past.
                a->dailyEventEnd = value > 0 ? now + value : 0;
            } else if (field.rfind("free_spin.", 0) == 0) {
                // The prefix "free_spin." is 10 characters long, so "free_spin.3" leaves "3",
                // which must name an existing machine.
                int64_t machine = 0;
                if (!parseNumber(field.substr(10), 1, static_cast<int64_t>(c.machines.size()), &machine) ||
                    value < 0 || value > 1000000) {
                    *error = "free_spin.N takes a machine 1 to " + std::to_string(c.machines.size()) +
                             " and a count of 0 or more";
                    return false;
                }
                // Free spins are stored through the play table and not in the account row, so this
                // branch returns without reaching save.
                return tx.play().setFreeSpins(a->userId, static_cast<int>(machine), static_cast<int>(value));
            } else {
                *error = "unknown field " + field;
                return false;
            }
            return tx.accounts().save(*a, coinDelta, "admin");
        },
        error);
}

// Writes the user's object as JSON into *json, which is left untouched when no account matches.
// The read callback returns nothing, so `found` tells an unknown user from a failed read.
bool Admin::show(const std::string& user, std::string* json, std::string* error) {
    bool found = false;
    const bool read = m_context.store->read([&](StoreTx& tx) {
        std::optional<AccountRow> a = findUser(tx, user);
        if (!a)
            return;
        JsonOut j;
        writeUserObject(j, m_context, tx, *a);
        *json = j.str();
        found = true;
    });
    // A failed read is reported first, since `found` says nothing about the account when the
    // lookup may not have run.
    if (!read)
        *error = "the database could not be read";
    else if (!found)
        *error = "no account is " + user;
    return read && found;
}

bool Admin::lobbyVersion(int version, std::string* error) {
    if (version < 0) {
        *error = "a version is 0 or more";
        return false;
    }
    return write(
        [&](StoreTx& tx) {
            return tx.controls().setSetting(setting::kLobbyVersion, std::to_string(version));
        },
        error);
}

// Each machine has its own setting, whose key is the prefix followed by the machine number. The
// number is checked against the catalogue, so no key is made for a machine that does not exist.
bool Admin::themeVersion(int machine, int version, std::string* error) {
    if (!m_context.catalogue.machine(machine) || version < 0) {
        *error = "theme-version takes a machine 1 to " + std::to_string(m_context.catalogue.machines.size()) +
                 " and a version of 0 or more";
        return false;
    }
    return write(
        [&](StoreTx& tx) {
            return tx.controls().setSetting(setting::kThemeVersionPrefix + std::to_string(machine),
                                            std::to_string(version));
        },
        error);
}

// Stores the moment the event ends and not its length, so a repeated call restarts the time from
// now. Switching off ignores `seconds`.
bool Admin::event(bool on, int64_t seconds, std::string* error) {
    if (on && seconds < 1) {
        *error = "an event lasts at least a second";
        return false;
    }
    const int64_t end = m_context.now() + seconds;
    return write(
        [&](StoreTx& tx) {
            return on ? tx.controls().setSetting(setting::kEventEnd, std::to_string(end))
                      : tx.controls().clearSetting(setting::kEventEnd);
        },
        error);
}

// Off is the absence of the setting; no "off" value is written.
bool Admin::promotion(bool on, std::string* error) {
    return write(
        [&](StoreTx& tx) {
            return on ? tx.controls().setSetting(setting::kPromotion, "on")
                      : tx.controls().clearSetting(setting::kPromotion);
        },
        error);
}

// Puts a message into a user's inbox, from a social account or, when `from` is empty, from the
// game itself. A gift carries a fixed number of spins and ignores `coins`; a coin message carries
// the given amount.
bool Admin::inbox(const std::string& user, const std::string& type, int64_t coins, const std::string& from,
                  std::string* error) {
    if (type != "gift" && type != "coin") {
        *error = "an inbox message is a gift or coin";
        return false;
    }
    if (type == "coin" && coins < 1) {
        *error = "a coin message gives at least 1 coin";
        return false;
    }
    // Stays null for a message from the game, and the fields below then fall back to fixed names
    // and empty ids. An unknown sender is refused before anything is written.
    const SocialAccount* sender = nullptr;
    if (!from.empty()) {
        sender = m_context.social.bySocialId(from);
        if (!sender) {
            *error = "the social network has no account " + from;
            return false;
        }
    }
    return write(
        [&](StoreTx& tx) {
            std::optional<AccountRow> a = findUser(tx, user);
            if (!a) {
                *error = "no account is " + user;
                return false;
            }
            // Messages are addressed by social id, so an account without one would have no key to
            // store the message under.
            if (a->socialId.empty()) {
                *error = "the inbox is kept by social id, and account " + user +
                         " has none (log in socially first)";
                return false;
            }
            InboxRow m;
            m.toSocialId = a->socialId;
            m.fromSocialId = sender ? sender->socialId : "";
            m.fromName = sender ? sender->name : "Slots";
            m.fromPicture = sender ? sender->picture : "";
            m.type = type;
            // The text names the game differently from the sender field: a coin message of 500
            // reads "The game sent you 500 coins!" while fromName is "Slots".
            const std::string who = sender ? sender->name : "The game";
            if (type == "gift") {
                m.spins = kGiftSpins;
                m.message = who + " sent you " + std::to_string(kGiftSpins) + " free spins!";
            } else {
                m.coins = coins;
                m.message = who + " sent you " + std::to_string(coins) + " coins!";
            }
            m.createdAt = m_context.now();
            // An add that yields 0 counts as a failure, and write then supplies the general error
            // text.
            return tx.inbox().add(m) != 0;
        },
        error);
}

bool Admin::registerGame(const std::string& deviceId, const std::string& gameId, std::string* error) {
    // The configured promotion game is accepted even when the offers do not list it.
    if (deviceId.empty() || (gameId != m_context.config.promotionGameId && !m_context.offers.game(gameId))) {
        *error = "register takes a device id and a game of the cross-promotion service";
        return false;
    }
    return write([&](StoreTx& tx) { return tx.devices().registerGame(deviceId, gameId, m_context.now()); },
                 error);
}

} // namespace slotserver
