// slotctl payload: encipher a payload the way the game sends it, or read one back.

#include "Command.h"

#include "protocol/EncryptUtil.h"
#include "protocol/GameConfig.h"

#include <cstdio>
#include <optional>
#include <string>

namespace {

constexpr const char* kName = "payload";

// The values hold together only after parse has returned true: key and iv are then both set or
// both absent, input is set, and base64 is on only for decoding. Optionals tell an empty argument
// from one that was not given.
struct Options {
    bool encode = false;
    bool base64 = false;
    std::optional<std::string> key;
    std::optional<std::string> iv;
    std::optional<std::string> config;
    std::optional<std::string> input;
};

// Only "--" ends the options, so a payload that starts with "--" can still be given.
bool parse(const std::vector<std::string>& args, Options& o) {
    if (args.empty() || (args[0] != "encode" && args[0] != "decode"))
        return false;
    o.encode = args[0] == "encode";
    bool optionsDone = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the option and moves i past it, so the loop does not read the
        // value again as an option or as the input. A repeated option or one with nothing after it
        // is refused. The value is taken as it stands, even when it begins with "--".
        auto value = [&](std::optional<std::string>& slot) {
            if (slot || i + 1 >= args.size())
                return false;
            slot = args[++i];
            return true;
        };
        // Only the first "--" is consumed: in "encode -- --" the second one becomes the input.
        if (!optionsDone && a == "--") {
            optionsDone = true;
        } else if (!optionsDone && a == "--key") {
            if (!value(o.key))
                return false;
        } else if (!optionsDone && a == "--iv") {
            if (!value(o.iv))
                return false;
        } else if (!optionsDone && a == "--config") {
            if (!value(o.config))
                return false;
        } else if (!optionsDone && a == "--base64" && !o.encode && !o.base64) {
            // A second --base64, or one given with encode, fails this test and falls through to
            // the unknown-option branch, which refuses it.
            o.base64 = true;
        } else if (!optionsDone && a.size() > 2 && a.compare(0, 2, "--") == 0) {
            return false;
        } else if (!o.input) {
            o.input = a;
        } else {
            return false;
        }
    }
    if (!o.input || o.key.has_value() != o.iv.has_value())
        return false;
    // Both lengths must match exactly; a short key is refused, not padded.
    if (o.key && (o.key->size() != GameConfig::kCipherBytes || o.iv->size() != GameConfig::kCipherBytes))
        return false;
    return true;
}

int run(const std::vector<std::string>& args) {
    Options o;
    if (!parse(args, o))
        return slotctlUsage(kName);

    // A key and iv from the command line take precedence: no configuration file is read then, not
    // even one named with --config.
    std::string key, iv;
    if (o.key) {
        key = *o.key;
        iv = *o.iv;
    } else {
        GameConfig config;
        std::string error;
        if (!GameConfig::parseFile(o.config.value_or(GameConfig::defaultPath()), &config, &error)) {
            std::fprintf(stderr, "slotctl %s: %s\n", kName, error.c_str());
            return 1;
        }
        key = config.cipherKey;
        iv = config.cipherIv;
    }

    std::string out;
    if (o.encode) {
        // Encoding is two steps, base64 first and the cipher over that text. Decoding undoes the
        // cipher and leaves the base64 text unless --base64 asks for the second step too.
        std::string text = EncryptUtil::base64_encode(o.input->data(), o.input->size());
        out = EncryptUtil::Encrypt(text, key, iv);
    } else {
        out = EncryptUtil::Decrypt(*o.input, key, iv);
        if (o.base64)
            out = EncryptUtil::base64_decode(out);
    }
    // Written by length, since decoded bytes may include zeros that would cut a C string short.
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fputc('\n', stdout);
    // Output may still sit in the stdio buffer; flushing here lets a failed write, such as on a
    // full disk, show in the exit status.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

SLOTCTL_COMMAND(kName, "encode|decode [--key K --iv V] [--config FILE] [--base64 (decode only)] TEXT|HEX",
                run);
