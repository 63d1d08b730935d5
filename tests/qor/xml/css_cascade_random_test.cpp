// The cascade against a reference written to be obviously right rather than fast: on
// generated documents and sheets, every property of every node computed by the library
// must equal what the reference finds.
//
// The reference works from the rules as read (reading is tested on its own) and from
// the tree through plain std::string texts. It matches a selector by sets: the nodes
// that can stand for the last part, then for each earlier part every node that stands
// in the combinator's relation to some node of the set after it. It ranks candidate
// declarations by the tuple (important, specificity, position) and takes the greatest,
// with the style attribute at a position and specificity above all rules. It computes
// from the top of the tree down.
//
// The walk of a whole document matches each node once against the rules found through
// their buckets; a second case compares it with the cascade of one property at a time
// over every rule (getComputedValue), node by node, on the same generated documents.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "qor/xml/css_cascade.h"
#include "qor/xml/node.h"
#include "node_test_support.h"

namespace {

using qor::css::PropertyRow;
using qor::css::Rules;
using qor::css::SelectorPart;
using qor::css::Styles;
using qor::css::Value;
using qor::xml::Any;
using qor::xml::Document;
using qor::xml::Element;
using qor::xml::PCData;
using qor_test::bytes;

// ---- Generated documents and sheets --------------------------------------------------

class Generator {
public:
    // The seed fixes the engine's whole sequence, so two generators with the same seed yield the
    // same document and the same sheet, provided their methods are called in the same order. The
    // comparison of two documents further down depends on this.
    explicit Generator(uint32_t seed) : random(seed) {}

