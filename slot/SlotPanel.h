#pragma once

#include "engine/CallFunc.h"
#include "engine/RefPtr.h"
#include "engine/Sprite.h"

#include <array>
#include <vector>

class SlotSprite;

// The five reels of a machine. Each column is a strip of 13 symbols that starts with a back-eased pull,
// loops at a steady speed while the result is awaited, and stops on the three symbols of its result
// with a back-eased overshoot, one column after the other. The panel knows nothing of bets or wins: it
// is given a result and a finish call-back, and calls it once every column has come to rest.
//
// Geometry, in the panel's own points (content size 825 x 1950, anchor at the centre): column i is
// centred at (165 i + 90, 975); symbols sit 150 apart, 75 + 150 k at rest. Through the game scene's
// clip window the rows centred at 1125 (top), 975 and 825 are seen.
class SlotPanel : public engine::Sprite {
public:
    using Result = std::vector<std::vector<int>>; // per reel, three 0-based symbol indexes, top row first

    static constexpr int kColumns = 5;
    static constexpr int kRows = 3;
    static constexpr int kSymbolsPerColumn = 13;
    static constexpr int kSymbolKinds = 13;
    static constexpr int kTagFirstColumn = 7001; // 7001 to 7005, left to right

    const char* className() const override { return "SlotPanel"; }

    static SlotPanel* create(int themeId);
    virtual bool initSlotPanel(int themeId);

    // Starts every idle column; a column still in its spin cycle keeps going.
    void startSpin();
    // Hands over the result and the call-back (called with the panel once every column rests; the
    // target is not kept alive by the panel). A second result for the same spin is ignored, and so is
    // one that is not 5 reels of 3 symbol indexes 0-12: false in both cases.
    template <class T, class U>
    bool stopSpin(const Result& result, T* target, void (U::*callback)(engine::Node*)) {
        return stopSpin(result, engine::CallFuncN::create(target, callback));
    }
    bool stopSpin(const Result& result, engine::CallFuncN* finish);
    // The player's stop: every column is asked to stop as soon as the result is there, 0.1 s apart.
    void forceStop();

    bool isSpinning() const { return spinning; }
    bool isResultReady() const { return resultReady; }
    static bool isValidResult(const Result& result);

    // The symbols the last result was put on, three per column, top row first (3 x column + row).
    const std::vector<SlotSprite*>& getResultSprites() const { return resultSprites; }
    engine::Sprite* getColumn(int index) const;
    SlotSprite* getSymbol(int column, int slot) const; // slot = the column's child index
    float getTopY(int column) const { return topY[column]; }

    // Audio id of the reel sound the game scene started; stopped when the last column settles.
    unsigned getReelSoundId() const { return reelSoundId; }
    void setReelSoundId(unsigned id) { reelSoundId = id; }

    // Steps of the spin cycle, run from timed actions.
    void checkRunning();
    void deleteColsData();
    void timer(float dt);
    void moveColItem(int column);
    void setColSpin(int column);
    void setColSpinLoop(int column);
    void setColSpinStop(int column);
    void stopSpinAction(engine::Node* column);
    void changeColItem(int column, const std::vector<int>& symbols);
    void endEaseBackIn(engine::Node* column);
    void endEaseBackOut(engine::Node* column);

    // After the panel has drawn itself (before its columns are), only the symbols near the window stay
    // visible: the three rows and the one above them that the overshoot brings in.
    void draw(engine::Renderer& renderer, const engine::AffineTransform& nodeToWorld) override;

    static constexpr float kSymbolPitch = 150;
    static constexpr float kColumnWidth = 165;
    static constexpr float kColumnHeight = kSymbolPitch * kSymbolsPerColumn; // 1950
    static constexpr float kStartSeconds = 0.5f;
    static constexpr float kLoopStepSeconds = 0.05f;
    static constexpr float kStopSeconds = 0.8f;
    static constexpr float kStopDistance = 4 * kSymbolPitch;
    static constexpr float kStopTimerInterval = 0.1f;
    static constexpr float kFirstStopSeconds = 1.0f;
    static constexpr float kForcedCheckDelay = 0.5f;

private:
    int columnIndex(const engine::Node* column) const;

    bool spinning = false;
    std::vector<SlotSprite*> resultSprites; // symbols of the columns, which own them
    std::array<int, kColumns> nextItem{};
    std::array<bool, kColumns> columnSpinning{};
    std::array<float, kColumns> topY{};
    std::array<float, kColumns> baseHeight{};
    std::array<bool, kColumns> stopRequested{};
    bool resultReady = false;
    std::array<float, kColumns> spinTime{};
    unsigned reelSoundId = 0;
    Result resultColumns;
    int stopIndex = 0;
    double elapsed = 0;
    int themeId = 0;
    engine::RefPtr<engine::CallFuncN> finishCallback;

    std::array<engine::Sprite*, kColumns> columns{}; // children of the panel
    std::array<std::array<SlotSprite*, kSymbolsPerColumn>, kColumns> symbols{};
    // A column rests from its settle to its next start. A check left over from an earlier spin must not
    // finish a spin whose columns are still moving.
    std::array<bool, kColumns> columnAtRest{};
};
