/*
 * Turns catalogue JSON into checked machine tables and answers questions about levels, bets, lines
 * and payouts from them. Loading goes from the file text to a parsed document, then to the shared
 * settings, then to the machines one by one. That order matters, because the machine checks use
 * the level limits and the bet and line steps read before them. The result is gathered in a local
 * catalogue that replaces the caller's one after the last check has passed. The lookups rely on
 * what loading checked, such as ascending steps and machine numbers that match their positions.
 */
#include "server/game/Catalogue.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace slotserver {

// The claim numbers differ from the bonus_game_type numbers: ladder is type 2 but claim 1, match
// is type 1 but claim 2, and treasure is 3 in both. An unknown type gives 0.
int Machine::bonusClaimKind() const {
    switch (bonusGameType) {
    case kBonusLadder:
        return 1;
    case kBonusMatch:
        return 2;
    case kBonusTreasure:
        return 3;
    default:
        return 0;
    }
}

int64_t Machine::bonusMostTotal() const {
    int64_t most = 0;
    // Markers such as -1 and -2 count as 0, so they never lower a sum.
    auto positive = [](int v) { return v > 0 ? static_cast<int64_t>(v) : 0; };
    switch (bonusGameType) {
    case kBonusLadder:
        // Each row pays its best box, or, with a lucky coin in it, every positive box of the row.
        for (size_t r = 0; r < 4 && r < bonusScore.size(); ++r) {
            int64_t best = 0;
            int64_t all = 0;
            bool lucky = false;
            for (int v : bonusScore[r]) {
                best = std::max(best, positive(v));
                all += positive(v);
                lucky = lucky || v == -2;
            }
            // For a row of 100, 200, -1, -2, 50, 0, 0 the best box is 200 and the positive sum
            // 350. The -2 makes the row count 350; without it the row would count 200.
            most += lucky ? std::max(best, all) : best;
        }
        break;
    case kBonusMatch:
        // The first kind uncovered three times pays its value.
        for (size_t k = 0; k < 6 && k < bonusScore.size(); ++k)
            most = std::max(most, bonusScore[k].empty() ? 0 : positive(bonusScore[k][0]));
        break;
    case kBonusTreasure:
        // Every value chest can be opened before the second trap.
        for (size_t i = 0; i < 7 && i < bonusScore.size(); ++i)
            most += bonusScore[i].empty() ? 0 : positive(bonusScore[i][0]);
        break;
    default:
        break;
    }
    return most;
}

int64_t Machine::bonusMostAmount(int bet) const {
    // The device's own sum: total x bet, on jackpot machines divided by the line count afterwards.
    const int64_t product = bonusMostTotal() * bet;
    // Dividing last keeps the fraction until the end. With a total of 100, a bet of 50 and 30
    // lines, 5000 / 30 gives 166, while dividing the bet first would give 1 x 100 = 100.
    return isJackpot() ? product / limitLine : product;
}

int Machine::pay(int symbol, int count) const {
    if (symbol < 1 || symbol > static_cast<int>(payout.size()) || count < 1)
        return 0;
    const std::vector<int>& row = payout[static_cast<size_t>(symbol - 1)];
    // Ordered by count, ascending, ending with five of a kind.
    const int index = static_cast<int>(row.size()) - 1 - (kMostOfAKind - count);
    return index >= 0 && index < static_cast<int>(row.size()) ? row[static_cast<size_t>(index)] : 0;
}

// Numbers start at 1 and index the vector directly, which works because loading refuses machines
// listed out of order. The pointer refers into machines, so it holds only while that vector is
// left unchanged. An unknown number gives nullptr.
const Machine* Catalogue::machine(int number) const {
    if (number < 1 || number > static_cast<int>(machines.size()))
        return nullptr;
    return &machines[static_cast<size_t>(number - 1)];
}

// With an expStep of 100, level 1 starts at 0, level 2 at 200 and level 3 at 600. expStep is
// 64-bit and comes first, so the whole product is computed in 64 bits.
int64_t Catalogue::levelStart(int level) const {
    return expStep * level * (level - 1);
}

// Climbs while the next level's start has been reached, and stops at maxLevel however large exp
// is. With an expStep of 100, 599 gives level 2 and 600 gives level 3. A negative exp gives level
// 1.
int Catalogue::levelForExp(int64_t exp) const {
    int level = 1;
    while (level < maxLevel && exp >= levelStart(level + 1))
        ++level;
    return level;
}

