#pragma once

#include "protocol/SlotRecords.h"

#include <vector>

// One win of a spin: its pay line, the window positions of its symbols and how many of them match
// (only the first `count` positions are highlighted).
struct WinData {
    int line = 0;
    std::vector<int> points;
    int count = 0;

    bool operator==(const WinData&) const = default;
};

// Reading a spin result the way the machine shows it.
namespace SpinResult {

// A result the machine can show without reading past any of its lists: five reels of three symbol
// indexes 0-12; win lists of one length, lines 1-30, each win with 0 to its point count matching
// symbols at window positions 0-14; scatter and bonus positions 0-14. Anything else is a failed spin.
bool isPlayable(const SlotResultFields& result);

// One win per entry of the match counts, from the entries of the same index of the three lists.
std::vector<WinData> buildWins(const SlotResultFields& result);

// The reels' result symbol (3 x reel + row) shown at a window position (row by row from the top left).
constexpr int resultSpriteIndex(int position) {
    return (3 * position + position / 5) % 15;
}

enum class Celebration { None, Jackpot, FiveOfAKind, BigWin, Win };
// What a settled spin celebrates: nothing without a win or with no coins won; otherwise the jackpot,
// then five of a kind, then a big win (at least 3 x lines x bet), else the plain win sound.
Celebration celebrationFor(const SlotResultFields& result, int lines, int bet);

} // namespace SpinResult
