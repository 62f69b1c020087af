// The test controls: `slotserver admin` on the database of a running service, failures and delays per
// path, the inbox, and the files and pages the service hands out.

#include "ServerTest.h"

#include "protocol/Payloads.h"
#include "protocol/md5.h"
#include "server/router/Reply.h"

#include <sys/wait.h>

#include <filesystem>
#include <fstream>

namespace servertest {
namespace {

// Runs the real `slotserver` binary against the database file of a service that is running inside
// the test process, then looks at that service from outside to see whether the change took effect.
// A test first logs a device in so that an account exists, runs commands, and sends new requests
// through the game's client, plain HTTP or the store. The database file is what the command and
// the service share. Accepted commands exit with 0, refused ones with 2 and a usage text on the
// error stream.
struct CommandRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The `admin` method here starts a separate process; `service.admin()` of the fixture calls the
// controls within the test process instead.
class Admin : public ServerTest {
protected:
    // `slotserver admin --db <the service's database> ARGS`.
    CommandRun admin(const std::string& args) {
        // Both files lie in the service's temporary folder, so they go away with it, and `>`
        // empties them on every run, so no output of an earlier command is read.
        const std::string out = service.folder() + "admin.out";
        const std::string err = service.folder() + "admin.err";
        // The line passes through a shell unquoted, so a blank in `args` separates arguments and
        // shell characters would take effect. That is why the tests write `Back-at-noon` with
        // hyphens.
        const std::string command = std::string(SLOT_BIN_DIR) + "/slotserver admin --db " + service.dbPath() +
                                    " " + args + " >" + out + " 2>" + err;
        CommandRun r;
        const int status = std::system(command.c_str());
        // `std::system` returns a wait status, not the exit code: an exit with 2 arrives as 512 on
        // Linux. A command ended by a signal gives -1, which matches neither 0 nor 2.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = read(out);
        r.err = read(err);
        return r;
    }
    // A file that can't be opened reads as an empty string.
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Takes the path alone, since the client already knows host and port. With no answer at all
    // the status is -1 and the body empty, so a dead connection can't pass for an HTTP error.
    std::string get(const std::string& path, int* httpStatus) {
        httplib::Client client("127.0.0.1", service.port());
        auto res = client.Get(path.c_str());
        *httpStatus = res ? res->status : -1;
        return res ? res->body : std::string();
    }
};

TEST_F(Admin, TheCommandChangesTheRunningServicesAccountsAndShowsThem) {
    engine::RefPtr<UserPacket> player = login("admin-device");
    ASSERT_TRUE(player);
    EXPECT_EQ(admin("set admin-device coins 777").exitCode, 0);
    // The account is named by its user number here and by its device elsewhere. Machines count
    // from 1 in the command, so `free_spin.3` shows up as `freeSpins[2]`.
    EXPECT_EQ(admin("set " + std::to_string(player->userId) + " free_spin.3 5").exitCode, 0);
    EXPECT_EQ(admin("set admin-device level 4").exitCode, 0);
    engine::RefPtr<UserPacket> changed = login("admin-device");
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->coins, 777);
    EXPECT_EQ(changed->level, 4);
    EXPECT_EQ(changed->freeSpins[2], 5);

