#pragma once

#include "engine/RefPtr.h"

#include <string>
#include <utility>
#include <vector>

namespace engine {

// Engine value objects: a text, an integer and an array of objects, each reference counted so they
// can travel as a call-back's object or a node's user object.

class String : public Ref {
public:
    static String* create(std::string value); // autoreleased
    explicit String(std::string value = {}) : m_value(std::move(value)) {}

    const std::string& getString() const { return m_value; }
    const char* getCString() const { return m_value.c_str(); }
    void setString(std::string value) { m_value = std::move(value); }
    int intValue() const;
    size_t length() const { return m_value.size(); }

private:
    std::string m_value;
};

class Integer : public Ref {
public:
    static Integer* create(int value); // autoreleased
    explicit Integer(int value = 0) : m_value(value) {}

    int getValue() const { return m_value; }
    void setValue(int value) { m_value = value; }

private:
    int m_value;
};

// Holds a reference to each element, like every container of the engine.
class Array : public Ref {
public:
    static Array* create(); // autoreleased

    size_t count() const { return m_items.size(); }
    Ref* objectAtIndex(size_t i) const { return i < m_items.size() ? m_items[i].get() : nullptr; }
    Ref* lastObject() const { return m_items.empty() ? nullptr : m_items.back().get(); }
    void addObject(Ref* object) { m_items.emplace_back(object); }
    void insertObject(Ref* object, size_t index);
    void removeObject(Ref* object); // the first occurrence
    void removeObjectAtIndex(size_t index);
    void removeAllObjects() { m_items.clear(); }
    bool containsObject(const Ref* object) const { return indexOfObject(object) >= 0; }
    long indexOfObject(const Ref* object) const;

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<RefPtr<Ref>> m_items;
};

} // namespace engine
