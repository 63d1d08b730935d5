// The nodes that a parser makes share blocks; a block must stay while any of its nodes
// lives, wherever and whenever that node is deleted. Run under AddressSanitizer these
// cases catch a block freed too early and a node given out twice.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qor/xml/parser.h"
#include "tests/qor/support.h"
#include "node_test_support.h"

namespace {

using qor::STRING;
using qor::xml::Document;
using qor::xml::Element;
using qor::xml::Parser;
using qor_test::bytes;
using qor_test::describe;

std::unique_ptr<Document> read(const std::string& text)
{
    std::istringstream in(text);
    Parser parser(in, STRING());
    return parser.readFile(false);
}

std::string manyElements(int count)
{
    std::string text = "<r>";
    for (int i = 0; i < count; ++i)
        text += "<e n='" + std::to_string(i) + "'>t" + std::to_string(i) + "</e>";
    return text + "</r>";
}

// A node taken out of its document outlives it, also when the document is read again
// and more documents are read and dropped on the same thread in between.
TEST(XmlNodeBlocks, ANodeTakenOutOutlivesItsDocument)
{
    std::vector<std::unique_ptr<Element>> kept;
    for (int round = 0; round < 4; ++round) {
        std::unique_ptr<Document> document = read(manyElements(3000));
        Element* root = document->getRoot();
        kept.emplace_back(root->removeObjectAt(1500));
        kept.emplace_back(root->removeObjectAt(0));
        document.reset();
        read(manyElements(500)); // made and dropped in between
    }
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(describe(kept[i].get()), i % 2 == 0 ? "e{n=1500}(\"t1500\")" : "e{n=0}(\"t0\")");
}

// Elements larger than the blocks place, as a derived parser may make them.
class LargeElement : public qor::xml::Any {
public:
    using Any::Any;
    std::array<char, 4096> payload{};
};

class LargeElementParser : public Parser {
public:
    using Parser::Parser;
    Element* createObject(const STRING& tag) override
    {
        auto* element = new LargeElement(tag);
        element->payload.fill('x');
        return element;
    }
};

TEST(XmlNodeBlocks, LargeNodesAndNodesMadeOutsideAParserMixWithPlacedOnes)
{
    std::istringstream in(manyElements(200));
    LargeElementParser parser(in, STRING());
    std::unique_ptr<Document> document = parser.readFile(false);
    Element* root = document->getRoot();
    ASSERT_EQ(root->getNumObjects(), 200u);
    EXPECT_EQ(static_cast<LargeElement*>(root->getElement(199))->payload[4095], 'x');
    // Made outside a parser, added to and removed from a parsed tree.
    root->addObject(new qor::xml::PCData("added"), true);
    delete root->removeObjectAt(5);
    EXPECT_EQ(root->getNumObjects(), 200u);
    EXPECT_EQ(bytes(root->getElement(199)->getValue(qor::xml::plainOutput)), "added");
}

// Documents read on some threads and deleted, node by node and whole, on others.
TEST(XmlNodeBlocks, NodesMayBeDeletedOnAnotherThread)
{
    constexpr int threads = 4;
    std::vector<std::unique_ptr<Document>> documents(threads);
    std::vector<std::thread> readers;
    for (int t = 0; t < threads; ++t)
        readers.emplace_back([&documents, t] { documents[t] = read(manyElements(2000 + t)); });
    for (std::thread& reader : readers)
        reader.join();

    std::vector<std::thread> deleters;
    for (int t = 0; t < threads; ++t)
        deleters.emplace_back([&documents, t] {
            Element* root = documents[(t + 1) % threads]->getRoot();
            while (root->getNumObjects() > 1000)
                delete root->removeObjectAt(0);
            // Reading on this thread meanwhile places nodes in its own blocks.
            EXPECT_EQ(read(manyElements(100))->getRoot()->getNumObjects(), 100u);
        });
    for (std::thread& deleter : deleters)
        deleter.join();
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(documents[t]->getRoot()->getNumObjects(), 1000u);
        EXPECT_EQ(describe(documents[t]->getRoot()->getElement(999)),
                  "e{n=" + std::to_string(1999 + t) + "}(\"t" + std::to_string(1999 + t) + "\")");
    }
    std::thread([&documents] { documents.clear(); }).join();
}

// A document deleted on one thread while the nodes taken out of it, which share its
// blocks, are deleted on another: the releases that a deletion counts off together must
// neither free a block early nor keep it.
TEST(XmlNodeBlocks, ADocumentAndNodesTakenOutOfItAreDeletedAtOnce)
{
    for (int round = 0; round < 8; ++round) {
        std::unique_ptr<Document> document = read(manyElements(4000));
        Element* root = document->getRoot();
        std::vector<std::unique_ptr<Element>> taken;
        for (uint32_t i = root->getNumObjects(); i-- > 0;)
            if (i % 2 == 0)
                taken.emplace_back(root->removeObjectAt(i));
        ASSERT_EQ(root->getNumObjects(), 2000u);
        EXPECT_EQ(describe(taken.back().get()), "e{n=0}(\"t0\")");
        std::thread deleter([&taken] { taken.clear(); });
        document.reset();
        deleter.join();
        EXPECT_TRUE(taken.empty());
    }
}

} // namespace
