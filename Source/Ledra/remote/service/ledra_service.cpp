/*
 * Turns method calls into SOAP requests and their XML answers into integers, list elements or
 * plain records. An operation is prepared first, then given its parameters, then run by execute,
 * whose answer goes to readIntegerResult or findList. The field tables of remote_records.h drive
 * both directions, so a field added to a table is sent and read without further code here. Results
 * of integer operations are parsed strictly, numbers inside records leniently.
 */
#include "Source/Ledra/remote/service/ledra_service.h"

#include <cstddef>
#include <cstring>

#include "qor/base64.h"
#include "qor/exceptions.h"
#include "qor/number_text.h"

using qor::STRING;
namespace xml = qor::xml;

namespace {

// A null node gives false, because dynamic_cast of a null pointer yields null. A Document is ruled
// out even when it also counts as a container.
bool isElement(const xml::Element* node)
{
    return dynamic_cast<const xml::XmlContainer*>(node) && !dynamic_cast<const xml::Document*>(node);
}

// The first element child of the local name, in any namespace.
const xml::Element* fieldElement(const xml::Element* record, const char* name)
{
    const uint32_t count = record->getNumObjects();
    for (uint32_t i = 0; i < count; ++i) {
        const xml::Element* child = record->getElement(i);
        if (isElement(child) && child->getLocalName() == name)
            return child;
    }
    return nullptr;
}

// The leading decimal number after white space; 0 without digits.
int32_t leadingNumber(const STRING& text)
{
    const char* p = text.getText();
    // The terminating NUL is none of the four characters, so the loop also ends on an empty or
    // blank text.
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        ++p;
    return qor::scanInteger<int32_t>(p, 10);
}

// Walks the table rather than the XML, so the order of the children does not matter and unknown
// ones are ignored. A record reused for a second read keeps its old value in any field the new
// element lacks.
template <class Record, std::size_t N>
void readRecord(Record& record, const xml::Element* element, const RecordField<Record> (&fields)[N])
{
    if (!element)
        return;
    for (const RecordField<Record>& field : fields) {
        const xml::Element* child = fieldElement(element, field.name);
        if (!child)
            continue;
        const STRING text = child->getValue(xml::plainOutput);
        // One of the two member pointers is set: numberField leaves text null and textField leaves
        // number null, so testing text picks the kind.
        if (field.text)
            record.*field.text = text;
        else
            record.*field.number = leadingNumber(text);
    }
}

template <class Record, std::size_t N>
void readRecords(qor::Array<Record>& records, const xml::Element* list, const RecordField<Record> (&fields)[N])
{
    if (!list)
        return;
    const uint32_t count = list->getNumObjects();
    for (uint32_t i = 0; i < count; ++i) {
        const xml::Element* child = list->getElement(i);
        // Asking for the element one past the end appends a fresh record: with 2 records present,
        // the next child is read into index 2 and the earlier ones stay.
        if (isElement(child))
            readRecord(records.elementAt(records.size()), child, fields);
    }
}

} // namespace

LedraService::LedraService(const STRING& wsdlAddress, const STRING& user, const STRING& password)
{
    try {
        loadWSDL(wsdlAddress, user, password);
    } catch (const qor::net::NoAuthorisationError&) {
        // Complete, without a description: the creator logs in with loadWSDL.
    }
}

// ---- Results --------------------------------------------------------------------------------

int32_t LedraService::readIntegerResult(const xml::Element* answer)
{
    STRING text;
    // A null answer counts as one without children and so ends in the error for an empty text
    // instead of a null access.
    const uint32_t count = answer ? answer->getNumObjects() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const xml::Element* child = answer->getElement(i);
        // The first node that is neither comment nor mark decides alone: a comment followed by the
        // text 7 gives 7, and what comes after is not looked at.
        if (dynamic_cast<const xml::Comment*>(child) || dynamic_cast<const xml::Mark*>(child))
            continue;
        text = child->getValue(xml::plainOutput);
        break;
    }
    if (text.isEmpty())
        throw qor::BadNumericFormatError();
    if (std::strlen(text.getText()) != static_cast<std::size_t>(text.getLength()))
        throw qor::BadNumericFormatError(text); // a NUL byte would end the number early
    return qor::textToNumber<int32_t>(text.getText(), 10);
}

// An answer that is null or holds no element gives null, which the record readers treat like an
// empty list. A caller that must tell the two apart has to test the pointer before reading.
xml::Element* LedraService::findList(const xml::Element* answer)
{
    const uint32_t count = answer ? answer->getNumObjects() : 0;
    for (uint32_t i = 0; i < count; ++i)
        if (isElement(answer->getElement(i)))
            return answer->getElement(i);
    return nullptr;
}

// The table named in each of these wrappers has to match the record type, as the template deduces
// both the type and the field count from it.
void LedraService::readUserRecords(qor::Array<UserRecord_t>& records, const xml::Element* list)
{
    readRecords(records, list, userFields);
}
void LedraService::readItemRecords(qor::Array<ItemRecord_t>& records, const xml::Element* list)
{
    readRecords(records, list, itemFields);
}
void LedraService::readVersionRecords(qor::Array<VersionRecord_t>& records, const xml::Element* list)
{
    readRecords(records, list, versionFields);
}
void LedraService::readUserRecord(UserRecord_t& record, const xml::Element* element)
{
    readRecord(record, element, userFields);
}
void LedraService::readItemRecord(ItemRecord_t& record, const xml::Element* element)
{
    readRecord(record, element, itemFields);
}
void LedraService::readVersionRecord(VersionRecord_t& record, const xml::Element* element)
{
    readRecord(record, element, versionFields);
}

