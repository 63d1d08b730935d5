/*
 * Finds or adds a name that the recent slots did not supply, by bisection over sorted pointers,
 * and stores the outcome in the caller's slot.
 */
#include "qor/xml/name_pool.h"

#include <cstring>

namespace qor::xml {

namespace {
int compareName(const STRING& name, std::string_view bytes, int32_t charSet)
{
    const auto length = static_cast<std::size_t>(name.getLength());
    // Length decides before content, so "b" sorts before "aa".
    if (length != bytes.size())
        return length < bytes.size() ? -1 : 1;
    if (const int c = std::memcmp(name.getText(), bytes.data(), length); c != 0)
        return c;
    return name.getCharSet() == charSet ? 0 : name.getCharSet() < charSet ? -1 : 1;
}
} // namespace

const STRING& TagNamePool::internAgain(std::string_view bytes, int32_t charSet, Recent& seen)
{
    uint32_t low = 0;
    auto high = static_cast<uint32_t>(names.size());
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        const int c = compareName(*names[middle], bytes, charSet);
        if (c == 0) {
            seen = {names[middle], names[middle]->getBuffer()};
            return *names[middle];
        }
        if (c < 0)
            low = middle + 1;
        else
            high = middle;
    }
    STRING name;
    if (!bytes.empty()) {
        name.setBuffer(buffer::appendBytes(nullptr, bytes.data(), buffer::checkedLength(bytes.size())));
        name.setCharSet(charSet);
    }
    // Adding at the end of a deque leaves its other elements in place, so the pointers in names
    // and recent stay valid.
    const STRING& added = kept.emplace_back(std::move(name));
    // The search ended at the first greater name, so inserting here keeps the order.
    names.insert(names.begin() + static_cast<std::ptrdiff_t>(low), &added);
    seen = {&added, added.getBuffer()};
    return added;
}

} // namespace qor::xml
