/*
 * Turns the words of an admin command line into a single call on Admin. Options are split from the
 * command words first; then the catalogue, the offers and the database are loaded into a context,
 * and a failure in one of them stops the run before a command is carried out. The dispatcher picks
 * a branch by command word and argument count, checks the numbers there and passes them on. Bad
 * syntax, load errors and refusals by Admin leave through the same helper, which prints the reason
 * and the usage text and gives exit status 2.
 */
#include "server/admin/Admin.h"

#include "server/router/Payload.h"
#include "server/service/SlotService.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace slotserver {

namespace {

constexpr int kUsageError = 2;

const char* const kUsage =
    "usage: slotserver admin --db FILE [--catalogue FILE] [--config FILE] [--offers FILE] COMMAND\n"
    "  maintenance TEXT|off\n"
    "  update VERSION URL [--force] | update off\n"
    "  reward TEXT COINS | reward off\n"
    "  fail PATH COUNT [STATUS]\n"
    "  delay PATH MS\n"
    "  next-spin MACHINE S1 ... S15\n"
    "  set USER FIELD VALUE   (coins gems level exp bonus_date collect_count daily_event free_spin.N)\n"
    "  show USER\n"
    "  lobby-version N\n"
    "  theme-version MACHINE N\n"
    "  event on [SECONDS] | event off\n"
    "  promotion on|off\n"
    "  inbox USER gift [FROM] | inbox USER coin COINS [FROM]\n"
    "  register DEVICE GAME_ID\n"
    "USER is a user id or the device id the account was created with.\n";

// Returns the exit status, so a caller can report and leave in one statement. An empty problem
// prints the usage text alone.
int usage(const std::string& problem) {
    if (!problem.empty())
        std::fprintf(stderr, "slotserver admin: %s\n", problem.c_str());
    std::fputs(kUsage, stderr);
    return kUsageError;
}

bool number(const std::string& text, int64_t min, int64_t max, int64_t* out) {
    return parseNumber(text, min, max, out);
}

// Needs at least the command word in a, which runAdminCommand ensures by refusing an empty list.
// Each condition tests n before it reads an argument, and && stops at the first false part, so a
// short command line never indexes past the end.
int runCommand(Admin& admin, const std::vector<std::string>& a) {
    const std::string& command = a[0];
    const size_t n = a.size() - 1; // arguments after the command
    std::string error;
    int64_t x = 0;
    int64_t y = 0;
    bool ok = false;
    std::string output;
    if (command == "maintenance" && n == 1) {
        // The word off is reserved: it becomes nullopt and ends the notice, so it cannot itself be
        // the text.
        ok = admin.maintenance(a[1] == "off" ? std::nullopt : std::optional<std::string>(a[1]), &error);
    } else if (command == "update" && n == 1 && a[1] == "off") {
        ok = admin.update(std::nullopt, "", false, &error);
    } else if (command == "update" && (n == 2 || (n == 3 && a[3] == "--force"))) {
        ok = admin.update(a[1], a[2], n == 3, &error);
    } else if (command == "reward" && n == 1 && a[1] == "off") {
        ok = admin.reward(std::nullopt, 0, &error);
    } else if (command == "reward" && n == 2) {
        if (!number(a[2], 1, 2000000000, &x))
            return usage("reward COINS must be a number of coins");
        ok = admin.reward(a[1], x, &error);
    } else if (command == "fail" && (n == 2 || n == 3)) {
        // 500 stands when STATUS is left out, because the second number is read only when n is 3.
        y = 500;
        if (!number(a[2], 0, 1000000, &x) || (n == 3 && !number(a[3], 100, 599, &y)))
            return usage("fail takes a COUNT and an HTTP STATUS 100-599");
        ok = admin.fail(a[1], static_cast<int>(x), static_cast<int>(y), &error);
    } else if (command == "delay" && n == 2) {
        if (!number(a[2], 0, 600000, &x))
            return usage("delay takes MS from 0 to 600000");
        ok = admin.delay(a[1], static_cast<int>(x), &error);
    } else if (command == "next-spin" && n == 1 + kReels * kRows) {
        // Here n is 16: a[1] is the machine and a[2] to a[16] are the fifteen symbols, so
        // symbols[0] comes from a[2] and symbols[14] from a[16].
        std::array<int, kReels * kRows> symbols{};
        if (!number(a[1], 1, 1000, &x))
            return usage("next-spin takes a MACHINE number");
        for (size_t i = 0; i < symbols.size(); ++i) {
            if (!number(a[2 + i], 1, kSymbolCount, &y))
                return usage("next-spin symbols are numbers 1 to 13");
            symbols[i] = static_cast<int>(y);
        }
        ok = admin.nextSpin(static_cast<int>(x), symbols, &error);
    } else if (command == "set" && n == 3) {
        // The 32-bit bounds let negative values through. Nothing here depends on the field, so any
        // limit of a particular field is not checked at this point.
        if (!number(a[3], INT32_MIN, INT32_MAX, &x))
            return usage("set takes a number VALUE");
        ok = admin.set(a[1], a[2], x, &error);
    } else if (command == "show" && n == 1) {
        ok = admin.show(a[1], &output, &error);
    } else if (command == "lobby-version" && n == 1) {
        if (!number(a[1], 0, 1000000, &x))
            return usage("lobby-version takes a number");
        ok = admin.lobbyVersion(static_cast<int>(x), &error);
    } else if (command == "theme-version" && n == 2) {
        if (!number(a[1], 1, 1000, &x) || !number(a[2], 0, 1000000, &y))
            return usage("theme-version takes a MACHINE and a version");
        ok = admin.themeVersion(static_cast<int>(x), static_cast<int>(y), &error);
    } else if (command == "event" && n >= 1 && n <= 2 && (a[1] == "on" || (a[1] == "off" && n == 1))) {
        // Preset for a plain "event on": 86400 seconds, one day. "event off" passes the same
        // number along with on = false.
        x = kDefaultEventSeconds;
        if (n == 2 && !number(a[2], 1, 86400 * 365, &x))
            return usage("event on takes SECONDS");
        ok = admin.event(a[1] == "on", x, &error);
    } else if (command == "promotion" && n == 1 && (a[1] == "on" || a[1] == "off")) {
        ok = admin.promotion(a[1] == "on", &error);
    } else if (command == "inbox" && n >= 2 && a[2] == "gift" && n <= 3) {
        // A gift has no coin argument, so FROM is a[3] here but a[4] in the coin branch below.
        // Without FROM an empty string is passed, which stands for the game itself.
        ok = admin.inbox(a[1], "gift", 0, n == 3 ? a[3] : "", &error);
    } else if (command == "inbox" && n >= 3 && a[2] == "coin" && n <= 4) {
        if (!number(a[3], 1, 2000000000, &x))
            return usage("inbox coin takes a number of COINS");
        ok = admin.inbox(a[1], "coin", x, n == 4 ? a[4] : "", &error);
    } else if (command == "register" && n == 2) {
        ok = admin.registerGame(a[1], a[2], &error);
    } else {
        // Also reached by a known command with the wrong number of arguments, for example "show"
        // without a user.
        return usage("unknown command or wrong arguments: " + command);
    }
    // A refusal by Admin ends like a syntax error: its reason, the usage text and status 2.
    if (!ok)
        return usage(error);
    // Only show fills output; the other commands print nothing on success.
    if (!output.empty())
        std::printf("%s\n", output.c_str());
    return 0;
}

} // namespace

