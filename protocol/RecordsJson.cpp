/*
 * Turns reply records into JSON, with one writeJson overload per value type, all writing to the
 * caller's JsonWriter. A record's overload opens an object, sends its members through member(),
 * which writes the key and lets overload resolution pick the value's writer, and closes the
 * object; lists and pointers recurse through the header's templates. Keys appear in call order,
 * and a member holding its default is still written. Unlike copying and comparing, these member
 * lists are kept by hand: a field added to a struct stays out of the JSON until a call is added
 * here.
 */
#include "protocol/RecordsJson.h"

#include <charconv>
#include <cmath>

namespace {

// A key must be followed by exactly one value, so an overload has to emit something even when
// there is nothing to show. The overloads for int, float or std::string are found from here only
// because the header declares them first; argument-dependent lookup would not search the global
// namespace for such types.
template <class T> void member(JsonWriter& w, const char* name, const T& value) {
    w.Key(name);
    writeJson(w, value);
}

} // namespace

void writeJson(JsonWriter& w, int n) {
    w.Int(n);
}
// Jackpot amounts come through here, so 3000000000, too large for a 32-bit int, is written in
// full.
void writeJson(JsonWriter& w, long long n) {
    w.Int64(n);
}
// A bare string literal passed as a value would land here, since pointer to bool is a built-in
// conversion and beats the one to std::string.
void writeJson(JsonWriter& w, bool b) {
    w.Bool(b);
}
void writeJson(JsonWriter& w, const std::string& text) {
    // The explicit length keeps a zero byte inside the text from ending the string early.
    w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

void writeJson(JsonWriter& w, float f) {
    // JSON has no infinities or NaN; the parsers never store one, but a hand-made record might.
    if (!std::isfinite(f)) {
        // The key has already been written by member(), so returning without a value would leave
        // the object malformed.
        w.Null();
        return;
    }
    // The shortest form of a finite float takes well under 32 characters, so to_chars cannot run
    // out of room.
    char text[32];
    // Formatting the float directly gives 0.1 for 0.1f; widening it to double first would show the
    // extra digits of 0.10000000149. Whole values lose the point: 2.0f becomes 2.
    auto end = std::to_chars(text, text + sizeof text, f).ptr;
    // to_chars adds no terminating zero, so the length is the distance to end: 3 for 0.5. RawValue
    // puts the characters out unquoted, as a number.
    w.RawValue(text, static_cast<size_t>(end - text), rapidjson::kNumberType);
}

void writeJson(JsonWriter& w, const engine::Point& p) {
    w.StartObject();
    member(w, "x", p.x);
    member(w, "y", p.y);
    w.EndObject();
}

// A ResultPacket binds to this parameter through its base struct, so its reference count never
// reaches the output. The other overloads taking a Fields struct work the same way.
void writeJson(JsonWriter& w, const ResultFields& r) {
    w.StartObject();
    member(w, "status", r.status);
    member(w, "message", r.message);
    w.EndObject();
}

void writeJson(JsonWriter& w, const UserFields& u) {
    w.StartObject();
    member(w, "userId", u.userId);
    member(w, "userCode", u.userCode);
    member(w, "facebookId", u.facebookId);
    member(w, "facebookName", u.facebookName);
    member(w, "facebookPic", u.facebookPic);
    member(w, "checkCode", u.checkCode);
    member(w, "level", u.level);
    member(w, "exp", u.exp);
    member(w, "minExp", u.minExp);
    member(w, "maxExp", u.maxExp);
    member(w, "levelUpBonus", u.levelUpBonus);
    member(w, "coins", u.coins);
    member(w, "gems", u.gems);
    member(w, "msgCount", u.msgCount);
    member(w, "collectCount", u.collectCount);
    member(w, "bonusDate", u.bonusDate);
    member(w, "dailyEvent", u.dailyEvent);
    // Position carries the meaning: in [0,5] the 5 belongs to machine 2.
    member(w, "freeSpins", u.freeSpins);
    w.EndObject();
}

void writeJson(JsonWriter& w, const EventFields& e) {
    w.StartObject();
    member(w, "picture", e.picture);
    member(w, "productIds", e.productIds);
    member(w, "eventId", e.eventId);
    member(w, "buttonPositions", e.buttonPositions);
    member(w, "buttonNames", e.buttonNames);
    w.EndObject();
}

void writeJson(JsonWriter& w, const PromotionFields& p) {
    w.StartObject();
    member(w, "picture", p.picture);
    member(w, "url", p.url);
    member(w, "promotionGameId", p.promotionGameId);
    member(w, "openProbability", p.openProbability);
    w.EndObject();
}

void writeJson(JsonWriter& w, const LobbyFields& l) {
    w.StartObject();
    member(w, "lobbyVersion", l.lobbyVersion);
    member(w, "themeCount", l.themeCount);
    member(w, "lobbyImageChecksum", l.lobbyImageChecksum);
    member(w, "lobbyImageUrl", l.lobbyImageUrl);
    w.EndObject();
}

void writeJson(JsonWriter& w, const LeaderFields& l) {
    w.StartObject();
    member(w, "name", l.name);
    member(w, "level", l.level);
    member(w, "exp", l.exp);
    member(w, "facebookPic", l.facebookPic);
    w.EndObject();
}

void writeJson(JsonWriter& w, const FriendFields& f) {
    w.StartObject();
    member(w, "uid", f.uid);
    member(w, "firstName", f.firstName);
    member(w, "lastName", f.lastName);
    member(w, "picSquare", f.picSquare);
    member(w, "isAppUser", f.isAppUser);
    member(w, "isSentRequest", f.isSentRequest);
    member(w, "isSentGift", f.isSentGift);
    member(w, "level", f.level);
    w.EndObject();
}

void writeJson(JsonWriter& w, const InboxFields& m) {
    w.StartObject();
    member(w, "inboxId", m.inboxId);
    member(w, "from", m.from);
    member(w, "facebookName", m.facebookName);
    member(w, "facebookPic", m.facebookPic);
    member(w, "type", m.type);
    member(w, "message", m.message);
    w.EndObject();
}

void writeJson(JsonWriter& w, const ProductFields& p) {
    w.StartObject();
    member(w, "saleType", p.saleType);
    member(w, "productType", p.productType);
    member(w, "productId", p.productId);
    member(w, "productValue", p.productValue);
    member(w, "productBonusValue", p.productBonusValue);
    member(w, "productPrice", p.productPrice);
    w.EndObject();
}

void writeJson(JsonWriter& w, const BetInfoPacket& b) {
    w.StartObject();
    member(w, "level", b.level);
    member(w, "value", b.value);
    w.EndObject();
}

void writeJson(JsonWriter& w, const BonusGamePositionFields& b) {
    w.StartObject();
    member(w, "startButton", b.startButton);
    member(w, "totalWinBg", b.totalWinBg);
    member(w, "totalWinNum", b.totalWinNum);
    member(w, "failBg", b.failBg);
    member(w, "failIcons", b.failIcons);
    // The four item lists are written with their own lengths and can't be matched by index. If the
    // second of three items lacks only a scale, itemScales has two entries and its second belongs
    // to the third item.
    member(w, "itemPositions", b.itemPositions);
    member(w, "itemMoves", b.itemMoves);
    member(w, "itemScales", b.itemScales);
    member(w, "itemScorePositions", b.itemScorePositions);
    member(w, "endButton", b.endButton);
    member(w, "endRewardTotal", b.endRewardTotal);
    member(w, "endRewardDetail", b.endRewardDetail);
    w.EndObject();
}

// Takes the whole packet rather than ThemeFields, because bonusGamePosition lives in the packet
// itself.
void writeJson(JsonWriter& w, const ThemePacket& t) {
    w.StartObject();
    member(w, "themeVersion", t.themeVersion);
    member(w, "themeChecksum", t.themeChecksum);
    member(w, "themeType", t.themeType);
    member(w, "fixedCost", t.fixedCost);
    member(w, "themeUrl", t.themeUrl);
    member(w, "jackpotLastPrize", t.jackpotLastPrize);
    member(w, "jackpotLastWinDay", t.jackpotLastWinDay);
    member(w, "bonusGameType", t.bonusGameType);
    member(w, "themeLimitLine", t.themeLimitLine);
    member(w, "themeBetMin", t.themeBetMin);
    member(w, "themeOpenLevel", t.themeOpenLevel);
    member(w, "jackpotCoin", t.jackpotCoin);
    member(w, "bonusGameScore", t.bonusGameScore);
    member(w, "themePayout", t.themePayout);
    member(w, "bonusGamePosition", t.bonusGamePosition);
    w.EndObject();
}

void writeJson(JsonWriter& w, const SlotResultFields& s) {
    w.StartObject();
    member(w, "wildCount", s.wildCount);
    member(w, "bonusCount", s.bonusCount);
    member(w, "winCount", s.winCount);
    member(w, "totalScore", s.totalScore);
    member(w, "levelUp", s.levelUp);
    member(w, "jackpotCoin", s.jackpotCoin);
    member(w, "jackpotRewardCoin", s.jackpotRewardCoin);
    member(w, "isGetJackpot", s.isGetJackpot);
    member(w, "winLines", s.winLines);
    member(w, "winImageCount", s.winImageCount);
    member(w, "bonusPoint", s.bonusPoint);
    member(w, "scatterPoint", s.scatterPoint);
    member(w, "winPoint", s.winPoint);
    // Nested lists recurse through the vector template: reels {1,2,3} and {4,5,6} become
    // [[1,2,3],[4,5,6]], so each inner array is a reel, not a row.
    member(w, "resultData", s.resultData);
    member(w, "jackpotLastPrize", s.jackpotLastPrize);
    member(w, "jackpotLastWinDay", s.jackpotLastWinDay);
    w.EndObject();
}
