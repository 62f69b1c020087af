/*
 * Spins the columns by taking each strip's lowest symbol to the top and moving the column down one
 * pitch, over and over. startSpin sets the idle columns going, and each step ends in
 * endEaseBackIn, which picks another step or the stop. stopSpin stores the result and starts
 * timer, which asks the columns to stop from left to right through stopRequested. A stopping
 * column gets its result symbols, settles in endEaseBackOut and later runs checkRunning, which
 * starts the finish call-back and resets the counters for the next spin.
 */
#include "slot/SlotPanel.h"

#include "core/StaticVars.h"
#include "engine/ActionEase.h"
#include "engine/Audio.h"
#include "engine/Random.h"
#include "slot/SlotSprite.h"

#include <algorithm>

namespace {
constexpr const char* kSpinStopSound = "sounds/spin_stop.mp3";
constexpr float kColumnMargin = 7.5f;
constexpr int kStopStepCount = 30; // the stagger between columns is 0.20 s + 0.01 s x (0 .. 29)
constexpr float kStopStepBase = 0.20f;
constexpr float kStopStepUnit = 0.01f;
// stopIndex is 5 once the last column has been asked to stop and 6 one tick later, when the timer
// ends; checkRunning waits for the 6.
constexpr int kStopPhaseDone = SlotPanel::kColumns + 1;
// A symbol is drawn while its y plus its column's centre y lies in (1800 - 150, 1950 + 300]: panel
// centres in (675, 1275], the three rows and the one above them.
constexpr float kVisibleAbove = 1800;
constexpr float kVisibleHighMargin = 2 * SlotPanel::kSymbolPitch;
} // namespace

SlotPanel* SlotPanel::create(int themeId) {
    auto* panel = new SlotPanel;
    if (!panel->init() || !panel->initSlotPanel(themeId)) {
        delete panel;
        return nullptr;
    }
    panel->autorelease();
    return panel;
}

bool SlotPanel::initSlotPanel(int theme) {
    themeId = theme;
    float width = 0;
    for (int c = 0; c < kColumns; ++c) {
        engine::Sprite* column = engine::Sprite::create();
        if (!column)
            return false;
        // Each column is a full strip of the 13 symbols in a random order.
        bool drawn[kSymbolKinds] = {};
        int permutation[kSymbolsPerColumn];
        for (int k = 0; k < kSymbolsPerColumn;) {
            int r = int(engine::Random::shared().next() % kSymbolKinds);
            // A symbol already used is drawn again. The loop ends because there are as many kinds
            // as places, 13 each; with more places it would run forever.
            if (drawn[r])
                continue;
            drawn[r] = true;
            permutation[k++] = r;
        }
        for (int k = 0; k < kSymbolsPerColumn; ++k) {
            const int id = permutation[k] + 1;
            SlotSprite* symbol = SlotSprite::createWithSpriteFrameName(themeId, id);
            if (!symbol)
                symbol = SlotSprite::createWithoutArt(themeId, id);
            symbol->setPosition(symbol->getContentSize().width / 2, kSymbolPitch / 2 + kSymbolPitch * k);
            column->addChild(symbol);
            symbols[c][k] = symbol;
        }
        column->setContentSize({kColumnWidth, kColumnHeight});
        column->setPosition(kColumnWidth * c + kColumnWidth / 2 + kColumnMargin, kColumnHeight / 2);
        addChild(column, 0, kTagFirstColumn + c);
        columns[c] = column;
        width += kColumnWidth;

        nextItem[c] = 0;
        topY[c] = kColumnHeight;
        baseHeight[c] = kColumnHeight;
        columnSpinning[c] = false;
        stopRequested[c] = false;
        spinTime[c] = kFirstStopSeconds;
        columnAtRest[c] = true;
    }
    setContentSize({width, kColumnHeight});
    resultReady = false;
    stopIndex = 0;
    elapsed = 0;
    spinning = false;
    return true;
}

engine::Sprite* SlotPanel::getColumn(int index) const {
    return index >= 0 && index < kColumns ? columns[index] : nullptr;
}

SlotSprite* SlotPanel::getSymbol(int column, int slot) const {
    if (column < 0 || column >= kColumns || slot < 0 || slot >= kSymbolsPerColumn)
        return nullptr;
    return symbols[column][slot];
}

int SlotPanel::columnIndex(const engine::Node* column) const {
    for (int c = 0; c < kColumns; ++c)
        if (columns[c] == column)
            return c;
    return -1;
}

