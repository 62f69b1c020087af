// Play: the spin, and the results of the games the device plays on its own (bonus games, double-up).

#include "server/game/Spin.h"
#include "server/router/Router.h"
#include "server/routes/RouteSupport.h"
#include "server/routes/UserPacket.h"

#include <algorithm>

namespace slotserver {

namespace {

// finishBonusGame's game kinds.
constexpr int kClaimLadder = 1;
// Highest of the pick games: finishBonusGame sends every kind up to this one through the
// pending-bonus branch, so the order of these values matters.
constexpr int kClaimTreasure = 3;
constexpr int kClaimDoubleUp = 4;
// The double-up counts at most five cards, each at most doubling or quadrupling the stake.
constexpr int kDoubleUpMostDoublings = 10;

const char* claimName(int kind) {
    // Entry 0 is a filler that lets kinds 1 to 4 index the table directly.
    static const char* const kNames[] = {"", "ladder", "match", "treasure", "double-up"};
    return kind >= 1 && kind <= 4 ? kNames[kind] : "bonus";
}

// Returns a default Reply when the bet is allowed; playResult looks only at its refused flag. It
// changes nothing, so it can run before any coins or queued spins are touched.
Reply checkBet(const Catalogue& c, const Machine& m, const AccountRow& a, int lines, int bet) {
    if (a.level < m.openLevel)
        return Reply::refuse(kStatusNotAllowed, "machine " + std::to_string(m.number) + " opens at level " +
                                                    std::to_string(m.openLevel));
    if (m.isJackpot()) {
        // On a jackpot machine the bet field has to carry the whole fixed cost, and the level's
        // line limit and bet table are not consulted.
        if (lines != 1 || bet != m.fixedCost)
            return Reply::refuse(kStatusNotAllowed, "machine " + std::to_string(m.number) +
                                                        " plays 1 line at its fixed cost of " +
                                                        std::to_string(m.fixedCost));
        return {};
    }
    const int most = c.maxLines(a.level, m);
    if (lines < 1 || lines > most)
        return Reply::refuse(kStatusNotAllowed, "level " + std::to_string(a.level) + " plays 1 to " +
                                                    std::to_string(most) + " lines on machine " +
                                                    std::to_string(m.number));
    // The bet must equal an entry of the level's table; an amount between two entries is refused.
    const std::vector<int> bets = c.betTable(a.level);
    if (std::find(bets.begin(), bets.end(), bet) == bets.end())
        return Reply::refuse(kStatusNotAllowed, "level " + std::to_string(a.level) +
                                                    " does not offer a bet of " + std::to_string(bet));
    return {};
}

// Expects the pot row as it stands after the spin, so that a jackpot just won already shows as the
// last prize.
void writeSlotPacket(JsonOut& j, const Grid& grid, const SpinPlay& p, bool levelUp, const JackpotRow& pot,
                     bool jackpotMachine, int64_t now) {
    const Evaluation& e = p.evaluation;
    int wilds = 0;
    j.key("slot_packet").beginObject();
    j.key("result_data").beginArray();
    for (const auto& reel : grid) {
        j.beginArray();
        for (int s : reel) {
            // The grid counts symbols from 1 and the packet from 0, so symbol 1 goes out as 0. The
            // wild test below needs the unshifted value.
            j.integer(s - 1); // symbol indexes, 0-12
            wilds += s == kWild ? 1 : 0;
        }
        j.endArray();
    }
    j.endArray();
    j.memberInt("total_score", p.totalScore);
    // win_lines, win_image_count and win_point are parallel arrays: each walks the wins in the
    // same order, so entry i of all three describes one winning line.
    j.key("win_lines").beginArray();
    for (const LineWin& w : e.wins)
        j.integer(w.line);
    j.endArray();
    j.key("win_image_count").beginArray();
    for (const LineWin& w : e.wins)
        j.integer(w.count);
    j.endArray();
    j.key("win_point").beginArray();
    for (const LineWin& w : e.wins) {
        j.beginArray();
        for (int position : w.positions)
            j.integer(position);
        j.endArray();
    }
    j.endArray();
    j.intArray("scatter_point", e.scatterPositions);
    j.intArray("bonus_point", e.bonusPositions);
    // A flag in the form of a count: it is 0 or 1, however many positions bonus_point lists.
    j.memberInt("bonus_count", e.bonusGame ? 1 : 0);
    j.memberInt("wild_count", wilds);
    j.memberInt("win_count", static_cast<int64_t>(e.wins.size()));
    j.memberBool("level_up", levelUp);
    j.memberBool("is_get_jackpot", p.jackpotWon > 0);
    j.memberTextInt("jackpot_reward_coin", p.jackpotWon);
    j.memberTextInt("jackpot_coin", jackpotMachine ? pot.pot : 0);
    if (jackpotMachine) {
        // A last prize of 0 means nobody has won yet, so lastWinAt holds no usable time and a dash
        // is sent for the day.
        j.member("jackpot_last_prize", pot.lastPrize > 0 ? "$" + groupedNumber(pot.lastPrize) : "none yet");
        j.member("jackpot_last_win_day", pot.lastPrize > 0 ? elapsedText(now - pot.lastWinAt) : "-");
    } else {
        j.member("jackpot_last_prize", "");
        j.member("jackpot_last_win_day", "");
    }
    j.endObject();
}

// One spin, all in one transaction: debit (nothing during free spins), outcome, credit, experience and
// level, free spins, the pot, the pending bonus game or double-up, the history row and the ledger row.
Reply playResult(ServiceContext& context, const Request& r) {
    const int userId = r.number(0);
    const int number = r.number(1);
    const int lines = r.number(2);
    const int bet = r.number(3);
    const std::string& checkCode = r.text(4);
    const Catalogue& c = context.catalogue;
    const Machine* m = c.machine(number);
    if (!m)
        return Reply::refuse(kStatusUnknownMachine, "there is no machine " + std::to_string(number));
    // A refusal returned anywhere in this block makes inTransaction tell the store not to keep the
    // work, so the later steps can refuse after earlier ones have written.
    return inTransaction(context, [&](StoreTx& tx) {
        std::optional<AccountRow> a = tx.accounts().byId(userId);
        if (!a)
            return unknownUser(userId);
        // An account without a stored code is refused even when the request sends an empty one,
        // which the comparison alone would let through.
        if (a->checkCode.empty() || checkCode != a->checkCode)
            return Reply::refuse(kStatusWrongCheckCode, "the check code is not the one of the last login");
        if (Reply refusal = checkBet(c, *m, *a, lines, bet); refusal.refused)
            return refusal;
        PlayTable& play = tx.play();
        std::vector<int> freeSpins = play.freeSpins(userId, static_cast<int>(c.machines.size()));
        // Free spins are counted per machine and machine numbers start at 1, hence the shift. This
        // is a reference into the vector, which must not be resized while freeLeft is in use.
        int& freeLeft = freeSpins[static_cast<size_t>(number - 1)];
        // Decided before the outcome is known, so free spins won by this spin cannot pay for it. A
        // free spin skips the balance check but still has to pass checkBet.
        const bool free = freeLeft > 0;
        // One operand is widened first so the product is computed in 64 bits; 20 lines at 50 cost
        // 1000.
        const int64_t cost = m->isJackpot() ? m->fixedCost : static_cast<int64_t>(lines) * bet;
        if (!free && a->coins < cost)
            return Reply::refuse(kStatusNotEnoughCoins, "the spin costs " + std::to_string(cost) +
                                                            " coins, the balance is " +
                                                            std::to_string(a->coins));

        Grid grid{};
        // A grid queued for this machine takes precedence over a random one. If the queue is empty
        // or its entry does not parse, the spin falls through to drawGrid.
        if (auto queued = play.takeNextSpin(number); queued && parseGrid(*queued))
            grid = *parseGrid(*queued);
        else
            grid = drawGrid(*m, *context.random);
        // On other machines this row stays zero, so playGrid receives a pot of 0 and nothing is
        // saved below.
        JackpotRow pot{number, 0, 0, 0};
        if (m->isJackpot())
            pot = play.jackpot(number, m->jackpotSeed);
        const SpinPlay p = playGrid(c, *m, grid, lines, bet, free, pot.pot);

        int64_t levelBonus = 0;
        const bool levelUp = addExperience(context, *a, p.cost, &levelBonus);
        const int freeBefore = freeLeft;
        // Uses one up if the spin was free, then adds those won: 3 left and 5 won on a free spin
        // gives 3 - 1 + 5 = 7. The store is written only when the count moved; a free spin that
        // wins exactly one leaves it as it was.
        freeLeft = freeLeft - (free ? 1 : 0) + p.evaluation.freeSpins;
        if (freeLeft != freeBefore && !play.setFreeSpins(userId, number, freeLeft))
            return Reply::refuse(kStatusUnavailable, "the free spins could not be stored");
        // Set only when a game starts, so a pending one survives later spins until it is claimed
        // or a new game replaces it. The cap is fixed here from this spin's bet, since the claim
        // itself carries no bet.
        if (p.evaluation.bonusGame) {
            a->pendingBonusKind = m->bonusClaimKind();
            a->pendingBonusCap = m->bonusMostAmount(bet);
        }
        // Assigned on every spin, unlike the bonus: a losing spin, a bonus game or a jackpot sets
        // it to 0 and ends the chance to double an earlier win.
        a->pendingDouble =
            p.totalScore > 0 && !p.evaluation.bonusGame && p.jackpotWon == 0 ? p.totalScore : 0;
        // The row is saved on every spin of a jackpot machine, while the last prize and its time
        // change only on a win.
        if (m->isJackpot()) {
            if (p.jackpotWon > 0) {
                pot.lastPrize = p.jackpotWon;
                pot.lastWinAt = context.now();
            }
            if (!play.saveJackpot(pot))
                return Reply::refuse(kStatusUnavailable, "the jackpot could not be stored");
        }
        SpinRow row{userId, number, lines, bet, p.cost, p.totalScore, gridText(grid), free, context.now()};
        // The account gets one net amount: a win of 300 at a cost of 100 with no level bonus is
        // booked as +200. The history row goes in first, and a result of 0 from addSpin refuses
        // the spin before the account is saved.
        if (play.addSpin(row) == 0 || !tx.accounts().save(*a, p.totalScore + levelBonus - p.cost, "spin"))
            return Reply::refuse(kStatusUnavailable, "the spin could not be stored");
        return Reply::ok([&](JsonOut& j) {
            writeUserPacket(j, context, tx, *a);
            writeSlotPacket(j, grid, p, levelUp, pot, m->isJackpot(), context.now());
        });
    });
}

// Tells whether a net gain can come from doubling a win k times, k from 1 to 10: the stake grows
// to won * 2^k and the win itself is already paid, so the gain is won * (2^k - 1). From 100, three
// doublings give 800, a net of 700; a net of 250 fits no k and is refused.
bool possibleDoubleUp(int64_t won, int64_t net) {
    // A lost double-up takes back exactly the win, never a part of it.
    if (net == -won)
        return true;
    for (int k = 1; k <= kDoubleUpMostDoublings; ++k) {
        if (net == won * ((int64_t{1} << k) - 1))
            return true;
    }
    return false;
}

// Results the device computes: a pick game's win, accepted once for the game a spin started and up to
// what its prize table can pay at that spin's bet; a double-up's net gain and gems, once after a
// winning spin and only as the cards can turn out.
Reply finishBonusGame(ServiceContext& context, const Request& r) {
    const int userId = r.number(0);
    const int coins = r.number(1);
    const int extra = r.number(2);
    const int kind = r.number(3);
    // Has to come before the pending checks: a cleared pendingBonusKind is 0, so a claim of kind 0
    // would otherwise match an account with no game waiting.
    if (kind < kClaimLadder || kind > kClaimDoubleUp)
        return Reply::refuse(kStatusBadFields,
                             "the game kind is 1 (ladder), 2 (match), 3 (treasure) or 4 (double-up)");
    return inTransaction(context, [&](StoreTx& tx) {
        std::optional<AccountRow> a = tx.accounts().byId(userId);
        if (!a)
            return unknownUser(userId);
        int64_t credit = coins;
        if (kind <= kClaimTreasure) {
            if (a->pendingBonusKind != kind)
                return Reply::refuse(kStatusNothingPending,
                                     std::string("no ") + claimName(kind) + " game is pending");
            // Zero coins is a valid result and still uses up the pending game. Pick games have no
            // use for the extra field, so it must be 0.
            if (coins < 0 || coins > a->pendingBonusCap || extra != 0)
                return Reply::refuse(kStatusClaimRefused, std::string("this ") + claimName(kind) +
                                                              " game pays 0 to " +
                                                              std::to_string(a->pendingBonusCap) + " coins");
            // Cleared in the same save that pays the coins, so a repeated request finds nothing
            // pending.
            a->pendingBonusKind = 0;
            a->pendingBonusCap = 0;
        } else {
            if (a->pendingDouble <= 0)
                return Reply::refuse(kStatusNothingPending, "no win is waiting to be doubled");
            // For a double-up, coins is the net change and may be negative, because the spin
            // already credited the win: losing a win of 100 arrives as -100.
            if (!possibleDoubleUp(a->pendingDouble, coins))
                return Reply::refuse(kStatusClaimRefused, "a double-up of " +
                                                              std::to_string(a->pendingDouble) +
                                                              " cannot end " + std::to_string(coins) + " up");
            // Extra is the gem change, zero or negative: -2 with 5 gems leaves 3, while -6 is
            // refused.
            if (extra > 0 || a->gems + extra < 0)
                return Reply::refuse(kStatusClaimRefused,
                                     "retries cost 0 to " + std::to_string(a->gems) + " gems");
            a->gems += extra;
            // Win or lose, the chance is spent; the doubled amount does not become a new stake.
            a->pendingDouble = 0;
        }
        if (!tx.accounts().save(*a, credit, kind == kClaimDoubleUp ? "double-up" : "bonus game"))
            return Reply::refuse(kStatusUnavailable, "the result could not be stored");
        return Reply::ok([&](JsonOut& j) { writeUserPacket(j, context, tx, *a); });
    });
}

} // namespace

void registerPlayRoutes(Router& router) {
    router.add({Service::Game,
                "/play/playResult",
                Body::Enciphered,
                "playInfo",
                {{{"user id", FieldKind::Number},
                  {"machine", FieldKind::Number},
                  {"lines", FieldKind::Number},
                  {"bet", FieldKind::Number},
                  {"check code", FieldKind::Text}}},
                playResult});
    router.add({Service::Game,
                "/play/finishBonusGame",
                Body::Enciphered,
                "finishInfo",
                {{{"user id", FieldKind::Number},
                  {"coins", FieldKind::Number},
                  {"extra", FieldKind::Number},
                  {"game kind", FieldKind::Number}}},
                finishBonusGame});
}

} // namespace slotserver