    // Each entry is equally likely, so a repeated entry raises its own odds: with " " listed twice
    // among four combinators, half of the joints are descendant steps.
    template <class T, std::size_t N>
    const T& pick(const T (&choices)[N])
    {
        return choices[std::uniform_int_distribution<std::size_t>(0, N - 1)(random)];
    }
    // The draw is 0 to 99 inclusive, so 0 percent never holds and 100 percent always does.
    bool chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; }
    // Both ends are included and low must not exceed high; count(0, 0) is a plain 0, which fill
    // uses to stop.
    int count(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    std::unique_ptr<Document> document()
    {
        auto document = std::make_unique<Document>("random.xml");
        fill(document.get(), 0);
        return document;
    }

    // Gives between no rule and 14 rules, one to a line, for example "@media print { a > .p, b
    // {color: v1; } }". The empty sheet is a wanted case: there, only style attributes,
    // inheritance and initial values are left to decide.
    std::string sheet()
    {
        std::string text;
        for (int n = count(0, 14); n > 0; --n) {
            // A medium wraps a single rule, so rules for one medium and rules for all media
            // alternate in position and compete with each other.
            const bool inMedia = chance(20);
            if (inMedia)
                text += std::string("@media ") + pick(media) + " { ";
            text += selector();
            if (chance(25))
                text += ", " + selector();
            text += " {" + declarations() + "}";
            text += inMedia ? " }\n" : "\n";
        }
        return text;
    }

private:
    // "b" and "B" are two tags to a case-sensitive node and one tag to a node that ignores case;
    // "x" and "X" among the ids play the same part.
    static constexpr const char* tags[] = {"a", "b", "c", "B"};
    static constexpr const char* ids[] = {"x", "y", "X"};
    // The empty word produces leading, trailing and doubled blanks in a class list, and a bare "."
    // in a selector part.
    static constexpr const char* classWords[] = {"p", "q", "r", ""};
    // These texts are set against the conditions below: "1 2" satisfies k~=1, k~=2 and k|=1, "1-2"
    // satisfies k|=1 but neither of the word tests, and "21" satisfies none of those three.
    static constexpr const char* kValues[] = {"", "1", "1 2", "1-2", "2", "21"};
    static constexpr const char* media[] = {"screen", "print", "SCREEN"};
    static constexpr const char* partTags[] = {"a", "b", "c", "B", "*", "", ""};
    // "K=2" needs attribute names to ignore case, "k=" tells an empty value from a filled one, and
    // the quoted form compares with its quotes, which no generated value contains.
    static constexpr const char* conditions[] = {"k", "k=", "k=1", "k~=1", "k~=2", "k|=1", "k|=", "K=2", "k=\"1\""};
    static constexpr const char* combinators[] = {" ", " ", " > ", " + "};
    // "margin" sets the same slot as "margin-left", so a shorthand and a single property can
    // compete for it. The rest mix inherited properties with ones that are not, and ones with an
    // initial value with ones that have none.
    static constexpr const char* properties[] = {"color",     "margin-left",   "display", "margin",
                                                 "font-size", "text-decoration", "background-color"};
    // "inherit" takes the parent's value while "INHERIT" is an ordinary text; "1px 2px" gives a
    // margin two different sides.
    static constexpr const char* values[] = {"v1", "v2", "inherit", "INHERIT", "1px 2px"};

    // The document gets one to four children and deeper containers none to four. At depth 4 the
    // count is 0, which ends the recursion, so the tree has at most four levels below the
    // document.
    void fill(Element* container, int depth)
    {
        for (int n = count(depth == 0 ? 1 : 0, depth >= 4 ? 0 : 4); n > 0; --n) {
            if (chance(20)) {
                // Text nodes stand between elements as children of their own, so they can break an
                // adjacent-sibling step and also receive computed values.
                container->addObject(new PCData("t"), true);
                continue;
            }
            // Nodes that ignore case are mixed into the same tree, so one selector can meet both
            // kinds on its way up.
            Element* element = container->addObject(
                chance(20) ? new qor_test::CaseFreeElement(pick(tags)) : new Any(pick(tags)), true);
            if (chance(30))
                element->setStringAttribute("id", pick(ids));
            if (chance(50)) {
                // For example "p", an empty word and "q" give "p  q", whose pieces are "p", "" and
                // "q".
                std::string classes = pick(classWords);
                for (int words = count(0, 2); words > 0; --words)
                    classes += std::string(chance(30) ? "  " : " ") + pick(classWords);
                element->setStringAttribute("class", classes.c_str());
            }
            if (chance(40))
                element->setStringAttribute("k", pick(kValues));
            if (chance(15))
                element->setStringAttribute("style", declarations().c_str());
            fill(element, depth + 1);
        }
    }

    // Builds tag, id, classes and condition in that order, each of them optional, for instance
    // "b#x.p[k~=1]".
    std::string part()
    {
        std::string text = pick(partTags);
        if (chance(20))
            text += std::string("#") + pick(ids);
        for (int n = chance(40) ? count(1, 2) : 0; n > 0; --n)
            text += std::string(".") + pick(classWords);
        if (chance(30))
            text += std::string("[") + pick(conditions) + "]";
        if (text.empty() || text.back() == '.')
            text += "*"; // a part must say something, and "." a name
        return text;
    }

    std::string selector()
    {
        // One to four parts, so there are at most three combinators.
        std::string text = part();
        for (int n = count(0, 3); n > 0; --n)
            text += pick(combinators) + part();
        return text;
    }

    std::string declarations()
    {
        // One to three declarations; the same property may come up twice in a block. Rules and
        // style attributes share this text form.
        std::string text;
        for (int n = count(1, 3); n > 0; --n)
            text += std::string(pick(properties)) + ": " + pick(values) + (chance(15) ? " !important" : "") + "; ";
        return text;
    }

    // Every draw advances this one engine, so an added or removed draw changes everything
    // generated after it for that seed. The distributions are left to the standard library, so a
    // seed is repeatable with the same library but need not give the same case with another.
    std::mt19937 random;
};

// ---- The reference -----------------------------------------------------------------------

std::string attribute(const Element* node, const std::string& name) { return bytes(node->getAttribute(name.c_str())); }

// Needed beside attribute(), whose empty text does not tell a missing attribute from an empty one.
bool hasAttribute(const Element* node, const std::string& name)
{
    for (uint32_t i = 0; i < node->getNumAttributes(); ++i) {
        std::string have = bytes(node->getAttributeNameAt(i));
        // The sizes are compared first because this form of std::equal reads as many characters
        // from name as have holds.
        if (have.size() == name.size() &&
            std::equal(have.begin(), have.end(), name.begin(), [](char a, char b) { return tolower(a) == tolower(b); }))
            return true;
    }
    return false;
}

// Bytes outside A to Z stay as they are, whatever letter they stand for in some encoding.
std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return text;
}

// Pieces cut at every blank, empty ones kept; nothing for an empty text.
std::vector<std::string> pieces(const std::string& text)
{
    std::vector<std::string> result;
    // Without this return an empty text would give one empty piece, and an empty word would be
    // found in a missing class list.
    if (text.empty())
        return result;
    std::size_t start = 0;
    for (std::size_t blank; (blank = text.find(' ', start)) != std::string::npos; start = blank + 1)
        result.push_back(text.substr(start, blank - start));
    // What follows the last blank, which is an empty piece when the text ends in one: "p " gives
    // "p" and "".
    result.push_back(text.substr(start));
    return result;
}

