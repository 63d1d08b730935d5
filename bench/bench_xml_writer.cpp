// Times the XML writer (generate with the XML output) on wide trees of 25,000 to 400,000
// children and deep trees of 250 to 2,000 levels, the trees of one kind in interleaved
// rounds, and prints the median, minimum and maximum of each and the time per child,
// which stays about the same as the trees grow when every level is joined in linear time.
// No peer: the figure is our own growth.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "qor/xml/node.h"

namespace {

volatile long sink;

std::unique_ptr<qor::xml::Any> wideTree(int count)
{
    auto root = std::make_unique<qor::xml::Any>("root");
    for (int i = 0; i < count; ++i) {
        qor::xml::Element* child = root->addObject(new qor::xml::Any("child"), true);
        child->setStringAttribute("n", "a & b");
        child->addObject(new qor::xml::PCData("text <\xE4>"), true);
    }
    return root;
}

std::unique_ptr<qor::xml::Any> deepTree(int depth)
{
    auto root = std::make_unique<qor::xml::Any>("d");
    qor::xml::Element* node = root.get();
    for (int i = 1; i < depth; ++i)
        node = node->addObject(new qor::xml::Any("d"), true);
    node->addObject(new qor::xml::PCData("x"), true);
    return root;
}

// The trees written in turn over the rounds; one line each, with the median per unit.
void writeTrees(const char* units, const char* unit, const std::vector<int>& sizes, std::unique_ptr<qor::xml::Any> (*make)(int))
{
    std::vector<std::unique_ptr<qor::xml::Any>> trees;
    std::vector<bench::Side> sides;
    for (int size : sizes) {
        trees.push_back(make(size));
        qor::xml::Any* tree = trees.back().get();
        sides.push_back({std::to_string(size) + " " + units, "", [tree] {
                             sink = tree->generate(qor::xml::xmlOutput).getLength();
                         }});
    }
    const std::vector<bench::Stats> stats = bench::compare(sides);
    for (std::size_t i = 0; i < sides.size(); ++i)
        std::printf("%-16s %-34s %8.1f ns per %s\n", sides[i].name.c_str(), bench::spread(stats[i]).c_str(),
                    stats[i].median * 1e9 / sizes[i], unit);
    std::fflush(stdout);
}

} // namespace

int main()
{
    bench::printLoadAverage();
    writeTrees("children", "child", {25000, 50000, 100000, 200000, 400000}, wideTree);
    writeTrees("levels", "level", {250, 500, 1000, 2000}, deepTree);
    return 0;
}
