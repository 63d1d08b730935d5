// The cascade, in three divisions: matching simple selectors and selectors against
// nodes; the cascaded and computed values of a document's nodes; the styles of a node.

#include "qor/xml/css_cascade.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "qor/array.h"
#include "qor/memory_stream.h"
#include "qor/xml/node.h"

namespace qor::css {

STRING getIdAttribute(const xml::Element* node) { return node->getAttribute("id"); }
STRING getClassAttribute(const xml::Element* node) { return node->getAttribute("class"); }
STRING getStyleAttribute(const xml::Element* node) { return node->getAttribute("style"); }

// ---- Matching ---------------------------------------------------------------------------

namespace {

// Empty or "*": names any node. (Every byte weighs apart, so only the text "*" itself
// compares equal to it.)
bool isAny(const STRING& name) { return name.isEmpty() || std::strcmp(name.getText(), "*") == 0; }

char foldAsciiCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A tag or id as a node of the given case rule compares them: with the library's
// comparison, or folding the letters A to Z only.
bool sameName(const STRING& wanted, const STRING& actual, bool caseSensitive)
{
    if (caseSensitive)
        return wanted == actual;
    if (wanted.getLength() != actual.getLength())
        return false;
    const char* a = wanted.getText();
    const char* b = actual.getText();
    for (int i = 0; i < wanted.getLength(); ++i)
        if (foldAsciiCase(a[i]) != foldAsciiCase(b[i]))
            return false;
    return true;
}

// The pieces of a class list or "~=" value: cut at every blank, empty pieces kept.
bool hasPiece(const STRING& list, const STRING& word)
{
    // Every piece is a run of the list's bytes; a word outside UTF-8 compares equal to a
    // piece only with the same bytes, so a word found nowhere in the list is no piece.
    if (!word.isEmpty() && word.getCharSet() != STRING::utf8CharSet && !std::strstr(list.getText(), word.getText()))
        return false;
    ArrayOfStrings pieces;
    pieces.createElements(list, " ", false);
    for (uint32_t i = 0; i < pieces.size(); ++i)
        if (pieces[i] == word)
            return true;
    return false;
}

// getAttribute answers the empty text for a missing attribute and an empty one alike.
bool hasAttribute(const xml::Element* node, const STRING& name)
{
    const uint32_t count = node->getNumAttributes();
    for (uint32_t i = 0; i < count; ++i)
        if (CI_STRING(node->getAttributeNameAt(i)) == name)
            return true;
    return false;
}

// One attribute condition as written between '[' and ']': "name", "name=value",
// "name~=value" or "name|=value", split at the first '='; blanks and quotes belong to
// the name or the value.
bool conditionHolds(const xml::Element* node, const STRING& condition)
{
    const int equals = condition.searchChar('=');
    if (equals <= 0)
        return !node->getAttribute(condition).isEmpty();
    const STRING namePart = condition.leftString(equals);
    const STRING value = condition.subString(equals + 1, condition.getLength() - equals - 1);
    const STRING shortName = namePart.leftString(namePart.getLength() - 1);
    switch (namePart.charAt(namePart.getLength() - 1)) {
    case '~':
        return hasPiece(node->getAttribute(shortName), value);
    case '|': // begins with the value; a missing attribute never does
        return hasAttribute(node, shortName) && node->getAttribute(shortName).beginsWith(value.getText());
    default: // a missing attribute is the empty text
        return node->getAttribute(namePart) == value;
    }
}

// The child just before the node in its parent, of whatever kind; null for a node
// without parent and for a first child.
const xml::Element* previousSibling(const xml::Element* node)
{
    if (!node->parent)
        return nullptr;
    const int index = node->parent->getObjectIndex(node);
    return index > 0 ? node->parent->getElement(static_cast<uint32_t>(index - 1)) : nullptr;
}

// Whether the parts before parts[matched], which the node has matched, find their
// nodes from it. A descendant step tries every matching ancestor, nearest first, until
// the steps before it hold from one of them.
bool stepsHold(const Array<SelectorPart>& parts, uint32_t matched, const xml::Element* node)
{
    if (matched == 0)
        return true;
    const SelectorPart& part = parts[matched - 1];
    switch (part.combinator) {
    case SelectorPart::adjacentSibling: {
        const xml::Element* sibling = previousSibling(node);
        return part.matches(sibling) && stepsHold(parts, matched - 1, sibling);
    }
    case SelectorPart::child:
        return part.matches(node->parent) && stepsHold(parts, matched - 1, node->parent);
    default:
        for (const xml::Element* ancestor = node->parent; ancestor; ancestor = ancestor->parent)
            if (part.matches(ancestor) && stepsHold(parts, matched - 1, ancestor))
                return true;
        return false;
    }
}

} // namespace

bool SelectorPart::matches(const xml::Element* node) const
{
    if (!node)
        return false;
    // The case rule is asked only of a part that names a tag or an id.
    if (!isAny(tag) && !sameName(tag, node->getTag(), node->isCaseSensitive()))
        return false;
    if (!id.isEmpty() && !sameName(id, getIdAttribute(node), node->isCaseSensitive()))
        return false;
    if (classes.size() != 0) {
        const STRING classList = getClassAttribute(node);
        if (classList.isEmpty())
            return false;
        for (uint32_t i = 0; i < classes.size(); ++i)
            if (!hasPiece(classList, classes[i]))
                return false;
    }
    for (uint32_t i = 0; i < attributes.size(); ++i)
        if (!conditionHolds(node, attributes[i]))
            return false;
    return true;
}

bool Selector::matches(const xml::Element* node) const
{
    if (parts.size() == 0)
        return false;
    const uint32_t last = parts.size() - 1;
    return parts[last].matches(node) && stepsHold(parts, last, node);
}

namespace {

// The weight of a node's own declarations: above every selector's specificity.
constexpr uint64_t styleAttributeWeight = UINT64_MAX;

// The winning declaration of the property for the node among the rules for the medium,
// starting from the node's own declaration (empty text: none). Rules are visited from
// the last, so that at equal weight the later rule is met first and kept.
Value cascade(const Rules& rules, const xml::Element* node, const STRING& media, Value Styles::*property,
              const Value& own)
{
    Value result;
    uint64_t weight = 0;
    if (!own.text.isEmpty()) {
        result = own;
        weight = styleAttributeWeight;
    }
    const CI_STRING medium(media);
    for (uint32_t i = rules.size(); i-- > 0;) {
        const Rule& rule = rules[i];
        const Value& declared = rule.styles.*property;
        if (declared.text.isEmpty() || (!rule.media.isEmpty() && !(medium == rule.media)))
            continue;
        for (uint32_t j = 0; j < rule.selectors.size(); ++j) {
            const Selector& selector = rule.selectors[j];
            if (!selector.matches(node))
                continue;
            const uint64_t specificity = selector.getSpecificity();
            if (result.text.isEmpty() || (specificity > weight && declared.important == result.important) ||
                (!result.important && declared.important)) {
                result = declared;
                weight = specificity;
            }
        }
    }
    return result;
}

// ---- The rule index of a whole walk ----

std::string foldedKey(const STRING& name)
{
    std::string key(name.getText(), static_cast<std::size_t>(name.getLength()));
    for (char& c : key)
        c = foldAsciiCase(c);
    return key;
}

// Each row of propertyTable numbered by its member: rows that fill the same member share
// the number of the first of them.
constexpr int numSlots = numPropertyRows;

const std::array<int, numPropertyRows>& rowSlots()
{
    static const std::array<int, numPropertyRows> slots = [] {
        std::array<int, numPropertyRows> numbers{};
        for (int row = 0; row < numPropertyRows; ++row) {
            numbers[row] = row;
            for (int earlier = 0; earlier < row; ++earlier)
                if (propertyTable[earlier].member == propertyTable[row].member) {
                    numbers[row] = numbers[earlier];
                    break;
                }
        }
        return numbers;
    }();
    return slots;
}

// The selectors of the rules for one medium, ranked once in the order the cascade visits
// them (from the last rule to the first and, within a rule, in the order written), and
// in buckets by what their last part requires of the node itself: its id, else its first
// class, else its tag (ids and tags with ASCII case folded, as a node that is not
// case-sensitive compares them), and one bucket for the rest. Each bucket lists its
// ranks in ascending order, so a node's candidates come out in the cascade's order by
// merging the buckets of its id, its classes, its tag and the rest: no per-node sort. Each
// selector's rule keeps only the declarations it makes, so a node's cascade touches
// those and not every property of every matching rule.
class RuleIndex {
public:
    // The winning declaration of one slot so far; null: none.
    struct Winner {
        const Value* value = nullptr;
        uint64_t weight = 0;
    };

