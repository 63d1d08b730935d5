// Times the XML writer on wide and deep trees and prints the time per node, which stays
// about the same as the trees grow when every level is joined in linear time.
#include <cstdio>
#include <memory>

#include "bench_timing.h"
#include "qor/xml/node.h"

namespace {

using bench::seconds;

volatile long sink;

} // namespace

int main()
{
    for (int count : {25000, 50000, 100000, 200000, 400000}) {
        auto root = std::make_unique<qor::xml::Any>("root");
        for (int i = 0; i < count; ++i) {
            qor::xml::Element* child = root->addObject(new qor::xml::Any("child"), true);
            child->setStringAttribute("n", "a & b");
            child->addObject(new qor::xml::PCData("text <\xE4>"), true);
        }
        double t = seconds([&] { sink = root->generate(qor::xml::xmlOutput).getLength(); });
        std::printf("%7d children   %8.4f s   %6.1f ns per child\n", count, t, t * 1e9 / count);
    }
    for (int depth : {250, 500, 1000, 2000}) {
        auto root = std::make_unique<qor::xml::Any>("d");
        qor::xml::Element* node = root.get();
        for (int i = 1; i < depth; ++i)
            node = node->addObject(new qor::xml::Any("d"), true);
        node->addObject(new qor::xml::PCData("x"), true);
        double t = seconds([&] { sink = root->generate(qor::xml::xmlOutput).getLength(); });
        std::printf("%7d levels     %8.4f s\n", depth, t);
    }
    return 0;
}
