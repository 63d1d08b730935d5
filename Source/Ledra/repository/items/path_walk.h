#pragma once
// The walk up the parents that working out a local path makes: each getPath asks its
// parent's, which may load the parent and ask its parent in turn. Rows of a parent
// cycle (corrupt data) would make that walk endless; an id met again on the way up
// marks the cycle, and such an item has no local path.

#include <cstdint>
#include <vector>

class PathWalkStep {
public:
    // Enters the item of that id on the calling thread's walk; id 0 (an item not
    // stored) never counts as met.
    explicit PathWalkStep(int32_t id) : id(id)
    {
        cycle = id != 0 && isOnWay(id);
        if (!cycle)
            way().push_back(id);
    }
    ~PathWalkStep()
    {
        if (!cycle)
            way().pop_back();
    }
    PathWalkStep(const PathWalkStep&) = delete;
    PathWalkStep& operator=(const PathWalkStep&) = delete;

    // Whether the item was on the way up already.
    bool closesCycle() const { return cycle; }

private:
    static std::vector<int32_t>& way()
    {
        thread_local std::vector<int32_t> ids;
        return ids;
    }
    static bool isOnWay(int32_t id)
    {
        for (const int32_t met : way())
            if (met == id)
                return true;
        return false;
    }

    int32_t id;
    bool cycle;
};
