/*
 * Answers look-ups on a table's descriptor arrays and guards their limits. Field numbers tie the
 * arrays together: indexes, validity checks and references hold numbers, which count from 1 into
 * the field array. The look-ups scan in array order and return pointers into the arrays, not
 * copies. Key fields and field pairs are added one at a time with a test for room, and validate
 * tests the numbers once the arrays are filled.
 */
#include "qor/vcl/table_schema.h"

#include "qor/vcl/errors.h"

namespace qor::vcl {

namespace {

bool sameName(const STRING& a, const STRING& b) { return CI_STRING(a) == b; }

// The first element of the array whose name matches, or null.
template <class Record>
const Record* findNamed(const Array<Record>& records, const STRING& name)
{
    for (uint32_t i = 0; i < records.size(); ++i)
        if (sameName(records[i].name, name))
            return &records[i];
    return nullptr;
}

// Numbers start at 1, so 0 names no field: with 3 fields, 1 to 3 pass, 0 and 4 fail.
bool namesAField(uint32_t fieldNumber, uint32_t fieldCount) { return fieldNumber >= 1 && fieldNumber <= fieldCount; }

} // namespace

const FieldDesc* TableSchema::findField(const STRING& fieldName) const { return findNamed(fields, fieldName); }

FieldDesc* TableSchema::findField(const STRING& fieldName)
{
    // This object is not const, so the const that the shared look-up adds may be cast away again.
    return const_cast<FieldDesc*>(static_cast<const TableSchema*>(this)->findField(fieldName));
}

const IndexDesc* TableSchema::findIndex(const STRING& indexName) const { return findNamed(indexes, indexName); }

const ReferenceDesc* TableSchema::findReference(const STRING& referenceName) const
{
    return findNamed(references, referenceName);
}

const IndexDesc* TableSchema::getPrimaryIndex() const
{
    for (uint32_t i = 0; i < indexes.size(); ++i)
        if (indexes[i].primary)
            return &indexes[i];
    return nullptr;
}

const FieldDesc* TableSchema::fieldAt(uint32_t fieldNumber) const
{
    return namesAField(fieldNumber, fields.size()) ? &fields[fieldNumber - 1] : nullptr;
}

const ValidityDesc* TableSchema::findValidity(const STRING& fieldName) const
{
    for (uint32_t i = 0; i < validityChecks.size(); ++i) {
        // Null for a number out of range, which the test below skips, so the search also works on
        // a table that would not pass validate.
        const FieldDesc* field = fieldAt(validityChecks[i].fieldNumber);
        if (field && sameName(field->name, fieldName))
            return &validityChecks[i];
    }
    return nullptr;
}

void TableSchema::getReferencedTables(Array<STRING>& list, int type) const
{
    list.clear();
    for (uint32_t i = 0; i < references.size(); ++i)
        if (references[i].type == type)
            list.elementAt(list.size()) = tableBaseName(references[i].referencedTable);
}

STRING TableSchema::getFileName() const
{
    if (CI_STRING(tableType) == "DBASE")
        return name + ".DBF";
    return name;
}

void TableSchema::addKeyField(IndexDesc& index, uint16_t fieldNumber) const
{
    // keyCount is both the number of fields held and the next free slot, so the test has to come
    // before the write.
    if (index.keyCount >= maxKeyFields)
        throw BadSchemaError(name);
    index.keyFields[index.keyCount++] = fieldNumber;
}

void TableSchema::addFieldPair(ReferenceDesc& reference, uint16_t thisField, uint16_t otherField) const
{
    if (reference.pairCount >= maxKeyFields)
        throw BadSchemaError(name);
    reference.thisFields[reference.pairCount] = thisField;
    reference.otherFields[reference.pairCount] = otherField;
    ++reference.pairCount;
}

void TableSchema::validate() const
{
    const uint32_t count = fields.size();
    bool valid = true;
    // Tests the range only; fieldAt goes by the position in the array, not by this number.
    for (uint32_t i = 0; i < count; ++i)
        valid = valid && namesAField(fields[i].fieldNumber, count);
    for (uint32_t i = 0; i < indexes.size(); ++i)
        for (uint16_t k = 0; k < indexes[i].keyCount; ++k)
            valid = valid && namesAField(indexes[i].keyFields[k], count);
    for (uint32_t i = 0; i < validityChecks.size(); ++i)
        valid = valid && namesAField(validityChecks[i].fieldNumber, count);
    // The other side's numbers count in the referenced table, which is not at hand here, so only
    // thisFields is tested.
    for (uint32_t i = 0; i < references.size(); ++i)
        for (uint16_t k = 0; k < references[i].pairCount; ++k)
            valid = valid && namesAField(references[i].thisFields[k], count);
    if (!valid)
        throw BadSchemaError(name);
}

STRING tableBaseName(const STRING& text)
{
    // The path goes first, so that a dot in a directory name is not taken for the extension:
    // "/a.b/ITEM" gives "ITEM".
    STRING base = text.subString(text.searchCharBackwards('/') + 1, text.getLength());
    int dot = base.searchCharBackwards('.');
    return dot < 0 ? base : base.leftString(dot);
}

} // namespace qor::vcl
