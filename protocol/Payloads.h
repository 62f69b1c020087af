#pragma once

#include <string>

// The payload text of every request the game sends, one function per request, in the order of its
// fields on the wire. API payloads are handed to HttpUtil::requestData, which enciphers them where the
// request table says so; the bodies of the requests that screens address themselves are complete.
//
// Numbers are written in decimal; texts go in as they are, so a caller passes what the field holds
// ("" for an empty field: the service keeps empty fields, trailing ones included).
namespace Payload {

inline constexpr const char* kSeparator = "::";

// ---- API requests, by RequestType -------------------------------------------------------------

// 0: device id :: device model :: OS version :: device language :: bundle id :: application version ::
// social-network access token ("" without a session); then every space of the whole text is removed.
std::string loginUser(const std::string& deviceId, const std::string& deviceModel,
                      const std::string& osVersion, const std::string& language, const std::string& bundleId,
                      const std::string& appVersion, const std::string& accessToken);
// 1: user id :: machine number :: pay lines :: bet per line :: check code.
std::string playResult(int userId, int machine, int lines, int betPerLine, const std::string& checkCode);
// 2: user id :: coins granted.
std::string resetBonusTime(int userId, int coins);
// 3 and 4: access token :: the player's social id.
std::string friendList(const std::string& accessToken, const std::string& facebookId);
// 5: the player's social id.
std::string getInbox(const std::string& facebookId);
// 6: the player's social id :: the friend's social id.
std::string sendGift(const std::string& facebookId, const std::string& friendId);
// 7: user id :: inbox id of the gift :: machine number.
std::string allowGift(int userId, int inboxId, int machine);
// 8: user id :: inbox id.
std::string allowCoin(int userId, int inboxId);
// 9: inbox id.
std::string deleteInbox(int inboxId);
// 10 and 12: the plain form text "lang=<language>&bundle_id=<bundle id>", sent as the whole body.
std::string checkEvent(const std::string& language, const std::string& bundleId);
std::string checkMaintainanceData(const std::string& language, const std::string& bundleId);
// 11: the bundle id, in clear.
std::string getShopData(const std::string& bundleId);
// 13: user id :: application version :: device language :: bundle id.
std::string getRewardInfo(int userId, const std::string& appVersion, const std::string& language,
                          const std::string& bundleId);
// 14: user id :: reward kind :: application version :: device language :: bundle id.
inline constexpr int kRewardKindReview = 0;
inline constexpr int kRewardKindStartUp = 1;
std::string setRewardFromGame(int userId, int rewardKind, const std::string& appVersion,
                              const std::string& language, const std::string& bundleId);
// 15: user id :: coins won :: extra value :: game kind.
inline constexpr int kBonusGameKindLadder = 1;
inline constexpr int kBonusGameKindMatch = 2;
inline constexpr int kBonusGameKindTreasure = 3;
inline constexpr int kBonusGameKindDoubleUp = 4;
std::string finishBonusGame(int userId, long long coins, long long extra, int gameKind);
// 16: empty, so the request goes out as a GET without a body.
std::string getLeaderBoard();
// 17: device id :: user id :: the game's identifier in the cross-promotion service.
std::string setPromotionReward(const std::string& deviceId, int userId, const std::string& gameId);

// ---- Game-service requests that screens address themselves: path and whole body ---------------

inline constexpr const char* kPathSyncLobbyData = "/user/syncLobbyData";
inline constexpr const char* kPathGetReview = "/notice/getReview";
inline constexpr const char* kPathSetApnsToken = "/push/setApnsToken";
inline constexpr const char* kPathSetPaylog = "/order/setPaylog"; // body: the stored purchase log as is

// "user_id=<user id>", plain.
std::string syncLobbyDataBody(int userId);
// "language=<language>&bundle_id=<bundle id>&user_id=<user id>", plain.
std::string getReviewBody(const std::string& language, const std::string& bundleId, int userId);
// "apnsInfo=" + enciphered (device id :: push token :: bundle id :: device language :: application
// version); the token is "" while notifications are switched off.
std::string setApnsTokenBody(const std::string& deviceId, const std::string& pushToken,
                             const std::string& bundleId, const std::string& language,
                             const std::string& appVersion);

// ---- Cross-promotion service: path and whole body ----------------------------------------------

inline constexpr const char* kPathSetUserGame = "/promotion/setUserGame";
inline constexpr const char* kPathSetPromotionGame = "/promotion/setPromotionGame";
inline constexpr const char* kPathGetGameList = "/promotion/getGameList";

// "userGameInfo=" + enciphered (device id :: this game's identifier).
std::string setUserGameBody(const std::string& deviceId, const std::string& gameId);
// "promotionGameInfo=" + enciphered (device id :: promoted game's identifier): the lobby's promotion
// popup.
std::string setPromotionGameBody(const std::string& deviceId, const std::string& promotedGameId);
// "promotionGameInfo=" + enciphered (device id :: this game's identifier :: the listed game's
// identifier): the install button of the cross-promotion list.
std::string setPromotionGameFromListBody(const std::string& deviceId, const std::string& gameId,
                                         const std::string& listedGameId);
// "gameListInfo=" + enciphered (device id :: this game's identifier :: platform :: "en").
std::string getGameListBody(const std::string& deviceId, const std::string& gameId,
                            const std::string& platform);

// The chain every enciphered payload goes through: Base64, then AES-128-CBC as upper-case hex. ""
// without a usable cipher key.
std::string encipher(const std::string& payload);

} // namespace Payload
