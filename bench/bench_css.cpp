// Times computeStyles over whole generated documents: 10,000 nodes with 500 rules,
// then twice the nodes, twice the rules and both, and four times the rules, the five in
// interleaved rounds (the styles cleared before each run, untimed); the median, minimum
// and maximum of each and its growth over the first. No peer: the figure is our own
// growth. The walk puts the rules in buckets by their last part, so that each node is
// matched against its candidates only: doubling the rules should at most double the
// time. Each size styles four documents, the same tree under four sheets drawn from
// seeds of their own, so that one draw of rules that happens to match more or less
// than its like does not decide a growth. Beside the times, the pairs of a node and a
// selector that match, counted outside the timing, and their growth: the work the
// generated sheets themselves ask, which need not grow exactly with the number of rules.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "qor/xml/css_cascade.h"
#include "qor/xml/node.h"

namespace {

const char* const tags[] = {"section", "div", "p", "span", "em", "a", "ul", "li", "h1", "table"};
const char* const classWords[] = {"note", "warn", "big", "small", "left", "right", "top", "menu", "item", "odd"};
const char* const properties[] = {"color", "margin-left", "padding-top", "font-size", "display",
                                  "text-align", "border-left-width", "width", "background-color", "line-height"};

class Generator {
public:
    explicit Generator(unsigned seed) : random(seed) {}

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

    // A tree of count nodes: elements with up to five children each, one in six a text.
    std::unique_ptr<qor::xml::Document> document(int count)
    {
        auto document = std::make_unique<qor::xml::Document>("bench.xml");
        std::vector<qor::xml::Element*> open{document->addObject(new qor::xml::Any("html"), true)};
        for (int made = 1; made < count; ++made) {
            qor::xml::Element* parent = open[static_cast<std::size_t>(below(static_cast<int>(open.size())))];
            if (below(6) == 0) {
                parent->addObject(new qor::xml::PCData("text"), true);
                continue;
            }
            qor::xml::Element* element = parent->addObject(new qor::xml::Any(tags[below(10)]), true);
            if (below(3) == 0)
                element->setStringAttribute("class", (std::string(classWords[below(10)]) + " " + classWords[below(10)]).c_str());
            if (below(20) == 0)
                element->setStringAttribute("id", ("n" + std::to_string(made)).c_str());
            if (element->parent->getNumObjects() >= 5)
                open.erase(std::find(open.begin(), open.end(), element->parent));
            open.push_back(element);
        }
        return document;
    }

    // count rules of one to three parts, each declaring one to three properties.
    std::string sheet(int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i) {
            for (int parts = 1 + below(3); parts > 0; --parts) {
                text += tags[below(10)];
                if (below(3) == 0)
                    text += std::string(".") + classWords[below(10)];
                if (below(40) == 0)
                    text += "#n" + std::to_string(below(10000));
                if (parts > 1)
                    text += below(3) == 0 ? " > " : " ";
            }
            text += " {";
            for (int n = 1 + below(3); n > 0; --n)
                text += std::string(properties[below(10)]) + ": v" + std::to_string(below(5)) + "; ";
            text += "}\n";
        }
        return text;
    }

private:
    std::mt19937 random;
};

// The pairs of a node (of any kind, as the walk visits them) and a selector of the
// document's sheet that match.
int64_t matchedPairs(const qor::xml::Document& document, const qor::xml::Element* node)
{
    int64_t count = 0;
    for (uint32_t r = 0; r < document.cssRules.size(); ++r) {
        const qor::css::Rule& rule = document.cssRules[r];
        for (uint32_t s = 0; s < rule.selectors.size(); ++s)
            count += rule.selectors[s].matches(node) ? 1 : 0;
    }
    for (uint32_t i = 0; i < node->getNumObjects(); ++i)
        count += matchedPairs(document, node->getElement(i));
    return count;
}

} // namespace

int main()
{
    struct Size {
        int nodes, rules;
    } sizes[] = {{10000, 500}, {20000, 500}, {10000, 1000}, {20000, 1000}, {10000, 2000}};
    // Each document made apart from the same seeds, so that the larger document and
    // sheets begin as the smaller ones; then all styled in turn over the rounds.
    constexpr unsigned sheetSeeds[] = {29, 31, 37, 41};
    std::vector<std::vector<std::unique_ptr<qor::xml::Document>>> documents;
    std::vector<bench::Side> sides;
    std::vector<int64_t> pairs;
    for (const Size& size : sizes) {
        std::vector<qor::xml::Document*> styled;
        int64_t matched = 0;
        documents.emplace_back();
        for (const unsigned seed : sheetSeeds) {
            documents.back().push_back(Generator(17).document(size.nodes));
            qor::xml::Document* document = documents.back().back().get();
            document->readCss(Generator(seed).sheet(size.rules).c_str(), false);
            matched += matchedPairs(*document, document);
            styled.push_back(document);
        }
        pairs.push_back(matched);
        sides.push_back({std::to_string(size.nodes) + " nodes, " + std::to_string(size.rules) + " rules", "",
                         [styled] {
                             for (qor::xml::Document* document : styled)
                                 document->computeStyles(document, qor::css::screenMedium);
                         },
                         [styled] {
                             for (qor::xml::Document* document : styled)
                                 document->clearStyles();
                         }});
    }
    bench::printLoadAverage();
    // The times of one document: a side styles each of its documents in turn.
    std::vector<bench::Stats> stats = bench::compare(sides);
    for (bench::Stats& side : stats)
        for (double* seconds : {&side.median, &side.min, &side.max})
            *seconds /= static_cast<double>(std::size(sheetSeeds));
    std::printf("%-24s %-34s %7s %14s %7s\n", "size", "seconds per document", "growth", "matched pairs", "growth");
    for (std::size_t i = 0; i < sides.size(); ++i)
        std::printf("%-24s %-34s %6.2fx %14lld %6.2fx\n", sides[i].name.c_str(), bench::spread(stats[i]).c_str(),
                    stats[i].median / stats[0].median, static_cast<long long>(pairs[i]),
                    static_cast<double>(pairs[i]) / static_cast<double>(pairs[0]));
    return 0;
}
