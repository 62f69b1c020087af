/*
 * Checks a spin result's lists, pairs them up into one record per win and picks the celebration.
 * The three win lists run in parallel, index i describing the same win in each. buildWins indexes
 * them all by the length of the match counts alone, so isPlayable must have accepted the result
 * first.
 */
#include "slot/WinData.h"

#include "protocol/PayLines.h"

#include <algorithm>

namespace SpinResult {

namespace {
bool isPosition(int p) {
    return p >= 0 && p < PayLines::kWindowSize;
}
bool allPositions(const std::vector<int>& points) {
    return std::all_of(points.begin(), points.end(), isPosition);
}
} // namespace

bool isPlayable(const SlotResultFields& r) {
    if (r.resultData.size() != size_t(PayLines::kReelCount))
        return false;
    for (const auto& reel : r.resultData) {
        if (reel.size() != size_t(PayLines::kRowCount))
            return false;
        for (int symbol : reel)
            if (symbol < 0 || symbol > 12)
                return false;
    }
    const size_t wins = r.winImageCount.size();
    if (r.winLines.size() != wins || r.winPoint.size() != wins)
        return false;
    for (size_t i = 0; i < wins; ++i) {
        if (!PayLines::isLine(r.winLines[i]))
            return false;
        const int count = r.winImageCount[i];
        // Points past the count are checked too: 3 matches with 5 points pass, 6 with 5 fail.
        if (count < 0 || size_t(count) > r.winPoint[i].size() || !allPositions(r.winPoint[i]))
            return false;
    }
    return allPositions(r.scatterPoint) && allPositions(r.bonusPoint);
}

std::vector<WinData> buildWins(const SlotResultFields& r) {
    std::vector<WinData> wins;
    for (size_t i = 0; i < r.winImageCount.size(); ++i)
        wins.push_back({r.winLines[i], r.winPoint[i], r.winImageCount[i]});
    return wins;
}

Celebration celebrationFor(const SlotResultFields& r, int lines, int bet) {
    // Comes first, so a jackpot flag without coins won celebrates nothing.
    if (r.winImageCount.empty() || r.totalScore <= 0)
        return Celebration::None;
    if (r.isGetJackpot)
        return Celebration::Jackpot;
    if (std::find(r.winImageCount.begin(), r.winImageCount.end(), 5) != r.winImageCount.end())
        return Celebration::FiveOfAKind;
    // 3LL widens the product before it can overflow int; 30 lines at bet 100 need 9000, and
    // exactly 9000 is enough.
    if ((long long)r.totalScore >= 3LL * lines * bet)
        return Celebration::BigWin;
    return Celebration::Win;
}

} // namespace SpinResult