bool contains(const std::vector<std::string>& list, const std::string& word)
{
    return std::find(list.begin(), list.end(), word) != list.end();
}

// Reads a condition by its first '='. "k~=2" splits into the name "k~" and the value "2"; the last
// character of the name then selects the word test, the prefix test or plain equality.
bool conditionHolds(const Element* node, const std::string& condition)
{
    const std::size_t equals = condition.find('=');
    // A condition without '=', or beginning with it, is taken whole as a name and asks for a value
    // that is not empty. This also ensures that name below has at least one character, which
    // back() and the shortened name need.
    if (equals == std::string::npos || equals == 0)
        return !attribute(node, condition).empty();
    const std::string name = condition.substr(0, equals);
    const std::string value = condition.substr(equals + 1);
    const std::string shortName = name.substr(0, name.size() - 1);
    if (name.back() == '~')
        return contains(pieces(attribute(node, shortName)), value);
    // A plain beginning: "k|=1" holds for "1", "1 2" and "1-2", not for "21". The presence test
    // matters for "k|=", since an empty beginning would also fit a missing attribute.
    if (name.back() == '|')
        return hasAttribute(node, shortName) && attribute(node, shortName).compare(0, value.size(), value) == 0;
    return attribute(node, name) == value;
}

bool partMatches(const SelectorPart& part, const Element* node)
{
    // The node decides whether case counts, not the selector, and this covers tag and id alone.
    // Classes and attribute values compare exactly on either kind of node.
    const bool folded = !node->isCaseSensitive();
    auto sameName = [folded](const std::string& a, const std::string& b) {
        return folded ? lowerAscii(a) == lowerAscii(b) : a == b;
    };
    const std::string tag = bytes(part.tag);
    // An empty tag or "*" accepts any node, including text nodes and the document.
    if (tag != "" && tag != "*" && !sameName(tag, bytes(node->getTag())))
        return false;
    if (!part.id.isEmpty() && !sameName(bytes(part.id), attribute(node, "id")))
        return false;
    const std::string classList = attribute(node, "class");
    for (uint32_t i = 0; i < part.classes.size(); ++i)
        if (!contains(pieces(classList), bytes(part.classes[i])))
            return false;
    for (uint32_t i = 0; i < part.attributes.size(); ++i)
        if (!conditionHolds(node, bytes(part.attributes[i])))
            return false;
    return true;
}

// The child directly before the node, text nodes included, so "<a/>t<b/>" gives b the text node
// and not a. A first child and a node without a parent give null.
const Element* previousChild(const Element* node)
{
    if (!node->parent)
        return nullptr;
    const Element* before = nullptr;
    for (uint32_t i = 0; i < node->parent->getNumObjects(); ++i) {
        if (node->parent->getElement(i) == node)
            return before;
        before = node->parent->getElement(i);
    }
    return nullptr;
}

// Member pointers have no order: the maps key a property by its member's position.
int memberIndex(Value Styles::*member)
{
    // This instance serves for its addresses alone; no value is read from it.
    static const Styles styles;
    // The distance is counted in whole Values from background, so the number identifies the member
    // and nothing else. It relies on the properties being Value members of Styles itself.
    return static_cast<int>(&(styles.*member) - &styles.background);
}

// Holds a reference to the document, which must outlive it, and reads rules and attributes but not
// the computed styles of the nodes, so the library's results cannot leak into the expected ones.
class Reference {
public:
    Reference(const Document& document, const char* medium) : document(document), medium(lowerAscii(medium)) {}

    // The computed value of every property of every node, by member.
    void computeAll(const Element* node)
    {
        // All slots of a node are filled before its children are visited, because a child looks
        // its parent up with at(), which throws if the entry is missing. The first call must
        // therefore be given the top of the tree.
        for (const PropertyRow& row : qor::css::propertyTable) {
            if (computed.count({node, memberIndex(row.member)}))
                continue; // the repeated row
            Value value = cascaded(node, row.member);
            // The keyword counts for any property, an empty slot for inherited properties alone. A
            // node without a parent keeps "inherit" as a text, and that text can then come down to
            // its children.
            if (((value.text.isEmpty() && (row.flags & qor::css::inheritedProperty)) || bytes(value.text) == "inherit") &&
                node->parent) {
                value = computed.at({node->parent, memberIndex(row.member)});
                // The parent's other flags come along, so an important or shorthand value stays
                // marked as such. The mark is set even when the parent's value is empty.
                value.inherited = true;
            }
            // Comes after inheritance, so an initial value fills a slot only when the parent had
            // nothing either. Starting from a fresh Value drops the inherited mark set just above.
            if (value.text.isEmpty() && row.initial) {
                value = Value();
                value.text = row.initial;
            }
            value.computed = true;
            computed[{node, memberIndex(row.member)}] = value;
        }
        for (uint32_t i = 0; i < node->getNumObjects(); ++i)
            computeAll(node->getElement(i));
    }

