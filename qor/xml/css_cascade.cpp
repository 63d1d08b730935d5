// The cascade, in three divisions: matching simple selectors and selectors against
// nodes; the cascaded and computed values of a document's nodes; the styles of a node.

#include "qor/xml/css_cascade.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "qor/array.h"
#include "qor/detail/byte_scan.h"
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

// The pieces of a class list or "~=" value: cut at every blank, empty pieces kept. Each
// piece is the list's kind of text: a piece cut alone is untagged, and an untagged text
// with 8-bit bytes reads as Windows-1252.
void cutPieces(const STRING& list, ArrayOfStrings& pieces)
{
    pieces.createElements(list, " ", false);
    const int32_t tag = list.getCharSet();
    for (uint32_t i = 0; i < pieces.size(); ++i)
        if (!pieces[i].isEmpty())
            pieces.elementAt(i).setCharSet(tag);
}

bool hasPiece(const STRING& list, const STRING& word)
{
    // Every piece is a run of the list's bytes; outside UTF-8 a word compares equal to
    // a piece only with the same bytes, so a word found nowhere in the list is no piece.
    if (!word.isEmpty() && word.getCharSet() != STRING::utf8CharSet && list.getCharSet() != STRING::utf8CharSet &&
        !std::strstr(list.getText(), word.getText()))
        return false;
    ArrayOfStrings pieces;
    cutPieces(list, pieces);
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

// ---- The ancestor filter ----
//
// The names of a walk's ancestors, kept in a counting Bloom filter (as browsers do) so
// that a candidate whose earlier parts name a tag, id or class that no ancestor has is
// passed over without walking up the tree. Names are hashed with the letters A to Z
// folded and with their kind, so that every name a part can match hashes as the part's
// own does; a name outside ASCII is not hashed on a selector's side, because it may
// equal a text of other bytes. The filter only ever says "no" for certain.

enum class NameKind : char { tag = 't', id = 'i', className = 'c' };

uint32_t nameHash(NameKind kind, const STRING& name)
{
    uint32_t hash = 2166136261u; // FNV-1a
    const auto mix = [&hash](char c) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    };
    mix(static_cast<char>(kind));
    const char* text = name.getText();
    for (int i = 0; i < name.getLength(); ++i)
        mix(foldAsciiCase(text[i]));
    return hash;
}

bool isAscii(const STRING& text)
{
    return !qor::detail::hasHighByte(text.getText(), static_cast<std::size_t>(text.getLength()));
}

class AncestorFilter {
public:
    void add(uint32_t hash)
    {
        ++counts[hash & mask];
        ++counts[(hash >> 12) & mask];
    }
    void remove(uint32_t hash)
    {
        --counts[hash & mask];
        --counts[(hash >> 12) & mask];
    }
    bool mayHold(uint32_t hash) const { return counts[hash & mask] != 0 && counts[(hash >> 12) & mask] != 0; }

private:
    static constexpr uint32_t mask = 4095;
    std::array<uint32_t, mask + 1> counts{};
};