// Reading starts at argv[0], so the caller must pass the arguments that follow the admin word,
// without the program name.
int runAdminCommand(int argc, char** argv) {
    ServiceOptions options = ServiceOptions::defaults();
    std::string db;
    std::vector<std::string> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given as the last word has no value. It then falls through to the
        // unknown-option error, or joins the command's arguments if a command has already been
        // seen.
        const bool hasValue = i + 1 < argc;
        // The file options are taken wherever they stand, even after the command. Other words
        // starting with "--" are refused only before the command, which lets "update 2.0 URL
        // --force" keep its flag.
        if (arg == "--db" && hasValue)
            db = argv[++i];
        else if (arg == "--catalogue" && hasValue)
            options.cataloguePath = argv[++i];
        else if (arg == "--config" && hasValue)
            options.configPath = argv[++i];
        else if (arg == "--offers" && hasValue)
            options.offersPath = argv[++i];
        else if (rest.empty() && arg.rfind("--", 0) == 0)
            return usage("unknown option " + arg);
        else
            rest.push_back(arg);
    }
    if (db.empty())
        return usage("--db FILE is needed");
    if (rest.empty())
        return usage("no command");
    // The controls act on a running service's database: a mistyped path must not make a new one that
    // no service reads, and report success.
    std::error_code ec;
    // The overload with ec reports a file system error as false instead of throwing, so an
    // unreadable path also ends in this message.
    if (!std::filesystem::is_regular_file(db, ec))
        return usage("no database " + db + " (the service creates it when it first starts)");

    ServiceContext context;
    SystemClock clock;
    context.clock = &clock;
    std::string error;
    if (!loadCatalogue(options.cataloguePath, &context.catalogue, &error))
        return usage(error);
    if (!loadOffers(options.offersPath, &context.offers, &error))
        return usage(error);
    // The social network only names the senders of inbox messages.
    if (GameConfig::parseFile(options.configPath, &context.config, &error) &&
        !context.config.socialFixture.empty())
        context.social.load(context.config.socialFixture, &error);
    // A config or fixture that failed to load above does not stop the command; only a null store
    // does.
    context.store = openSqliteStore(db, &error);
    if (!context.store)
        return usage(error);
    Admin admin(context);
    return runCommand(admin, rest);
}

} // namespace slotserver