bool SlotPanel::isValidResult(const Result& result) {
    if (result.size() != size_t(kColumns))
        return false;
    for (const auto& reel : result) {
        if (reel.size() != size_t(kRows))
            return false;
        for (int symbol : reel)
            if (symbol < 0 || symbol >= kSymbolKinds)
                return false;
    }
    return true;
}

// ---- The cycle ----------------------------------------------------------------------------------

void SlotPanel::startSpin() {
    spinning = true;
    // One random step serves the whole spin, so the stops are evenly spaced: a draw of 10 gives
    // 0.30 s and stop times of 1.0, 1.3, 1.6, 1.9 and 2.2 s.
    const float step =
        kStopStepBase + kStopStepUnit * float(engine::Random::shared().next() % kStopStepCount);
    for (int c = 0; c < kColumns; ++c) {
        spinTime[c] = kFirstStopSeconds + float(c) * step;
        if (!columnSpinning[c]) {
            columnSpinning[c] = true;
            setColSpin(c);
        }
    }
}

bool SlotPanel::stopSpin(const Result& result, engine::CallFuncN* finish) {
    if (resultReady || !isValidResult(result))
        return false;
    resultColumns = result;
    resultReady = true;
    finishCallback = finish;
    unschedule(&SlotPanel::timer);
    // The stop times count from here, not from startSpin, because elapsed grows only in timer.
    schedule(&SlotPanel::timer, kStopTimerInterval);
    return true;
}

void SlotPanel::forceStop() {
    // With every time at 0, each timer tick releases one column, and setColSpinStop picks its
    // short check delay. Before the result there is no timer, so the zeros wait for stopSpin.
    spinTime.fill(0);
}

void SlotPanel::timer(float dt) {
    elapsed += dt;
    if (stopIndex >= kColumns) {
        stopIndex = kStopPhaseDone;
        unschedule(&SlotPanel::timer);
        return;
    }
    if (elapsed > spinTime[stopIndex]) {
        stopRequested[stopIndex] = true;
        ++stopIndex;
    }
}

// The first step takes symbol 0 from y 75 to 2025 and topY from 1950 to 2100. The column then
// sinks from 975 to 825, which puts that symbol at 1875 in the panel, where the top one stood
// before.
void SlotPanel::moveColItem(int c) {
    if (nextItem[c] > kSymbolsPerColumn - 1)
        nextItem[c] = 0;
    SlotSprite* symbol = symbols[c][nextItem[c]];
    symbol->setPositionY(topY[c] + kSymbolPitch / 2);
    ++nextItem[c];
    topY[c] += kSymbolPitch;
}

void SlotPanel::setColSpin(int c) {
    columnAtRest[c] = false;
    moveColItem(c);
    columns[c]->runAction(engine::Sequence::create({
        engine::EaseBackIn::create(engine::MoveBy::create(kStartSeconds, {0, -kSymbolPitch})),
        engine::CallFuncN::create(this, &SlotPanel::endEaseBackIn),
    }));
}

void SlotPanel::setColSpinLoop(int c) {
    moveColItem(c);
    columns[c]->runAction(engine::Sequence::create({
        engine::MoveBy::create(kLoopStepSeconds, {0, -kSymbolPitch}),
        engine::CallFuncN::create(this, &SlotPanel::endEaseBackIn),
    }));
}

void SlotPanel::endEaseBackIn(engine::Node* column) {
    const int c = columnIndex(column);
    if (c < 0)
        return;
    // A stop request takes effect between two steps, never in the middle of one.
    if (stopRequested[c]) {
        stopRequested[c] = false;
        columnSpinning[c] = false;
        stopSpinAction(column);
    } else {
        setColSpinLoop(c);
    }
}

void SlotPanel::stopSpinAction(engine::Node* column) {
    const int c = columnIndex(column);
    if (c >= 0)
        setColSpinStop(c);
}

