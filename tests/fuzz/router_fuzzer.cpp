// Fuzzes the reference service's request router: decoding, field splitting and checking, and the
// handlers behind them, on a database of its own. The first byte chooses the route; the second how
// the rest is sent: as the body itself, or as a payload enciphered the way the game sends it (so the
// fuzzer reaches the field checks), where "@C" stands for the check code of the account it spins on.
// Every answer must be a well-formed refusal or success: HTTP 200 with a result the game can read.

#include "protocol/EncryptUtil.h"
#include "protocol/GameConfig.h"
#include "protocol/HttpUtil.h"
#include "server/router/Router.h"
#include "server/service/SlotService.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct Target {
    const char* path;
    const char* parameter; // "" for a form body
};
const Target kTargets[] = {
    {"/slot/login/loginUser", "loginInfo="},
    {"/slot/play/playResult", "playInfo="},
    {"/slot/user/resetBonusTime", "resetInfo="},
    {"/slot/play/finishBonusGame", "finishInfo="},
    {"/slot/notice/checkMaintainanceData", ""},
    // The social, shop, reward and cross-promotion requests (the review text is plain, not a result).
    {"/slot/social/getPlayingFriendList", "friendInfo="},
    {"/slot/social/getInbox", "inboxInfo="},
    {"/slot/social/sendGift", "giftInfo="},
    {"/slot/social/allowGift", "inboxInfo="},
    {"/slot/social/allowCoin", "inboxInfo="},
    {"/slot/social/deleteInbox", "inboxID="},
    {"/slot/social/getLeaderBoard", ""},
    {"/slot/user/getShopData", ""},
    {"/slot/order/setPaylog", ""},
    {"/store/purchase", ""},
    {"/slot/notice/checkEvent", ""},
    {"/slot/notice/getRewardInfo", "rewardInfo="},
    {"/slot/notice/setRewardFromGame", "rewardInfo="},
    {"/slot/promotion/setPromotionReward", "promotionInfo="},
    {"/slot/user/syncLobbyData", ""},
    {"/slot/push/setApnsToken", "apnsInfo="},
    {"/promo/promotion/setUserGame", "userGameInfo="},
    {"/promo/promotion/getGameList", "gameListInfo="},
    {"/promo/promotion/setPromotionGame", "promotionGameInfo="},
    // Appended, so the seeds keep their routes: the desktop host's question, the friends to invite.
    {"/store/applications", ""},
    {"/slot/social/getInviteFriendList", "friendInfo="},
};
constexpr size_t kTargetCount = sizeof kTargets / sizeof kTargets[0];

slotserver::SlotService* g_service = nullptr;
std::string g_checkCode;
std::string g_folder;

void removeFolder() {
    if (g_service)
        g_service->stop();
    std::error_code ec;
    std::filesystem::remove_all(g_folder, ec);
}

void setUp() {
    g_folder =
        (std::filesystem::temp_directory_path() / ("slotrouter-fuzz-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(g_folder);
    slotserver::ServiceOptions o = slotserver::ServiceOptions::defaults();
    o.dbPath = g_folder + "/fuzz.db";
    o.seed = 1;
    o.listen = false;
    o.cataloguePath = SLOT_SOURCE_DIR "/server/catalogue.json";
    o.socialPath = SLOT_SOURCE_DIR "/server/fixtures/social.json";
    g_service = new slotserver::SlotService(o);
    std::string error;
    if (!g_service->start(&error)) {
        std::fprintf(stderr, "router fuzzer: %s\n", error.c_str());
        std::abort();
    }
    std::atexit(removeFolder);
    const std::string login = "dev::m::1::en::b::1.2.0::";
    const slotserver::Reply r =
        g_service->handle("POST", "/slot/login/loginUser",
                          "loginInfo=" + EncryptUtil::Encrypt(EncryptUtil::base64_encode(login.c_str())));
    engine::RefPtr<ResponsePacket> p = HttpUtil::getPlayerPacket(r.body.c_str());
    if (!p || p->result->status != 0)
        std::abort();
    g_checkCode = p->user->checkCode;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_service)
        setUp();
    if (size < 2)
        return 0;
    const Target& target = kTargets[data[0] % kTargetCount];
    std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    std::string body;
    if (data[1] & 1) {
        for (size_t at = rest.find("@C"); at != std::string::npos;
             at = rest.find("@C", at + g_checkCode.size()))
            rest.replace(at, 2, g_checkCode);
        body = std::string(target.parameter) +
               (*target.parameter ? EncryptUtil::Encrypt(EncryptUtil::base64_encode(rest.data(), rest.size()))
                                  : rest);
    } else {
        body = rest;
    }
    const slotserver::Reply reply = g_service->handle(data[1] & 2 ? "GET" : "POST", target.path, body);
    if (reply.httpStatus != 200)
        std::abort();
    engine::RefPtr<ResponsePacket> parsed = HttpUtil::getResultPacket(reply.body.c_str());
    if (!parsed || parsed->result->status < 0 ||
        (parsed->result->status != 0 && parsed->result->message.empty()))
        std::abort();
    return 0;
}
