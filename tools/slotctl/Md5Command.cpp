// slotctl md5: the checksum the game compares a downloaded archive against.

#include "Command.h"

#include "protocol/md5.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr const char* kName = "md5";

// Returns 0 with the digest printed, 1 when the file cannot be opened or read, and the usage
// status when the file name is missing or empty.
int run(const std::vector<std::string>& args) {
    if (args.size() != 1 || args[0].empty())
        return slotctlUsage(kName);
    // unique_ptr skips its deleter for null, so a failed open never reaches fclose.
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(args[0].c_str(), "rb"), &std::fclose);
    if (!in) {
        std::fprintf(stderr, "slotctl %s: %s: %s\n", kName, args[0].c_str(), std::strerror(errno));
        return 1;
    }
    md5_state_t state;
    md5_init(&state);
    // 1 << 20 bytes is 1 MiB, kept on the heap; memory use does not grow with the file.
    std::vector<md5_byte_t> chunk(1 << 20);
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), in.get())) > 0)
        md5_append(&state, chunk.data(), n);
    // fread returns 0 both at the end and on an error; without this check the digest of a partly
    // read file would be printed as good.
    if (std::ferror(in.get())) {
        std::fprintf(stderr, "slotctl %s: %s: read error\n", kName, args[0].c_str());
        return 1;
    }
    md5_byte_t digest[16];
    md5_finish(&state, digest);
    // Two digits per byte keep leading zeros: 0x0a prints as "0a", so the text has 32 digits for
    // 16 bytes.
    for (md5_byte_t b : digest)
        std::printf("%02x", b);
    std::printf("\n");
    return 0;
}

} // namespace

SLOTCTL_COMMAND(kName, "FILE", run);
