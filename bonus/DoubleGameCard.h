#pragma once

#include "bonus/DoubleUpRules.h"
#include "engine/Sprite.h"

// A card of the double-up table: its back until it is turned, then its face.
class DoubleGameCard : public engine::Sprite {
public:
    const char* className() const override { return "DoubleGameCard"; }
    static DoubleGameCard* create(const Card& card);

    // Shows the face.
    void turn();
    bool isTurned() const { return m_turned; }
    Card card() const { return {suit, rank}; }

    int suit = 0;
    int rank = 0;

private:
    bool showImage(const std::string& file);
    bool m_turned = false;
};
