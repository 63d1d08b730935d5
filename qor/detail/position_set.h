#pragma once
// For the library's own use: PositionSet, a set of positions below a bound that tells the
// nearest member before and after any position, for the line matcher (qor/line_matcher.cpp).

#include <bit>
#include <cstdint>
#include <vector>

namespace qor::detail {

// One bit per position, and above it levels of one bit per word of the level below
// (set when that word has a member), up to a level of one word: a query looks at one
// word per level, and the bits of a hundred thousand lines take 12 KiB.
class PositionSet {
public:
    static constexpr uint32_t none = UINT32_MAX;

    // Empty, for the positions 0 to size - 1.
    void reset(uint32_t size)
    {
        levels.clear();
        uint32_t words = size / 64 + 1;
        for (;;) {
            levels.emplace_back(words, 0);
            if (words == 1)
                break;
            words = words / 64 + 1;
        }
    }

    void insert(uint32_t position)
    {
        for (std::vector<uint64_t>& level : levels) {
            level[position / 64] |= uint64_t{1} << (position % 64);
            position /= 64;
        }
    }

    bool contains(uint32_t position) const { return (levels[0][position / 64] >> (position % 64)) & 1; }

    // Asks for the bits that a query at the position reads first.
    void prefetch(uint32_t position) const { __builtin_prefetch(levels[0].data() + position / 64); }

    // The largest member below the position; none when there is none.
    uint32_t before(uint32_t position) const { return before(0, position); }
    // The smallest member above the position; none when there is none.
    uint32_t after(uint32_t position) const { return after(0, position); }

private:
    uint32_t before(std::size_t level, uint32_t position) const
    {
        const std::vector<uint64_t>& words = levels[level];
        uint32_t word = position / 64;
        const uint64_t below = words[word] & ((uint64_t{1} << (position % 64)) - 1);
        if (below != 0)
            return word * 64 + 63 - static_cast<uint32_t>(std::countl_zero(below));
        if (word == 0 || level + 1 == levels.size())
            return none;
        word = before(level + 1, word);
        if (word == none)
            return none;
        return word * 64 + 63 - static_cast<uint32_t>(std::countl_zero(words[word]));
    }

    uint32_t after(std::size_t level, uint32_t position) const
    {
        const std::vector<uint64_t>& words = levels[level];
        uint32_t word = position / 64;
        const uint32_t bit = position % 64;
        const uint64_t above = bit == 63 ? 0 : words[word] & ~((uint64_t{2} << bit) - 1);
        if (above != 0)
            return word * 64 + static_cast<uint32_t>(std::countr_zero(above));
        if (level + 1 == levels.size())
            return none;
        word = after(level + 1, word);
        if (word == none)
            return none;
        return word * 64 + static_cast<uint32_t>(std::countr_zero(words[word]));
    }

    std::vector<std::vector<uint64_t>> levels; // levels[0]: one bit per position
};

} // namespace qor::detail