    // Reused from node to node of one walk, so that it allocates only while it grows.
    struct Scratch {
        std::vector<const std::vector<uint32_t>*> buckets;
        std::vector<std::size_t> heads;
        std::vector<uint32_t> matching;
        Winner winners[numSlots];
    };

    RuleIndex(const Rules& rules, const STRING& media) : slots(rowSlots())
    {
        const CI_STRING medium(media);
        for (uint32_t i = rules.size(); i-- > 0;) {
            const Rule& rule = rules[i];
            if (!rule.media.isEmpty() && !(medium == rule.media))
                continue;
            const uint32_t firstDeclaration = static_cast<uint32_t>(declarations.size());
            for (int row = 0; row < numPropertyRows; ++row) {
                const Value& declared = rule.styles.*propertyTable[row].member;
                if (slots[row] == row && !declared.text.isEmpty())
                    declarations.push_back({row, &declared});
            }
            const uint32_t endDeclarations = static_cast<uint32_t>(declarations.size());
            for (uint32_t j = 0; j < rule.selectors.size(); ++j) {
                const Selector& selector = rule.selectors[j];
                const Array<SelectorPart>& parts = selector.parts;
                if (parts.size() == 0)
                    continue; // matches nothing
                const uint32_t rank = static_cast<uint32_t>(ranked.size());
                ranked.push_back({&selector, selector.getSpecificity(), firstDeclaration, endDeclarations});
                const SelectorPart& last = parts[parts.size() - 1];
                if (!last.id.isEmpty())
                    byId[foldedKey(last.id)].push_back(rank);
                else if (last.classes.size() != 0)
                    byClass[std::string(last.classes[0].getText(), static_cast<std::size_t>(last.classes[0].getLength()))]
                        .push_back(rank);
                else if (!isAny(last.tag))
                    byTag[foldedKey(last.tag)].push_back(rank);
                else
                    rest.push_back(rank);
            }
        }
    }