// With steps [1, 5], [3, 10], [8, 20], level 3 gives 1, 5, 10. The steps ascend, so the list does
// too.
std::vector<int> Catalogue::betTable(int level) const {
    std::vector<int> bets{1};
    for (const LevelStep& s : maxBet) {
        if (s.level <= level)
            bets.push_back(s.value);
    }
    return bets;
}

int Catalogue::maxLines(int level, const Machine& m) const {
    int lines = 0;
    for (const LevelStep& s : limitLine) {
        // The walk ends at the first step that does not fit, and the machine's own line count is
        // not used to fill up. With steps 5, 15, 30 all reached, a machine of 20 lines gets 15. If
        // the first step does not fit, the result is 0.
        if (s.level > level || s.value > m.limitLine)
            break;
        lines = s.value;
    }
    return lines;
}

namespace {

using Value = rapidjson::Value;

// Carries the place an error is written to and a prefix such as "machine 3: ", so the checks below
// can name the value at fault without knowing which machine they are reading.
struct Reader {
    std::string* error;
    std::string where;

    // Always returns false, so a check can set the message and fail in one return statement.
    bool fail(const std::string& message) const {
        *error = where + message;
        return false;
    }
    // A missing key, a string and a number written as 5.0 are all refused, since IsInt64 does not
    // accept a double. Both bounds are inclusive, and *out is written only after they hold.
    bool integer(const Value& o, const char* key, int64_t* out, int64_t min, int64_t max) const {
        auto it = o.FindMember(key);
        if (it == o.MemberEnd() || !it->value.IsInt64())
            return fail(std::string(key) + " must be an integer");
        const int64_t v = it->value.GetInt64();
        if (v < min || v > max)
            return fail(std::string(key) + " must lie in " + std::to_string(min) + ".." +
                        std::to_string(max));
        *out = v;
        return true;
    }
    // Reads through a 64-bit value and narrows it after the range check. The caller's min and max
    // must therefore fit in T.
    template <class T> bool small(const Value& o, const char* key, T* out, int64_t min, int64_t max) const {
        int64_t v = 0;
        if (!integer(o, key, &v, min, max))
            return false;
        *out = static_cast<T>(v);
        return true;
    }
    // Clears *out first, so a failure part way leaves the values read so far. what is only the
    // name used in the message.
    bool intList(const Value& v, std::vector<int>* out, const std::string& what) const {
        if (!v.IsArray())
            return fail(what + " must be an array of integers");
        out->clear();
        for (const Value& e : v.GetArray()) {
            if (!e.IsInt())
                return fail(what + " must be an array of integers");
            out->push_back(e.GetInt());
        }
        return true;
    }
    bool table(const Value& o, const char* key, std::vector<std::vector<int>>* out) const {
        auto it = o.FindMember(key);
        if (it == o.MemberEnd() || !it->value.IsArray())
            return fail(std::string(key) + " must be an array of arrays of integers");
        out->clear();
        for (const Value& row : it->value.GetArray()) {
            out->emplace_back();
            if (!intList(row, &out->back(), key))
                return false;
        }
        return true;
    }
    // Turns [level, value] rows into steps in ascending order, which maxLines depends on because
    // it stops at the first step that does not fit. An empty list is accepted here.
    bool steps(const Value& o, const char* key, std::vector<LevelStep>* out) const {
        std::vector<std::vector<int>> rows;
        if (!table(o, key, &rows))
            return false;
        out->clear();
        for (const auto& r : rows) {
            if (r.size() != 2 || r[0] < 1 || r[1] < 1)
                return fail(std::string(key) + " entries must be [level, value] with both above 0");
            // Levels may repeat but values must rise: [1, 5], [1, 10] passes, while [1, 5], [2, 5]
            // is refused.
            if (!out->empty() && (r[0] < out->back().level || r[1] <= out->back().value))
                return fail(std::string(key) + " must ascend");
            out->push_back({r[0], r[1]});
        }
        return true;
    }
};

bool isPoint(const Value& v) {
    return v.IsObject() && v.HasMember("x") && v["x"].IsNumber() && v.HasMember("y") && v["y"].IsNumber();
}

// v must already be known to be an object, since HasMember requires one. Callers test isPoint
// first for that reason.
bool pairOf(const Value& v, const char* x, const char* y) {
    return v.HasMember(x) && v[x].IsNumber() && v.HasMember(y) && v[y].IsNumber();
}

// The layout members each bonus game reads; the games index the item lists by item number, so every
// item must be complete.
bool checkLayout(const Machine& m, const Value& layout, const Reader& r) {
    if (!layout.IsObject())
        return r.fail("bonus layout must be an object");
    // Yields true or sets the error, so several required points can be chained with || and the
    // first one absent is the one reported.
    auto point = [&](const char* key) {
        return layout.HasMember(key) && isPoint(layout[key])
                   ? true
                   : r.fail(std::string("bonus layout needs ") + key);
    };
    if (!point("end_button") || !point("end_reward_total") || !point("end_reward_detail"))
        return false;
    // Stays null when the list is absent or not an array. A ladder needs no items, so the match
    // and treasure cases make the null check themselves.
    const Value* items = layout.HasMember("item") && layout["item"].IsArray() ? &layout["item"] : nullptr;
    switch (m.bonusGameType) {
    case kBonusLadder:
        return point("start_button");
    case kBonusMatch:
        if (!items || items->Size() != 18)
            return r.fail("a match layout needs 18 items");
        for (const Value& item : items->GetArray()) {
            if (!isPoint(item))
                return r.fail("every match item needs x and y");
        }
        return true;
    case kBonusTreasure: {
        if (!point("start_button") || !point("total_win_bg") || !point("total_win_num") || !point("fail_bg"))
            return false;
        if (!layout.HasMember("fail_icon") || !layout["fail_icon"].IsArray() ||
            layout["fail_icon"].Size() < 2)
            return r.fail("a treasure layout needs two fail icons");
        for (const Value& p : layout["fail_icon"].GetArray()) {
            if (!isPoint(p))
                return r.fail("every fail icon needs x and y");
        }
        if (!items || items->Size() != 9)
            return r.fail("a treasure layout needs 9 items");
        // Machine 11 moves and scales what a chest reveals.
        const bool rising = m.number == 11;
        for (const Value& item : items->GetArray()) {
            // isPoint must come first: it proves the item is an object before pairOf looks up
            // members in it.
            if (!isPoint(item) || !pairOf(item, "scoreX", "scoreY"))
                return r.fail("every treasure item needs x, y, scoreX and scoreY");
            if (rising && (!pairOf(item, "moveX", "moveY") || !item.HasMember("scaleTo") ||
                           !item["scaleTo"].IsNumber()))
                return r.fail("machine 11's treasure items also need moveX, moveY and scaleTo");
        }
        return true;
    }
    default:
        return r.fail("bonus_game_type must be 1 (match), 2 (ladder) or 3 (treasure)");
    }
}

// Guarantees the rows that bonusMostTotal reads: four for a ladder, six for a match, seven for a
// treasure. Rows beyond these are allowed and not checked.
bool checkBonusScore(const Machine& m, const Reader& r) {
    const auto& s = m.bonusScore;
    switch (m.bonusGameType) {
    case kBonusLadder:
        if (s.size() < 4)
            return r.fail("a ladder prize table needs 4 rows");
        for (size_t i = 0; i < 4; ++i) {
            if (s[i].size() < 7)
                return r.fail("every ladder row needs 7 values");
            for (int v : s[i]) {
                if (v < -2)
                    return r.fail("ladder values are coins, -1 (skull) or -2 (lucky coin)");
            }
        }
        return true;
    case kBonusMatch:
    case kBonusTreasure: {
        const size_t rows = m.bonusGameType == kBonusMatch ? 6 : 7;
        if (s.size() < rows)
            return r.fail("the prize table needs " + std::to_string(rows) + " rows");
        for (size_t i = 0; i < rows; ++i) {
            // Only the first value of a row is used for these two games, so it alone must be
            // present and not negative.
            if (s[i].empty() || s[i][0] < 0)
                return r.fail("every prize row starts with a value of 0 or more");
        }
        return true;
    }
    default:
        return false;
    }
}

// A scatter or bonus symbol at most once in any three stops in a row, so a reel never shows two.
bool spaced(const std::vector<int>& reel, int symbol) {
    const size_t n = reel.size();
    for (size_t i = 0; i < n; ++i) {
        if (reel[i] != symbol)
            continue;
        // The modulo joins the end of the reel to its start: in 11, 1, 2, 11 the last stop is
        // followed by the first, so symbol 11 fails. A reel needs at least three stops, because
        // with two, i + 2 would land on the same stop again; the caller checks the length first.
        if (reel[(i + 1) % n] == symbol || reel[(i + 2) % n] == symbol)
            return false;
    }
    return true;
}

// m->number must be set to the expected position before the call, and c must already hold the
// levels, bet steps and line steps. On failure *m may be partly filled, so the caller discards it.
bool readMachine(const Value& o, const Value& layouts, const Catalogue& c, Machine* m, std::string* error) {
    Reader r{error, "machine " + std::to_string(m->number) + ": "};
    if (!o.IsObject())
        return r.fail("must be an object");
    int number = 0;
    if (!r.small(o, "machine", &number, 1, 1000))
        return false;
    // Catalogue::machine finds a machine by position, so a gap or a swap in the list would return
    // the wrong one.
    if (number != m->number)
        return r.fail("machines must be listed in order from 1");
    if (o.HasMember("name") && o["name"].IsString())
        m->name = o["name"].GetString();
    if (!r.small(o, "theme_type", &m->themeType, 1, 5) ||
        !r.small(o, "bonus_game_type", &m->bonusGameType, 1, 3) ||
        !r.small(o, "lines", &m->limitLine, 1, 30) || !r.small(o, "bet_min", &m->betMin, 1, 1000000) ||
        !r.small(o, "open_level", &m->openLevel, 1, c.maxLevel))
        return false;
    if (m->isJackpot()) {
        if (!r.small(o, "fixed_cost", &m->fixedCost, 1, 100000000) ||
            !r.integer(o, "jackpot_seed", &m->jackpotSeed, 1, 1000000000) ||
            !r.small(o, "jackpot_growth_permille", &m->jackpotGrowthPermille, 0, 1000))
            return false;
        // limitLine was read above with a minimum of 1, so the division is defined. A cost of 3000
        // on 30 lines is 100 a line; 100 on 30 lines is refused, because lineBet would round it
        // down to 3 and cover only 90.
        if (m->fixedCost % m->limitLine != 0)
            return r.fail("fixed_cost must be a whole bet on each line");
    }
    if (o.HasMember("measured_return") && o["measured_return"].IsNumber())
        m->measuredReturn = o["measured_return"].GetDouble();

    if (!o.HasMember("reels") || !o["reels"].IsArray() || o["reels"].Size() != kReels)
        return r.fail("reels must be 5 arrays");
    for (int i = 0; i < kReels; ++i) {
        std::vector<int>& reel = m->reels[static_cast<size_t>(i)];
        if (!r.intList(o["reels"][static_cast<rapidjson::SizeType>(i)], &reel, "reels"))
            return false;
        if (reel.size() < kRows)
            return r.fail("every reel needs at least 3 symbols");
        for (int s : reel) {
            if (s < 1 || s > kSymbolCount)
                return r.fail("reel symbols are 1 to 13");
        }
        if (!spaced(reel, kScatter) || !spaced(reel, kBonusSymbol))
            return r.fail("scatter and bonus symbols need two other symbols between them on a reel");
    }

    if (!r.table(o, "payout", &m->payout))
        return false;
    if (m->payout.size() != kSymbolCount)
        return r.fail("payout needs one entry per symbol, 13");
    for (size_t s = 0; s < m->payout.size(); ++s) {
        // Exactly five values are required, so pay finds the value for a count at index count - 1.
        if (m->payout[s].size() != kMostOfAKind)
            return r.fail("every payout entry holds 5 values, for 1 to 5 of a kind");
        for (size_t k = 0; k < kMostOfAKind; ++k) {
            const int v = m->payout[s][k];
            // Symbol 10 at five of a kind is s = 9, k = 4. That entry must equal the jackpot
            // marker on a jackpot machine, and every other entry must stay below it, so the marker
            // cannot turn up as an ordinary prize.
            const bool jackpot = m->isJackpot() && s + 1 == kTopSymbol && k + 1 == kMostOfAKind;
            if (jackpot ? v != kJackpotPayout : (v < 0 || v >= kJackpotPayout))
                return r.fail(jackpot
                                  ? "a jackpot machine pays five top symbols with the jackpot (1000000000)"
                                  : "payout values are coins per line bet, 0 or more");
        }
    }

    // The table must be read before it is checked, and the check goes by the bonusGameType read
    // earlier.
    if (!r.table(o, "bonus_game_score", &m->bonusScore) || !checkBonusScore(*m, r))
        return false;
    if (!o.HasMember("bonus_layout") || !o["bonus_layout"].IsString() ||
        !layouts.HasMember(o["bonus_layout"].GetString()))
        return r.fail("bonus_layout must name one of the layouts");
    const Value& layout = layouts[o["bonus_layout"].GetString()];
    if (!checkLayout(*m, layout, r))
        return false;
    // The checked layout is written back to compact JSON text, so the machine keeps its own copy
    // after the parsed document is gone. Machines may name the same layout.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    layout.Accept(w);
    m->bonusLayoutJson.assign(buffer.GetString(), buffer.GetSize());

    // With steps [1, 5], [3, 10] and an open level of 2 the bets are 1 and 5, so a bet_min of 10
    // is refused. Jackpot machines are exempt because they play at their fixed cost.
    const std::vector<int> bets = c.betTable(m->openLevel);
    if (!m->isJackpot() && std::find(bets.begin(), bets.end(), m->betMin) == bets.end())
        return r.fail("bet_min must be one of the bets offered at the machine's open level");
    // This fails when the first line step is larger than the machine, for example 5 lines at level
    // 1 on a machine with 3.
    if (c.maxLines(c.startLevel, *m) < 1)
        return r.fail("limit_line gives this machine no line at the starting level");
    return true;
}

} // namespace

