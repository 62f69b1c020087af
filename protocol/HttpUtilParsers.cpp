// Reading the game service's replies into records.

#include "protocol/HttpUtil.h"

#include "core/StaticVars.h"

#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>

using rapidjson::Value;

namespace {

// ---- Kinds of the reading rules -----------------------------------------------------------------
//
// Each takes a member's value and leaves out untouched unless the value has its JSON kind.

// As C text: up to an embedded zero, like the numbers that are read from text.
void text(const Value& v, std::string& out) {
    if (v.IsString())
        out.assign(v.GetString(), strnlen(v.GetString(), v.GetStringLength()));
}

// atoi stops at the first character that does not fit: "12abc" gives 12, and "" or "abc" gives 0.
// Such a text still replaces the default, because only the JSON kind is tested. GetString() is
// zero-terminated, as atoi requires.
void textInt(const Value& v, int& out) {
    if (v.IsString())
        out = std::atoi(v.GetString());
}

void textInt64(const Value& v, long long& out) {
    if (v.IsString())
        out = std::atoll(v.GetString());
}

// The text goes through int, so a fraction is dropped: "3.7" gives 3.0.
void textIntAsFloat(const Value& v, float& out) {
    if (v.IsString())
        out = static_cast<float>(std::atoi(v.GetString()));
}

// The service sends flags as text in two ways: "above 0" here, "not 0" for freecoin_visible.
void textFlagAbove0(const Value& v, bool& out) {
    // A negative number is false here: "-1" gives false, where the "not 0" reading of
    // freecoin_visible gives true.
    if (v.IsString())
        out = std::atoi(v.GetString()) > 0;
}

void integer(const Value& v, int& out) {
    // IsInt is false for 5.0, which is parsed as a double, and for whole numbers outside the
    // 32-bit range. Both leave the default standing.
    if (v.IsInt())
        out = v.GetInt();
}

void boolean(const Value& v, bool& out) {
    if (v.IsBool())
        out = v.GetBool();
}

// A double beyond float's range would be undefined to convert; it saturates instead, which also
// keeps every stored float finite.
float toFloat(double d) {
    // For example, 1e39 is a valid JSON number but becomes FLT_MAX, about 3.4e38.
    if (d > FLT_MAX)
        return FLT_MAX;
    if (d < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(d);
}

// The value must already be known to be an array, since Size() and GetArray() demand one. Elements
// are added behind whatever out holds, and the reservation is an upper bound because other kinds
// are skipped.
void appendInts(const Value& array, std::vector<int>& out) {
    out.reserve(out.size() + array.Size());
    for (const Value& e : array.GetArray())
        if (e.IsInt())
            out.push_back(e.GetInt());
}

// Only JSON integers are taken.
void intList(const Value& v, std::vector<int>& out) {
    // [1, "2", 3.0, 4] gives 1 and 4.
    if (v.IsArray())
        appendInts(v, out);
}

// Outer elements that are not arrays are skipped; inside, only JSON integers are taken.
void intLists(const Value& v, std::vector<std::vector<int>>& out) {
    if (!v.IsArray())
        return;
    out.reserve(v.Size());
    // A skipped outer element moves the later ones up: [[1], null, [2]] gives two lists, with [2]
    // at index 1. An inner array without integers still adds an empty list, so it keeps its place.
    for (const Value& inner : v.GetArray())
        if (inner.IsArray())
            appendInts(inner, out.emplace_back());
}

// Only string elements are taken.
void textList(const Value& v, std::vector<std::string>& out) {
    if (!v.IsArray())
        return;
    out.reserve(v.Size());
    // The kind is tested before emplace_back, so a skipped element leaves no empty string behind;
    // the strings after it move up one place.
    for (const Value& e : v.GetArray())
        if (e.IsString())
            text(e, out.emplace_back());
}

// ---- Objects ------------------------------------------------------------------------------------

// One key of a record and how its value is read.
template <class R> struct Field {
    // A view, not a copy: the tables below point it at string literals, which live as long as the
    // program.
    std::string_view key;
    // A plain function pointer, so the lambdas in the tables cannot capture anything; all they
    // need arrives through the two parameters.
    void (*read)(const Value& value, R& record);
};

// Reads the members of object v named in fields, in one pass over the object. Like a lookup by key,
// the first member of a repeated key is the one that counts (even when its kind is wrong). Replies
// list their keys in table order, so the search for the next key starts after the last one found.
template <class R, size_t N>
void readObject(const Value& v, std::type_identity_t<R>& record, const Field<R> (&fields)[N]) {
    // seen holds a bit for each field, and shifting 1u by 32 or more would be undefined. A larger
    // table needs a wider seen first.
    static_assert(N <= 32, "one bit per field");
    if (!v.IsObject())
        return;
    uint32_t seen = 0;
    size_t next = 0;
    for (auto m = v.MemberBegin(); m != v.MemberEnd(); ++m) {
        const std::string_view key(m->name.GetString(), m->name.GetStringLength());
        for (size_t k = 0; k < N; ++k) {
            // Visits the fields in a circle that starts at next. With N = 4 and next = 3 the order
            // is 3, 0, 1, 2. next + k stays below 2N, so one subtraction is enough to wrap.
            size_t i = next + k < N ? next + k : next + k - N;
            if (fields[i].key != key)
                continue;
            // A repeated key is recognised but not read again. The bit is set whatever the reader
            // makes of the value, so a second occurrence cannot stand in for a first one of the
            // wrong kind.
            if (!(seen & (1u << i))) {
                seen |= 1u << i;
                fields[i].read(m->value, record);
            }
            // Moves on after a repeated key as well, and from the last field back to the first. A
            // key that is not in the table costs N comparisons and leaves next where it was, so
            // the following key can still match at once.
            next = i + 1 < N ? i + 1 : 0;
            break;
        }
    }
}

// The member's value, or null when v is not an object or has no such member. For the few keys of a
// reply's top level, read once per reply.
const Value* find(const Value& v, const char* key) {
    // FindMember may only be called on an object, and a reply's root can be any JSON value.
    if (!v.IsObject())
        return nullptr;
    // FindMember returns the first member with this name, which agrees with the rule of readObject
    // for repeated keys. The pointer leads into the document and is good only while that lives
    // unchanged.
    auto it = v.FindMember(key);
    return it == v.MemberEnd() ? nullptr : &it->value;
}

// Element i of the document's list, or null when there is none.
const Value* listElement(const Value& document, const char* key, size_t i) {
    const Value* list = find(document, key);
    // The index is compared at full width before the cast below narrows it, so a huge i is
    // rejected instead of wrapping round to an existing element.
    if (!list || !list->IsArray() || i >= list->Size())
        return nullptr;
    return &(*list)[static_cast<rapidjson::SizeType>(i)];
}

// The list member of a reply: one record per element, only when the key holds a non-empty array.
template <class T>
void readRecordList(const Value& document, const char* key, std::vector<engine::RefPtr<T>>& out,
                    engine::RefPtr<T> (*read)(const Value&, size_t)) {
    // Only the length is used from here. The read function gets the whole document and looks the
    // list up again under its own key, so both keys must be the same.
    const Value* list = find(document, key);
    if (!list || !list->IsArray() || list->Empty())
        return;
    out.reserve(list->Size());
    // One record is added for each element, even one that is null or not an object, so the records
    // keep the order and positions of the reply's list. That differs from the point and text
    // lists, where unusable elements drop out.
    for (size_t i = 0; i < list->Size(); ++i)
        out.push_back(read(document, i));
}

// ---- Points ---------------------------------------------------------------------------------------

// The values of the pairs a point can be read from; null where the key is absent.
struct PairValues {
    // These point into the parsed document and own nothing, so a PairValues must not outlive it.
    const Value* x = nullptr;
    const Value* y = nullptr;
    const Value* moveX = nullptr;
    const Value* moveY = nullptr;
    const Value* scaleTo = nullptr;
    const Value* scoreX = nullptr;
    const Value* scoreY = nullptr;
};

// One pass over the object, keeping the first value of each key. The layout of a bonus game holds
// hundreds of these small objects, so the keys are matched directly rather than through a table.
void readPairValues(const Value& v, PairValues& p) {
    if (!v.IsObject())
        return;
    for (auto m = v.MemberBegin(); m != v.MemberEnd(); ++m) {
        const char* k = m->name.GetString();
        const Value** slot = nullptr;
        // The length is settled first, so the comparisons below stay within the name, and most
        // foreign keys are dismissed without comparing any text.
        switch (m->name.GetStringLength()) {
        case 1:
            slot = k[0] == 'x' ? &p.x : k[0] == 'y' ? &p.y : nullptr;
            break;
        case 5:
            // Compares the four shared letters and lets the fifth choose the member: "moveX" and
            // "moveY" are taken, "moves" is not.
            if (std::memcmp(k, "move", 4) == 0)
                slot = k[4] == 'X' ? &p.moveX : k[4] == 'Y' ? &p.moveY : nullptr;
            break;
        case 6:
            if (std::memcmp(k, "score", 5) == 0)
                slot = k[5] == 'X' ? &p.scoreX : k[5] == 'Y' ? &p.scoreY : nullptr;
            break;
        case 7:
            if (std::memcmp(k, "scaleTo", 7) == 0)
                slot = &p.scaleTo;
            break;
        }
        // slot is null for a foreign key. A slot that is already filled belongs to a repeated key,
        // and the first value stays.
        if (slot && !*slot)
            *slot = &m->value;
    }
}

// A point is taken only when both numbers are present.
bool numberPair(const Value* x, const Value* y, engine::Point& out) {
    // On false, out is untouched. Callers rely on this, either to keep a default or to reuse one
    // variable for several pairs.
    if (!x || !y || !x->IsNumber() || !y->IsNumber())
        return false;
    // GetDouble converts every JSON number kind, so 12 and 12.5 are both accepted. A number in
    // quotes is not.
    out = {toFloat(x->GetDouble()), toFloat(y->GetDouble())};
    return true;
}

// The result tells whether out was written: pointList needs it to leave elements out, while point
// ignores it and lets the member keep its default.
bool xyPair(const Value& v, engine::Point& out) {
    PairValues p;
    readPairValues(v, p);
    return numberPair(p.x, p.y, out);
}

void point(const Value& v, engine::Point& out) {
    xyPair(v, out);
}

// Elements that are not objects with numeric "x" and "y" are left out.
void pointList(const Value& v, std::vector<engine::Point>& out) {
    if (!v.IsArray())
        return;
    out.reserve(v.Size());
    for (const Value& e : v.GetArray())
        if (engine::Point p; xyPair(e, p))
            out.push_back(p);
}

// The four item lists are filled independently: an item lacking one pair is left out of that list.
void items(const Value& v, BonusGamePositionFields& b) {
    if (!v.IsArray())
        return;
    // Upper bounds, one place per item; a list ends shorter when items lack its pair.
    b.itemPositions.reserve(v.Size());
    b.itemMoves.reserve(v.Size());
    b.itemScales.reserve(v.Size());
    b.itemScorePositions.reserve(v.Size());
    // Equal indices in the four lists belong to the same item only when every item is complete.
    // With three items of which the second has no scaleTo, there are three positions but two
    // scales, and itemScales[1] belongs to the third item.
    for (const Value& item : v.GetArray()) {
        PairValues p;
        // p starts with null pointers for each item, so a pair missing here cannot be taken from
        // the item before.
        readPairValues(item, p);
        engine::Point pt;
        if (numberPair(p.x, p.y, pt))
            b.itemPositions.push_back(pt);
        if (numberPair(p.moveX, p.moveY, pt))
            b.itemMoves.push_back(pt);
        if (p.scaleTo && p.scaleTo->IsNumber())
            b.itemScales.push_back(toFloat(p.scaleTo->GetDouble()));
        if (numberPair(p.scoreX, p.scoreY, pt))
            b.itemScorePositions.push_back(pt);
    }
}

// ---- Records --------------------------------------------------------------------------------------

const Field<ResultFields> kResultFields[] = {
    {"status", [](const Value& v, ResultFields& r) { integer(v, r.status); }},
    {"message", [](const Value& v, ResultFields& r) { text(v, r.message); }},
};

// The numbers of this record arrive as text, so a bare JSON number for "coins" is ignored;
// free_spin is the exception, an array of JSON integers. The order of the rows affects only the
// speed of the search, not the result.
const Field<UserFields> kUserFields[] = {
    {"user_id", [](const Value& v, UserFields& u) { textInt(v, u.userId); }},
    {"user_code", [](const Value& v, UserFields& u) { text(v, u.userCode); }},
    {"facebook_id", [](const Value& v, UserFields& u) { text(v, u.facebookId); }},
    {"facebook_name", [](const Value& v, UserFields& u) { text(v, u.facebookName); }},
    {"facebook_pic", [](const Value& v, UserFields& u) { text(v, u.facebookPic); }},
    {"check_code", [](const Value& v, UserFields& u) { text(v, u.checkCode); }},
    {"level", [](const Value& v, UserFields& u) { textInt(v, u.level); }},
    {"exp", [](const Value& v, UserFields& u) { textInt(v, u.exp); }},
    {"min_exp", [](const Value& v, UserFields& u) { textInt(v, u.minExp); }},
    {"max_exp", [](const Value& v, UserFields& u) { textInt(v, u.maxExp); }},
    {"level_up_bonus", [](const Value& v, UserFields& u) { textInt(v, u.levelUpBonus); }},
    {"coins", [](const Value& v, UserFields& u) { textInt(v, u.coins); }},
    {"gems", [](const Value& v, UserFields& u) { textInt(v, u.gems); }},
    {"msg_count", [](const Value& v, UserFields& u) { textInt(v, u.msgCount); }},
    {"collect_count", [](const Value& v, UserFields& u) { textInt(v, u.collectCount); }},
    {"bonus_date", [](const Value& v, UserFields& u) { textIntAsFloat(v, u.bonusDate); }},
    {"daily_event", [](const Value& v, UserFields& u) { textIntAsFloat(v, u.dailyEvent); }},
    {"free_spin", [](const Value& v, UserFields& u) { intList(v, u.freeSpins); }},
};

// product_id holds a list of texts despite its singular key. The three lists drop their unusable
// elements separately, so their lengths can differ and an index in one need not match the same
// index in another.
const Field<EventFields> kEventFields[] = {
    {"picture", [](const Value& v, EventFields& e) { text(v, e.picture); }},
    {"product_id", [](const Value& v, EventFields& e) { textList(v, e.productIds); }},
    {"id", [](const Value& v, EventFields& e) { textInt(v, e.eventId); }},
    {"button_position", [](const Value& v, EventFields& e) { pointList(v, e.buttonPositions); }},
    {"button_name", [](const Value& v, EventFields& e) { textList(v, e.buttonNames); }},
};

// The probability must be sent in quotes: "50" is read, 50 leaves the default. Its range is not
// checked here.
const Field<PromotionFields> kPromotionFields[] = {
    {"picture", [](const Value& v, PromotionFields& p) { text(v, p.picture); }},
    {"url", [](const Value& v, PromotionFields& p) { text(v, p.url); }},
    {"promotion_game_id", [](const Value& v, PromotionFields& p) { text(v, p.promotionGameId); }},
    {"open_probability", [](const Value& v, PromotionFields& p) { textInt(v, p.openProbability); }},
};

// theme_count is stored as sent and is not compared with the number of entries in theme_packet.
const Field<LobbyFields> kLobbyFields[] = {
    {"lobby_version", [](const Value& v, LobbyFields& l) { textInt(v, l.lobbyVersion); }},
    {"theme_count", [](const Value& v, LobbyFields& l) { textInt(v, l.themeCount); }},
    {"lobby_image_checksum", [](const Value& v, LobbyFields& l) { text(v, l.lobbyImageChecksum); }},
    {"lobby_image_url", [](const Value& v, LobbyFields& l) { text(v, l.lobbyImageUrl); }},
};

// The same keys as in the user record, where they also appear, are read by the same rules: level
// and exp as text.
const Field<LeaderFields> kLeaderFields[] = {
    {"name", [](const Value& v, LeaderFields& l) { text(v, l.name); }},
    {"level", [](const Value& v, LeaderFields& l) { textInt(v, l.level); }},
    {"exp", [](const Value& v, LeaderFields& l) { textInt(v, l.exp); }},
    {"facebook_pic", [](const Value& v, LeaderFields& l) { text(v, l.facebookPic); }},
};

// Flags come in two forms in this one record: is_app_user must be a JSON boolean, while the two
// is_sent flags are numbers in text. A "1" for is_app_user is ignored. uid stays text, so the
// range of int does not limit it.
const Field<FriendFields> kFriendFields[] = {
    {"uid", [](const Value& v, FriendFields& f) { text(v, f.uid); }},
    {"first_name", [](const Value& v, FriendFields& f) { text(v, f.firstName); }},
    {"last_name", [](const Value& v, FriendFields& f) { text(v, f.lastName); }},
    {"pic_square", [](const Value& v, FriendFields& f) { text(v, f.picSquare); }},
    {"is_app_user", [](const Value& v, FriendFields& f) { boolean(v, f.isAppUser); }},
    {"is_sent_request", [](const Value& v, FriendFields& f) { textFlagAbove0(v, f.isSentRequest); }},
    {"is_sent_gift", [](const Value& v, FriendFields& f) { textFlagAbove0(v, f.isSentGift); }},
    {"level", [](const Value& v, FriendFields& f) { textInt(v, f.level); }},
};

// type is copied as it comes, so a value unknown to the client reaches the code that reads the
// record.
const Field<InboxFields> kInboxFields[] = {
    {"id", [](const Value& v, InboxFields& m) { textInt(v, m.inboxId); }},
    {"from", [](const Value& v, InboxFields& m) { text(v, m.from); }},
    {"facebook_name", [](const Value& v, InboxFields& m) { text(v, m.facebookName); }},
    {"facebook_pic", [](const Value& v, InboxFields& m) { text(v, m.facebookPic); }},
    {"type", [](const Value& v, InboxFields& m) { text(v, m.type); }},
    {"message", [](const Value& v, InboxFields& m) { text(v, m.message); }},
};

// Keys are compared byte for byte, and "productId" is spelt differently from its neighbours. The
// price stays text because atoi would cut "4.99" to 4.
const Field<ProductFields> kProductFields[] = {
    {"sale_type", [](const Value& v, ProductFields& p) { textInt(v, p.saleType); }},
    {"product_type", [](const Value& v, ProductFields& p) { textInt(v, p.productType); }},
    {"productId", [](const Value& v, ProductFields& p) { text(v, p.productId); }},
    {"product_value", [](const Value& v, ProductFields& p) { textInt(v, p.productValue); }},
    {"product_bonus_value", [](const Value& v, ProductFields& p) { textInt(v, p.productBonusValue); }},
    {"product_price", [](const Value& v, ProductFields& p) { text(v, p.productPrice); }},
};

// Used for the rows of both bet tables. The numbers must be in quotes, like those of the user
// record.
const Field<BetInfoPacket> kBetFields[] = {
    {"level", [](const Value& v, BetInfoPacket& b) { textInt(v, b.level); }},
    {"value", [](const Value& v, BetInfoPacket& b) { textInt(v, b.value); }},
};

using Layout = BonusGamePositionFields;
// The "item" row is the one that fills several members: its reader spreads each item over four
// lists. The single points keep their defaults unless both coordinates are numbers.
const Field<Layout> kBonusGamePositionFields[] = {
    {"start_button", [](const Value& v, Layout& b) { point(v, b.startButton); }},
    {"total_win_bg", [](const Value& v, Layout& b) { point(v, b.totalWinBg); }},
    {"total_win_num", [](const Value& v, Layout& b) { point(v, b.totalWinNum); }},
    {"fail_bg", [](const Value& v, Layout& b) { point(v, b.failBg); }},
    {"fail_icon", [](const Value& v, Layout& b) { pointList(v, b.failIcons); }},
    {"item", [](const Value& v, Layout& b) { items(v, b); }},
    {"end_button", [](const Value& v, Layout& b) { point(v, b.endButton); }},
    {"end_reward_total", [](const Value& v, Layout& b) { point(v, b.endRewardTotal); }},
    {"end_reward_detail", [](const Value& v, Layout& b) { point(v, b.endRewardDetail); }},
};

// Mixes the kinds: single numbers come as text, but the two score and payout tables must be arrays
// of arrays of JSON integers. jackpot_coin goes through the 64-bit reader because its member is a
// long long.
const Field<ThemePacket> kThemeFields[] = {
    {"theme_version", [](const Value& v, ThemePacket& t) { textInt(v, t.themeVersion); }},
    {"theme_checksum", [](const Value& v, ThemePacket& t) { text(v, t.themeChecksum); }},
    {"theme_type", [](const Value& v, ThemePacket& t) { textInt(v, t.themeType); }},
    {"fixed_cost", [](const Value& v, ThemePacket& t) { textInt(v, t.fixedCost); }},
    {"theme_url", [](const Value& v, ThemePacket& t) { text(v, t.themeUrl); }},
    {"jackpot_last_prize", [](const Value& v, ThemePacket& t) { text(v, t.jackpotLastPrize); }},
    {"jackpot_last_win_day", [](const Value& v, ThemePacket& t) { text(v, t.jackpotLastWinDay); }},
    {"bonus_game_type", [](const Value& v, ThemePacket& t) { textInt(v, t.bonusGameType); }},
    {"theme_limit_line", [](const Value& v, ThemePacket& t) { textInt(v, t.themeLimitLine); }},
    {"theme_bet_min", [](const Value& v, ThemePacket& t) { textInt(v, t.themeBetMin); }},
    {"theme_open_level", [](const Value& v, ThemePacket& t) { textInt(v, t.themeOpenLevel); }},
    {"jackpot_coin", [](const Value& v, ThemePacket& t) { textInt64(v, t.jackpotCoin); }},
    {"bonus_game_score", [](const Value& v, ThemePacket& t) { intLists(v, t.bonusGameScore); }},
    {"theme_payout", [](const Value& v, ThemePacket& t) { intLists(v, t.themePayout); }},
    {"bonus_game_position",
     [](const Value& v, ThemePacket& t) {
         // Fills the nested record in place, so a ThemePacket must already have its
         // bonusGamePosition when this table is used on it. A value that is not an object leaves
         // that record as it was.
         readObject<Layout>(v, *t.bonusGamePosition, kBonusGamePositionFields);
     }},
};

// The counts and the score are JSON integers here, unlike the user record's numbers, while the two
// jackpot amounts are 64-bit numbers in text. Choosing the wrong reader for a new row would not
// fail; the member would just keep its default.
const Field<SlotResultFields> kSlotResultFields[] = {
    {"wild_count", [](const Value& v, SlotResultFields& s) { integer(v, s.wildCount); }},
    {"bonus_count", [](const Value& v, SlotResultFields& s) { integer(v, s.bonusCount); }},
    {"win_count", [](const Value& v, SlotResultFields& s) { integer(v, s.winCount); }},
    {"total_score", [](const Value& v, SlotResultFields& s) { integer(v, s.totalScore); }},
    {"level_up", [](const Value& v, SlotResultFields& s) { boolean(v, s.levelUp); }},
    {"jackpot_coin", [](const Value& v, SlotResultFields& s) { textInt64(v, s.jackpotCoin); }},
    {"jackpot_reward_coin", [](const Value& v, SlotResultFields& s) { textInt64(v, s.jackpotRewardCoin); }},
    {"is_get_jackpot", [](const Value& v, SlotResultFields& s) { boolean(v, s.isGetJackpot); }},
    {"win_lines", [](const Value& v, SlotResultFields& s) { intList(v, s.winLines); }},
    {"win_image_count", [](const Value& v, SlotResultFields& s) { intList(v, s.winImageCount); }},
    {"bonus_point", [](const Value& v, SlotResultFields& s) { intList(v, s.bonusPoint); }},
    {"scatter_point", [](const Value& v, SlotResultFields& s) { intList(v, s.scatterPoint); }},
    {"win_point", [](const Value& v, SlotResultFields& s) { intLists(v, s.winPoint); }},
    {"result_data", [](const Value& v, SlotResultFields& s) { intLists(v, s.resultData); }},
    {"jackpot_last_prize", [](const Value& v, SlotResultFields& s) { text(v, s.jackpotLastPrize); }},
    {"jackpot_last_win_day", [](const Value& v, SlotResultFields& s) { text(v, s.jackpotLastWinDay); }},
};

// A record that is always created: all defaults when the key is absent or not an object.
template <class T, class F, size_t N>
engine::RefPtr<T> always(const Value& document, const char* key, const Field<F> (&fields)[N]) {
    auto record = engine::makeRef(new T);
    // F is named explicitly because T is usually a packet derived from the struct that the table
    // describes; the record is passed as its F part.
    if (const Value* v = find(document, key))
        readObject<F>(*v, *record, fields);
    return record;
}

// A record that exists only when the reply carries its object.
template <class T, class F, size_t N>
engine::RefPtr<T> ifPresent(const Value& document, const char* key, const Field<F> (&fields)[N]) {
    const Value* v = find(document, key);
    // Tested before anything is created, so that null can tell the caller there is nothing to
    // show. An empty object still counts as present and gives a record of defaults.
    if (!v || !v->IsObject())
        return nullptr;
    auto record = engine::makeRef(new T);
    readObject<F>(*v, *record, fields);
    return record;
}

// A record for one list position. It is created even when the position has no usable element, so
// the result is never null and readRecordList can store it without a test.
template <class T, class F, size_t N>
engine::RefPtr<T> element(const Value& document, const char* key, size_t i, const Field<F> (&fields)[N]) {
    auto record = engine::makeRef(new T);
    if (const Value* v = listElement(document, key, i))
        readObject<F>(*v, *record, fields);
    return record;
}

// ---- Replies ----------------------------------------------------------------------------------

// The document of one reply: memory-pool allocator, 1024-byte initial parse stack; the text is
// copied into the document, never parsed in place.
using Document = rapidjson::Document;
// A starting size, not a limit: the stack grows when a reply needs more.
constexpr size_t kParseStack = 1024;

// RapidJSON's parser recurses once per nesting level and has no limit of its own, so a hostile reply
// could exhaust the call stack. Replies nest a handful of levels; deeper texts count as not JSON.
constexpr unsigned kMaxDepth = 256;

// Builds the document from the parser's events, refusing to open a level beyond kMaxDepth.
class DepthLimitedBuilder {
public:
    // Holds a reference to the document being populated, so a builder serves a single parse and
    // must not outlive it.
    explicit DepthLimitedBuilder(Document& d) : m_d(d) {}

    // Scalars and keys open no level, so they go straight to the document. The reader stops as
    // soon as one of these calls returns false.
    bool Null() { return m_d.Null(); }
    bool Bool(bool b) { return m_d.Bool(b); }
    bool Int(int i) { return m_d.Int(i); }
    bool Uint(unsigned u) { return m_d.Uint(u); }
    bool Int64(int64_t i) { return m_d.Int64(i); }
    bool Uint64(uint64_t u) { return m_d.Uint64(u); }
    bool Double(double d) { return m_d.Double(d); }
    // Part of the handler interface the reader compiles against. It is called only when numbers
    // are parsed as strings, which parseDocument does not ask for.
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return m_d.RawNumber(s, n, copy); }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return m_d.String(s, n, copy); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return m_d.Key(s, n, copy); }
    // Objects and arrays share one count: 256 nested levels pass and the 257th returns false,
    // which ends the parse with an error before the reader recurses into it. The count is not
    // taken back then, since the builder is finished.
    bool StartObject() { return ++m_depth <= kMaxDepth && m_d.StartObject(); }
    bool EndObject(rapidjson::SizeType n) {
        // The reader sends an end only for a level whose start was accepted, so the unsigned count
        // cannot drop below zero.
        --m_depth;
        return m_d.EndObject(n);
    }
    bool StartArray() { return ++m_depth <= kMaxDepth && m_d.StartArray(); }
    bool EndArray(rapidjson::SizeType n) {
        --m_depth;
        return m_d.EndArray(n);
    }

private:
    Document& m_d;
    unsigned m_depth = 0;
};