// ---- Requests -------------------------------------------------------------------------------

namespace {

// Gives every field its own path below the parent element, such as "itemData/parentID". Zeros and
// empty texts are passed on too, so the caller has to fill the whole record, not just the fields
// that changed.
template <class Record, std::size_t N>
void setRecord(qor::net::SoapRequest& request, const char* element, const Record& record,
               const RecordField<Record> (&fields)[N])
{
    for (const RecordField<Record>& field : fields) {
        const STRING path = STRING(element) + "/" + field.name;
        request.setParameter(path.getText(), field.text ? record.*field.text : qor::formatNumber(record.*field.number));
    }
}

} // namespace

// operationElement is inherited; every operation here runs prepareOperation, directly or through
// prepareWith, before it comes to this call.
xml::Element* LedraService::execute() { return executeOperation(operationElement); }

void LedraService::setNumber(const char* path, int32_t value) { setParameter(path, qor::formatNumber(value)); }

void LedraService::prepareWith(const char* operation, const char* path, int32_t value)
{
    prepareOperation(operation);
    setNumber(path, value);
}

// Serves the item operations whose requests differ in nothing but the operation's name.
int32_t LedraService::integerCall(const char* operation, int32_t itemId)
{
    prepareWith(operation, "itemID", itemId);
    return readIntegerResult(execute());
}

xml::Element* LedraService::sGetUserTable()
{
    prepareOperation("sGetUserTable");
    return findList(execute());
}

// Unlike sUpdateItem, this leaves the record's id alone, so the caller has to take the id from the
// result.
int32_t LedraService::sUpdateUser(const UserRecord_t& user)
{
    prepareOperation("sUpdateUser");
    setRecord(*this, "theUser", user, userFields);
    return readIntegerResult(execute());
}

int32_t LedraService::sDeleteUser(int32_t userId)
{
    prepareWith("sDeleteUser", "theUserID", userId);
    return readIntegerResult(execute());
}

xml::Element* LedraService::sGetItemContent(int32_t folderId)
{
    prepareWith("sGetItemContent", "itemID", folderId);
    return findList(execute());
}

int32_t LedraService::sUpdateItem(ItemRecord_t& item)
{
    prepareOperation("sUpdateItem");
    setRecord(*this, "itemData", item, itemFields);
    // The record is touched only after the answer has been parsed, so an exception leaves it as it
    // was. A record with id 0 answered by 57 gets id 57; an answer of 0 is returned but does not
    // overwrite the id.
    const int32_t id = readIntegerResult(execute());
    if (id != 0)
        item.id = id;
    return id;
}

int32_t LedraService::sDeleteItem(int32_t itemId) { return integerCall("sDeleteItem", itemId); }

int32_t LedraService::sAddVersion(int32_t itemId, const STRING& mimeType, const STRING& description,
                                  const qor::ArrayOfData& content, int32_t modTime)
{
    prepareWith("sAddVersion", "itemID", itemId);
    setParameter("mimeType", mimeType);
    setParameter("description", description);
    // Base64 needs 4 characters for 3 bytes, so 3,000,000 bytes of content become about 4,000,000
    // characters, held in memory beside the content itself.
    setParameter("encodedData", qor::encodeBase64(content));
    setNumber("modTime", modTime);
    return readIntegerResult(execute());
}

// Both ids are int32_t, as are both texts STRINGs, so arguments in the wrong order compile without
// complaint.
int32_t LedraService::sUpdateVersion(int32_t itemId, int32_t versionId, const STRING& mimeType,
                                     const STRING& description)
{
    prepareWith("sUpdateVersion", "itemID", itemId);
    setNumber("versionID", versionId);
    setParameter("mimeType", mimeType);
    setParameter("description", description);
    return readIntegerResult(execute());
}

int32_t LedraService::sDeleteVersion(int32_t itemId, int32_t versionId)
{
    prepareWith("sDeleteVersion", "itemID", itemId);
    setNumber("versionID", versionId);
    return readIntegerResult(execute());
}

xml::Element* LedraService::sGetVersions(int32_t itemId, int32_t versionId)
{
    prepareWith("sGetVersions", "itemID", itemId);
    setNumber("versionID", versionId);
    return findList(execute());
}

// The reservation calls send only the item's id; the user they act for follows from the login this
// object carries.
int32_t LedraService::sCanReserve(int32_t itemId) { return integerCall("sCanReserve", itemId); }
int32_t LedraService::sCanUnreserve(int32_t itemId) { return integerCall("sCanUnreserve", itemId); }
int32_t LedraService::sReserve(int32_t itemId) { return integerCall("sReserve", itemId); }
int32_t LedraService::sUnreserve(int32_t itemId) { return integerCall("sUnreserve", itemId); }
