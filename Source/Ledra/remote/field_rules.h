#pragma once
// What the remote windows' tables refuse at the post, in the words that name the
// field as the grid shows it.

#include <QString>

// "Field '<label>' must have a value" for an empty required text, "Field '<label>' is
// longer than <size> characters" for a longer one; empty when the text may be posted.
QString fieldRefusal(const char* label, const QString& text, int size, bool required);
