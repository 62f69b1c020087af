#pragma once

#include "server/game/Catalogue.h"
#include "server/service/ServiceContext.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace slotserver {

// The test controls. `slotserver admin` runs them on a database file, and a running service reads
// what they wrote at its next request; tests that run the service in process call them directly.
// Each returns true when done, or false with the reason in *error; nothing changes then.
class Admin {
public:
    explicit Admin(ServiceContext& context) : m_context(context) {}

    // The maintenance notice of the server check; none for off.
    bool maintenance(const std::optional<std::string>& text, std::string* error);
    // An update notice for VERSION opening URL; none for off.
    bool update(const std::optional<std::string>& version, const std::string& url, bool force,
                std::string* error);
    // The start-up reward offered to every account once; none for off.
    bool reward(const std::optional<std::string>& text, int64_t coins, std::string* error);
    // The next `count` requests whose path ends with `path` answer `status` with an empty body.
    bool fail(const std::string& path, int count, int status, std::string* error);
    // Every request whose path ends with `path` waits `ms` before it is answered (0 ends it).
    bool delay(const std::string& path, int ms, std::string* error);
    // The next spin on the machine stops on these symbol numbers, reel by reel, top row first.
    bool nextSpin(int machine, const std::array<int, kReels * kRows>& symbols, std::string* error);
    // coins, gems, level, exp, bonus_date, collect_count, daily_event (seconds from now for the timers),
    // free_spin.N (free spins on machine N).
    bool set(const std::string& user, const std::string& field, int64_t value, std::string* error);
    // The account as JSON, with the keys of "user_packet".
    bool show(const std::string& user, std::string* json, std::string* error);
    bool lobbyVersion(int version, std::string* error);
    bool themeVersion(int machine, int version, std::string* error);
    // A sale event for everyone, `seconds` long; off ends it.
    bool event(bool on, int64_t seconds, std::string* error);
    bool promotion(bool on, std::string* error);
    // A free-spins gift or a coin message in the player's inbox (the player needs a social id), from
    // `from` (a social id of the fixture) or, when empty, from the game itself.
    bool inbox(const std::string& user, const std::string& type, int64_t coins, const std::string& from,
               std::string* error);
    // The game registers the device with the cross-promotion service, as if it had been installed and
    // started there: the game list shows it installed, and a promotion of it the device followed pays.
    bool registerGame(const std::string& deviceId, const std::string& gameId, std::string* error);

    // USER is a user id or the device id the account was created with.
    std::optional<AccountRow> findUser(StoreTx& tx, const std::string& user);

private:
    bool write(const std::function<bool(StoreTx&)>& work, std::string* error);

    ServiceContext& m_context;
};

// Spins a gift gives, as its picture says ("5spins.png").
inline constexpr int kGiftSpins = 5;
inline constexpr int64_t kDefaultEventSeconds = 86400;

// `slotserver admin --db FILE [--catalogue FILE] COMMAND ...`: exit status 0, or 2 with a usage line
// on standard error for an unknown command or a bad argument.
int runAdminCommand(int argc, char** argv);

} // namespace slotserver