    const CommandRun shown = admin("show admin-device");
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    // `show` prints the bare record; wrapping it as `user_packet` lets the game's own parser read
    // it.
    rapidjson::Document doc;
    doc.Parse(("{\"user_packet\":" + shown.out + "}").c_str());
    engine::RefPtr<UserPacket> record = HttpUtil::getUserData(doc);
    EXPECT_EQ(record->userId, player->userId);
    EXPECT_EQ(record->coins, 777);
    // Still the code of the second login: showing an account must not give it a new one.
    EXPECT_EQ(record->checkCode, changed->checkCode);
    EXPECT_EQ(record->freeSpins.size(), 12u);
}

// The notices and offers the commands turn on reach the requests that carry them, and "off" ends them.
TEST_F(Admin, TheNoticeAndOfferCommandsTurnOnAndOff) {
    engine::RefPtr<UserPacket> player = login("admin-device");
    ASSERT_TRUE(player);
    // The raw replies the loading scene reads: the server check and the reward check.
    auto raw = [this, &player](int type) {
        const std::string payload = type == kRequestGetRewardInfo
                                        ? Payload::getRewardInfo(player->userId, "1.2.0", "en", kBundle)
                                        : std::string("lang=en&bundle_id=") + kBundle;
        engine::RefPtr<ResponsePacket> p = request(type, payload);
        EXPECT_TRUE(ok(p));
        rapidjson::Document doc;
        // After a failed request the document becomes an empty object, because `HasMember` on a
        // null document would trip a rapidjson assertion.
        doc.Parse(ok(p) ? p->rawJson.data() : "{}");
        return doc;
    };
    auto loggedIn = [this] { return request(kRequestLoginUser, loginPayload("admin-device")); };
    const std::string on[] = {"maintenance Back-at-noon", "update 1.3.0 http://store/app --force",
                              "reward Welcome 500", "event on 600", "promotion on"};
    for (const std::string& args : on)
        ASSERT_EQ(admin(args).exitCode, 0) << args;
    rapidjson::Document check = raw(kRequestCheckMaintainanceData);
    // Asserted before the lookup below, since rapidjson's `[]` requires the member to exist.
    ASSERT_TRUE(check.HasMember("maintain_notice"));
    EXPECT_STREQ(check["maintain_notice"]["notice"].GetString(), "Back-at-noon");
    ASSERT_TRUE(check.HasMember("update_notice"));
    EXPECT_STREQ(check["update_notice"]["force_upgrade"].GetString(), "1");
    EXPECT_STREQ(raw(kRequestGetRewardInfo)["reward_packet"]["description"].GetString(), "Welcome");
    engine::RefPtr<ResponsePacket> p = loggedIn();
    ASSERT_TRUE(ok(p));
    EXPECT_TRUE(p->event);
    EXPECT_TRUE(p->promotion);
    EXPECT_GT(p->user->dailyEvent, 0.0f); // the command's clock is the system's, the service's the test's

    // Sent while the forced notice is still on, so the "0" below shows that a new notice replaces
    // the old flag instead of inheriting it.
    ASSERT_EQ(admin("update 1.4.0 http://store/app").exitCode, 0);
    EXPECT_STREQ(raw(kRequestCheckMaintainanceData)["update_notice"]["force_upgrade"].GetString(), "0");
    const std::string off[] = {"maintenance off", "update off", "reward off", "event off", "promotion off"};
    for (const std::string& args : off)
        ASSERT_EQ(admin(args).exitCode, 0) << args;
    check = raw(kRequestCheckMaintainanceData);
    // Notices that are off vanish from the reply, whereas the reward packet stays and says "0".
    EXPECT_FALSE(check.HasMember("maintain_notice"));
    EXPECT_FALSE(check.HasMember("update_notice"));
    EXPECT_STREQ(raw(kRequestGetRewardInfo)["reward_packet"]["has_reward"].GetString(), "0");
    p = loggedIn();
    ASSERT_TRUE(ok(p));
    EXPECT_FALSE(p->event);
    EXPECT_FALSE(p->promotion);
}

TEST_F(Admin, AnUnknownCommandOrABadArgumentPrintsTheUsageAndExitsTwo) {
    ASSERT_TRUE(login("admin-device"));
    const std::string missing = service.folder() + "no-such.db";
    // The three `next-spin` cases differ in one fault: 14 cells where a grid of 5 by 3 has 15, a
    // symbol 14 when they end at 13, and a machine 13 when there are 12.
    const std::string bad[] = {
        "",
        "explode",
        "maintenance",
        "update 1.3.0",
        "reward Welcome lots",
        "fail /play/playResult two",
        "fail /play/playResult 1 700",
        "delay /play/playResult -5",
        "next-spin 1 1 2 3 4 5 6 7 8 9 10 11 12 13 1",
        "next-spin 1 1 2 3 4 5 6 7 8 9 10 11 12 13 1 14",
        "next-spin 13 1 2 3 4 5 6 7 8 9 10 11 12 13 1 2",
        "set admin-device coins many",
        "set admin-device luck 5",
        "set admin-device collect_count 6",
        "set nobody coins 5",
        "show nobody",
        "theme-version 13 2",
        "event maybe",
        "inbox admin-device gift",
        "inbox admin-device letter",
        "register admin-device",
        "register admin-device 123",
        "--db " + missing + " maintenance on",
    };
    for (const std::string& args : bad) {
        SCOPED_TRACE(args);
        const CommandRun r = admin(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("usage: slotserver admin"), std::string::npos) << r.err;
    }
    // The balance from registration is intact, so `coins many` was refused and not stored as some
    // number.
    EXPECT_EQ(account("admin-device")->coins, 20000);
    EXPECT_FALSE(std::filesystem::exists(missing)) << "no database made where no service looks";
}

TEST_F(Admin, FailuresAnswerTheirStatusWithAnEmptyBodyForAsManyRequestsAsAsked) {
    engine::RefPtr<UserPacket> player = login("admin-device");
    ASSERT_TRUE(player);
    // Two failures are ordered: the raw post uses up the first, the game's client the second, and
    // the third request succeeds.
    ASSERT_EQ(admin("fail /user/resetBonusTime 2 503").exitCode, 0);
    const std::string body = "resetInfo=" + encipher(std::to_string(player->userId) + "::200");
    int http = 0;
    EXPECT_EQ(post("/user/resetBonusTime", body, &http), "");
    EXPECT_EQ(http, 503);
    // Through the game's client: recognised by its path, with no packet.
    EXPECT_FALSE(request(kRequestResetBonusTime, std::to_string(player->userId) + "::200"));
    EXPECT_EQ(account("admin-device")->collectCount, 0) << "a failed request changed nothing";
    EXPECT_TRUE(ok(request(kRequestResetBonusTime, std::to_string(player->userId) + "::200")));

    // Here the request's last path part is enough to name it, and the delay is in milliseconds.
    // Zero switches it off again.
    ASSERT_EQ(admin("delay loginUser 20").exitCode, 0);
    EXPECT_TRUE(login("admin-device")) << "a delayed request is still answered";
    ASSERT_EQ(admin("delay loginUser 0").exitCode, 0);
}

TEST_F(Admin, InboxMessagesNeedASocialAccountAndCountInItsRecord) {
    ASSERT_TRUE(login("admin-device"));
    EXPECT_EQ(admin("inbox admin-device gift").exitCode, 2) << "a guest has no inbox";
    // Logging in with a token ties the device to a social account, so the command refused above
    // now works for the same device.
    engine::RefPtr<UserPacket> social = login("admin-device", "tok-chloe-5be213");
    ASSERT_TRUE(social);
    EXPECT_EQ(social->msgCount, 0);
    EXPECT_EQ(admin("inbox admin-device gift 100000000000001").exitCode, 0);
    EXPECT_EQ(admin("inbox admin-device coin 500").exitCode, 0);
    EXPECT_EQ(admin("inbox admin-device coin 500 100000000000099").exitCode, 2) << "no such sender";
    EXPECT_EQ(login("admin-device", "tok-chloe-5be213")->msgCount, 2);
    std::vector<slotserver::InboxRow> rows;
    // The record carries just a count, so the rows are read from the store, under the social
    // account's id and not the user number.
    service.service().context().store->read(
        [&](slotserver::StoreTx& tx) { rows = tx.inbox().list("100000000000003"); });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].type, "gift");
    // The command gave no number of spins, so 5 is what a gift holds by default.
    EXPECT_EQ(rows[0].spins, 5);
    EXPECT_EQ(rows[0].fromName, "Ava Hart");
    EXPECT_EQ(rows[1].type, "coin");
    EXPECT_EQ(rows[1].coins, 500);
}

