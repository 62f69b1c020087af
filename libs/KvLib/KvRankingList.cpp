/*
 * Reorders the child list directly, without touching positions; an index out of range changes
 * nothing.
 */
#include "KvLib/KvRankingList.h"

#include <algorithm>

KvRankingList* KvRankingList::create() {
    auto* list = new KvRankingList;
    list->autorelease();
    return list;
}

// `to` counts after the removal: moving 0 to 2 in A B C D gives B C A D.
void KvRankingList::moveRow(size_t from, size_t to) {
    if (from >= m_children.size() || to >= m_children.size() || from == to)
        return;
    auto row = m_children[from];
    m_children.erase(m_children.begin() + static_cast<long>(from));
    m_children.insert(m_children.begin() + static_cast<long>(to), row);
}

void KvRankingList::swapRows(size_t a, size_t b) {
    if (a >= m_children.size() || b >= m_children.size())
        return;
    std::swap(m_children[a], m_children[b]);
}
