#pragma once
// LedraService: the client's proxy of one remote repository server, a SOAP client
// (qor/net/soap_request.h) with the service's fourteen operations and the readers of
// their records. The service publishes its description at the server URL followed by
// "service.php?wsdl"; the content of a stored version comes back by a plain GET of
// "viewDoc.php?ID=<item>[&versionID=<version>]" on the same object, which carries the
// login.
//
// Each operation prepares its request, sets its parameters in the order of the service
// ("%d" numbers, texts as they stand, a record's fields as the children of one element
// in record order), posts it and reads the result:
//   - an integer operation answers the strict number of the answer element's first
//     child: BadNumericFormatError ("Bad Numeric Format" alone for an empty text, with
//     the text otherwise), IntegerOverflowError beyond int32. It is read after the
//     exchange, so the service may have done what was asked.
//   - a list operation answers the list element: the answer element's first element
//     child, null when it has none. It belongs to the last answer and is gone with the
//     next operation on the object: read the records at once.
// The SOAP client's failures reach the caller unchanged; nothing is retried and the
// object stays usable.
//
// Records are element children of the list, whatever their names (text, comments and
// instructions between them are none); a record's fields are its first children of
// the field's local name in any namespace, numbers read leniently (the leading decimal
// number, 0 without one), missing fields left as they were.

#include <cstdint>

#include "Source/Ledra/remote/service/remote_records.h"
#include "qor/array.h"
#include "qor/net/soap_request.h"
#include "qor/string.h"
#include "qor/xml/node.h"

class LedraService : public qor::net::SoapRequest {
public:
    // Loads the description. A server that answers 401 leaves a complete object that
    // needs authorisation (every operation fails with NoAuthorisationError until a
    // loadWSDL with an accepted login); every other failure of the load leaves the
    // constructor.
    LedraService(const qor::STRING& wsdlAddress, const qor::STRING& user, const qor::STRING& password);

    qor::xml::Element* sGetUserTable();
    // The id under which the service keeps the user.
    int32_t sUpdateUser(const UserRecord_t& user);
    int32_t sDeleteUser(int32_t userId);
    // The folder's children; null when the service answers no list (an unknown folder).
    qor::xml::Element* sGetItemContent(int32_t folderId);
    // The item's id; a result other than 0 becomes the record's id.
    int32_t sUpdateItem(ItemRecord_t& item);
    int32_t sDeleteItem(int32_t itemId);
    // The whole content goes as one Base64 text; modTime in seconds since 1970 UTC.
    int32_t sAddVersion(int32_t itemId, const qor::STRING& mimeType, const qor::STRING& description,
                        const qor::ArrayOfData& content, int32_t modTime);
    int32_t sUpdateVersion(int32_t itemId, int32_t versionId, const qor::STRING& mimeType,
                           const qor::STRING& description);
    int32_t sDeleteVersion(int32_t itemId, int32_t versionId);
    // Version 0: the current version; -1: the versions of the file.
    qor::xml::Element* sGetVersions(int32_t itemId, int32_t versionId);
    // Not 0: the user of this object may reserve the item.
    int32_t sCanReserve(int32_t itemId);
    // Not 0: the user of this object holds the item's reservation.
    int32_t sCanUnreserve(int32_t itemId);
    // The reservation's holder, for reservedBy of the item's record.
    int32_t sReserve(int32_t itemId);
    int32_t sUnreserve(int32_t itemId);

    // Append one record per element child of the list; a null list adds nothing.
    static void readUserRecords(qor::Array<UserRecord_t>& records, const qor::xml::Element* list);
    static void readItemRecords(qor::Array<ItemRecord_t>& records, const qor::xml::Element* list);
    static void readVersionRecords(qor::Array<VersionRecord_t>& records, const qor::xml::Element* list);
    static void readUserRecord(UserRecord_t& record, const qor::xml::Element* element);
    static void readItemRecord(ItemRecord_t& record, const qor::xml::Element* element);
    static void readVersionRecord(VersionRecord_t& record, const qor::xml::Element* element);

    // The strict integer result of an answer element: the text of its first child
    // (comments and instructions passed over), which must be an optional sign and
    // decimal digits within int32.
    static int32_t readIntegerResult(const qor::xml::Element* answer);
    // The list element of an answer element: its first element child; null without one.
    static qor::xml::Element* findList(const qor::xml::Element* answer);

private:
    // Runs the prepared operation; the answer element.
    qor::xml::Element* execute();
    void setNumber(const char* path, int32_t value);
    // Prepares the operation with its first parameter, a number.
    void prepareWith(const char* operation, const char* path, int32_t value);
    // An integer operation whose one parameter is "itemID".
    int32_t integerCall(const char* operation, int32_t itemId);
};