    // Trace of "a > b c" on a, b, b, c nested in that order: the set starts as {c}, the descendant
    // step leaves both b nodes, the child step looks at their parents, the outer b and a, and
    // keeps a. Holding all candidates at once makes backtracking unnecessary.
    bool matches(const qor::css::Selector& selector, const Element* node)
    {
        const uint32_t n = selector.parts.size();
        if (n == 0 || !partMatches(selector.parts[n - 1], node))
            return false;
        std::set<const Element*> after{node};
        // A part's combinator describes its relation to the part after it, so the step from k + 1
        // to k reads parts[k]. The unsigned counter runs from n - 2 down to 0, and not at all for
        // a single part.
        for (uint32_t k = n - 1; k-- > 0;) {
            const SelectorPart& part = selector.parts[k];
            std::set<const Element*> candidates;
            for (const Element* x : after) {
                if (part.combinator == SelectorPart::adjacentSibling) {
                    if (const Element* before = previousChild(x))
                        candidates.insert(before);
                } else if (part.combinator == SelectorPart::child) {
                    if (x->parent)
                        candidates.insert(x->parent);
                } else {
                    for (const Element* up = x->parent; up; up = up->parent)
                        candidates.insert(up);
                }
            }
            after.clear();
            for (const Element* candidate : candidates)
                if (partMatches(part, candidate))
                    after.insert(candidate);
            if (after.empty())
                return false;
        }
        // A rough measure, not a census: a two-part selector counts its one combinator twice, the
        // middle one of four parts is not counted, and a selector is matched anew for each
        // property its rule declares.
        ++matchesByCombinator[selector.parts[0].combinator]; // counts what the walks covered
        if (n > 1)
            ++matchesByCombinator[selector.parts[n - 2].combinator];
        return true;
    }

    std::map<std::pair<const Element*, int>, Value> computed;
    // Indexed by the combinator's enumerator.
    int matchesByCombinator[3] = {0, 0, 0};

private:
    Value cascaded(const Element* node, Value Styles::*member)
    {
        using Rank = std::tuple<bool, uint64_t, uint64_t>; // important, specificity, position
        constexpr uint64_t top = std::numeric_limits<uint64_t>::max();
        Value best;
        Rank bestRank{false, 0, 0};
        Styles own;
        own.readStyleText(node->getAttribute("style"), false);
        // The style attribute goes first with the highest specificity and position, yet importance
        // is compared before both, so {true, 1, 3} from a rule still beats {false, top, top}.
        if (!(own.*member).text.isEmpty()) {
            best = own.*member;
            bestRank = Rank{best.important, top, top};
        }
        const Rules& rules = document.cssRules;
        for (uint32_t i = 0; i < rules.size(); ++i) {
            const Value& declared = rules[i].styles.*member;
            // A rule without a medium applies to every medium; otherwise both sides are compared
            // in lower case, so "SCREEN" counts for "screen".
            if (declared.text.isEmpty() || (!rules[i].media.isEmpty() && lowerAscii(bytes(rules[i].media)) != medium))
                continue;
            for (uint32_t j = 0; j < rules[i].selectors.size(); ++j) {
                if (!matches(rules[i].selectors[j], node))
                    continue;
                // Position is the rule's index plus one, so the later of two equally specific
                // rules wins. Selectors of one rule share it, and the most specific one that
                // matches decides the rule's rank.
                const Rank rank{declared.important, rules[i].selectors[j].getSpecificity(), i + 1};
                if (best.text.isEmpty() || rank > bestRank) {
                    best = declared;
                    bestRank = rank;
                }
            }
        }
        return best;
    }

    const Document& document;
    std::string medium;
};

std::string describe(const Value& value)
{
    // All four flags are part of the text, so one string comparison covers the whole value and a
    // failure shows which flag differs.
    return "\"" + bytes(value.text) + "\"" + (value.important ? " important" : "") +
           (value.fromShorthand ? " fromShorthand" : "") + (value.computed ? " computed" : "") +
           (value.inherited ? " inherited" : "");
}

