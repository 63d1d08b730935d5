#pragma once
// The tag-name pool of the parsers: every name and tag that is read is replaced by the
// pooled text of the same bytes and character-set tag, so that a document with many
// elements of one name holds one buffer for it.

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "qor/string.h"

namespace qor::xml {

class TagNamePool {
public:
    // The pooled text of the bytes (no NUL among them) with the tag, added when missing;
    // it stays where it is as long as the pool, so that readers keep references to it
    // instead of copies.
    const STRING& intern(std::string_view bytes, int32_t charSet);
    uint32_t size() const { return static_cast<uint32_t>(names.size()); }

private:
    std::deque<STRING> kept; // in the order added
    // Sorted by length, then bytes, then tag: found by bisection, added in order.
    std::vector<const STRING*> names;
};

} // namespace qor::xml
