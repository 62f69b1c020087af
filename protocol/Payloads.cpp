/*
 * Builds the text that each request carries. Most functions hand their arguments to join, which
 * turns them into one string of fields split by kSeparator; the others return a single value or a
 * plain name=value form. Payloads for HttpUtil::requestData leave here in clear, since that method
 * calls encipher itself, while the bodies for apnsInfo, userGameInfo, promotionGameInfo and
 * gameListInfo call it here and put the parameter name in front. No state is kept between calls.
 * Field order is part of the wire format, so arguments must not be reordered.
 */
#include "protocol/Payloads.h"

#include "protocol/EncryptUtil.h"

#include <algorithm>
#include <initializer_list>

namespace Payload {

namespace {

// A field: a text as it is, or a number in decimal.
struct Field {
    // The constructors are implicit so that a braced list can mix texts and numbers.
    Field(const std::string& text) : text(text) {}
    // Needed for plain C strings such as kGameListLanguage: going through std::string would take
    // two user-defined conversions, which a braced list does not allow.
    Field(const char* text) : text(text) {}
    Field(int n) : text(std::to_string(n)) {}
    Field(long long n) : text(std::to_string(n)) {}
    std::string text;
};

// Fields are not escaped, so a text containing "::" reads as two fields. Example: {7, "", "en"}
// gives "7::::en".
std::string join(std::initializer_list<Field> fields) {
    std::string out;
    // A flag rather than a test for empty output: with an empty first field, {"", "a"} must still
    // give "::a", or the later fields would move up by one.
    bool first = true;
    for (const Field& f : fields) {
        if (!first)
            out += kSeparator;
        out += f.text;
        first = false;
    }
    return out;
}

constexpr const char* kGameListLanguage = "en";

} // namespace

std::string encipher(const std::string& payload) {
    // Passing c_str() ends the payload at its first zero byte.
    return EncryptUtil::Encrypt(EncryptUtil::base64_encode(payload.c_str()));
}

std::string loginUser(const std::string& deviceId, const std::string& deviceModel,
                      const std::string& osVersion, const std::string& language, const std::string& bundleId,
                      const std::string& appVersion, const std::string& accessToken) {
    std::string text = join({deviceId, deviceModel, osVersion, language, bundleId, appVersion, accessToken});
    // Runs after the join, so it reaches inside the fields too: a model "Phone 6 Plus" is sent as
    // "Phone6Plus". Other white space stays.
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

std::string playResult(int userId, int machine, int lines, int betPerLine, const std::string& checkCode) {
    return join({userId, machine, lines, betPerLine, checkCode});
}

std::string resetBonusTime(int userId, int coins) {
    return join({userId, coins});
}

std::string friendList(const std::string& accessToken, const std::string& facebookId) {
    return join({accessToken, facebookId});
}

std::string getInbox(const std::string& facebookId) {
    return facebookId;
}

std::string sendGift(const std::string& facebookId, const std::string& friendId) {
    return join({facebookId, friendId});
}

std::string allowGift(int userId, int inboxId, int machine) {
    return join({userId, inboxId, machine});
}

std::string allowCoin(int userId, int inboxId) {
    return join({userId, inboxId});
}

std::string deleteInbox(int inboxId) {
    return std::to_string(inboxId);
}

std::string checkEvent(const std::string& language, const std::string& bundleId) {
    return "lang=" + language + "&bundle_id=" + bundleId;
}

std::string checkMaintainanceData(const std::string& language, const std::string& bundleId) {
    return "lang=" + language + "&bundle_id=" + bundleId;
}

std::string getShopData(const std::string& bundleId) {
    return bundleId;
}

std::string getRewardInfo(int userId, const std::string& appVersion, const std::string& language,
                          const std::string& bundleId) {
    return join({userId, appVersion, language, bundleId});
}

std::string setRewardFromGame(int userId, int rewardKind, const std::string& appVersion,
                              const std::string& language, const std::string& bundleId) {
    return join({userId, rewardKind, appVersion, language, bundleId});
}

std::string finishBonusGame(int userId, long long coins, long long extra, int gameKind) {
    // The long long values keep amounts beyond the int range intact, such as 3000000000.
    return join({userId, coins, extra, gameKind});
}

std::string getLeaderBoard() {
    return "";
}

std::string setPromotionReward(const std::string& deviceId, int userId, const std::string& gameId) {
    return join({deviceId, userId, gameId});
}

std::string syncLobbyDataBody(int userId) {
    return "user_id=" + std::to_string(userId);
}

std::string getReviewBody(const std::string& language, const std::string& bundleId, int userId) {
    return "language=" + language + "&bundle_id=" + bundleId + "&user_id=" + std::to_string(userId);
}

std::string setApnsTokenBody(const std::string& deviceId, const std::string& pushToken,
                             const std::string& bundleId, const std::string& language,
                             const std::string& appVersion) {
    // When encipher returns "", the body is just "apnsInfo=".
    return "apnsInfo=" + encipher(join({deviceId, pushToken, bundleId, language, appVersion}));
}

std::string setUserGameBody(const std::string& deviceId, const std::string& gameId) {
    return "userGameInfo=" + encipher(join({deviceId, gameId}));
}

std::string setPromotionGameBody(const std::string& deviceId, const std::string& promotedGameId) {
    return "promotionGameInfo=" + encipher(join({deviceId, promotedGameId}));
}

std::string setPromotionGameFromListBody(const std::string& deviceId, const std::string& gameId,
                                         const std::string& listedGameId) {
    // Shares its parameter name with setPromotionGameBody but carries three fields instead of two,
    // with this game's identifier in second place.
    return "promotionGameInfo=" + encipher(join({deviceId, gameId, listedGameId}));
}

std::string getGameListBody(const std::string& deviceId, const std::string& gameId,
                            const std::string& platform) {
    return "gameListInfo=" + encipher(join({deviceId, gameId, platform, kGameListLanguage}));
}

} // namespace Payload