// True when text is one JSON document, now held by document.
bool parseDocument(const char* text, Document& document) {
    // Kept outside the lambda because Populate returns the document, not whether the generator
    // succeeded.
    bool parsed = false;
    auto generate = [&](Document& handler) {
        DepthLimitedBuilder builder(handler);
        rapidjson::StringStream stream(text);
        rapidjson::Reader reader;
        // With the default flags the text must hold exactly one value: anything but white space
        // after it, as in "{} x", is an error.
        parsed = !reader.Parse(stream, builder).IsError();
        return parsed;
    };
    // Populate calls generate with the document as handler and takes over the finished root value
    // only when it returns true. After a failure the document keeps the null value it was created
    // with.
    document.Populate(generate);
    return parsed;
}

// Parses text and, when it is JSON, returns a packet with `result` filled for the caller to add to.
engine::RefPtr<ResponsePacket> begin(const char* text, Document& document) {
    // The null test must come first, since the parser reads text from its first byte. The document
    // belongs to the caller, who goes on reading members from it after this returns.
    if (!text || !parseDocument(text, document))
        return nullptr;
    auto packet = engine::makeRef(new ResponsePacket);
    // Any JSON root gets this far. For "[]" or "5" the lookup finds no result_packet, and result
    // is a record of defaults rather than null.
    packet->result = HttpUtil::getResultData(document);
    return packet;
}

