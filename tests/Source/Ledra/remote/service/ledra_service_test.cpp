// LedraService against the test service (tests/support/ledra_service.py) on loopback:
// what goes over the wire for each operation, the login, the results and records as
// the service answers them, its misbehaviour, and TLS.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Source/Ledra/remote/service/ledra_service.h"
#include "qor/base64.h"
#include "qor/xml/parser.h"
#include "tests/qor/xml/node_test_support.h"
#include "tests/support/remote_service.h"

namespace {

using qor::STRING;
using qor::net::SoapRequest;
using qor_test::bytes;
using remote_test::LoggedRequest;
using remote_test::requestElement;
using remote_test::ServiceOptions;
using remote_test::TestService;

// The clock value handed to the service through fixedClock. ListsComeBackAsRecords writes the same
// number out in its expected strings, so the two have to change together.
constexpr int serviceTime = 1700000000;

// "ok", the library exception as "<Class>: <message>", or "Fault: <faultstring>".
template <class Work>
std::string outcomeOf(Work&& work)
{
    // qor_test::outcome words the library's own exceptions; a SoapException passes through it and
    // is caught here, so one string comparison covers success, library errors and Faults.
    try {
        return qor_test::outcome(std::forward<Work>(work));
    } catch (const SoapRequest::SoapException& fault) {
        // The actor is added only when the Fault names one: "busy" from "queue" gives "Fault: busy
        // actor queue", while an empty fault string leaves just "Fault: " with its trailing blank.
        return "Fault: " + bytes(fault.faultstring) + (fault.faultactor.isEmpty() ? "" : " actor " + bytes(fault.faultactor));
    }
}

qor::ArrayOfData bytesOf(const std::string& text)
{
    qor::ArrayOfData data;
    // The length goes along with the pointer, so a NUL inside the text counts as content and does
    // not end it: "two\0bytes" is added as nine bytes.
    data.addElements(text.data(), static_cast<uint32_t>(text.size()));
    return data;
}

// Leaves the id at its default 0, with which sUpdateItem stores a new item and answers the id it
// got. Fields not set here keep their defaults until a test fills them.
ItemRecord_t newItem(int32_t parent, int32_t type, const char* name)
{
    ItemRecord_t item;
    item.parentID = parent;
    item.item_type = type;
    item.name = name;
    item.ownerUser = 1;
    return item;
}

// Joins nine fields with colons. ownerUser, ownerGroup and mode are left out, so a comparison
// through this text says nothing about them. An empty description leaves two colons side by side,
// as in "2:1:0:b::1:1700000000:1700000000:0" for folder "b".
std::string describe(const ItemRecord_t& r)
{
    return std::to_string(r.id) + ":" + std::to_string(r.parentID) + ":" + std::to_string(r.item_type) + ":" +
           bytes(r.name) + ":" + bytes(r.description) + ":" + std::to_string(r.createBy) + ":" +
           std::to_string(r.createDate) + ":" + std::to_string(r.modifiedDate) + ":" + std::to_string(r.reservedBy);
}

// The counterpart for versions: "1:2:text/plain:v0:100" is version 1 of item 2 with description
// "v0" and time 100.
std::string describe(const VersionRecord_t& r)
{
    return std::to_string(r.id) + ":" + std::to_string(r.itemID) + ":" + bytes(r.mimeType) + ":" +
           bytes(r.description) + ":" + std::to_string(r.modifiedDate);
}

// The record type selects the describe overload. One blank parts the entries and an empty array
// gives "", so a missing list and an empty one look alike here; tests that care compare the
// pointer as well.
template <class Record>
std::string describeAll(const qor::Array<Record>& records)
{
    std::string out;
    for (uint32_t i = 0; i < records.size(); ++i)
        out += (i ? " " : "") + describe(records[i]);
    return out;
}

// The body of an answer to a plain GET through the service object; "status <n>" for
// another status than 200, "none" when no answer was read.
std::string download(LedraService& client, const std::string& url)
{
    // Returning on 0 keeps the cache lookup below to requests that were answered.
    if (client.sendRequest("GET", url.c_str(), 10240, nullptr, nullptr, 0) == 0)
        return "none";
    // The answer is picked up from the object's responseCache under its URL, so the key has to be
    // the very string that was requested.
    const qor::net::HTTPclientResponse& entry = client.responseCache[qor::CI_STRING(url.c_str())];
    if (entry.status != 200)
        return "status " + std::to_string(entry.status);
    // Built from pointer and size because a downloaded body may hold NUL bytes, as the second
    // version in VersionsComeOldestFirstAndDownloadByTheirIds does.
    return std::string(entry.body.getStorage(), entry.body.size());
}

// Gives each test its own service and a client without a login. Ids are therefore predictable:
// user 1 and item 1 exist from the start, and the first user or item a test stores gets id 2.
class RemoteService : public ::testing::Test {
protected:
    explicit RemoteService(ServiceOptions options = fixedClock()) : service(options) {}
    static ServiceOptions fixedClock()
    {
        ServiceOptions options;
        options.time = serviceTime;
        return options;
    }
    // The outcome expected when an answer cannot be used as the result of an operation; the
    // message carries the address the description was loaded from.
    std::string bad() const { return "BadOperationError: Bad SOAP Operation: " + service.wsdlUrl(); }