void SlotPanel::changeColItem(int c, const std::vector<int>& reel) {
    if (nextItem[c] > kSymbolsPerColumn - 1)
        nextItem[c] = 0;
    // Child nextItem - 1 is the top of the strip; the result goes on the three below it, which the
    // stop's four rows bring onto the window.
    for (int row = 0; row < kRows && row < int(reel.size()); ++row) {
        // With nextItem at 2 the rows go to children 0, 12 and 11. These stand at 1725, 1575 and
        // 1425 in the panel, above the drawn range, so the change is not seen; the 600 points of
        // the stop bring them to 1125, 975 and 825.
        int j = nextItem[c] - 2 - row;
        if (j < 0)
            j += kSymbolsPerColumn;
        SlotSprite* symbol = symbols[c][j];
        symbol->setType(reel[row] + 1);
        // The old list is dropped only when the next result starts to land, so it stays readable
        // after the spin. Its order relies on the columns arriving here from left to right.
        if (resultSprites.size() >= size_t(kColumns * kRows))
            resultSprites.clear();
        resultSprites.push_back(symbol);
    }
}

void SlotPanel::setColSpinStop(int c) {
    if (size_t(c) < resultColumns.size())
        changeColItem(c, resultColumns[c]);
    // The count must match kStopDistance, four pitches: endEaseBackOut sets topY back to the rest
    // height, which fits only if strip and column moved equally far.
    for (int i = 0; i < 4; ++i)
        moveColItem(c);
    // Normally the check comes spinTime[4] after the column begins its stop. If that is 2.2 s, the
    // first column, asked near 1.0 s, checks near 3.2 s, and the last, asked near 2.2 s, has
    // rested since about 3.0 s. A forced stop has a time of 0, which would give a negative delay,
    // so it uses a fixed one.
    const float delay =
        spinTime[kColumns - 1] > 0 ? spinTime[kColumns - 1] - kStopSeconds : kForcedCheckDelay;
    engine::Sprite* column = columns[c];
    column->stopAllActions();
    column->runAction(engine::Sequence::create({
        engine::EaseBackOut::create(engine::MoveBy::create(kStopSeconds, {0, -kStopDistance})),
        engine::CallFuncN::create(this, &SlotPanel::endEaseBackOut),
        engine::DelayTime::create(std::max(0.0f, delay)),
        engine::CallFunc::create(this, &SlotPanel::checkRunning),
    }));
}

void SlotPanel::endEaseBackOut(engine::Node* column) {
    const int c = columnIndex(column);
    if (c < 0)
        return;
    engine::AudioBackend& audio = engine::AudioEngine::shared();
    if (StaticVars::s_isSoundOn)
        audio.playEffect(kSpinStopSound, false);
    if (c == kColumns - 1) {
        if (StaticVars::s_isSoundOn)
            audio.stopEffect(reelSoundId);
        audio.resumeBackgroundMusic();
        reelSoundId = 0;
    }
    topY[c] = baseHeight[c];
    column->setContentSize({column->getContentSize().width, baseHeight[c]});
    // Back to the rest position without a visible jump: the symbols take over the column's offset.
    const float height = column->getContentSize().height;
    // After one start step and the stop, the column stands at 975 - 5 x 150 = 225, so shift is
    // -750 and the highest symbol goes from 2625 to 1875. Without this, the coordinates would
    // drift further with every spin.
    const float shift = column->getPositionY() - height / 2;
    for (SlotSprite* symbol : symbols[c])
        symbol->setPositionY(symbol->getPositionY() + shift);
    column->setPositionY(height / 2);
    columnAtRest[c] = true;
}

void SlotPanel::checkRunning() {
    // Each stopped column brings its own check. The first to find all columns at rest finishes the
    // spin and clears resultReady, which turns away the checks that follow.
    if (!resultReady || stopIndex <= kColumns)
        return;
    if (!std::all_of(columnAtRest.begin(), columnAtRest.end(), [](bool r) { return r; }))
        return;
    deleteColsData();
    if (finishCallback) {
        runAction(finishCallback.get());
        finishCallback = nullptr;
        spinning = false;
    }
    elapsed = 0;
    stopIndex = 0;
    resultReady = false;
}

void SlotPanel::deleteColsData() {
    resultColumns.clear();
}

void SlotPanel::draw(engine::Renderer& renderer, const engine::AffineTransform& nodeToWorld) {
    engine::Sprite::draw(renderer, nodeToWorld);
    for (engine::Sprite* column : columns) {
        const float columnY = column->getPositionY();
        const float height = column->getContentSize().height;
        for (auto& child : column->getChildren()) {
            // This sum is the symbol's centre in the panel plus 975, half the column height. The
            // bottom row at 825 gives 1800 and is shown; the symbol below it, at 675, gives 1650
            // and just fails the first test.
            const float y = child->getPositionY() + columnY;
            child->setVisible(y + kSymbolPitch > kVisibleAbove && y - kVisibleHighMargin <= height);
        }
    }
}