// The hashes of the names of a node that the filter keeps: its tag, its id and each
// piece of its class list, as the matching cuts it.
void nodeNameHashes(const xml::Element* node, std::vector<uint32_t>& hashes)
{
    hashes.push_back(nameHash(NameKind::tag, node->getTag()));
    const STRING id = getIdAttribute(node);
    if (!id.isEmpty())
        hashes.push_back(nameHash(NameKind::id, id));
    const STRING classList = getClassAttribute(node);
    if (!classList.isEmpty()) {
        ArrayOfStrings pieces;
        cutPieces(classList, pieces);
        for (uint32_t i = 0; i < pieces.size(); ++i)
            hashes.push_back(nameHash(NameKind::className, pieces[i]));
    }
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
        // The walk's ancestors of the node being matched, and the hashes added for
        // them, the nearest last.
        AncestorFilter ancestors;
        std::vector<uint32_t> ancestorHashes;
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
                keepAncestorNames(ranked.back());
                // A name outside ASCII may equal the node's in other bytes: it is no key.
                const SelectorPart& last = parts[parts.size() - 1];
                if (!last.id.isEmpty() && isAscii(last.id))
                    byId[foldedKey(last.id)].push_back(rank);
                else if (last.classes.size() != 0 && isAscii(last.classes[0]))
                    byClass[std::string(last.classes[0].getText(), static_cast<std::size_t>(last.classes[0].getLength()))]
                        .push_back(rank);
                else if (!isAny(last.tag) && isAscii(last.tag))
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
            cutPieces(classList, pieces);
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
            if (mayHaveAncestors(ranked[lowest], scratch) && ranked[lowest].selector->matches(node))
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

    // The node's names join the ancestors of the nodes below it; leave takes them out
    // again. Returns where its hashes begin, for leave.
    std::size_t enter(const xml::Element* node, Scratch& scratch) const
    {
        const std::size_t first = scratch.ancestorHashes.size();
        if (usesAncestors) {
            nodeNameHashes(node, scratch.ancestorHashes);
            for (std::size_t i = first; i < scratch.ancestorHashes.size(); ++i)
                scratch.ancestors.add(scratch.ancestorHashes[i]);
        }
        return first;
    }
    void leave(std::size_t first, Scratch& scratch) const
    {
        for (std::size_t i = first; i < scratch.ancestorHashes.size(); ++i)
            scratch.ancestors.remove(scratch.ancestorHashes[i]);
        scratch.ancestorHashes.resize(first);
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
        // Names that some ancestor of a matching node must have, nearest part first.
        std::array<uint32_t, 4> ancestorNames{};
        uint32_t ancestorNameCount = 0;
    };

    // The names of the parts before the last that must stand for ancestors of the node:
    // those reached from the last through descendant and child steps only.
    void keepAncestorNames(Ranked& entry)
    {
        const Array<SelectorPart>& parts = entry.selector->parts;
        const auto keep = [&entry](NameKind kind, const STRING& name) {
            if (entry.ancestorNameCount < entry.ancestorNames.size() && isAscii(name))
                entry.ancestorNames[entry.ancestorNameCount++] = nameHash(kind, name);
        };
        for (uint32_t k = parts.size() - 1; k-- > 0;) {
            const SelectorPart& part = parts[k];
            if (part.combinator == SelectorPart::adjacentSibling)
                break;
            if (!isAny(part.tag))
                keep(NameKind::tag, part.tag);
            if (!part.id.isEmpty())
                keep(NameKind::id, part.id);
            for (uint32_t i = 0; i < part.classes.size(); ++i)
                keep(NameKind::className, part.classes[i]);
        }
        usesAncestors = usesAncestors || entry.ancestorNameCount != 0;
    }

    static bool mayHaveAncestors(const Ranked& entry, const Scratch& scratch)
    {
        for (uint32_t i = 0; i < entry.ancestorNameCount; ++i)
            if (!scratch.ancestors.mayHold(entry.ancestorNames[i]))
                return false;
        return true;
    }

    const std::array<int, numPropertyRows>& slots; // each row's place in Scratch::winners
    std::vector<Ranked> ranked;
    std::vector<Declaration> declarations;
    std::unordered_map<std::string, std::vector<uint32_t>> byId;
    std::unordered_map<std::string, std::vector<uint32_t>> byClass;
    std::unordered_map<std::string, std::vector<uint32_t>> byTag;
    std::vector<uint32_t> rest;
    bool usesAncestors = false; // some selector keeps names of ancestors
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
    if (count == 0)
        return;
    const std::size_t entered = index.enter(node, scratch);
    for (uint32_t i = 0; i < count; ++i)
        computeIndexed(document, index, scratch, node->getElement(i), media);
    index.leave(entered, scratch);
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
    auto scratch = std::make_unique<css::RuleIndex::Scratch>();
    // A walk that starts below the top knows the ancestors above its start too.
    for (const Element* ancestor = node->parent; ancestor; ancestor = ancestor->parent)
        index.enter(ancestor, *scratch);
    computeIndexed(*this, index, *scratch, node, media);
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
