#pragma once

#include <cstddef>
#include <vector>

namespace engine {

class Ref;

// Objects whose reference was handed to the pool; drained by the director at the end of every frame.
// Pools nest: a test or a tool may push one of its own and drain it when done.
class AutoreleasePool {
public:
    static AutoreleasePool& current();
    static void push();
    static void pop(); // drains the innermost pool, then removes it; the frame pool is never popped

    void add(Ref* object);
    void drain();
    bool contains(const Ref* object) const;
    size_t size() const { return m_objects.size(); }

private:
    std::vector<Ref*> m_objects;
};

} // namespace engine
