#pragma once

#include <string>
#include <vector>

// One sub-command of slotctl. Each command lives in its own source file and registers itself with
// SLOTCTL_COMMAND; main() dispatches on the first argument.
struct SlotctlCommand {
    const char* name;
    const char* usage; // the arguments after the command name, for the usage line
    int (*run)(const std::vector<std::string>& args); // args after the command name; 2 = bad usage
};

bool registerSlotctlCommand(const SlotctlCommand& command);
// Prints "usage: slotctl <name> <usage>" to standard error and returns 2.
int slotctlUsage(const char* name);

#define SLOTCTL_CONCAT2(a, b) a##b
#define SLOTCTL_CONCAT(a, b) SLOTCTL_CONCAT2(a, b)
#define SLOTCTL_COMMAND(NAME, USAGE, FN)                                                                      \
    static const bool SLOTCTL_CONCAT(slotctlRegistered_, __LINE__) = registerSlotctlCommand({NAME, USAGE, FN})