    // The ranks of the selectors that match the node, ascending, into scratch.matching.
    void matchesOf(const xml::Element* node, Scratch& scratch) const
    {
        std::vector<const std::vector<uint32_t>*>& found = scratch.buckets;
        found.clear();
        const auto take = [&found](const auto& buckets, const std::string& key) {
            const auto bucket = buckets.find(key);
            // A class written twice in the list brings its bucket once.
            if (bucket != buckets.end() && std::find(found.begin(), found.end(), &bucket->second) == found.end())
                found.push_back(&bucket->second);
        };
        const STRING id = getIdAttribute(node);
        if (!id.isEmpty() && !byId.empty())
            take(byId, foldedKey(id));
        const STRING classList = getClassAttribute(node);
        if (!classList.isEmpty() && !byClass.empty()) {
            ArrayOfStrings pieces;
            pieces.createElements(classList, " ", false);
            for (uint32_t i = 0; i < pieces.size(); ++i)
                take(byClass, std::string(pieces[i].getText(), static_cast<std::size_t>(pieces[i].getLength())));
        }
        take(byTag, foldedKey(node->getTag()));
        if (!rest.empty())
            found.push_back(&rest);
        // Each selector stands in one bucket only: merging the buckets' ascending ranks
        // gives every candidate once, in order.
        std::vector<std::size_t>& heads = scratch.heads;
        heads.assign(found.size(), 0);
        scratch.matching.clear();
        for (;;) {
            std::size_t next = found.size();
            uint32_t lowest = UINT32_MAX;
            for (std::size_t b = 0; b < found.size(); ++b)
                if (heads[b] < found[b]->size() && (*found[b])[heads[b]] < lowest) {
                    lowest = (*found[b])[heads[b]];
                    next = b;
                }
            if (next == found.size())
                break;
            ++heads[next];
            if (ranked[lowest].selector->matches(node))
                scratch.matching.push_back(lowest);
        }
    }

    // The winner of every slot among the node's own declarations (own.*member for the
    // slots not computed yet) and its matching selectors, visited in rank order: at equal
    // weight the selector met first is kept.
    void cascadeOver(const Styles& own, Scratch& scratch) const
    {
        for (int row = 0; row < numPropertyRows; ++row) {
            const Value& declared = own.*propertyTable[row].member;
            scratch.winners[slots[row]] =
                declared.text.isEmpty() || declared.computed ? Winner{} : Winner{&declared, styleAttributeWeight};
        }
        for (const uint32_t rank : scratch.matching) {
            const Ranked& selector = ranked[rank];
            for (uint32_t d = selector.firstDeclaration; d < selector.endDeclarations; ++d) {
                const Declaration& declaration = declarations[d];
                Winner& winner = scratch.winners[declaration.slot];
                const Value& declared = *declaration.value;
                const bool winnerImportant = winner.value && winner.value->important;
                if (!winner.value || (selector.specificity > winner.weight && declared.important == winnerImportant) ||
                    (!winnerImportant && declared.important))
                    winner = {&declared, selector.specificity};
            }
        }
    }

    // What cascadeOver found for the property of the row; null: no declaration.
    const Value* winnerOf(const Scratch& scratch, int row) const { return scratch.winners[slots[row]].value; }

private:
    struct Declaration {
        int slot;
        const Value* value; // text not empty
    };
    struct Ranked {
        const Selector* selector;
        uint64_t specificity;
        uint32_t firstDeclaration, endDeclarations; // the rule's, in declarations
    };