void readBetTable(const Value& betData, const char* key, std::vector<BetInfoPacket>& out) {
    const Value* table = find(betData, key);
    // Without a usable table the previous one stays in force. An empty array is usable and empties
    // it.
    if (!table || !table->IsArray())
        return;
    // Replaces the old rows instead of adding to them; otherwise each login would lengthen the
    // table.
    out.clear();
    out.reserve(table->Size());
    // A row that is not an object still takes its place, with default values, so the rows keep
    // their positions.
    for (const Value& row : table->GetArray())
        readObject<BetInfoPacket>(row, out.emplace_back(), kBetFields);
}

} // namespace

// ---- Record parsers -----------------------------------------------------------------------------

engine::RefPtr<ResultPacket> HttpUtil::getResultData(const Value& document) {
    // begin() calls this for every reply that parses, so the records of all requests share this
    // one key.
    return always<ResultPacket>(document, "result_packet", kResultFields);
}

// Shared by the player, slot result and login replies, which therefore have to carry the user
// under the same key.
engine::RefPtr<UserPacket> HttpUtil::getUserData(const Value& document) {
    return always<UserPacket>(document, "user_packet", kUserFields);
}

engine::RefPtr<EventPacket> HttpUtil::getEventData(const Value& document) {
    return ifPresent<EventPacket>(document, "event_notice", kEventFields);
}

