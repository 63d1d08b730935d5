// The readers of the service's answers on answer elements written out here: records
// read leniently, integer results strictly, lists by their element children.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "Source/Ledra/remote/service/ledra_service.h"
#include "qor/xml/parser.h"
#include "tests/qor/support.h"

namespace {

using qor_test::bytes;

// The caller owns the document, and the elements live only as long as it does. Calls such as
// parse(...)->getRoot() inside an argument work because the temporary document lasts until the end
// of the full expression; keeping the pointer longer needs a named document.
std::unique_ptr<qor::xml::Document> parse(const std::string& text)
{
    std::istringstream input(text);
    qor::xml::Parser parser(input, "answer.xml");
    return parser.readFile(false);
}

// Unlike the describe of the service tests, this one includes owner, group and mode, so a row
// shows each field, even those the answer did not mention.
std::string describe(const ItemRecord_t& r)
{
    return std::to_string(r.id) + "," + std::to_string(r.parentID) + "," + std::to_string(r.item_type) + "," +
           bytes(r.name) + "," + bytes(r.description) + "," + std::to_string(r.ownerUser) + "," +
           std::to_string(r.ownerGroup) + "," + std::to_string(r.mode) + "," + std::to_string(r.createBy) + "," +
           std::to_string(r.createDate) + "," + std::to_string(r.modifiedDate) + "," + std::to_string(r.reservedBy);
}

// A number is read after leading whitespace up to the first character that does not belong to it:
// "12abc" gives 12, a line break followed by "+4x" gives 4, and "abc" gives 0. Elements are
// matched by the name after the prefix, and of two equal ones the first counts.
TEST(RemoteRecords, FieldsAreReadLeniently)
{
    const struct {
        const char* name;
        const char* fields;
        const char* record;
    } cases[] = {
        {"every field", "<id>7</id><parentID>1</parentID><item_type>28</item_type><name>a &amp; b</name>"
                        "<description> d </description><ownerUser>2</ownerUser><ownerGroup>-3</ownerGroup>"
                        "<mode>4</mode><createBy>5</createBy><createDate>6</createDate><modifiedDate>8</modifiedDate>"
                        "<reservedBy>9</reservedBy>",
         "7,1,28,a & b, d ,2,-3,4,5,6,8,9"},
        {"numbers up to their first other character", "<id>12abc</id><parentID>abc</parentID><mode> \n+4x</mode>",
         "12,0,0,,,0,0,4,0,0,0,0"},
        {"prefixed names", "<ns:id xmlns:ns=\"urn:x\">3</ns:id><o:name xmlns:o=\"urn:o\">n</o:name>",
         "3,0,0,n,,0,0,0,0,0,0,0"},
        {"the first of two equal fields", "<id>1</id><id>2</id><name>first</name><name>second</name>",
         "1,0,0,first,,0,0,0,0,0,0,0"},
        {"missing fields keep their value", "<!-- nothing -->", "0,0,0,,,0,0,0,0,0,0,0"},
        {"an instruction is no field", "<?id 5?><id>6</id>", "6,0,0,,,0,0,0,0,0,0,0"},
        {"unknown elements are passed over", "<other>1</other><name>x</name>", "0,0,0,x,,0,0,0,0,0,0,0"},
    };
    for (const auto& c : cases) {
        const auto document = parse(std::string("<item>") + c.fields + "</item>");
        // New for each row, so fields missing from the answer show as 0 or empty and not as
        // leftovers of the row before.
        ItemRecord_t record;
        LedraService::readItemRecord(record, document->getRoot());
        EXPECT_EQ(describe(record), c.record) << c.name;
    }

    // A field the element lacks keeps what the record held.
    ItemRecord_t held;
    held.id = 11;
    held.name = "kept";
    LedraService::readItemRecord(held, parse("<item><mode>2</mode></item>")->getRoot());
    EXPECT_EQ(describe(held), "11,0,0,kept,,0,0,2,0,0,0,0");
}

TEST(RemoteRecords, ListsHoldTheirElementChildrenInOrder)
{
    // Each element child of the list becomes a record, whatever its name or prefix, while the
    // text, the comment and the instruction are skipped. The empty last element counts too and
    // gives a record of defaults.
    const auto document = parse("<answer><!-- first --><list>text<a><id>1</id></a><!-- between --><?pi x?>"
                                "<b:v xmlns:b=\"urn:b\"><id>2</id><mimeType>text/plain</mimeType></b:v>"
                                "<c/></list></answer>");
    const qor::xml::Element* list = LedraService::findList(document->getRoot());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(bytes(list->getTag()), "list") << "the first element, not the comment";
    qor::Array<VersionRecord_t> versions;
    versions.elementAt(0).id = 99; // records are appended
    LedraService::readVersionRecords(versions, list);
    // The record put in beforehand plus three from the list. The first one read is therefore at
    // index 1.
    ASSERT_EQ(versions.size(), 4u);
    EXPECT_EQ(versions[1].id, 1);
    EXPECT_EQ(versions[2].id, 2);
    EXPECT_EQ(bytes(versions[2].mimeType), "text/plain");
    EXPECT_EQ(versions[3].id, 0);

    qor::Array<UserRecord_t> users;
    // A null list adds nothing, so the result of an operation that returned no list can be passed
    // on unchecked.
    LedraService::readUserRecords(users, nullptr);
    LedraService::readUserRecords(users, parse("<users/>")->getRoot());
    EXPECT_EQ(users.size(), 0u);
    // Comments and text alone do not make a list: without an element child there is nothing to
    // return.
    EXPECT_EQ(LedraService::findList(parse("<answer><!-- c --> text </answer>")->getRoot()), nullptr);
    EXPECT_EQ(LedraService::findList(parse("<answer/>")->getRoot()), nullptr);
}

// The number is taken from the first element child or, when there is none, from the text of the
// answer itself, as in the row with 42. Unlike the record fields, a leading blank is refused.
// -2147483648 is the smallest int32_t and accepted; 2147483648 is one above the largest and
// overflows.
TEST(RemoteRecords, IntegerResultsAreStrict)
{
    const struct {
        const char* answer;
        std::string outcome;
    } cases[] = {
        {"<r><result>-1</result></r>", "-1"},
        {"<r><result>+5</result></r>", "5"},
        {"<r>42</r>", "42"},
        {"<r><!-- c --><?pi?><result>3</result></r>", "3"},
        {"<r><result>-2147483648</result></r>", "-2147483648"},
        {"<r><result>OK</result></r>", "BadNumericFormatError: Bad Numeric Format: OK"},
        {"<r><result> 5</result></r>", "BadNumericFormatError: Bad Numeric Format: 5"},
        {"<r><result/></r>", "BadNumericFormatError: Bad Numeric Format"},
        {"<r/>", "BadNumericFormatError: Bad Numeric Format"},
        {"<r><result>99999999999</result></r>", "IntegerOverflowError: Integer Overflow: 99999999999"},
        {"<r><result>2147483648</result></r>", "IntegerOverflowError: Integer Overflow: 2147483648"},
    };
    for (const auto& c : cases) {
        const auto document = parse(c.answer);
        int32_t value = 0;
        const std::string said =
            qor_test::outcome([&] { value = LedraService::readIntegerResult(document->getRoot()); });
        // After "ok" the number is compared, otherwise the wording of the exception.
        EXPECT_EQ(said == "ok" ? std::to_string(value) : said, c.outcome) << c.answer;
    }

    // A NUL byte, which the parser never leaves in a text, does not end the number early.
    qor::xml::Any answer("r");
    // The literal is split because "\07" would be read as one octal escape. Together with the
    // length of 3 this gives the characters 5, NUL and 7, which must be refused and not read as 5.
    answer.addObject(new qor::xml::PCData(qor_test::withBytes(std::string("5\0" "7", 3), qor::STRING::asciiCharSet)), true);
    EXPECT_EQ(qor_test::outcome([&] { LedraService::readIntegerResult(&answer); }),
              "BadNumericFormatError: Bad Numeric Format: 5");
}

} // namespace
