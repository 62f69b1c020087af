#include "LaunchOptions.h"
#include "Launcher.h"

#include <cstdio>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define SLOT_LAUNCHER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SLOT_LAUNCHER_ASAN 1
#endif
#endif

#ifdef SLOT_LAUNCHER_ASAN
// The JVM uses SIGSEGV on purpose (null checks, safepoints) and keeps memory it never frees.
extern "C" const char* __asan_default_options() {
    return "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0";
}
#endif

int main(int argc, char** argv) {
    LaunchOptions options;
    std::string error;
    if (!parseLaunchOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "%s\n%s\n", error.c_str(), launchUsage());
        return 2;
    }
    int status = Launcher(options).run();
    // The JVM's threads (Swing's among them) live until the process ends; leave without running exit
    // handlers under their feet. Everything the game keeps is on disk already (every write is flushed).
    std::fflush(nullptr);
    _exit(status);
}
