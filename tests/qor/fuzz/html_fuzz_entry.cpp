#include <memory>
#include <sstream>
#include <string>

#include "fuzz_entry.h"
#include "qor/html/document.h"
#include "qor/html/parser.h"
#include "tests/qor/html/html_characters.h"

namespace qor_fuzz {

namespace {

using qor::STRING;
using qor::xml::Element;

// Every node below the container knows it as its parent.
void checkParents(const Element& container)
{
    for (uint32_t i = 0; i < container.getNumObjects(); ++i) {
        const Element* child = container.getElement(i);
        check(child && child->parent == &container, "a node's parent is the container that holds it");
        checkParents(*child);
    }
}

struct Reading {
    std::unique_ptr<qor::html::Document> document;
    uint32_t problems;
};

Reading read(const std::string& bytes, bool keepBlanks)
{
    std::istringstream in(bytes);
    qor::html::Parser parser(in, STRING("fuzz.html"));
    Reading reading{parser.readFile(keepBlanks), parser.errors.size()};
    check(reading.document != nullptr, "a document");
    checkParents(*reading.document);
    return reading;
}

} // namespace

uint32_t readHtmlInput(const uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    // Read with blanks kept: the tree holds, writes in both modes and goes.
    {
        const Reading keeping = read(input, true);
        keeping.document->generateDoc();
        keeping.document->qor::xml::Document::generateDoc();
    }

    // The HTML written, stored as UTF-8 and read again, writes the same characters.
    const Reading first = read(input, false);
    const STRING html = first.document->generateDoc();
    first.document->qor::xml::Document::generateDoc();
    const Reading second = read(qor_html_characters::utf8Of(html), false);
    check(qor_html_characters::htmlAsUtf8Characters(second.document->generateDoc()) ==
              qor_html_characters::htmlAsUtf8Characters(html),
          "the HTML written reads back to the same HTML");
    return first.problems;
}

} // namespace qor_fuzz

#ifdef LEDRA_FUZZ_TARGET
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    qor_fuzz::readHtmlInput(data, size);
    return 0;
}
#endif
