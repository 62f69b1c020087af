/*
 * Decides what a grid of symbols pays, and converts grids to and from text. evaluate collects the
 * scatters, reads each active line through bestRun, and settles free spins last, because they
 * depend on whether some line started a bonus game. drawGrid makes a grid from random reel stops.
 * gridText and parseGrid share one cell order, so a written grid reads back unchanged.
 */
#include "server/game/SlotMath.h"

#include "protocol/PayLines.h"
#include "server/router/Payload.h"
#include "server/service/Random.h"

namespace slotserver {

static_assert(PayLines::kReelCount == kReels && PayLines::kRowCount == kRows);

namespace {

struct Run {
    int symbol = 0;
    int count = 0;
    int64_t pay = 0; // per line bet
};

// The better of the line's two readings: the wilds from the left as wilds, or as the first other symbol.
Run bestRun(const Machine& m, const std::array<int, kReels>& s) {
    int wilds = 0;
    while (wilds < kReels && s[wilds] == kWild)
        ++wilds;
    Run best;
    if (wilds > 0)
        best = {kWild, wilds, m.pay(kWild, wilds)};
    if (wilds < kReels) {
        // Leading wilds count towards the symbol behind them: wild, wild, A, A, B reads as two
        // wilds or as four A. A scatter or bonus symbol here leaves only the wild reading.
        const int symbol = s[wilds];
        if (symbol != kScatter && symbol != kBonusSymbol) {
            int count = wilds;
            while (count < kReels && (s[count] == symbol || s[count] == kWild))
                ++count;
            int64_t pay = m.pay(symbol, count);
            // Five real top symbols return at once with pay 0, since the pot is added by playGrid;
            // with a wild among them the line is priced as four.
            if (m.isJackpot() && symbol == kTopSymbol && count == kMostOfAKind) {
                bool allReal = true;
                for (int v : s)
                    allReal = allReal && v == kTopSymbol;
                if (allReal)
                    return {symbol, count, 0};
                count = kMostOfAKind - 1;
                pay = m.pay(symbol, count);
            }
            // On equal pay the longer run wins; a run that pays nothing is not chosen.
            if (pay > best.pay || (pay == best.pay && pay > 0 && count > best.count))
                best = {symbol, count, pay};
        }
    }
    return best;
}

} // namespace

Evaluation evaluate(const Catalogue& c, const Machine& m, const Grid& grid, int lines, int lineBet) {
    Evaluation e;
    for (int row = 0; row < kRows; ++row) {
        for (int reel = 0; reel < kReels; ++reel) {
            if (grid[reel][row] == kScatter)
                e.scatterPositions.push_back(PayLines::windowPosition(row, reel));
        }
    }
    // Marked per window cell, so a bonus symbol shared by several lines is listed once, in
    // position order.
    std::array<bool, PayLines::kWindowSize> bonusOnLine{};
    for (int line = 1; line <= lines && line <= PayLines::kLineCount; ++line) {
        const std::array<int, kReels> positions = PayLines::linePositions(line);
        std::array<int, kReels> symbols{};
        int bonus = 0;
        for (int reel = 0; reel < kReels; ++reel) {
            symbols[reel] = grid[reel][PayLines::rowOfPosition(positions[reel])];
            bonus += symbols[reel] == kBonusSymbol ? 1 : 0;
        }
        // Bonus symbols count anywhere on the line, not just from the left.
        if (bonus >= 3) {
            e.bonusGame = true;
            for (int reel = 0; reel < kReels; ++reel) {
                if (symbols[reel] == kBonusSymbol)
                    bonusOnLine[positions[reel]] = true;
            }
        }
        const bool jackpotMachine = m.isJackpot();
        Run run = bestRun(m, symbols);
        const bool jackpot = jackpotMachine && run.symbol == kTopSymbol && run.count == kMostOfAKind;
        // The jackpot line carries pay 0, so it needs this exception to be recorded as a win.
        if (run.pay <= 0 && !jackpot)
            continue;
        LineWin w;
        w.line = line;
        w.symbol = run.symbol;
        w.count = run.count;
        w.positions.assign(positions.begin(), positions.begin() + run.count);
        w.pay = run.pay * lineBet;
        w.jackpot = jackpot;
        e.jackpot = e.jackpot || jackpot;
        e.linePay += w.pay;
        e.wins.push_back(std::move(w));
    }
    for (int p = 0; p < PayLines::kWindowSize; ++p) {
        if (bonusOnLine[p])
            e.bonusPositions.push_back(p);
    }
    const int scatters = static_cast<int>(e.scatterPositions.size());
    // The count is capped, so six scatters pay as five, and below they take the free-spin entry at
    // index 5 - 3 = 2.
    e.scatterPay = static_cast<int64_t>(m.pay(kScatter, std::min(scatters, kMostOfAKind))) * lineBet;
    // The bonus game comes first: a spin that starts it gives no free spins, so the game never has to
    // start a series behind a bonus game.
    if (scatters >= 3 && !e.bonusGame)
        e.freeSpins = c.freeSpins[static_cast<size_t>(std::min(scatters, kMostOfAKind) - 3)];
    return e;
}

Grid drawGrid(const Machine& m, Random& random) {
    Grid g{};
    for (int reel = 0; reel < kReels; ++reel) {
        const std::vector<int>& strip = m.reels[reel];
        const int n = static_cast<int>(strip.size());
        // The strip is a loop: with 30 symbols and stop 29, the three rows show entries 29, 0 and
        // 1. A strip needs at least one symbol, as its length is the divisor.
        const int stop = random.below(n);
        for (int row = 0; row < kRows; ++row)
            g[reel][row] = strip[static_cast<size_t>((stop + row) % n)];
    }
    return g;
}

std::string gridText(const Grid& g) {
    std::string text;
    for (const auto& reel : g) {
        for (int s : reel) {
            if (!text.empty())
                text += ',';
            text += std::to_string(s);
        }
    }
    return text;
}

std::optional<Grid> parseGrid(std::string_view text) {
    Grid g{};
    size_t cell = 0;
    size_t start = 0;
    // Runs once more when start equals the size, so an empty text or a trailing comma yields an
    // empty field, which parseNumber refuses.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string_view::npos)
            end = text.size();
        int64_t v = 0;
        if (cell >= kReels * kRows || !parseNumber(text.substr(start, end - start), 1, kSymbolCount, &v))
            return std::nullopt;
        // The cell test above keeps this in range; cell 7 is reel index 2, row index 1.
        g[cell / kRows][cell % kRows] = static_cast<int>(v);
        ++cell;
        start = end + 1;
    }
    if (cell != kReels * kRows)
        return std::nullopt;
    return g;
}

} // namespace slotserver