engine::RefPtr<PromotionPacket> HttpUtil::getPromotionData(const Value& document) {
    return ifPresent<PromotionPacket>(document, "promotion_packet", kPromotionFields);
}

engine::RefPtr<LobbyPacket> HttpUtil::getLobbyData(const Value& document) {
    return ifPresent<LobbyPacket>(document, "lobby_data", kLobbyFields);
}

engine::RefPtr<SlotResultPacket> HttpUtil::getSlotResultData(const Value& document) {
    return always<SlotResultPacket>(document, "slot_packet", kSlotResultFields);
}

// The key must stay the same as the one getLeaderPacket gives to readRecordList, which takes the
// list's length from there. The same holds for the other list records and their reply parsers.
engine::RefPtr<LeaderPacket> HttpUtil::getLeaderData(const Value& document, size_t i) {
    return element<LeaderPacket>(document, "leaderboard_packet", i, kLeaderFields);
}

engine::RefPtr<FriendPacket> HttpUtil::getFriendData(const Value& document, size_t i) {
    return element<FriendPacket>(document, "friend_packet", i, kFriendFields);
}

engine::RefPtr<InboxPacket> HttpUtil::getInboxData(const Value& document, size_t i) {
    return element<InboxPacket>(document, "inbox_packet", i, kInboxFields);
}