    // Has to stay declared before client: members are initialised in declaration order, and the
    // client's initialiser asks the service for its address. Destruction runs the other way round,
    // so the client goes first.
    TestService service;
    LedraService client{service.wsdlUrl().c_str(), "", ""};
};

// ---- The wire -------------------------------------------------------------------------------

TEST_F(RemoteService, EachOperationSendsItsParametersInOrder)
{
    UserRecord_t user;
    user.nachname = "Roe";
    user.email = "roe@example.test";
    user.password = "pw";
    user.guest = "X";
    user.administrator = "X";
    ItemRecord_t item = newItem(1, RemoteItemType::file, "a.txt");
    item.description = "d";
    item.ownerGroup = -3;
    item.mode = 7;
    item.createDate = -1;
    item.modifiedDate = 5;
    // requestElement writes an element as its name, its attributes in braces and its children in
    // parentheses. This is the attribute part that each operation element shares.
    const std::string ns = "{xmlns=urn:LedraService}";
    // A field with text shows it in quotes, while an empty one such as vorname is still sent and
    // appears as its bare name. The id of 0 belongs to a user not stored yet.
    const std::string userFields = "(id(\"0\"),nachname(\"Roe\"),vorname,strasse,postfach,land,plz,ort,"
                                   "email(\"roe@example.test\"),password(\"pw\"),guest(\"X\"),loginEnabled,"
                                   "administrator(\"X\"),is_group)";
    const std::string itemFields = "(id(\"0\"),parentID(\"1\"),item_type(\"1\"),name(\"a.txt\"),description(\"d\"),"
                                   "ownerUser(\"1\"),ownerGroup(\"-3\"),mode(\"7\"),createBy(\"0\"),createDate(\"-1\"),"
                                   "modifiedDate(\"5\"),reservedBy(\"0\"))";
    // The rows run in order against one service and build on each other: sUpdateItem stores item
    // 2, sAddVersion gives it version 1, sReserve must come before sCanUnreserve, and the
    // deletions come last. The expected texts are put together before the first call, so they hold
    // id 0 even though sUpdateItem later writes 2 into the item.
    const struct {
        const char* operation;
        std::function<void()> call;
        std::string request;
        // Whether a SOAPAction header is expected. Where it is false the header must be absent
        // altogether, not merely empty.
        bool withAction;
    } cases[] = {
        {"sGetUserTable", [&] { client.sGetUserTable(); }, "sGetUserTable" + ns, true},
        {"sUpdateUser", [&] { EXPECT_EQ(client.sUpdateUser(user), 2); }, "sUpdateUser" + ns + "(theUser" + userFields + ")",
         true},
        {"sDeleteUser", [&] { EXPECT_EQ(client.sDeleteUser(2), 1); }, "sDeleteUser" + ns + "(theUserID(\"2\"))", true},
        {"sUpdateItem", [&] { EXPECT_EQ(client.sUpdateItem(item), 2); }, "sUpdateItem" + ns + "(itemData" + itemFields + ")",
         true},
        {"sGetItemContent", [&] { client.sGetItemContent(1); }, "sGetItemContent" + ns + "(itemID(\"1\"))", true},
        {"sAddVersion", [&] { EXPECT_EQ(client.sAddVersion(2, "text/plain", "", bytesOf("abc"), 1234), 1); },
         "sAddVersion" + ns + "(itemID(\"2\"),mimeType(\"text/plain\"),description,encodedData(\"YWJj\"),modTime(\"1234\"))",
         true},
        {"sUpdateVersion", [&] { EXPECT_EQ(client.sUpdateVersion(2, 1, "text/csv", "changed"), 1); },
         "sUpdateVersion" + ns + "(itemID(\"2\"),versionID(\"1\"),mimeType(\"text/csv\"),description(\"changed\"))", false},
        {"sGetVersions", [&] { client.sGetVersions(2, -1); }, "sGetVersions" + ns + "(itemID(\"2\"),versionID(\"-1\"))",
         true},
        {"sCanReserve", [&] { EXPECT_EQ(client.sCanReserve(2), 1); }, "sCanReserve" + ns + "(itemID(\"2\"))", false},
        {"sReserve", [&] { EXPECT_EQ(client.sReserve(2), 1); }, "sReserve" + ns + "(itemID(\"2\"))", false},
        {"sCanUnreserve", [&] { EXPECT_EQ(client.sCanUnreserve(2), 1); }, "sCanUnreserve" + ns + "(itemID(\"2\"))", false},
        {"sUnreserve", [&] { EXPECT_EQ(client.sUnreserve(2), 1); }, "sUnreserve" + ns + "(itemID(\"2\"))", false},
        {"sDeleteVersion", [&] { EXPECT_EQ(client.sDeleteVersion(2, 1), 1); },
         "sDeleteVersion" + ns + "(itemID(\"2\"),versionID(\"1\"))", false},
        {"sDeleteItem", [&] { EXPECT_EQ(client.sDeleteItem(2), 1); }, "sDeleteItem" + ns + "(itemID(\"2\"))", false},
    };
    for (const auto& c : cases) {
        // The service refuses a request that strays from its description with a Fault.
        EXPECT_EQ(outcomeOf(c.call), "ok") << c.operation;
        // Read directly after the call, so the last entry of the log is the request this row has
        // just sent.
        const LoggedRequest request(service.requests().back());
        EXPECT_EQ(request.requestLine, "POST /service.php HTTP/1.0") << c.operation;
        EXPECT_EQ(requestElement(request), c.request) << c.operation;
        EXPECT_EQ(request.header("Content-Type"), "text/xml") << c.operation;
        if (c.withAction)
            EXPECT_EQ(request.header("SOAPAction"), "\"urn:LedraService#" + std::string(c.operation) + "\"") << c.operation;
        else
            EXPECT_EQ(request.header("SOAPAction"), std::nullopt) << c.operation;
        EXPECT_EQ(request.header("Authorization"), std::nullopt) << c.operation;
        // rfind with position 0 can match only at the start, so this checks a prefix. The texts in
        // these rows are plain ASCII, for which iso-8859-1 is declared; the next test covers the
        // other encodings.
        EXPECT_EQ(request.body.rfind("<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n", 0), 0u) << request.body;
    }
}

// The declared encoding follows from the texts of the whole request. With the ANSI tag, 0xFC fits
// iso-8859-1, but a 0x80 in another field is the euro sign and turns the declaration into
// windows-1252. Texts tagged UTF-8 go out as UTF-8. The last two rows must end up stored
// identically.
TEST_F(RemoteService, TextsArriveInTheirOwnCharacters)
{
    const struct {
        int32_t tag;
        const char* family;
        const char* given;
        const char* declared;
        const char* stored; // as the service's JSON writes them
    } cases[] = {
        {STRING::ansiCharSet, "M\xfcller", "Ann", "iso-8859-1", "\"M\\u00fcller\", \"vorname\": \"Ann\""},
        {STRING::ansiCharSet, "M\xfcller", "\x80", "windows-1252", "\"M\\u00fcller\", \"vorname\": \"\\u20ac\""},
        {STRING::utf8CharSet, "M\xc3\xbcller", "\xe2\x82\xac", "UTF-8", "\"M\\u00fcller\", \"vorname\": \"\\u20ac\""},
    };
    for (const auto& c : cases) {
        UserRecord_t user;
        user.nachname = qor_test::tagged(c.family, c.tag);
        user.vorname = qor_test::tagged(c.given, c.tag);
        const int32_t id = client.sUpdateUser(user);
        const LoggedRequest request(service.requests().back());
        EXPECT_EQ(request.body.rfind(std::string("<?xml version=\"1.0\" encoding=\"") + c.declared + "\" ?>", 0), 0u)
            << request.body;
        // The id is part of the search text because each row stores the same family name; without
        // it a record from an earlier row could satisfy the check.
        EXPECT_NE(service.state().find("{\"id\": " + std::to_string(id) + ", \"nachname\": " + c.stored),
                  std::string::npos)
            << c.declared << ": " << service.state();
    }
}

TEST_F(RemoteService, ServiceFailuresReachTheCaller)
{
    // A Fault counts as one even when it arrives with status 200, as in the second row. Answers
    // without a usable result, including "unauthorized" and status 503, end as BadOperationError,
    // and only the one cut short is reported as no answer.
    const struct {
        const char* action;
        const char* fields;
        std::string outcome;
    } cases[] = {
        {"fault", ", \"faultstring\": \"denied\"", "Fault: denied"},
        {"fault", ", \"faultstring\": \"busy\", \"faultactor\": \"queue\", \"status\": 200", "Fault: busy actor queue"},
        {"empty-fault", "", "Fault: "},
        {"no-envelope", "", bad()},
        {"no-body", "", bad()},
        {"foreign-namespace", "", bad()},
        {"no-result", "", bad()},
        {"unauthorized", "", bad()},
        {"status", ", \"status\": 503", bad()},
        {"cut", "", "NoAnswerError: No Answer from SOAP-Server: " + service.wsdlUrl() + ": Incomplete Answer"},
    };
    for (const auto& c : cases) {
        // Only sCanReserve is scripted, so the sCanUnreserve after it gets the service's regular
        // answer: 0, since nobody holds item 1.
        service.script("sCanReserve", c.action, c.fields);
        EXPECT_EQ(outcomeOf([&] { client.sCanReserve(1); }), c.outcome) << c.action;
        EXPECT_EQ(client.sCanUnreserve(1), 0) << c.action << ": the object stays usable";
    }
    // The service's own Faults for what it does not know.
    EXPECT_EQ(outcomeOf([&] { client.sDeleteUser(99); }), "Fault: Unknown user: 99");
    EXPECT_EQ(outcomeOf([&] { client.sReserve(99); }), "Fault: Unknown item: 99");
    // Item 1 is known, but it is the folder the other tests put their items in, so asking for its
    // versions is refused with a different Fault than an unknown id.
    EXPECT_EQ(outcomeOf([&] { client.sGetVersions(1, 0); }), "Fault: Not a file: 1");

    // An answer later than the receive wait is none.
    net_test::ShortWaits waits(300);
    // The delay of one second has to stay longer than the wait set through ShortWaits, or the
    // answer would arrive in time.
    service.script("sCanReserve", "delay", ", \"seconds\": 1");
    EXPECT_EQ(outcomeOf([&] { client.sCanReserve(1); }),
              "NoAnswerError: No Answer from SOAP-Server: " + service.wsdlUrl() + ": socket: Receive failed Connection timed out");
}

// ---- Results --------------------------------------------------------------------------------

TEST_F(RemoteService, IntegerResultsAreReadStrictly)
{
    // The whole text must be a number: a leading sign is accepted, so "+5" gives 5, while "OK" and
    // an empty text are refused. 99999999999 is well formed but beyond the 2147483647 an int32_t
    // can hold, hence a separate exception.
    const struct {
        const char* action;
        const char* text;
        std::string outcome;
    } cases[] = {
        {"int", "-1", "-1"},
        {"int", "+5", "5"},
        {"int", "OK", "BadNumericFormatError: Bad Numeric Format: OK"},
        {"int", "", "BadNumericFormatError: Bad Numeric Format"},
        {"int", "99999999999", "IntegerOverflowError: Integer Overflow: 99999999999"},
        {"empty-answer", "", "BadNumericFormatError: Bad Numeric Format"},
    };
    for (const auto& c : cases) {
        service.script("sCanReserve", c.action, std::string(", \"text\": \"") + c.text + "\"");
        int32_t value = 0;
        const std::string said = outcomeOf([&] { value = client.sCanReserve(1); });
        // One column serves both kinds of row: after "ok" the number itself is compared, otherwise
        // the text of the exception.
        EXPECT_EQ(said == "ok" ? std::to_string(value) : said, c.outcome) << c.text;
    }
}

// sUpdateItem takes the record by reference and writes the answered id into it. That makes the
// second call with the same record an update, answered with 2 again, where a record still at id 0
// would be stored as another item.
TEST_F(RemoteService, AnUpdatedItemTakesTheIdTheServiceGives)
{
    ItemRecord_t folder = newItem(1, RemoteItemType::folder, "f");
    EXPECT_EQ(client.sUpdateItem(folder), 2);
    EXPECT_EQ(folder.id, 2);
    folder.name = "renamed";
    EXPECT_EQ(client.sUpdateItem(folder), 2);

    ItemRecord_t unstored = newItem(1, RemoteItemType::folder, "g");
    service.script("sUpdateItem", "int", ", \"text\": \"0\"");
    EXPECT_EQ(client.sUpdateItem(unstored), 0);
    EXPECT_EQ(unstored.id, 0) << "an answer of 0 keeps the id";
    // The same answer for a record that already has an id: it must stay 2 and not be overwritten
    // with the 0.
    service.script("sUpdateItem", "int", ", \"text\": \"0\"");
    EXPECT_EQ(client.sUpdateItem(folder), 0);
    EXPECT_EQ(folder.id, 2);
}

TEST_F(RemoteService, ListsComeBackAsRecords)
{
    // Stored as "b" and then "a", so the expected list shows that the order is that of the ids and
    // not of the names.
    for (const char* name : {"b", "a"}) {
        ItemRecord_t item = newItem(1, RemoteItemType::folder, name);
        client.sUpdateItem(item);
    }
    ItemRecord_t file = newItem(2, RemoteItemType::encryptedFile, "x.crypted");
    client.sUpdateItem(file);
    const std::string made = "2:1:0:b::1:1700000000:1700000000:0 3:1:0:a::1:1700000000:1700000000:0";

    // The array is new on each call because the reader appends. The list pointer is used up within
    // the statement, since it belongs to the answer and the next operation frees that.
    auto listed = [&](int32_t folder) {
        qor::Array<ItemRecord_t> records;
        LedraService::readItemRecords(records, client.sGetItemContent(folder));
        return describeAll(records);
    };
    EXPECT_EQ(listed(1), made);
    EXPECT_EQ(listed(2), "4:2:28:x.crypted::1:1700000000:1700000000:0");
    EXPECT_EQ(listed(3), "") << "an empty folder";
    // listed gives "" for a null pointer too, so only this check tells an empty folder from the
    // three ids below, for which there is no list at all.
    EXPECT_NE(client.sGetItemContent(3), nullptr) << "an empty folder has its list";
    EXPECT_EQ(client.sGetItemContent(-1), nullptr);
    EXPECT_EQ(client.sGetItemContent(99), nullptr);
    EXPECT_EQ(client.sGetItemContent(4), nullptr) << "a file is no folder";

    service.script("sGetItemContent", "comments");
    EXPECT_EQ(listed(1), made) << "comments are no records";
    // Unlike the scripted answers, this changes a setting of the service, so its regular answers
    // are indented from here on. The whitespace this puts between the records must not turn into
    // records.
    service.control("{\"command\": \"set\", \"pretty\": true}");
    EXPECT_EQ(listed(1), made) << "indented like compact";
    service.script("sGetItemContent", "comments");
    EXPECT_EQ(listed(1), made) << "indented with comments";

    // Records are copies: the next operation frees the answer, not them.
    qor::Array<ItemRecord_t> records;
    LedraService::readItemRecords(records, client.sGetItemContent(1));
    EXPECT_EQ(client.sCanReserve(2), 1);
    EXPECT_EQ(describeAll(records), made);

    service.script("sGetItemContent", "many", ", \"count\": 10000");
    // Without this the reader would append to the two records still held, and the count below
    // would be 10002.
    records.clear();
    LedraService::readItemRecords(records, client.sGetItemContent(1));
    // An ASSERT, because the lines after it index up to 9999. The made-up ids start at 1000, so
    // the last one is 1000 + 9999 = 10999.
    ASSERT_EQ(records.size(), 10000u);
    EXPECT_EQ(records[0].id, 1000);
    EXPECT_EQ(bytes(records[9999].name), "record 9999");
    EXPECT_EQ(records[9999].id, 10999);
}

TEST_F(RemoteService, UsersAreListedWithoutPasswords)
{
    UserRecord_t user;
    user.nachname = "Roe";
    user.email = "roe";
    user.password = "first";
    user.loginEnabled = "X";
    // The answered id goes into the record by hand, so that the second sUpdateUser changes this
    // user instead of adding another.
    user.id = client.sUpdateUser(user);
    user.vorname = "Jo";
    user.password = "";
    EXPECT_EQ(client.sUpdateUser(user), user.id);
    EXPECT_NE(service.state().find("\"email\": \"roe\", \"password\": \"first\""), std::string::npos)
        << "an empty password keeps the stored one: " << service.state();

    qor::Array<UserRecord_t> users;
    LedraService::readUserRecords(users, client.sGetUserTable());
    // The user the service starts with, "admin", and the one stored here.
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(bytes(users[0].email), "admin");
    EXPECT_EQ(bytes(users[0].administrator), "X");
    EXPECT_EQ(bytes(users[1].vorname), "Jo");
    EXPECT_EQ(bytes(users[1].loginEnabled), "X");
    // Empty although the service still holds "first", as the check on its state has just shown:
    // the list does not give passwords away.
    EXPECT_TRUE(users[1].password.isEmpty());
    EXPECT_TRUE(users[1].guest.isEmpty());
}

TEST_F(RemoteService, VersionsComeOldestFirstAndDownloadByTheirIds)
{
    ItemRecord_t file = newItem(1, RemoteItemType::file, "f.txt");
    client.sUpdateItem(file);
    // The length of 9 is needed for the second text: built from the literal alone, the string
    // would end at the NUL after "two".
    const std::string contents[] = {"one", std::string("two\0bytes", 9), "three"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(client.sAddVersion(file.id, "text/plain", ("v" + std::to_string(i)).c_str(), bytesOf(contents[i]), 100 + i),
                  i + 1);
    // The argument selects the versions: -1 asks for the full list, 0 for the current one, and a
    // positive number for the version with that id.
    auto versions = [&](int32_t which) {
        qor::Array<VersionRecord_t> records;
        LedraService::readVersionRecords(records, client.sGetVersions(file.id, which));
        return describeAll(records);
    };
    EXPECT_EQ(versions(-1), "1:2:text/plain:v0:100 2:2:text/plain:v1:101 3:2:text/plain:v2:102");
    EXPECT_EQ(versions(0), "3:2:text/plain:v2:102") << "the newest is the current one";
    EXPECT_EQ(versions(2), "2:2:text/plain:v1:101");
    client.sUpdateVersion(file.id, 3, "text/csv", "edited");
    // Deleting the oldest does not renumber the rest, so versions 2 and 3 keep their ids. The edit
    // before it changed type and description but left the time at 102.
    client.sDeleteVersion(file.id, 1);
    EXPECT_EQ(versions(-1), "2:2:text/plain:v1:101 3:2:text/csv:edited:102");

    // Without a versionID the address delivers the newest version, here "three"; with one it
    // delivers that version, and the deleted version 1 answers 404.
    const std::string document = service.base() + "viewDoc.php?ID=" + std::to_string(file.id);
    EXPECT_EQ(download(client, document), contents[2]);
    EXPECT_EQ(download(client, document + "&versionID=2"), contents[1]);
    EXPECT_EQ(download(client, document + "&versionID=1"), "status 404");
    EXPECT_EQ(download(client, service.base() + "viewDoc.php?ID=99"), "status 404");
    service.script("viewDoc", "cut");
    EXPECT_EQ(download(client, document), "none") << "a download cut short is none";
    service.script("viewDoc", "status", ", \"status\": 500");
    EXPECT_EQ(download(client, document), "status 500");
}

// ---- The login ------------------------------------------------------------------------------

class RemoteLogin : public ::testing::Test {
protected:
    // Each entry is "name:password". Users are numbered in this order, which the reservation test
    // relies on: anna is user 1 and bert user 2.
    static ServiceOptions twoUsers()
    {
        ServiceOptions options;
        options.logins = {"anna:secret", "bert:hidden"};
        return options;
    }
    TestService service{twoUsers()};
};

// A 401 for the description does not leave the constructor as an exception. The object exists
// without a description, refuses operations with NoAuthorisationError, and becomes usable once
// loadWSDL succeeds with a login; a failed attempt leaves it waiting.
TEST_F(RemoteLogin, AServerThatWantsALoginGivesAServiceThatWaitsForIt)
{
    LedraService client(service.wsdlUrl().c_str(), "", "");
    EXPECT_TRUE(client.needsAuthorisation);
    EXPECT_EQ(client.wsdl, nullptr);
    const std::string refused = "NoAuthorisationError: No Authorisation: " + service.wsdlUrl();
    EXPECT_EQ(outcomeOf([&] { client.sCanReserve(1); }), refused);
    EXPECT_EQ(outcomeOf([&] { client.loadWSDL(service.wsdlUrl().c_str(), "anna", "wrong"); }), refused);
    EXPECT_EQ(outcomeOf([&] { client.sGetUserTable(); }), refused);
    client.loadWSDL(service.wsdlUrl().c_str(), "anna", "secret");
    EXPECT_FALSE(client.needsAuthorisation);
    EXPECT_EQ(client.sReserve(1), 1) << "anna holds it";
    EXPECT_EQ(download(client, service.base() + "viewDoc.php?ID=1"), "status 404") << "logged in: no 401";

    const std::vector<std::string> requests = service.requests();
    // Five requests: the description without a login, with the wrong one and with the right one,
    // then sReserve and the download. The refused sCanReserve and sGetUserTable are not among
    // them, so an object waiting for its login sends nothing for an operation.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(LoggedRequest(requests[0]).header("Authorization"), std::nullopt);
    const std::string anna = "Basic " + bytes(qor::encodeBase64String("anna:secret"));
    EXPECT_EQ(LoggedRequest(requests[1]).header("Authorization"), "Basic " + bytes(qor::encodeBase64String("anna:wrong")));
    // From the accepted login on, each request carries it, the plain GET of the download included.
    for (std::size_t i = 2; i < requests.size(); ++i)
        EXPECT_EQ(LoggedRequest(requests[i]).header("Authorization"), anna) << requests[i];
}

// Two objects with different logins share one service. Whoever reserves an item blocks the other
// user's sReserve and sAddVersion until sUnreserve, and only the holder is told that the item can
// be unreserved.
TEST_F(RemoteLogin, ReservationsBelongToTheirUser)
{
    LedraService anna(service.wsdlUrl().c_str(), "anna", "secret");
    LedraService bert(service.wsdlUrl().c_str(), "bert", "hidden");
    ItemRecord_t file = newItem(1, RemoteItemType::file, "shared.txt");
    anna.sUpdateItem(file);
    EXPECT_EQ(bert.sCanReserve(file.id), 1);
    EXPECT_EQ(bert.sCanUnreserve(file.id), 0);
    EXPECT_EQ(anna.sReserve(file.id), 1);
    EXPECT_EQ(bert.sCanReserve(file.id), 0);
    EXPECT_EQ(bert.sCanUnreserve(file.id), 0);
    EXPECT_EQ(anna.sCanUnreserve(file.id), 1);
    EXPECT_EQ(outcomeOf([&] { bert.sReserve(file.id); }), "Fault: Item 2 is reserved by user 1");
    EXPECT_EQ(outcomeOf([&] { bert.sAddVersion(file.id, "text/plain", "", bytesOf("x"), 0); }),
              "Fault: Item 2 is reserved by user 1");
    EXPECT_EQ(anna.sUnreserve(file.id), 1);
    // sReserve answers the id of the user who now holds the item, so bert gets 2 where anna got 1.
    EXPECT_EQ(bert.sReserve(file.id), 2);
    qor::Array<ItemRecord_t> records;
    LedraService::readItemRecords(records, anna.sGetItemContent(1));
    ASSERT_EQ(records.size(), 1u);
    // The reservation names bert, while the creator stays anna.
    EXPECT_EQ(records[0].reservedBy, 2);
    EXPECT_EQ(records[0].createBy, 1);
}

TEST(RemoteConstruction, FailuresOtherThanA401LeaveTheConstructor)
{
    // The port comes from freePort and has no service behind it, so the connection itself fails.
    const std::string nobody = "http://127.0.0.1:" + std::to_string(net_test::freePort()) + "/service.php?wsdl";
    EXPECT_EQ(outcomeOf([&] { LedraService client(nobody.c_str(), "", ""); }),
              "NoConnectionError: No Connection To Server: " + nobody);
    TestService service;
    service.script("wsdl", "status", ", \"status\": 404");
    EXPECT_EQ(outcomeOf([&] { LedraService client(service.wsdlUrl().c_str(), "", ""); }),
              "HTTPstatusError: HTTP Failure: " + service.wsdlUrl());
    // An answer arrives, but its body is empty, which is reported as a missing description and not
    // as an HTTP failure.
    service.script("wsdl", "raw", ", \"body\": \"\"");
    EXPECT_EQ(outcomeOf([&] { LedraService client(service.wsdlUrl().c_str(), "", ""); }),
              "NoWSDLerror: No WSDL Document: " + service.wsdlUrl());
}

// With splitSchema the record types stand in a document of their own, fetched right after the
// description and without the login. That sUpdateItem then works shows the types were taken in,
// because it sends a whole record.
TEST(RemoteSchema, RecordTypesFromTheServiceIncludeGoWithoutTheLogin)
{
    ServiceOptions options;
    options.logins = {"anna:secret"};
    options.splitSchema = true;
    TestService service(options);
    LedraService client(service.wsdlUrl().c_str(), "anna", "secret");
    ItemRecord_t folder = newItem(1, RemoteItemType::folder, "f");
    EXPECT_EQ(client.sUpdateItem(folder), 2);
    const std::vector<std::string> requests = service.requests();
    ASSERT_GE(requests.size(), 2u);
    const LoggedRequest include(requests[1]);
    EXPECT_EQ(include.requestLine, "GET /types.xsd HTTP/1.0");
    EXPECT_EQ(include.header("Authorization"), std::nullopt);

    // Pointing elsewhere, the include is not fetched and the records cannot be sent.
    TestService elsewhere;
    // The options are reused with an include address on the port of another service, whose log
    // shows whether anything was fetched from there.
    options.includeUrl = "http://localhost:" + std::to_string(elsewhere.port) + "/types.xsd";
    TestService pointing(options);
    LedraService other(pointing.wsdlUrl().c_str(), "anna", "secret");
    EXPECT_EQ(outcomeOf([&] { other.sUpdateItem(folder); }), "BadOperationError: Bad SOAP Operation: " + pointing.wsdlUrl());
    // This operation takes just a number and needs no record type, so it works even though the
    // include was left out.
    EXPECT_EQ(other.sCanReserve(1), 1);
    EXPECT_TRUE(elsewhere.requests().empty());
}

// ---- TLS ------------------------------------------------------------------------------------

TEST(RemoteTls, TheWholeExchangeGoesOverTlsWithTheTestAuthority)
{
    // Declared first so that it outlives the services and clients that depend on it.
    net_test::TlsSetup tls;
    ServiceOptions options;
    options.logins = {"anna:secret"};
    options.certificate = tls.certificates.path("server-ip.pem");
    TestService service(options);
    // Makes sure the service really speaks TLS; over plain HTTP the remaining checks would pass
    // without proving anything.
    ASSERT_EQ(service.wsdlUrl().rfind("https://", 0), 0u);

    LedraService client(service.wsdlUrl().c_str(), "", "");
    // The login takes the two steps of RemoteLogin, so the 401 and the second loading of the
    // description go over TLS as well.
    ASSERT_TRUE(client.needsAuthorisation);
    client.loadWSDL(service.wsdlUrl().c_str(), "anna", "secret");
    EXPECT_EQ(bytes(client.serviceLocation), service.base() + "service.php");
    ItemRecord_t file = newItem(1, RemoteItemType::file, "secure.txt");
    client.sUpdateItem(file);
    client.sAddVersion(file.id, "text/plain", "", bytesOf("over TLS"), 0);
    EXPECT_EQ(download(client, service.base() + "viewDoc.php?ID=" + std::to_string(file.id)), "over TLS");

    // A server whose certificate comes from another authority passes no handshake.
    options.certificate = tls.certificates.path("server-foreign.pem");
    TestService foreign(options);
    EXPECT_EQ(outcomeOf([&] { LedraService refused(foreign.wsdlUrl().c_str(), "anna", "secret"); }),
              "NoConnectionError: No Connection To Server: " + foreign.wsdlUrl());
    // The handshake fails before any HTTP is sent, so neither a request nor the login reaches this
    // server.
    EXPECT_TRUE(foreign.requests().empty());
}

} // namespace
