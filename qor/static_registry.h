#pragma once
// A registry of objects that add themselves while a program's static objects are
// made (the item kinds' factories, the popup's actions), so that nothing else has to
// list them. It keeps them in the order they were added and owns none of them.
//
// Each registry is a function-local static of the unit that owns it, made on first
// use: an object of any library registers safely, whichever library's static objects
// are made first, and lookups work during static initialisation too. It is filled
// before main and only read afterwards, so it takes no lock.

#include <cstdint>
#include <type_traits>
#include <utility>

namespace qor {

// List is the array the registry hands out: a qor::Array (or PODarray) of pointers.
template <class List>
class StaticRegistry {
public:
    using Entry = std::remove_cvref_t<decltype(std::declval<const List&>()[0])>;

    StaticRegistry() { entries.setGrowthStep(growthStep); }
    StaticRegistry(const StaticRegistry&) = delete;
    StaticRegistry& operator=(const StaticRegistry&) = delete;

    // Appends the entry at the end.
    void add(Entry entry) { entries.elementAt(entries.size()) = entry; }

    // Every entry, in the order added.
    const List& list() const { return entries; }

    // The first entry that matches (a call with the entry answering true), or null.
    template <class Match>
    Entry find(Match matches) const
    {
        for (uint32_t i = 0; i < entries.size(); ++i)
            if (matches(entries[i]))
                return entries[i];
        return nullptr;
    }

private:
    static constexpr uint32_t growthStep = 32;

    List entries;
};

} // namespace qor
