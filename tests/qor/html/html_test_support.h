#pragma once
// What the HTML element tests share: making an element of a class, the words of a case
// text, and an element's children as one line.

#include <sstream>
#include <string>
#include <vector>

#include "qor/xml/node.h"
#include "tests/qor/support.h"

namespace qor_html_test {

// A new element of the class, owned by the caller.
template <class T>
qor::xml::Element* make()
{
    return new T();
}

// The words of a text separated by blanks.
inline std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> result;
    for (std::string word; in >> word;)
        result.push_back(word);
    return result;
}

// The children: texts in double quotes, other nodes by tag, separated by commas.
inline std::string childrenOf(const qor::xml::Element& element)
{
    std::string out;
    for (uint32_t i = 0; i < element.getNumObjects(); ++i) {
        const qor::xml::Element* child = element.getElement(i);
        if (i > 0)
            out += ",";
        out += dynamic_cast<const qor::xml::PCData*>(child)
                   ? "\"" + qor_test::bytes(child->getValue(qor::xml::plainOutput)) + "\""
                   : qor_test::bytes(child->getTag());
    }
    return out;
}

} // namespace qor_html_test
