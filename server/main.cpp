// slotserver: the reference game service and cross-promotion service.
//
//   slotserver [--config FILE] [--db FILE] [--port N] [--seed N] [--static DIR] [--catalogue FILE]
//              [--social FILE] [--offers FILE]
//   slotserver simulate --machine N --spins COUNT [--seed S] [--lines L] [--bet B] [--catalogue FILE]
//   slotserver admin --db FILE COMMAND ...            (slotserver admin prints its commands)

#include "server/admin/Admin.h"
#include "server/game/Simulator.h"
#include "server/router/Payload.h"
#include "server/service/SlotService.h"

#include <csignal>
#include <cstdio>
#include <string>

using namespace slotserver;

namespace {

// A bad command line exits with 2, a failure to load the catalogue or start the service with 1, so
// a script can tell them apart.
constexpr int kUsageError = 2;

// Prints to stderr, which keeps stdout for results, and returns the exit code so that callers can
// end with it directly.
int usage(const char* problem) {
    std::fprintf(stderr,
                 "slotserver: %s\n"
                 "usage: slotserver [--config FILE] [--db FILE] [--port N] [--seed N] [--static DIR]\n"
                 "                  [--catalogue FILE] [--social FILE] [--offers FILE]\n"
                 "       slotserver simulate --machine N --spins COUNT [--seed S] [--lines L] [--bet B]\n"
                 "       slotserver admin --db FILE COMMAND ...\n",
                 problem);
    return kUsageError;
}

// Both limits are inclusive. parseNumber takes at most 18 digits, so the seed options' limit of
// INT64_MAX / 2 is never reached: 999999999999999999 is the largest seed that gets through.
bool numberArg(const char* text, int64_t min, int64_t max, int64_t* out) {
    return parseNumber(text, min, max, out);
}

// Expects the arguments after the word "simulate", hence the loop from 0. It needs neither the
// service nor a database: it loads the catalogue, finds the machine, plays and prints.
int simulateCommand(int argc, char** argv) {
    ServiceOptions options = ServiceOptions::defaults();
    // 0 marks machine and spins as not given, which works because their options accept nothing
    // below 1. Lines left at 0 make simulate use the machine's limit.
    int64_t machine = 0, spins = 0, seed = 1, lines = 0, bet = 1;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // Every option takes a value, so this is tested before the name: an unknown option
        // standing last is reported as missing its value.
        if (i + 1 >= argc)
            return usage(("missing value for " + arg).c_str());
        const char* v = argv[++i];
        bool ok = true;
        if (arg == "--machine")
            ok = numberArg(v, 1, 1000, &machine);
        else if (arg == "--spins")
            ok = numberArg(v, 1, 100000000000LL, &spins);
        else if (arg == "--seed")
            ok = numberArg(v, 0, INT64_MAX / 2, &seed);
        else if (arg == "--lines")
            ok = numberArg(v, 1, 30, &lines);
        else if (arg == "--bet")
            ok = numberArg(v, 1, 1000000, &bet);
        else if (arg == "--catalogue")
            options.cataloguePath = v;
        else
            return usage(("unknown option " + arg).c_str());
        if (!ok)
            return usage(("bad value for " + arg).c_str());
    }
    if (machine == 0 || spins == 0)
        return usage("simulate needs --machine and --spins");
    Catalogue catalogue;
    std::string error;
    if (!loadCatalogue(options.cataloguePath, &catalogue, &error)) {
        std::fprintf(stderr, "slotserver: %s\n", error.c_str());
        return 1;
    }
    const Machine* m = catalogue.machine(static_cast<int>(machine));
    if (!m)
        return usage("no such machine");
    const SimulationReport r = simulate(catalogue, *m, spins, static_cast<uint64_t>(seed),
                                        static_cast<int>(lines), static_cast<int>(bet));
    std::fputs(formatReport(*m, r).c_str(), stdout);
    return 0;
}

// Gets main's full argument list, so it skips the program name at index 0. Once started, it runs
// until SIGINT or SIGTERM.
int serveCommand(int argc, char** argv) {
    ServiceOptions options = ServiceOptions::defaults();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage(("missing value for " + arg).c_str());
        const char* v = argv[++i];
        int64_t n = 0;
        if (arg == "--config") {
            options.configPath = v;
        } else if (arg == "--db") {
            options.dbPath = v;
        } else if (arg == "--port") {
            if (!numberArg(v, 0, 65535, &n))
                return usage("--port takes 0 to 65535");
            options.port = static_cast<int>(n);
        } else if (arg == "--seed") {
            if (!numberArg(v, 0, INT64_MAX / 2, &n))
                return usage("--seed takes a number");
            options.seed = static_cast<uint64_t>(n);
        } else if (arg == "--static") {
            options.staticDir = v;
        } else if (arg == "--catalogue") {
            options.cataloguePath = v;
        } else if (arg == "--social") {
            options.socialPath = v;
        } else if (arg == "--offers") {
            options.offersPath = v;
        } else {
            return usage(("unknown option " + arg).c_str());
        }
    }

    // The signals are taken by this thread alone: blocked before any other thread starts, then waited for.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit the mask of the thread that creates them, so this must come before the
    // service. A stop signal that arrives during start-up stays pending until sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // By default, writing to a connection the other side has closed would end the process;
    // ignored, the write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);

    SlotService service(options);
    std::string error;
    if (!service.start(&error)) {
        std::fprintf(stderr, "slotserver: %s\n", error.c_str());
        return 1;
    }
    std::printf("listening on %s\n", service.baseUrl().c_str());
    // Output to a pipe or file is buffered and this thread is about to block, so without the flush
    // a reader waiting for the line would not see it.
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    service.stop();
    std::fprintf(stderr, "slotserver: stopped\n");
    return 0;
}

} // namespace

// The command word must come first: "--seed 5 simulate" goes to serveCommand, which reports a
// missing value for "simulate".
int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "simulate")
        return simulateCommand(argc - 2, argv + 2);
    if (argc >= 2 && std::string(argv[1]) == "admin")
        return runAdminCommand(argc - 2, argv + 2);
    return serveCommand(argc, argv);
}