// A fatal assertion leaves only the current call, so the recursion in the callers goes on and the
// test has to ask HasFatalFailure afterwards.
void checkAll(const Element* node, Reference& reference, int& declaredSlots)
{
    ASSERT_NE(node->styles, nullptr) << qor_test::describe(node);
    for (const PropertyRow& row : qor::css::propertyTable) {
        const Value& got = node->styles.get()->*row.member;
        const Value& want = reference.computed.at({node, memberIndex(row.member)});
        // Counts slots with a text that did not come from the parent, so initial values are
        // included along with declared ones.
        if (!want.text.isEmpty() && !want.inherited)
            ++declaredSlots;
        ASSERT_EQ(describe(got), describe(want)) << row.name << " of " << qor_test::describe(node);
    }
    for (uint32_t i = 0; i < node->getNumObjects(); ++i)
        checkAll(node->getElement(i), reference, declaredSlots);
}

TEST(CssCascadeRandom, AgreesWithTheReference)
{
    int declaredSlots = 0;
    int combinators[3] = {0, 0, 0};
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        Generator generate(seed);
        auto document = generate.document();
        const std::string sheet = generate.sheet();
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + qor_test::describe(document.get()) + "\n" + sheet);
        document->readCss(sheet.c_str(), false);
        // Every third seed computes for print, so rules for either medium are applied in some runs
        // and skipped in others.
        const char* medium = seed % 3 == 0 ? "print" : "screen";
        document->computeStyles(document.get(), medium);

        Reference reference(*document, medium);
        reference.computeAll(document.get());
        checkAll(document.get(), reference, declaredSlots);
        // Stops at the first failing seed, whose document and sheet the trace above prints.
        if (HasFatalFailure())
            return;
        for (int k = 0; k < 3; ++k)
            combinators[k] += reference.matchesByCombinator[k];
    }
    // The generated cases reach the paths that matter.
    EXPECT_GT(declaredSlots, 1000);
    EXPECT_GT(combinators[SelectorPart::descendant], 100);
    EXPECT_GT(combinators[SelectorPart::child], 100);
    EXPECT_GT(combinators[SelectorPart::adjacentSibling], 20);
}

// The slots of every node of the two documents, equal in every flag.
void expectSameSlots(const Element* walked, const Element* alone)
{
    // Going through getStyles means a node that was left out would still give slots to compare,
    // and these would differ by lacking the computed mark.
    for (const PropertyRow& row : qor::css::propertyTable)
        ASSERT_EQ(describe(walked->getStyles()->*row.member), describe(alone->getStyles()->*row.member))
            << row.name << " of " << qor_test::describe(walked);
    // Must hold before the loop, which uses the first document's count to index the children of
    // the second.
    ASSERT_EQ(walked->getNumObjects(), alone->getNumObjects());
    for (uint32_t i = 0; i < walked->getNumObjects(); ++i)
        expectSameSlots(walked->getElement(i), alone->getElement(i));
}

// Every property of the node and then of its children, one at a time through the
// cascade over every rule.
void computeOneByOne(const Document& document, const Element* node, const char* medium)
{
    // The returned value is dropped on purpose: the call leaves its result in the node's own slot,
    // where the comparison reads it later.
    for (const PropertyRow& row : qor::css::propertyTable)
        document.getComputedValue(node, medium, row.member, (row.flags & qor::css::inheritedProperty) != 0,
                                  row.initial);
    // Children come after all properties of their parent. A child asked first could have its
    // parent computed on request as if the property were inherited, which leaves another value in
    // the parent's slot.
    for (uint32_t i = 0; i < node->getNumObjects(); ++i)
        computeOneByOne(document, node->getElement(i), medium);
}

TEST(CssCascadeRandom, TheWalkThroughBucketsAgreesWithTheCascadeOfEachProperty)
{
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        // Two documents are needed because computed slots stay on their nodes; on a single tree
        // the second method would just return what the first had stored.
        Generator walkedSource(seed);
        Generator aloneSource(seed);
        auto walked = walkedSource.document();
        auto alone = aloneSource.document();
        const std::string sheet = walkedSource.sheet();
        // Equal sheets also show that both generators made the same draws for their documents, as
        // the sheet continues from the same engine.
        ASSERT_EQ(aloneSource.sheet(), sheet);
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + qor_test::describe(walked.get()) + "\n" + sheet);
        walked->readCss(sheet.c_str(), false);
        alone->readCss(sheet.c_str(), false);
        const char* medium = seed % 3 == 0 ? "print" : "screen";
        walked->computeStyles(walked.get(), medium);
        computeOneByOne(*alone, alone.get(), medium);
        expectSameSlots(walked.get(), alone.get());
        if (HasFatalFailure())
            return;
    }
}

} // namespace
