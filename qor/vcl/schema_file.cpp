// The schema description file (its format is described in qor/vcl/database_schema.h):
// the reader of a whole file and of one TABLE element, and the writer of both.

#include <climits>
#include <cstdint>
#include <memory>

#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/number_text.h"
#include "qor/vcl/database_schema.h"
#include "qor/vcl/table_schema.h"
#include "qor/xml/parser.h"

namespace qor::vcl {

namespace {

// ---- The words of the file -------------------------------------------------------------

constexpr const char* databaseTag = "DATABASE";
constexpr const char* tableTag = "TABLE";
constexpr const char* fieldTag = "FIELD";
constexpr const char* indexTag = "INDEX";
constexpr const char* validityTag = "VALIDITY";
constexpr const char* referencesTag = "REFERENCES";
// The attribute holds the name of a file with the statements, not the statements themselves.
constexpr const char* securityAttribute = "postgresSecurity";

// A two-word attribute: the first word sets it, the second is written when it is clear.
struct FlagWords {
    const char* attribute;
    const char* set;
    const char* clear;
};

constexpr FlagWords primaryWords{"primary", "PRIMARY", "SECONDARY"};
constexpr FlagWords uniqueWords{"unique", "UNIQUE", "NON-UNIQUE"};
constexpr FlagWords descendingWords{"descending", "DESC", "ASC"};
constexpr FlagWords maintainedWords{"maintained", "true", "false"};
constexpr FlagWords requiredWords{"required", "true", "false"};
constexpr FlagWords masterWords{"type", "MASTER", "DEPENDENT"}; // set: referenceMaster

// ---- Reading ---------------------------------------------------------------------------

// Whether the node is an element with exactly this tag: texts, comments and
// instructions never are, whatever their name.
bool isElement(const xml::Element* node, const char* tag)
{
    // The cast also gives null for a null node, so callers may pass on what getElement returns
    // without a test of their own.
    return dynamic_cast<const xml::XmlContainer*>(node) && node->getTag() == tag;
}

// The element children of the node with the tag, in document order.
template <class Visit>
void forEachChild(const xml::Element& parent, const char* tag, Visit&& visit)
{
    // Only direct children are visited. The FIELD elements inside an INDEX or REFERENCES element
    // are therefore not taken for fields of the table.
    const uint32_t count = parent.getNumObjects();
    for (uint32_t i = 0; i < count; ++i)
        if (isElement(parent.getElement(i), tag))
            visit(*parent.getElement(i));
}

// The first element child with the tag, or null.
const xml::Element* firstChild(const xml::Element& parent, const char* tag)
{
    const uint32_t count = parent.getNumObjects();
    for (uint32_t i = 0; i < count; ++i)
        if (isElement(parent.getElement(i), tag))
            return parent.getElement(i);
    return nullptr;
}

// The attribute's value, the name compared with case (the element's own look-up
// ignores case); empty when the element has no such attribute.
STRING attributeOf(const xml::Element& element, const char* name)
{
    // A missing attribute and an empty one look the same to the callers: numberOf refuses both,
    // and versionOf takes both as no version.
    const uint32_t count = element.getNumAttributes();
    for (uint32_t i = 0; i < count; ++i)
        if (element.getAttributeNameAt(i) == name)
            return element.getAttributeValueAt(i);
    return STRING();
}

// Only the set word gives true. The clear word, a missing attribute and any other text all read as
// false, without an error.
bool flagOf(const xml::Element& element, const FlagWords& words)
{
    return attributeOf(element, words.attribute) == words.set;
}

// A number of the file: an optional '+', then decimal digits; missing or empty gives
// "Bad Numeric Format" alone.
template <class T>
T numberOf(const STRING& text)
{
    if (text.isEmpty())
        throw BadNumericFormatError();
    return textToNumber<T>(text);
}

// The numbers of a TABLE element are all read through this overload, so 65535 is the largest that
// fits.
uint16_t numberOf(const xml::Element& element, const char* name)
{
    return numberOf<uint16_t>(attributeOf(element, name));
}

// The same conversion without the 16-bit limit, up to the largest int; -1 when the
// text is missing or empty.
int versionOf(const STRING& text)
{
    // toXml leaves out a negative version, so a description without dbVersion is written back
    // without one.
    if (text.isEmpty())
        return -1;
    const uint32_t version = numberOf<uint32_t>(text);
    // The text is read as unsigned first, so 2147483648 still converts and is then refused here,
    // before the cast could change its value.
    if (version > INT_MAX)
        throw IntegerOverflowError(text);
    return static_cast<int>(version);
}

template <class Record>
void appendRecord(Array<Record>& records, const Record& record)
{
    // Writing at the index one past the last record relies on elementAt to lengthen the array.
    records.elementAt(records.size()) = record;
}

// ---- Writing ---------------------------------------------------------------------------

// Appends the child to the parent, which owns it from then on.
xml::Element& addChild(xml::Element& parent, std::unique_ptr<xml::Any> child)
{
    // The pointer is released only after addObject has returned. Until then the unique_ptr still
    // holds the child, so an exception while adding does not lose it.
    parent.addObject(child.get(), true);
    return *child.release();
}

// A new element with the tag, appended to the parent.
xml::Element& addChild(xml::Element& parent, const char* tag)
{
    // The element is attached while still empty; callers fill in its attributes through the
    // returned reference.
    return addChild(parent, std::make_unique<xml::Any>(tag));
}

void setNumber(xml::Element& element, const char* name, uint64_t value)
{
    element.setStringAttribute(name, formatNumber(value));
}

void setFlag(xml::Element& element, const FlagWords& words, bool set)
{
    element.setStringAttribute(words.attribute, set ? words.set : words.clear);
}

} // namespace

// ---- TableSchema -----------------------------------------------------------------------

void TableSchema::readXml(const xml::Element& table)
{
    // The element replaces the former description instead of adding to it. The table's name is not
    // read here: readFile has already passed it to addDescribedTable.
    fields.clear();
    indexes.clear();
    validityChecks.clear();
    references.clear();

    forEachChild(table, fieldTag, [this](const xml::Element& element) {
        FieldDesc field;
        field.name = attributeOf(element, "name");
        // Index keys, validity checks and references name a field by this number, not by its
        // position in the file.
        field.fieldNumber = numberOf(element, "fldNum");
        field.type = numberOf(element, "type");
        field.subType = numberOf(element, "subType");
        field.unit1 = numberOf(element, "unit1");
        field.unit2 = numberOf(element, "unit2");
        appendRecord(fields, field);
    });
    forEachChild(table, indexTag, [this](const xml::Element& element) {
        IndexDesc index;
        index.name = attributeOf(element, "name");
        index.primary = flagOf(element, primaryWords);
        index.unique = flagOf(element, uniqueWords);
        index.descending = flagOf(element, descendingWords);
        index.maintained = flagOf(element, maintainedWords);
        // The order of the FIELD children becomes the order of the keys. It matters, because the
        // schema comparison matches two indexes key by key.
        forEachChild(element, fieldTag, [&](const xml::Element& key) { addKeyField(index, numberOf(key, "fldNum")); });
        appendRecord(indexes, index);
    });
    forEachChild(table, validityTag, [this](const xml::Element& element) {
        ValidityDesc check;
        check.fieldNumber = numberOf(element, "fldNum");
        check.required = flagOf(element, requiredWords);
        appendRecord(validityChecks, check);
    });
    forEachChild(table, referencesTag, [this](const xml::Element& element) {
        ReferenceDesc reference;
        reference.name = attributeOf(element, "name");
        // Any type other than MASTER, or none at all, makes the reference a dependent one.
        reference.type = flagOf(element, masterWords) ? referenceMaster : referenceDependent;
        reference.referencedTable = attributeOf(element, "refTable");
        forEachChild(element, fieldTag, [&](const xml::Element& pair) {
            // C++ leaves the order of evaluating arguments open. Reading this number first settles
            // which of two bad numbers is reported.
            const uint16_t thisField = numberOf(pair, "thisFldNum");
            addFieldPair(reference, thisField, numberOf(pair, "otherFldNum"));
        });
        appendRecord(references, reference);
    });
    // The check comes last because only now are the fields present together with the indexes,
    // validity checks and references that point to them by number.
    validate();
}

// Mirrors readXml: a tag or attribute changed here must change there too. The reader picks
// children by tag, so the order of the four blocks is free, but the order within each block is
// kept in the arrays.
std::unique_ptr<xml::Any> TableSchema::toXml() const
{
    auto table = std::make_unique<xml::Any>(tableTag);
    table->setStringAttribute("name", name);
    for (uint32_t i = 0; i < fields.size(); ++i) {
        const FieldDesc& field = fields[i];
        xml::Element& element = addChild(*table, fieldTag);
        setNumber(element, "fldNum", field.fieldNumber);
        element.setStringAttribute("name", field.name);
        setNumber(element, "type", field.type);
        setNumber(element, "subType", field.subType);
        setNumber(element, "unit1", field.unit1);
        setNumber(element, "unit2", field.unit2);
    }
    for (uint32_t i = 0; i < indexes.size(); ++i) {
        const IndexDesc& index = indexes[i];
        xml::Element& element = addChild(*table, indexTag);
        element.setStringAttribute("name", index.name);
        setFlag(element, primaryWords, index.primary);
        setFlag(element, uniqueWords, index.unique);
        setFlag(element, descendingWords, index.descending);
        setFlag(element, maintainedWords, index.maintained);
        // keyCount says how many entries of keyFields are in use, and only those are written.
        for (uint16_t k = 0; k < index.keyCount; ++k)
            setNumber(addChild(element, fieldTag), "fldNum", index.keyFields[k]);
    }
    for (uint32_t i = 0; i < validityChecks.size(); ++i) {
        xml::Element& element = addChild(*table, validityTag);
        setNumber(element, "fldNum", validityChecks[i].fieldNumber);
        setFlag(element, requiredWords, validityChecks[i].required);
    }
    for (uint32_t i = 0; i < references.size(); ++i) {
        const ReferenceDesc& reference = references[i];
        xml::Element& element = addChild(*table, referencesTag);
        element.setStringAttribute("name", reference.name);
        setFlag(element, masterWords, reference.type == referenceMaster);
        // The base name is written because the schema comparison shortens only the live side's
        // table name. The expected side, which can come from this file, has to hold the short form
        // already.
        element.setStringAttribute("refTable", tableBaseName(reference.referencedTable));
        // The two arrays belong together by position: entry k of one is paired with entry k of the
        // other.
        for (uint16_t k = 0; k < reference.pairCount; ++k) {
            xml::Element& pair = addChild(element, fieldTag);
            setNumber(pair, "thisFldNum", reference.thisFields[k]);
            setNumber(pair, "otherFldNum", reference.otherFields[k]);
        }
    }
    return table;
}

// ---- DatabaseSchema --------------------------------------------------------------------

void DatabaseSchema::readFile(const STRING& path)
{
    xml::Parser parser(path);
    // The elements used below point into this document, so it has to stay alive until the tables
    // are read.
    const std::unique_ptr<xml::Document> document = parser.readFile(false);
    // Only the first DATABASE element counts. Without one the method returns quietly and the
    // schema keeps what it held before.
    const xml::Element* database = firstChild(*document, databaseTag);
    if (!database)
        return;

    dbVersion = versionOf(attributeOf(*database, "dbVersion"));
    securityFile = attributeOf(*database, securityAttribute);
    // Cleared even when the description names no security file, so that statements from an earlier
    // read do not stay behind.
    security.clear();
    if (!securityFile.isEmpty()) {
        const std::string description = path.getText();
        const std::size_t slash = description.rfind('/');
        // The security file is looked up beside the description. For db/main.xml the slash is at
        // 2, so the folder is the first 3 characters, db/ with its slash. A path without a slash
        // gives an empty folder, and the name is used as it stands. securityFile itself stays
        // unresolved, so toXml writes it back as it was read.
        const std::string folder = slash == std::string::npos ? std::string() : description.substr(0, slash + 1);
        security = readSecurityStatements(readRegularFile((folder + securityFile.getText()).c_str()));
    }
    tables.clear();
    // Each table is first added under its name and then filled in place by its own readXml, which
    // also validates it.
    forEachChild(*database, tableTag, [this](const xml::Element& element) {
        addDescribedTable(attributeOf(element, "name")).readXml(element);
    });
    // The check of the whole database waits until the last table is in, as a reference may name a
    // table described further down.
    validate();
}

std::unique_ptr<xml::Any> DatabaseSchema::toXml() const
{
    auto database = std::make_unique<xml::Any>(databaseTag);
    // Each table builds its own element, and addChild hands it over to the database element.
    for (uint32_t i = 0; i < tables.size(); ++i)
        addChild(*database, tables[i].toXml());
    // The test also protects the cast: -1 as an unsigned 64-bit number would be written as
    // 18446744073709551615.
    if (dbVersion >= 0)
        setNumber(*database, "dbVersion", static_cast<uint64_t>(dbVersion));
    // Only the file's name goes out; the statements held in security are not written here.
    if (!securityFile.isEmpty())
        database->setStringAttribute(securityAttribute, securityFile);
    return database;
}

} // namespace qor::vcl
