#pragma once
// Texts that cross threads: a STRING's buffer keeps a plain usage count, so what one
// thread hands to another (a process-wide setting, a cached value) is a copy with a
// buffer of its own.

#include "qor/string.h"

inline qor::STRING unsharedCopy(const qor::STRING& text)
{
    qor::STRING copy;
    copy.assignText(text.getText(), text.getLength());
    copy.setCharSet(text.getCharSet());
    return copy;
}
