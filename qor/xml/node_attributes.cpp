// Attributes, qualified names, namespace declarations and the schema location of the
// node classes.

#include "qor/xml/node.h"

#include <algorithm>
#include <cstring>

#include "qor/charset.h"
#include "qor/detail/byte_scan.h"
#include "qor/exceptions.h"
#include "qor/xml/validator.h"

namespace qor::xml {

namespace {
// Keeps the attributes of nodes and answers from them what a name's prefix, namespace and schema
// location are. The base class holds no attributes; XmlWithAttributes keeps them as named fields
// in the order they came, and asks the validator in scope before it sets one by name, unless the
// node is unchecked. Tags are split at the colon, and the prefix chooses which xmlns attribute
// declares the namespace. Lookups of inherited facts walk from the node through its parents, so
// the nearest answer wins. The schema location search joins these parts: prefix, declaration,
// attribute, then the matching pair.
constexpr const char* namespaceAttribute = "xmlns";

STRING qualified(const STRING& prefix, const STRING& localName)
{
    // An empty prefix adds no colon: "a" and "item" give "a:item", an empty prefix and "item" give
    // "item".
    return prefix.isEmpty() ? localName : prefix + ':' + localName;
}
} // namespace

STRING getNamePrefix(const STRING& name)
{
    // A name without a colon has an empty prefix, the same answer as for a name that starts with
    // one.
    const int colon = name.searchChar(':');
    return colon < 0 ? STRING() : name.leftString(colon);
}

// Gives the same prefix as getNamePrefix without making a STRING. The result points into the
// caller's text, so it may be used only while that text lives unchanged.
std::string_view prefixOf(std::string_view name)
{
    // Looked through in line: names are short, and every element read asks for two. Most
    // have no colon, which one or two words (overlapping in a shorter name) tell at once.
    const std::size_t n = name.size();
    const char* p = name.data();
    // Two words cover these lengths completely: for 12 bytes they are bytes 0 to 7 and 4 to 11.
    // Names outside the range go straight to the loop.
    if (n >= 4 && n <= 16) {
        uint64_t first;
        uint64_t last;
        if (n >= 8) {
            first = qor::detail::loadWord(p);
            last = qor::detail::loadWord(p + n - 8);
        } else {
            // For 4 to 7 bytes two halves of four are joined into one word; with 5 bytes they are
            // bytes 0 to 3 and 1 to 4. Reading eight bytes here would run past the name.
            uint32_t head;
            uint32_t tail;
            std::memcpy(&head, p, 4);
            std::memcpy(&tail, p + n - 4, 4);
            first = last = head | uint64_t{tail} << 32;
        }
        // The words only rule a colon out. When one may be there, the loop below finds its place.
        if (!qor::detail::hasByte(first, ':') && !qor::detail::hasByte(last, ':'))
            return {};
    }
    for (std::size_t i = 0; i < n; ++i)
        if (name[i] == ':')
            return name.substr(0, i);
    return {};
}

std::string_view prefixOf(const STRING& name)
{
    return prefixOf(std::string_view(name.getText(), static_cast<std::size_t>(name.getLength())));
}

// Returns the node's own tag where it keeps one, else the tag built into made. The caller must
// keep both the node and made alive while it uses the reference or a view of it.
const STRING& tagOf(const Element* node, STRING& made)
{
    if (const STRING* kept = node->keptTag())
        return *kept;
    made = node->getTag();
    return made;
}

STRING getNameWithoutPrefix(const STRING& name)
{
    // For "a:item" the colon is at 1 and the length is 6, so the piece starts at 2 and has 6 - 1 -
    // 1 = 4 characters: "item".
    const int colon = name.searchChar(':');
    return colon < 0 ? name : name.subString(colon + 1, name.getLength() - colon - 1);
}

// ---- Attributes: the base class has none ------------------------------------------------

bool Element::isValidAttribute(const STRING&, const STRING&) const { return false; }
void Element::getAvailableAttributes(ArrayOfStrings&) const {}
void Element::getAttributeValues(uint32_t, ArrayOfStrings&) const {}
// Returns the node although nothing was set, so that chained calls work on a node of either kind.
Element* Element::setStringAttribute(const STRING&, const STRING&) { return this; }

void Element::setStringAttributes(const std::vector<std::pair<STRING, STRING>>& list)
{
    // Set in list order, so that of two entries with one name the later value stays.
    for (const auto& [name, value] : list)
        setStringAttribute(name, value);
}

// Here the list is only read, while XmlWithAttributes moves texts out of it. A caller must
// therefore not count on the contents of the list after the call.
void Element::takeStringAttributes(std::vector<std::pair<STRING, STRING>>& list) { setStringAttributes(list); }

Element* Element::setAttributeValue(uint32_t, const STRING&) { return this; }
void Element::setAttributeName(uint32_t, const STRING&) {}
void Element::deleteAttribute(const STRING&) {}
void Element::deleteAttributeAt(uint32_t) {}
STRING Element::getAttribute(const STRING&) const { return STRING(); }
STRING Element::getAttributeValueAt(uint32_t) const { return STRING(); }
STRING Element::getAttributeNameAt(uint32_t) const { return STRING(); }
uint32_t Element::getNumAttributes() const { return 0; }

// ---- Attributes of XmlWithAttributes ------------------------------------------------------

bool XmlWithAttributes::isValidAttribute(const STRING& name, const STRING& value) const
{
    // Without a validator in scope each attribute is accepted.
    Validator* schema = validatorInScope();
    return !schema || schema->isValidAttribute(this, name, value);
}

void XmlWithAttributes::getAvailableAttributes(ArrayOfStrings& names) const
{
    if (Validator* schema = validatorInScope())
        schema->getAttributeNames(this, names, nullptr);
}

void XmlWithAttributes::getAttributeValues(uint32_t index, ArrayOfStrings& values) const
{
    // The schema is asked about an existing attribute by its position, so an index past the end
    // leaves the values untouched.
    if (index >= getNumAttributes())
        return;
    if (Validator* schema = validatorInScope())
        schema->getAttributeValues(this, index, values);
}

Element* XmlWithAttributes::setStringAttribute(const STRING& name, const STRING& value)
{
    // A refused attribute is dropped without an error, and the return value is the same as after a
    // success. Callers that need to know ask isValidAttribute first.
    if (!unchecked && !isValidAttribute(name, value))
        return this;
    const STRING held(value); // the value may be one of this set's own texts
    attributes.getOrCreateField(CI_STRING(name)).value = held;
    return this;
}

namespace {
// Whether the names match as the set matches them. A tag's names are mostly pooled texts
// that differ in their first letter: one text, or first bytes of different weights in
// the same encoding, decide without the comparison.
bool sameAttributeName(const CI_STRING& a, const CI_STRING& b)
{
    // Two names that share one buffer are the same text, whatever they hold.
    if (a.getBuffer() == b.getBuffer())
        return true;
    const bool aUtf8 = a.getCharSet() == STRING::utf8CharSet;
    const bool bUtf8 = b.getCharSet() == STRING::utf8CharSet;
    // First bytes can be compared by weight only when both names are read in the same way, and an
    // empty name has no first byte. Those cases are left to the full comparison.
    if (!a.isEmpty() && !b.isEmpty() && aUtf8 == bUtf8 &&
        charTables::sortOrderI[static_cast<uint8_t>(a.getText()[0])] !=
            charTables::sortOrderI[static_cast<uint8_t>(b.getText()[0])])
        return false;
    return compareOwn<CI_STRING>(a, b) == 0;
}
} // namespace

// setStringAttributes for a new set of a few attributes, each text moved into its field
// instead of copied: what setStringAttribute does one by one.
void XmlWithAttributes::takeStringAttributes(std::vector<std::pair<STRING, STRING>>& list)
{
    constexpr std::size_t fewAttributes = 8; // as setStringAttributes: searched as quickly as sorted
    // A longer list is left to the sorted way, and a set that already holds attributes to the
    // search by name, which must also look through the older fields.
    if (list.size() > fewAttributes || attributes.size() > 0) {
        setStringAttributes(list);
        return;
    }
    // The list's size is the upper limit: repeated and refused attributes leave slots unused, but
    // the array need not grow during the loop.
    if (attributes.getCapacity() == 0 && !list.empty())
        attributes.setCapacity(static_cast<uint32_t>(list.size()), true);
    for (auto& [name, value] : list) {
        // The schema must be asked before the moves below, which take the texts out of the list.
        if (!unchecked && !isValidAttribute(name, value))
            continue;
        CI_STRING key;
        // Assigned through the base class so that the text is moved in, not copied into a new
        // CI_STRING.
        static_cast<STRING&>(key) = std::move(name);
        uint32_t found = 0;
        // A plain search is enough: with at most 8 entries it makes no more than 0 + 1 + ... + 7 =
        // 28 comparisons for the tag.
        while (found < attributes.size() && !sameAttributeName(attributes[found].name, key))
            ++found;
        // A repeated name keeps the place and spelling of its first entry and takes the value of
        // the last, as the sorted way in setStringAttributes also does.
        if (found < attributes.size()) {
            attributes.elementAt(found).value = std::move(value);
            continue;
        }
        // elementAt with the current size makes a new field at the end.
        Named_Field& field = attributes.elementAt(attributes.size());
        field.name = std::move(key);
        field.value = std::move(value);
    }
}

void XmlWithAttributes::setStringAttributes(const std::vector<std::pair<STRING, STRING>>& list)
{
    constexpr std::size_t fewAttributes = 8; // searched as quickly as sorted
    if (list.size() <= fewAttributes || attributes.size() > 0) {
        // A new set takes room for the tag's attributes alone, not the array's first
        // growth step: most tags have a few, and every slot is built and destroyed.
        if (attributes.getCapacity() == 0 && !list.empty())
            attributes.setCapacity(static_cast<uint32_t>(list.size()), true);
        for (const auto& [name, value] : list)
            setStringAttribute(name, value);
        return;
    }
    // From here on the list is long and the set empty. The keys are made once, since the sort
    // compares each of them several times.
    std::vector<CI_STRING> names;
    std::vector<uint32_t> kept; // the attributes that the schema takes, in order
    names.reserve(list.size());
    for (uint32_t i = 0; i < list.size(); ++i) {
        names.emplace_back(list[i].first);
        if (unchecked || isValidAttribute(list[i].first, list[i].second))
            kept.push_back(i);
    }
    // Sorting positions instead of entries leaves kept in the order of the tag, which the last
    // loop needs. The sort must be stable: within a run of equal names the positions then still
    // rise, so the run starts with the first entry and ends with the last.
    std::vector<uint32_t> byName = kept;
    std::stable_sort(byName.begin(), byName.end(),
                     [&](uint32_t a, uint32_t b) { return compareOwn<CI_STRING>(names[a], names[b]) < 0; });
    // Of each name, its first place takes the value of its last.
    std::vector<int64_t> valueAt(list.size(), -1);
    uint32_t distinct = 0;
    for (std::size_t k = 0; k < byName.size();) {
        std::size_t last = k;
        while (last + 1 < byName.size() && compareOwn<CI_STRING>(names[byName[k]], names[byName[last + 1]]) == 0)
            ++last;
        // With the names a, b, a at 0, 1, 2 the sorted positions are 0, 2, 1. The run of a gives
        // valueAt[0] = 2, b gives valueAt[1] = 1, and valueAt[2] stays -1, which marks a repeat to
        // be left out.
        valueAt[byName[k]] = byName[last];
        ++distinct;
        k = last + 1;
    }
    attributes.setCapacity(distinct, true);
    // Walks in the order of the tag, not of the sort. In the example above this writes a with the
    // value from 2, then b with its own.
    for (uint32_t i : kept)
        if (valueAt[i] >= 0) {
            Named_Field& field = attributes.elementAt(attributes.size());
            field.setKey(names[i]);
            field.value = list[static_cast<std::size_t>(valueAt[i])].second;
        }
}

Element* XmlWithAttributes::setAttributeValue(uint32_t index, const STRING& value)
{
    // Checked first because elementAt would make a field for an index equal to the size. The
    // schema is not asked about the new value.
    if (index >= attributes.size())
        throw IndexError();
    attributes.elementAt(index).value = value;
    return this;
}

void XmlWithAttributes::setAttributeName(uint32_t index, const STRING& name)
{
    // Only the index is checked: neither the schema nor the names of the other attributes are
    // consulted, and the value stays.
    if (index >= attributes.size())
        throw IndexError();
    attributes.elementAt(index).name = CI_STRING(name);
}

void XmlWithAttributes::deleteAttribute(const STRING& name)
{
    const int index = attributes.findElement(CI_STRING(name));
    // Deleting a name that the set does not hold changes nothing.
    if (index >= 0)
        attributes.removeElementAt(static_cast<uint32_t>(index));
}

void XmlWithAttributes::deleteAttributeAt(uint32_t index) { attributes.removeElementAt(index); }

STRING XmlWithAttributes::getAttribute(const STRING& name) const
{
    const int index = attributes.findElement(CI_STRING(name));
    // An absent attribute and one with an empty value give the same result.
    return index < 0 ? STRING() : attributes[static_cast<uint32_t>(index)].value.toString();
}

STRING XmlWithAttributes::getAttributeValueAt(uint32_t index) const
{
    return attributes[index].value.toString(); // IndexError past the end
}

STRING XmlWithAttributes::getAttributeNameAt(uint32_t index) const
{
    // An index past the end gives an empty name here, where getAttributeValueAt throws.
    return index < attributes.size() ? STRING(attributes[index].name) : STRING();
}

uint32_t XmlWithAttributes::getNumAttributes() const { return attributes.size(); }

// ---- A document carries no attributes -------------------------------------------------------

bool Document::isValidAttribute(const STRING&, const STRING&) const { return false; }
Element* Document::setStringAttribute(const STRING&, const STRING&) { return this; }
// Does nothing for any index, so a document throws no IndexError where other nodes would.
Element* Document::setAttributeValue(uint32_t, const STRING&) { return this; }
void Document::setAttributeName(uint32_t, const STRING&) {}

// ---- Names ------------------------------------------------------------------------------

STRING Element::getPrefix() const { return getNamePrefix(getTag()); }
STRING Element::getLocalName() const { return getNameWithoutPrefix(getTag()); }

// Replaces the prefix and keeps the local name: "a:item" with "b" becomes "b:item", with an empty
// prefix "item". The xmlns attributes are not touched, so a declaration for the new prefix is the
// caller's business.
void Element::setPrefix(const STRING& prefix) { setTag(qualified(prefix, getLocalName())); }

void Element::setPrefixRecursive(const STRING& prefix)
{
    // The node itself is renamed first, then its whole subtree.
    setPrefix(prefix);
    const uint32_t count = getNumObjects();
    for (uint32_t i = 0; i < count; ++i)
        getElement(i)->setPrefixRecursive(prefix);
}

// ---- Namespaces ---------------------------------------------------------------------------

STRING Element::getInheritedAttribute(const STRING& name) const
{
    // Starts at the node itself. An empty value counts as absent, and the walk goes on to the
    // parent.
    for (const Element* node = this; node; node = node->parent) {
        STRING value = node->getAttribute(name);
        if (!value.isEmpty())
            return value;
    }
    return STRING();
}

STRING Element::getNamespace() const
{
    const STRING prefix = getPrefix();
    // The tag "a:item" looks for "xmlns:a", the tag "item" for "xmlns". The result is empty when
    // no node up to the top declares it.
    return getInheritedAttribute(prefix.isEmpty() ? STRING(namespaceAttribute) : qualified(namespaceAttribute, prefix));
}

// Finds the nearest declaration whose value is the URI. An empty result stands for the default
// namespace and also for a URI that is declared nowhere, so a caller cannot tell the two apart.
STRING Element::getNamespacePrefix(const STRING& namespaceUri) const
{
    for (const Element* node = this; node; node = node->parent) {
        const uint32_t count = node->getNumAttributes();
        for (uint32_t i = 0; i < count; ++i) {
            // The value is compared first; an ordinary attribute that happens to hold the URI is
            // then passed over by its name.
            if (!(node->getAttributeValueAt(i) == namespaceUri))
                continue;
            const STRING name = node->getAttributeNameAt(i);
            if (name == namespaceAttribute)
                return STRING();
            if (getNamePrefix(name) == namespaceAttribute)
                return getNameWithoutPrefix(name);
        }
    }
    return STRING();
}

// Appends to the list without clearing it, nearest declarations first. The default namespace
// appears as an empty text, and a prefix declared on several levels appears once for each.
void Element::getNamespacePrefixes(ArrayOfStrings& prefixes) const
{
    for (const Element* node = this; node; node = node->parent) {
        const uint32_t count = node->getNumAttributes();
        for (uint32_t i = 0; i < count; ++i) {
            const STRING name = node->getAttributeNameAt(i);
            if (name == namespaceAttribute)
                prefixes.elementAt(prefixes.size()) = STRING();
            else if (getNamePrefix(name) == namespaceAttribute)
                prefixes.elementAt(prefixes.size()) = getNameWithoutPrefix(name);
        }
    }
}

XmlContainer* Element::findAncestorWithPrefix(const STRING& prefix) const
{
    // Starts at the parent, so the node itself is never the answer.
    for (XmlContainer* node = parent; node; node = node->parent)
        if (node->getPrefix() == prefix)
            return node;
    return nullptr;
}

Validator* Element::findValidator(const STRING& prefix) const
{
    // Spares the walk through the ancestors when there is no validator at all.
    if (!Validator::anyExists())
        return nullptr;
    const std::string_view wanted(prefix.getText(), static_cast<std::size_t>(prefix.getLength()));
    for (const Element* node = this; node; node = node->parent) {
        // Declared in the loop's body so that it outlives the prefix view taken from it in the
        // comparison.
        STRING made;
        if (node->validator && prefixOf(tagOf(node, made)) == wanted)
            return node->validator;
    }
    return nullptr;
}

// Clears the whole subtree. The pointers are only dropped here, not deleted.
void Element::clearSchemaInfo()
{
    typeName = STRING();
    validator = nullptr;
    complexType = nullptr;
    simpleType = nullptr;
    const uint32_t count = getNumObjects();
    for (uint32_t i = 0; i < count; ++i)
        getElement(i)->clearSchemaInfo();
}

// ---- Schema location ----------------------------------------------------------------------

namespace {
bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The location that a schemaLocation value ("namespace location" pairs separated by white
// space) gives for the namespace; empty when no pair names it.
STRING locationFor(const STRING& pairs, const STRING& namespaceUri)
{
    ArrayOfStrings words;
    const int length = pairs.getLength();
    for (int i = 0; i < length;) {
        if (isXmlSpace(pairs.charAt(i))) {
            ++i;
            continue;
        }
        int end = i;
        while (end < length && !isXmlSpace(pairs.charAt(end)))
            ++end;
        STRING word = pairs.subString(i, end - i);
        word.setCharSet(pairs.getCharSet()); // a piece of the same kind of text
        words.elementAt(words.size()) = word;
        i = end;
    }
    // Words at even places are namespaces, each followed by its location. For "urn:a a.xsd urn:b
    // b.xsd" and "urn:b" the match is at 2 and word 3, "b.xsd", is returned. A last word without a
    // partner is not looked at.
    for (uint32_t i = 0; i + 1 < words.size(); i += 2)
        if (words[i] == namespaceUri)
            return words[i + 1];
    return STRING();
}
} // namespace

// Looks from the node upwards for the nearest element with this prefix that gives a location. On
// success where is that element; otherwise where is null and the result empty.
STRING XmlWithAttributes::findSchemaLocation(const STRING& prefix, const XmlWithAttributes*& where) const
{
    for (const XmlWithAttributes* node = this; node; node = node->parent) {
        if (!(node->getPrefix() == prefix))
            continue;
        // The prefix of the schema instance namespace is looked up anew for each element, since
        // declarations depend on the place in the tree. With "xsi" the attributes asked for are
        // "xsi:noNamespaceSchemaLocation" and "xsi:schemaLocation".
        const STRING instancePrefix = node->getNamespacePrefix(schemaInstanceNamespace);
        STRING location = node->getAttribute(qualified(instancePrefix, "noNamespaceSchemaLocation"));
        // The pairs are read only when the first attribute gives nothing, and are searched for the
        // namespace of this element, not of the node where the walk began.
        if (location.isEmpty())
            location = locationFor(node->getAttribute(qualified(instancePrefix, "schemaLocation")), node->getNamespace());
        if (!location.isEmpty()) {
            where = node;
            return location;
        }
    }
    where = nullptr;
    return STRING();
}

} // namespace qor::xml
