#pragma once
// What the CSS tests compare: texts as std::string, and the values a Styles holds as
// one line in the order of the property table.

#include <sstream>
#include <string>

#include "qor/string.h"
#include "qor/xml/css_styles.h"
#include "tests/qor/support.h"

namespace qor_test {

// What is left in a stream.
inline std::string rest(std::istream& in)
{
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Every value that has text or a flag, as "name=text", followed by '!' when important
// and '~' when filled from a shorthand, separated by "; ". The repeated padding-bottom
// row is listed once.
inline std::string declaredValues(const qor::css::Styles& styles)
{
    std::string out;
    for (int i = 0; i < qor::css::numPropertyRows; ++i) {
        const qor::css::PropertyRow& row = qor::css::propertyTable[i];
        bool seen = false;
        for (int j = 0; j < i; ++j)
            seen = seen || qor::css::propertyTable[j].member == row.member;
        const qor::css::Value& value = styles.*row.member;
        if (seen || (value.text.isEmpty() && !value.important && !value.fromShorthand && !value.computed &&
                     !value.inherited))
            continue;
        if (!out.empty())
            out += "; ";
        out += std::string(row.name) + "=" + bytes(value.text);
        if (value.important)
            out += "!";
        if (value.fromShorthand)
            out += "~";
    }
    return out;
}

} // namespace qor_test