engine::RefPtr<ProductPacket> HttpUtil::getProductData(const Value& document, size_t i) {
    return element<ProductPacket>(document, "product_packet", i, kProductFields);
}

// An element without "bonus_game_position" keeps the layout its ThemePacket was created with.
engine::RefPtr<ThemePacket> HttpUtil::getThemeData(const Value& document, size_t index) {
    return element<ThemePacket>(document, "theme_packet", index, kThemeFields);
}

// ---- Reply parsers ------------------------------------------------------------------------------

engine::RefPtr<ResponsePacket> HttpUtil::getResultPacket(const char* text) {
    // The null allocator makes the document create and own a memory pool, freed on return. That is
    // possible because the readers copy texts and numbers into the packet and keep no pointer into
    // the document.
    Document document(nullptr, kParseStack);
    return begin(text, document);
}

engine::RefPtr<ResponsePacket> HttpUtil::getJsonPacket(const char* body) {
    Document document(nullptr, kParseStack);
    auto packet = begin(body, document);
    // The + 1 takes the terminating zero along, so rawJson can be handed on as C text: "{}" gives
    // three characters. The copy is made from body itself, which parsing left unchanged.
    if (packet)
        packet->rawJson.assign(body, body + std::strlen(body) + 1);
    return packet;
}