    const std::array<int, numPropertyRows>& slots; // each row's place in Scratch::winners
    std::vector<Ranked> ranked;
    std::vector<Declaration> declarations;
    std::unordered_map<std::string, std::vector<uint32_t>> byId;
    std::unordered_map<std::string, std::vector<uint32_t>> byClass;
    std::unordered_map<std::string, std::vector<uint32_t>> byTag;
    std::vector<uint32_t> rest;
};

} // namespace

} // namespace qor::css

namespace qor::xml {

// ---- Cascaded and computed values --------------------------------------------------------

void Document::readCss(const STRING& text, bool lowerCase)
{
    STRING source(text); // the stream reads it in place
    iSTRINGstream in(source);
    cssRules.readCss(in, lowerCase);
}

css::Value Document::findCssValue(const Element* node, const STRING& media, css::Value css::Styles::*property) const
{
    css::Styles own;
    const STRING style = css::getStyleAttribute(node);
    if (!style.isEmpty())
        own.readStyleText(style, false);
    return css::cascade(cssRules, node, media, property, own.*property);
}

namespace {

// The computed value of a slot that holds the node's cascaded value.
void finishSlot(const Document& document, const Element* node, const STRING& media,
                css::Value css::Styles::*property, css::Value& slot, bool inherited, const char* initial)
{
    if (((slot.text.isEmpty() && inherited) || slot.text == "inherit") && node->parent) {
        slot = document.getComputedValue(node->parent, media, property, true, initial);
        slot.inherited = true;
    }
    if (slot.text.isEmpty() && initial) {
        slot = css::Value();
        slot.text = initial;
    }
    slot.computed = true;
}

// computeStyles with the rules indexed once for the whole walk: each node's matching
// selectors are found once, then cascade over them for every property at once.
void computeIndexed(const Document& document, const css::RuleIndex& index, css::RuleIndex::Scratch& scratch,
                    const Element* node, const STRING& media)
{
    index.matchesOf(node, scratch);
    css::Styles* styles = node->getStyles();
    // Until computed, a slot holds the declaration of the node's style attribute.
    index.cascadeOver(*styles, scratch);
    for (int row = 0; row < css::numPropertyRows; ++row) {
        const css::PropertyRow& property = css::propertyTable[row];
        css::Value& slot = styles->*property.member;
        if (slot.computed)
            continue;
        const css::Value* winner = index.winnerOf(scratch, row);
        if (!winner)
            slot = css::Value();
        else if (winner != &slot)
            slot = *winner;
        finishSlot(document, node, media, property.member, slot, (property.flags & css::inheritedProperty) != 0,
                   property.initial);
    }
    const uint32_t count = node->getNumObjects();
    for (uint32_t i = 0; i < count; ++i)
        computeIndexed(document, index, scratch, node->getElement(i), media);
}

} // namespace

css::Value& Document::getComputedValue(const Element* node, const STRING& media, css::Value css::Styles::*property,
                                       bool inherited, const char* initial) const
{
    css::Value& slot = node->getStyles()->*property;
    if (slot.computed)
        return slot;
    // Until computed, the slot holds the declaration of the node's style attribute.
    slot = css::cascade(cssRules, node, media, property, slot);
    finishSlot(*this, node, media, property, slot, inherited, initial);
    return slot;
}

void Document::computeStyles(const Element* node, const STRING& media) const
{
    const css::RuleIndex index(cssRules, media);
    css::RuleIndex::Scratch scratch;
    computeIndexed(*this, index, scratch, node, media);
}

// ---- The styles of a node ------------------------------------------------------------------

css::Styles* Element::getStyles() const
{
    if (!styles) {
        auto created = std::make_unique<css::Styles>();
        const STRING style = css::getStyleAttribute(this);
        if (!style.isEmpty())
            created->readStyleText(style, false);
        styles = std::move(created);
    }
    return styles.get();
}

void Element::clearStyles()
{
    styles.reset();
    const uint32_t count = getNumObjects();
    for (uint32_t i = 0; i < count; ++i)
        getElement(i)->clearStyles();
}

int Element::getTextDecoration() const
{
    int flags = getStyles()->getTextDecoration();
    if (flags & css::textDecorationNone)
        return flags;
    for (const Element* ancestor = parent; ancestor; ancestor = ancestor->parent) {
        const int own = ancestor->getStyles()->getTextDecoration();
        flags |= own;
        if (own & css::textDecorationNone)
            break;
    }
    return flags;
}

} // namespace qor::xml
