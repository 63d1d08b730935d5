/*
 * Turns the text of a column type into a logical type in two steps. The text is first split into
 * its words, brought to upper case with single blanks, and the content of its first parentheses;
 * then the words are looked up whole in a fixed table. The parenthesised part is parsed as a
 * length only after an entry that takes one has matched. Nothing here throws for an unknown type:
 * it yields the all-zero result.
 */
#include "qor/vcl/logical_type.h"

#include <cctype>
#include <string>
#include <string_view>

#include "qor/vcl/schema_records.h"

namespace qor::vcl {

namespace {

struct TypeWord {
    std::string_view words; // upper case, single blanks
    uint16_t type;
    uint16_t subType;
    bool takesLength;
};

// The words are compared as a whole and not by prefix, so the order of the entries does not
// matter. An entry must be spelled as logicalTypeOf builds its words, or it can never match.
constexpr TypeWord typeWords[] = {
    {"VARCHAR", fieldTypeString, 0, true},
    {"CHARACTER VARYING", fieldTypeString, 0, true},
    {"TEXT", fieldTypeBlob, blobSubTypeMemo, false},
    {"BLOB", fieldTypeBlob, blobSubTypeBinary, false},
    {"BYTEA", fieldTypeBlob, blobSubTypeBinary, false},
    {"SMALLINT", fieldTypeInt16, 0, false},
    {"INTEGER", fieldTypeInt32, 0, false},
    {"FLOAT", fieldTypeFloat, 0, false},
    {"REAL", fieldTypeFloat, 0, false},
    {"DOUBLE PRECISION", fieldTypeFloat, 0, false},
    {"TIMESTAMP", fieldTypeTimeStamp, 0, false},
    {"TIMESTAMP WITHOUT TIME ZONE", fieldTypeTimeStamp, 0, false},
    {"BIGINT", fieldTypeInt64, 0, false},
};

// The first number inside the first parentheses, saturated at 65535; 0 when none.
uint16_t firstLength(std::string_view inside)
{
    std::size_t i = 0;
    while (i < inside.size() && inside[i] == ' ')
        ++i;
    // Reading stops at the first character that is no digit, so "10,2" gives 10. For "70000" the
    // value passes 7, 70, 700 and 7000, is then held at 65536, and is returned as 65535.
    unsigned long value = 0;
    bool any = false;
    for (; i < inside.size() && std::isdigit(static_cast<unsigned char>(inside[i])); ++i) {
        any = true;
        value = value * 10 + static_cast<unsigned long>(inside[i] - '0');
        if (value > UINT16_MAX)
            value = UINT16_MAX + 1UL; // keeps reading digits without overflowing
    }
    if (!any)
        return 0;
    return static_cast<uint16_t>(value > UINT16_MAX ? UINT16_MAX : value);
}

} // namespace

LogicalType logicalTypeOf(const STRING& columnType)
{
    // Example: " character  varying(20)" leaves "CHARACTER VARYING" in words and "20" in
    // firstGroup, which gives a string type with unit1 20.
    std::string words;
    std::string firstGroup;
    bool groupSeen = false;
    int depth = 0;
    for (const char* p = columnType.getText(); *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '(') {
            ++depth;
            continue;
        }
        if (c == ')') {
            // A closing parenthesis without an opening one is ignored, so depth never falls below
            // 0. Once the first outer group has closed, the text of later groups is dropped.
            if (depth > 0 && --depth == 0)
                groupSeen = true;
            continue;
        }
        if (depth > 0) {
            if (!groupSeen)
                firstGroup += static_cast<char>(c);
            continue;
        }
        if (std::isspace(c)) {
            if (!words.empty() && words.back() != ' ')
                words += ' ';
            continue;
        }
        words += static_cast<char>(c < 0x80 ? std::toupper(c) : c);
    }
    // "VARCHAR (20)" leaves a blank after the word, which would keep it from matching its entry.
    while (!words.empty() && words.back() == ' ')
        words.pop_back();

    for (const TypeWord& known : typeWords) {
        if (known.words == words)
            return LogicalType{known.type, known.subType, known.takesLength ? firstLength(firstGroup) : uint16_t{0}};
    }
    return LogicalType{};
}

} // namespace qor::vcl