engine::RefPtr<ResponsePacket> HttpUtil::getPlayerPacket(const char* text) {
    Document document(nullptr, kParseStack);
    auto packet = begin(text, document);
    // After a failed parse there is no packet to fill, and null goes back to the caller as the
    // sign of a bad reply.
    if (packet)
        packet->user = getUserData(document);
    return packet;
}

engine::RefPtr<ResponsePacket> HttpUtil::getEventPacket(const char* text) {
    Document document(nullptr, kParseStack);
    auto packet = begin(text, document);
    // event can be null inside a valid packet, so a caller has to test both.
    if (packet)
        packet->event = getEventData(document);
    return packet;
}

engine::RefPtr<ResponsePacket> HttpUtil::getFriendPacket(const char* text) {
    Document document(nullptr, kParseStack);
    auto packet = begin(text, document);
    // An absent or empty list leaves friends as the new packet had it; the reply still counts as
    // good.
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
        // Both records come from the same document and neither is null, even when the reply lacks
        // its object; the members then hold defaults.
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
    // event, promotion and lobby stay null when the reply has no such object, while user is always
    // there.
    packet->event = getEventData(document);
    packet->promotion = getPromotionData(document);
    packet->lobby = getLobbyData(document);
    // 0 is what remains when the key is absent or its value is not text, so both give false, and
    // so does a bare JSON 1. "1" and also "-1" give true.
    int freeCoin = 0;
    if (const Value* v = find(document, "freecoin_visible"))
        textInt(*v, freeCoin);
    packet->freeCoinVisible = freeCoin != 0;
    // The bet tables are not part of the packet: they go to static storage while parsing, so they
    // are in place before the packet is returned and outlive it. If bet_data is not an object,
    // neither table is found and both stay as they were. No lock is taken, so this parser belongs
    // on the thread that reads the tables.
    if (const Value* betData = find(document, "bet_data")) {
        readBetTable(*betData, "max_bet", StaticVars::s_maxBetInfo);
        readBetTable(*betData, "limit_line", StaticVars::s_limitLineInfo);
    }
    // The themes follow the reply's order, and an unusable element appears as a theme of defaults
    // instead of being dropped.
    readRecordList(document, "theme_packet", packet->themes, &HttpUtil::getThemeData);
    return packet;
}
