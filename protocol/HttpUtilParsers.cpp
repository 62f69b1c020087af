// Reading the game service's replies into records.

#include "protocol/HttpUtil.h"

#include "core/StaticVars.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>

using rapidjson::Value;

namespace {

// The member's value, or null when v is not an object or has no such member.
const Value* find(const Value& v, const char* key) {
    if (!v.IsObject())
        return nullptr;
    auto it = v.FindMember(key);
    return it == v.MemberEnd() ? nullptr : &it->value;
}

// The kinds of the reading rules. Each leaves out untouched unless the key holds its JSON kind.

void readText(const Value& v, const char* key, std::string& out) {
    if (const Value* m = find(v, key); m && m->IsString())
        out = m->GetString(); // as C text: up to an embedded zero, like the numbers read from text
}

void readTextInt(const Value& v, const char* key, int& out) {
    if (const Value* m = find(v, key); m && m->IsString())
        out = std::atoi(m->GetString());
}

void readTextInt64(const Value& v, const char* key, long long& out) {
    if (const Value* m = find(v, key); m && m->IsString())
        out = std::atoll(m->GetString());
}

void readTextIntAsFloat(const Value& v, const char* key, float& out) {
    if (const Value* m = find(v, key); m && m->IsString())
        out = static_cast<float>(std::atoi(m->GetString()));
}

// "Above 0" and "not 0" are the two ways the service sends flags as text.
void readTextFlagAbove0(const Value& v, const char* key, bool& out) {
    if (const Value* m = find(v, key); m && m->IsString())
        out = std::atoi(m->GetString()) > 0;
}

void readInt(const Value& v, const char* key, int& out) {
    if (const Value* m = find(v, key); m && m->IsInt())
        out = m->GetInt();
}

void readBool(const Value& v, const char* key, bool& out) {
    if (const Value* m = find(v, key); m && m->IsBool())
        out = m->GetBool();
}

// A double beyond float's range would be undefined to convert; it saturates instead, which also
// keeps every stored float finite.
float toFloat(double d) {
    if (d > FLT_MAX)
        return FLT_MAX;
    if (d < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(d);
}

bool numberPair(const Value& v, const char* xKey, const char* yKey, engine::Point& out) {
    const Value* x = find(v, xKey);
    const Value* y = find(v, yKey);
    if (!x || !y || !x->IsNumber() || !y->IsNumber())
        return false;
    out = {toFloat(x->GetDouble()), toFloat(y->GetDouble())};
    return true;
}

void readPoint(const Value& v, const char* key, engine::Point& out) {
    if (const Value* m = find(v, key))
        numberPair(*m, "x", "y", out);
}

// Elements that are not objects with numeric "x" and "y" are left out.
void readPointList(const Value& v, const char* key, std::vector<engine::Point>& out) {
    const Value* m = find(v, key);
    if (!m || !m->IsArray())
        return;
    out.reserve(m->Size());
    for (const Value& e : m->GetArray())
        if (engine::Point p; numberPair(e, "x", "y", p))
            out.push_back(p);
}

void appendInts(const Value& array, std::vector<int>& out) {
    out.reserve(array.Size());
    for (const Value& e : array.GetArray())
        if (e.IsInt())
            out.push_back(e.GetInt());
}

// Only JSON integers are taken.
void readIntList(const Value& v, const char* key, std::vector<int>& out) {
    if (const Value* m = find(v, key); m && m->IsArray())
        appendInts(*m, out);
}

// Outer elements that are not arrays are skipped; inside, only JSON integers are taken.
void readIntLists(const Value& v, const char* key, std::vector<std::vector<int>>& out) {
    const Value* m = find(v, key);
    if (!m || !m->IsArray())
        return;
    out.reserve(m->Size());
    for (const Value& inner : m->GetArray()) {
        if (!inner.IsArray())
            continue;
        appendInts(inner, out.emplace_back());
    }
}

// Only string elements are taken.
void readTextList(const Value& v, const char* key, std::vector<std::string>& out) {
    const Value* m = find(v, key);
    if (!m || !m->IsArray())
        return;
    out.reserve(m->Size());
    for (const Value& e : m->GetArray())
        if (e.IsString())
            out.emplace_back(e.GetString());
}

// Element i of the document's list, or null when there is none.
const Value* listElement(const Value& document, const char* key, size_t i) {
    const Value* list = find(document, key);
    if (!list || !list->IsArray() || i >= list->Size())
        return nullptr;
    return &(*list)[static_cast<rapidjson::SizeType>(i)];
}

// The list member of a reply: one record per element, only when the key holds a non-empty array.
template <class T>
void readRecordList(const Value& document, const char* key, std::vector<engine::RefPtr<T>>& out,
                    engine::RefPtr<T> (*read)(const Value&, size_t)) {
    const Value* list = find(document, key);
    if (!list || !list->IsArray() || list->Empty())
        return;
    out.reserve(list->Size());
    for (size_t i = 0; i < list->Size(); ++i)
        out.push_back(read(document, i));
}

// ---- Records ----------------------------------------------------------------------------------

void readResult(const Value& v, ResultPacket& r) {
    readInt(v, "status", r.status);
    readText(v, "message", r.message);
}

void readUser(const Value& v, UserPacket& u) {
    readTextInt(v, "user_id", u.userId);
    readText(v, "user_code", u.userCode);
    readText(v, "facebook_id", u.facebookId);
    readText(v, "facebook_name", u.facebookName);
    readText(v, "facebook_pic", u.facebookPic);
    readText(v, "check_code", u.checkCode);
    readTextInt(v, "level", u.level);
    readTextInt(v, "exp", u.exp);
    readTextInt(v, "min_exp", u.minExp);
    readTextInt(v, "max_exp", u.maxExp);
    readTextInt(v, "level_up_bonus", u.levelUpBonus);
    readTextInt(v, "coins", u.coins);
    readTextInt(v, "gems", u.gems);
    readTextInt(v, "msg_count", u.msgCount);
    readTextInt(v, "collect_count", u.collectCount);
    readTextIntAsFloat(v, "bonus_date", u.bonusDate);
    readTextIntAsFloat(v, "daily_event", u.dailyEvent);
    readIntList(v, "free_spin", u.freeSpins);
}

void readEvent(const Value& v, EventPacket& e) {
    readText(v, "picture", e.picture);
    readTextList(v, "product_id", e.productIds);
    readTextInt(v, "id", e.eventId);
    readPointList(v, "button_position", e.buttonPositions);
    readTextList(v, "button_name", e.buttonNames);
}

void readPromotion(const Value& v, PromotionPacket& p) {
    readText(v, "picture", p.picture);
    readText(v, "url", p.url);
    readText(v, "promotion_game_id", p.promotionGameId);
    readTextInt(v, "open_probability", p.openProbability);
}

void readLobby(const Value& v, LobbyPacket& l) {
    readTextInt(v, "lobby_version", l.lobbyVersion);
    readTextInt(v, "theme_count", l.themeCount);
    readText(v, "lobby_image_checksum", l.lobbyImageChecksum);
    readText(v, "lobby_image_url", l.lobbyImageUrl);
}

void readLeader(const Value& v, LeaderPacket& l) {
    readText(v, "name", l.name);
    readTextInt(v, "level", l.level);
    readTextInt(v, "exp", l.exp);
    readText(v, "facebook_pic", l.facebookPic);
}

void readFriend(const Value& v, FriendPacket& f) {
    readText(v, "uid", f.uid);
    readText(v, "first_name", f.firstName);
    readText(v, "last_name", f.lastName);
    readText(v, "pic_square", f.picSquare);
    readBool(v, "is_app_user", f.isAppUser);
    readTextFlagAbove0(v, "is_sent_request", f.isSentRequest);
    readTextFlagAbove0(v, "is_sent_gift", f.isSentGift);
    readTextInt(v, "level", f.level);
}

void readInbox(const Value& v, InboxPacket& m) {
    readTextInt(v, "id", m.inboxId);
    readText(v, "from", m.from);
    readText(v, "facebook_name", m.facebookName);
    readText(v, "facebook_pic", m.facebookPic);
    readText(v, "type", m.type);
    readText(v, "message", m.message);
}

void readProduct(const Value& v, ProductPacket& p) {
    readTextInt(v, "sale_type", p.saleType);
    readTextInt(v, "product_type", p.productType);
    readText(v, "productId", p.productId);
    readTextInt(v, "product_value", p.productValue);
    readTextInt(v, "product_bonus_value", p.productBonusValue);
    readText(v, "product_price", p.productPrice);
}

void readBonusGamePosition(const Value& v, BonusGamePosition& b) {
    readPoint(v, "start_button", b.startButton);
    readPoint(v, "total_win_bg", b.totalWinBg);
    readPoint(v, "total_win_num", b.totalWinNum);
    readPoint(v, "fail_bg", b.failBg);
    readPointList(v, "fail_icon", b.failIcons);
    if (const Value* items = find(v, "item"); items && items->IsArray()) {
        for (const Value& item : items->GetArray()) {
            engine::Point p;
            if (numberPair(item, "x", "y", p))
                b.itemPositions.push_back(p);
            if (numberPair(item, "moveX", "moveY", p))
                b.itemMoves.push_back(p);
            if (const Value* s = find(item, "scaleTo"); s && s->IsNumber())
                b.itemScales.push_back(toFloat(s->GetDouble()));
            if (numberPair(item, "scoreX", "scoreY", p))
                b.itemScorePositions.push_back(p);
        }
    }
    readPoint(v, "end_button", b.endButton);
    readPoint(v, "end_reward_total", b.endRewardTotal);
    readPoint(v, "end_reward_detail", b.endRewardDetail);
}

void readTheme(const Value& v, ThemePacket& t) {
    readTextInt(v, "theme_version", t.themeVersion);
    readText(v, "theme_checksum", t.themeChecksum);
    readTextInt(v, "theme_type", t.themeType);
    readTextInt(v, "fixed_cost", t.fixedCost);
    readText(v, "theme_url", t.themeUrl);
    readText(v, "jackpot_last_prize", t.jackpotLastPrize);
    readText(v, "jackpot_last_win_day", t.jackpotLastWinDay);
    readTextInt(v, "bonus_game_type", t.bonusGameType);
    readTextInt(v, "theme_limit_line", t.themeLimitLine);
    readTextInt(v, "theme_bet_min", t.themeBetMin);
    readTextInt(v, "theme_open_level", t.themeOpenLevel);
    readTextInt64(v, "jackpot_coin", t.jackpotCoin);
    readIntLists(v, "bonus_game_score", t.bonusGameScore);
    readIntLists(v, "theme_payout", t.themePayout);
    if (const Value* b = find(v, "bonus_game_position"))
        readBonusGamePosition(*b, *t.bonusGamePosition);
}

void readSlotResult(const Value& v, SlotResultPacket& s) {
    readInt(v, "wild_count", s.wildCount);
    readInt(v, "bonus_count", s.bonusCount);
    readInt(v, "win_count", s.winCount);
    readInt(v, "total_score", s.totalScore);
    readBool(v, "level_up", s.levelUp);
    readTextInt64(v, "jackpot_coin", s.jackpotCoin);
    readTextInt64(v, "jackpot_reward_coin", s.jackpotRewardCoin);
    readBool(v, "is_get_jackpot", s.isGetJackpot);
    readIntList(v, "win_lines", s.winLines);
    readIntList(v, "win_image_count", s.winImageCount);
    readIntList(v, "bonus_point", s.bonusPoint);
    readIntList(v, "scatter_point", s.scatterPoint);
    readIntLists(v, "win_point", s.winPoint);
    readIntLists(v, "result_data", s.resultData);
    readText(v, "jackpot_last_prize", s.jackpotLastPrize);
    readText(v, "jackpot_last_win_day", s.jackpotLastWinDay);
}

// A record that is always created: all defaults when the key is absent or not an object.
template <class T>
engine::RefPtr<T> always(const Value& document, const char* key, void (*read)(const Value&, T&)) {
    auto record = engine::makeRef(new T);
    if (const Value* v = find(document, key))
        read(*v, *record);
    return record;
}

// A record that exists only when the reply carries its object.
template <class T>
engine::RefPtr<T> ifPresent(const Value& document, const char* key, void (*read)(const Value&, T&)) {
    const Value* v = find(document, key);
    if (!v || !v->IsObject())
        return nullptr;
    auto record = engine::makeRef(new T);
    read(*v, *record);
    return record;
}

template <class T>
engine::RefPtr<T> element(const Value& document, const char* key, size_t i, void (*read)(const Value&, T&)) {
    auto record = engine::makeRef(new T);
    if (const Value* v = listElement(document, key, i))
        read(*v, *record);
    return record;
}

// ---- Replies ----------------------------------------------------------------------------------

// The document of one reply: memory-pool allocator, 1024-byte initial parse stack. The text is
// copied into the document, never parsed in place. The parser is the iterative one so that a deeply
// nested reply cannot exhaust the call stack; it accepts exactly the same texts.
using Document = rapidjson::Document;
constexpr size_t kParseStack = 1024;
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag;

// Parses text and, when it is JSON, returns a packet with `result` filled for the caller to add to.
engine::RefPtr<ResponsePacket> begin(const char* text, Document& document) {
    if (!text)
        return nullptr;
    document.Parse<kParseFlags>(text);
    if (document.HasParseError())
        return nullptr;
    auto packet = engine::makeRef(new ResponsePacket);
    packet->result = HttpUtil::getResultData(document);
    return packet;
}

void readBetTable(const Value& betData, const char* key, std::vector<BetInfoPacket>& out) {
    const Value* table = find(betData, key);
    if (!table || !table->IsArray())
        return;
    out.clear();
    out.reserve(table->Size());
    for (const Value& row : table->GetArray()) {
        BetInfoPacket bet;
        readTextInt(row, "level", bet.level);
        readTextInt(row, "value", bet.value);
        out.push_back(bet);
    }
}

} // namespace

// ---- Record parsers -----------------------------------------------------------------------------

engine::RefPtr<ResultPacket> HttpUtil::getResultData(const Value& document) {
    return always<ResultPacket>(document, "result_packet", readResult);
}

engine::RefPtr<UserPacket> HttpUtil::getUserData(const Value& document) {
    return always<UserPacket>(document, "user_packet", readUser);
}

engine::RefPtr<EventPacket> HttpUtil::getEventData(const Value& document) {
    return ifPresent<EventPacket>(document, "event_notice", readEvent);
}

engine::RefPtr<PromotionPacket> HttpUtil::getPromotionData(const Value& document) {
    return ifPresent<PromotionPacket>(document, "promotion_packet", readPromotion);
}

engine::RefPtr<LobbyPacket> HttpUtil::getLobbyData(const Value& document) {
    return ifPresent<LobbyPacket>(document, "lobby_data", readLobby);
}

engine::RefPtr<SlotResultPacket> HttpUtil::getSlotResultData(const Value& document) {
    return always<SlotResultPacket>(document, "slot_packet", readSlotResult);
}

engine::RefPtr<LeaderPacket> HttpUtil::getLeaderData(const Value& document, size_t i) {
    return element<LeaderPacket>(document, "leaderboard_packet", i, readLeader);
}

engine::RefPtr<FriendPacket> HttpUtil::getFriendData(const Value& document, size_t i) {
    return element<FriendPacket>(document, "friend_packet", i, readFriend);
}

engine::RefPtr<InboxPacket> HttpUtil::getInboxData(const Value& document, size_t i) {
    return element<InboxPacket>(document, "inbox_packet", i, readInbox);
}

engine::RefPtr<ProductPacket> HttpUtil::getProductData(const Value& document, size_t i) {
    return element<ProductPacket>(document, "product_packet", i, readProduct);
}

engine::RefPtr<ThemePacket> HttpUtil::getThemeData(const Value& document, size_t index) {
    return element<ThemePacket>(document, "theme_packet", index, readTheme);
}

// ---- Reply parsers ------------------------------------------------------------------------------

engine::RefPtr<ResponsePacket> HttpUtil::getResultPacket(const char* text) {
    Document document(nullptr, kParseStack);
    return begin(text, document);
}

engine::RefPtr<ResponsePacket> HttpUtil::getJsonPacket(const char* body) {
    Document document(nullptr, kParseStack);
    auto packet = begin(body, document);
    if (packet)
        packet->rawJson.assign(body, body + std::strlen(body) + 1);
    return packet;
}

engine::RefPtr<ResponsePacket> HttpUtil::getPlayerPacket(const char* text) {
    Document document(nullptr, kParseStack);
    auto packet = begin(text, document);
    if (packet)
        packet->user = getUserData(document);
    return packet;
}

engine::RefPtr<ResponsePacket> HttpUtil::getEventPacket(const char* text) {
    Document document(nullptr, kParseStack);
    auto packet = begin(text, document);
    if (packet)
        packet->event = getEventData(document);
    return packet;
}

engine::RefPtr<ResponsePacket> HttpUtil::getFriendPacket(const char* text) {
    Document document(nullptr, kParseStack);
    auto packet = begin(text, document);
    if (packet)
        readRecordList(document, "friend_packet", packet->friends, &HttpUtil::getFriendData);
    return packet;
}

engine::RefPtr<ResponsePacket> HttpUtil::getInboxPacket(const char* text) {
    Document document(nullptr, kParseStack);
    auto packet = begin(text, document);
    if (packet)
        readRecordList(document, "inbox_packet", packet->inbox, &HttpUtil::getInboxData);
    return packet;
}

engine::RefPtr<ResponsePacket> HttpUtil::getProductPacket(const char* text) {
    Document document(nullptr, kParseStack);
    auto packet = begin(text, document);
    if (packet)
        readRecordList(document, "product_packet", packet->products, &HttpUtil::getProductData);
    return packet;
}

engine::RefPtr<ResponsePacket> HttpUtil::getLeaderPacket(const char* text) {
    Document document(nullptr, kParseStack);
    auto packet = begin(text, document);
    if (packet)
        readRecordList(document, "leaderboard_packet", packet->leaders, &HttpUtil::getLeaderData);
    return packet;
}

engine::RefPtr<ResponsePacket> HttpUtil::getSlotResultPacket(const char* text) {
    Document document(nullptr, kParseStack);
    auto packet = begin(text, document);
    if (packet) {
        packet->slotResult = getSlotResultData(document);
        packet->user = getUserData(document);
    }
    return packet;
}

engine::RefPtr<ResponsePacket> HttpUtil::getLoginUserPacket(const char* text) {
    Document document(nullptr, kParseStack);
    auto packet = begin(text, document);
    if (!packet)
        return nullptr;
    packet->user = getUserData(document);
    packet->event = getEventData(document);
    packet->promotion = getPromotionData(document);
    packet->lobby = getLobbyData(document);
    int freeCoin = 0;
    readTextInt(document, "freecoin_visible", freeCoin);
    packet->freeCoinVisible = freeCoin != 0;
    if (const Value* betData = find(document, "bet_data")) {
        readBetTable(*betData, "max_bet", StaticVars::s_maxBetInfo);
        readBetTable(*betData, "limit_line", StaticVars::s_limitLineInfo);
    }
    readRecordList(document, "theme_packet", packet->themes, &HttpUtil::getThemeData);
    return packet;
}