// *out changes only on success; after a failure it still holds what it held before, and *error
// gives the first problem found.
bool parseCatalogue(const std::string& text, Catalogue* out, std::string* error) {
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError()) {
        *error = "not valid JSON at offset " + std::to_string(doc.GetErrorOffset()) + " (" +
                 rapidjson::GetParseError_En(doc.GetParseError()) + ")";
        return false;
    }
    Reader r{error, ""};
    if (!doc.IsObject())
        return r.fail("the top level must be an object");
    Catalogue c;
    // The references taken below index straight into these members, so each one must be known to
    // be an object first.
    for (const char* key : {"start", "levels", "periodic_bonus", "layouts"}) {
        if (!doc.HasMember(key) || !doc[key].IsObject())
            return r.fail(std::string(key) + " must be an object");
    }
    const Value& start = doc["start"];
    const Value& levels = doc["levels"];
    const Value& bonus = doc["periodic_bonus"];
    // The order inside this condition counts: levels.max is read before start.level, whose upper
    // bound is c.maxLevel.
    if (!r.integer(start, "coins", &c.startCoins, 0, 1000000000) ||
        !r.integer(start, "gems", &c.startGems, 0, 1000000000) ||
        !r.small(levels, "max", &c.maxLevel, 1, 1000) ||
        !r.small(start, "level", &c.startLevel, 1, c.maxLevel) ||
        !r.integer(levels, "exp_step", &c.expStep, 1, 1000000) ||
        !r.integer(levels, "level_up_bonus", &c.levelUpBonus, 0, 1000000) ||
        !r.small(bonus, "interval", &c.bonusInterval, 1, 86400 * 7) ||
        !r.small(bonus, "amount", &c.ordinaryBonus, 1, 1000000))
        return false;
    if (!bonus.HasMember("wheel") || !r.intList(bonus["wheel"], &c.wheelPrizes, "wheel") ||
        c.wheelPrizes.empty())
        return r.fail("periodic_bonus.wheel must list the wheel's prizes");
    if (!r.steps(doc, "max_bet", &c.maxBet) || !r.steps(doc, "limit_line", &c.limitLine))
        return false;
    // Steps ascend by level, so the first is the lowest. If it began above startLevel, maxLines
    // would give a new player 0 lines.
    if (c.limitLine.empty() || c.limitLine.front().level > c.startLevel)
        return r.fail("limit_line must start at the starting level");
    std::vector<int> free;
    // The size must be exactly 3 before the copy below, because freeSpins is a fixed array of
    // three and std::copy does not check its target.
    if (!doc.HasMember("free_spins") || !r.intList(doc["free_spins"], &free, "free_spins") ||
        free.size() != 3)
        return r.fail("free_spins must give the spins for 3, 4 and 5 scatters");
    std::copy(free.begin(), free.end(), c.freeSpins.begin());

    if (!doc.HasMember("machines") || !doc["machines"].IsArray() || doc["machines"].Empty())
        return r.fail("machines must be a non-empty array");
    for (const Value& o : doc["machines"].GetArray()) {
        Machine m;
        // The number expected for this entry is its position counted from 1; readMachine compares
        // it with the one in the JSON.
        m.number = static_cast<int>(c.machines.size()) + 1;
        if (!readMachine(o, doc["layouts"], c, &m, error))
            return false;
        c.machines.push_back(std::move(m));
    }
    *out = std::move(c);
    return true;
}

// Opened in binary so that the offset in a parse error counts the file's own bytes.
bool loadCatalogue(const std::string& path, Catalogue* out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "catalogue " + path + ": cannot be read";
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!parseCatalogue(text, out, error)) {
        *error = "catalogue " + path + ": " + *error;
        return false;
    }
    return true;
}

} // namespace slotserver
