#pragma once

#include "engine/Node.h"

// The node of a scroll view that holds the rows and moves up and down; its y is the scroll position.
// Its children in order are the rows in list order.
class KvRankingList : public engine::Node {
public:
    const char* className() const override { return "KvRankingList"; }
    static KvRankingList* create();

    // Moves the row at `from` to index `to` of the list order, or exchanges two rows in it; rows of one
    // z-order, as the lists add them.
    void moveRow(size_t from, size_t to);
    void swapRows(size_t a, size_t b);
};
