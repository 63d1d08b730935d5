// Processors on two threads at once give what they give one after the other: the
// engines' hooks answer for the run of each thread.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "qor/xml/xslt/transformator.h"
#include "tests/qor/xml/xslt/xslt_test_support.h"

namespace {

using qor::STRING;
using namespace xslt_test;

// Each kind of run is done once alone for a reference text, then repeated on two threads, and
// every repeat must equal its reference.
TEST(XsltThreads, TwoTransformsAtOnceGiveTheirResults)
{
    const auto items = readFile(fixture("items.xml"));
    std::string other;
    // Values are n times 7, so the last entry, n=299, holds 2093, the number looked for below.
    for (int i = 0; i < 300; ++i)
        other += "<entry n=\"" + std::to_string(i) + "\">M\xC3\xBCller " + std::to_string(i * 7) + "</entry>";
    const auto entries = documentOf("<entries>" + other + "</entries>");
    const std::string sorting = stylesheet(
        "<xsl:output method='xml'/><xsl:template match='/'><sorted><xsl:for-each select='//entry'>"
        "<xsl:sort select='@n' data-type='number' order='descending'/><e><xsl:value-of select='.'/></e>"
        "</xsl:for-each><xsl:value-of select='nosuch'/></sorted></xsl:template>");
    // The expression lacks its right operand, so this run must end in a failure.
    const std::string failing = stylesheet("<xsl:template match='/'><xsl:value-of select='1 +'/></xsl:template>");

    auto report = [&] {
        qor::xml::Transformator processor(items.get(), STRING());
        return transformed(processor);
    };
    auto sorted = [&] {
        const auto style = documentOf(sorting);
        qor::xml::Transformator processor(entries.get(), style->getRoot());
        return transformed(processor);
    };
    // The stylesheet is parsed anew in each call; entries is shared with sorted, but once the
    // threads run only the second one uses both.
    auto failed = [&] {
        const auto style = documentOf(failing);
        qor::xml::Transformator processor(entries.get(), style->getRoot());
        return transformed(processor);
    };
    // These checks keep the later comparisons from passing on two equal but wrong texts.
    const std::string reportAlone = report();
    const std::string sortedAlone = sorted();
    const std::string failedAlone = failed();
    ASSERT_NE(reportAlone.find("Total: 190.1 KB"), std::string::npos);
    ASSERT_NE(sortedAlone.find("<e>M\xC3\xBCller 2093</e>"), std::string::npos);
    // rfind from position 0 can match only at the very start, so this tests a prefix.
    ASSERT_EQ(failedAlone.rfind("TransformError: XSLT Failed: ", 0), 0u);

    constexpr int rounds = 20;
    // Each slot is written by one thread and read only after the joins, so no lock is needed.
    std::string reports[rounds], sorts[rounds], failures[rounds];
    // The engines' messages of a worker go to its run too, never to standard error.
    EXPECT_EQ(standardErrorOf([&] {
                  std::thread first([&] {
                      for (int i = 0; i < rounds; ++i)
                          reports[i] = report();
                  });
                  std::thread second([&] {
                      for (int i = 0; i < rounds; ++i) {
                          // Good and failing runs alternate, so state left by a failure would show
                          // in the next sort.
                          sorts[i] = sorted();
                          failures[i] = failed();
                      }
                  });
                  // Joined inside the work, as standard error is redirected for the whole process
                  // only until it returns.
                  first.join();
                  second.join();
              }),
              "");
    for (int i = 0; i < rounds; ++i) {
        EXPECT_EQ(reports[i], reportAlone) << "round " << i;
        EXPECT_EQ(sorts[i], sortedAlone) << "round " << i;
        EXPECT_EQ(failures[i], failedAlone) << "round " << i;
    }
}

} // namespace
