/*
 * Creates the engine's value objects already autoreleased and carries out the array's edits, which
 * clamp or ignore an index past the end instead of failing.
 */
#include "engine/Values.h"

#include <cstdlib>

namespace engine {

String* String::create(std::string value) {
    auto* s = new String(std::move(value));
    s->autorelease();
    return s;
}

// "12abc" gives 12; text that starts with no number gives 0.
int String::intValue() const { return std::atoi(m_value.c_str()); }

Integer* Integer::create(int value) {
    auto* i = new Integer(value);
    i->autorelease();
    return i;
}

Array* Array::create() {
    auto* a = new Array;
    a->autorelease();
    return a;
}

void Array::insertObject(Ref* object, size_t index) {
    // With 3 elements, index 10 becomes 3 and the object is appended.
    if (index > m_items.size())
        index = m_items.size();
    m_items.emplace(m_items.begin() + static_cast<long>(index), object);
}

void Array::removeObject(Ref* object) {
    long i = indexOfObject(object);
    if (i >= 0)
        m_items.erase(m_items.begin() + i);
}

void Array::removeObjectAtIndex(size_t index) {
    if (index < m_items.size())
        m_items.erase(m_items.begin() + static_cast<long>(index));
}

// Compares pointers, not contents, so two Strings with the same text are different elements.
long Array::indexOfObject(const Ref* object) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == object)
            return static_cast<long>(i);
    return -1;
}

} // namespace engine
