#include "LaunchOptions.h"
#include "Launcher.h"

#include <cstdio>

int main(int argc, char** argv) {
    LaunchOptions options;
    std::string error;
    if (!parseLaunchOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "%s\n%s\n", error.c_str(), launchUsage());
        return 2;
    }
    Launcher launcher(options);
    return launcher.run();
}
