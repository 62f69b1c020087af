#include "protocol/ScrambledInt.h"

#include "protocol/EncryptUtil.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

std::string convertToEncString(int n) {
    return EncryptUtil::Encrypt(std::to_string(n));
}

int convertToDecInteger(const std::string& s) {
    if (s.empty())
        return 0;
    std::string text = EncryptUtil::Decrypt(s);
    // strtoll instead of atoi: a garbled text may hold a long run of digits, which atoi turns into
    // undefined behaviour.
    errno = 0;
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return 0;
    return static_cast<int>(v);
}
