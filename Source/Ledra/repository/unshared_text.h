#pragma once
// Texts that cross threads: what one thread hands to another (a process-wide setting,
// a cached value) is a copy with a buffer of its own, which no later change on either
// side reaches.

#include "qor/string.h"

inline qor::STRING unsharedCopy(const qor::STRING& text)
{
    qor::STRING copy;
    copy.assignText(text.getText(), text.getLength());
    copy.setCharSet(text.getCharSet());
    return copy;
}

// A text whose every copy has a buffer of its own, for a text that several threads
// read while one may replace it.
class UnsharedText {
public:
    UnsharedText() = default;
    UnsharedText(const qor::STRING& text) : value(unsharedCopy(text)) {}
    UnsharedText(const UnsharedText& other) : value(unsharedCopy(other.value)) {}
    UnsharedText(UnsharedText&& other) noexcept = default;
    UnsharedText& operator=(const UnsharedText& other)
    {
        if (this != &other)
            value = unsharedCopy(other.value);
        return *this;
    }
    UnsharedText& operator=(UnsharedText&& other) noexcept = default;

    const qor::STRING& text() const { return value; }

private:
    qor::STRING value;
};