TEST_F(Admin, ArchivesAreServedWithTheChecksumTheLoginAnnouncesAndNothingOutsideTheirFolder) {
    engine::RefPtr<ResponsePacket> p = request(kRequestLoginUser, loginPayload("admin-device"));
    ASSERT_TRUE(ok(p));
    int http = 0;
    // The lobby archive and every machine's, as the game checks them after downloading.
    std::vector<std::pair<std::string, std::string>> archives = {
        {p->lobby->lobbyImageUrl, p->lobby->lobbyImageChecksum}};
    for (const auto& theme : p->themes)
        archives.emplace_back(theme->themeUrl, theme->themeChecksum);
    for (const auto& [url, checksum] : archives) {
        SCOPED_TRACE(url);
        // Cutting off the base address leaves the path, which works only because the announced
        // addresses start with it.
        const std::string zip = get(url.substr(service.baseUrl().size()), &http);
        ASSERT_EQ(http, 200);
        md5_state_t state;
        md5_init(&state);
        md5_append(&state, reinterpret_cast<const md5_byte_t*>(zip.data()), static_cast<int>(zip.size()));
        md5_byte_t digest[16];
        md5_finish(&state, digest);
        char hex[33];
        // Each round writes two digits and a terminator that the next round overwrites; the last
        // one puts it at index 32, hence 33 characters.
        for (int i = 0; i < 16; ++i)
            std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
        EXPECT_EQ(checksum, hex);
    }

    // Plain and percent-encoded `..`, a folder, a missing file and an unknown route get the same
    // 404.
    for (const char* path : {"/static/../CMakeCache.txt", "/static/downloads",
                             "/static/%2e%2e/CMakeCache.txt", "/static/downloads/nothing.zip", "/nowhere"}) {
        get(path, &http);
        EXPECT_EQ(http, 404) << path;
    }

    ASSERT_EQ(admin("theme-version 5 3").exitCode, 0);
    ASSERT_EQ(admin("lobby-version 4").exitCode, 0);
    engine::RefPtr<ResponsePacket> later = request(kRequestLoginUser, loginPayload("admin-device"));
    ASSERT_TRUE(ok(later));
    EXPECT_EQ(later->themes[4]->themeVersion, 3);
    EXPECT_EQ(later->lobby->lobbyVersion, 4);
}

TEST_F(Admin, TheConfiguredStoreAndReviewAddressesShowAPage) {
    const GameConfig& c = GameConfig::current();
    for (const std::string& url : {c.storeUrls.android, c.reviewUrls.ios, c.socialPageUrl}) {
        const size_t path = url.find('/', url.find("://") + 3);
        int http = 0;
        const std::string page = get(url.substr(path), &http);
        EXPECT_EQ(http, 200) << url;
        EXPECT_NE(page.find("<h1>"), std::string::npos) << url;
    }
}

} // namespace
} // namespace servertest
