/*
 * Keeps a table of commands by name and runs the one named by the first argument, passing it the
 * remaining arguments and returning its result as the exit status; a missing or unknown name lists
 * all usages and returns 2.
 */
#include "Command.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {
// Built on first use, so a registration made during another file's static initialization finds the
// map ready whatever the order.
std::map<std::string, SlotctlCommand>& commands() {
    static std::map<std::string, SlotctlCommand> all;
    return all;
}

int usageAll() {
    std::fprintf(stderr, "usage: slotctl <command> [arguments]\n");
    for (const auto& [name, c] : commands())
        std::fprintf(stderr, "       slotctl %s %s\n", name.c_str(), c.usage);
    return 2;
}
} // namespace

// A name registered twice keeps the later command. The returned value lets a call initialize a
// namespace-scope variable.
bool registerSlotctlCommand(const SlotctlCommand& command) {
    commands()[command.name] = command;
    return true;
}

int slotctlUsage(const char* name) {
    auto it = commands().find(name);
    std::fprintf(stderr, "usage: slotctl %s %s\n", name, it == commands().end() ? "" : it->second.usage);
    return 2;
}

int main(int argc, char** argv) {
    if (argc < 2)
        return usageAll();
    auto it = commands().find(argv[1]);
    if (it == commands().end())
        return usageAll();
    std::vector<std::string> args(argv + 2, argv + argc);
    return it->second.run(args);
}
