// A remote file's version list against the test service on loopback, in New York: the
// rows in the answer's order with the service's UTC seconds shown as local time, no
// answer as "Illegal result" with an empty list, a Fault as "faultstring: detail", an
// edited row sent with sUpdateVersion, and a delete that reads the list again.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "Source/Ledra/client/files/remote_versions.h"
#include "Source/Ledra/remote/service/ledra_service.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "qor/vcl/qt_text.h"
#include "tests/qor/support.h"
#include "tests/support/remote_service.h"

namespace {

using remote_test::ServiceOptions;
using remote_test::TestService;
using Field = RemoteVersionList::Field;

// The service's clock stands at this moment and the three versions' modified times are counted
// back from it, so the tests can write the expected local times as plain numbers.
constexpr int serviceTime = 1700000000; // 2023-11-14 22:13:20 UTC, 17:13:20 in New York

// The process's time zone for a scope.
class ZoneScope {
public:
    // The old value is copied into a string before setenv, which may invalidate the pointer getenv
    // returned. tzset then makes the C library take up the new zone. The change holds for the
    // whole process, not just for this thread.
    explicit ZoneScope(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            before = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // A variable that was not set is removed again, not set to an empty text, since an empty TZ is
    // a setting of its own.
    ~ZoneScope()
    {
        if (before)
            ::setenv("TZ", before->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    std::optional<std::string> before;
};

// Expected dates run through the program's own conversion and formatting, so the tests pin the
// moment and not the way a date is written.
std::string dateText(const qor::vcl::LocalDateTime& local) { return qor_test::bytes(itemDateText(itemDateOf(local))); }

class RemoteVersions : public ::testing::Test {
protected:
    static ServiceOptions fixedClock()
    {
        ServiceOptions options;
        options.time = serviceTime;
        return options;
    }
    void SetUp() override
    {
        ItemRecord_t file;
        file.parentID = 1;
        file.item_type = RemoteItemType::file;
        file.name = "f.txt";
        file.ownerUser = 1;
        client.sUpdateItem(file);
        // Read after sUpdateItem, because the new file's id comes back in the record passed to it.
        fileId = file.id;
        for (int i = 1; i <= 3; ++i) {
            const std::string content = "v" + std::to_string(i);
            qor::ArrayOfData data;
            data.addElements(content.data(), static_cast<uint32_t>(content.size()));
            // Each version is one hour older than the one before: version 1 gets 1699996400, which
            // is 16:13:20 in New York, and version 3 gets 14:13:20.
            client.sAddVersion(fileId, "text/plain", ("about " + std::to_string(i)).c_str(), data,
                               serviceTime - 3600 * i);
        }
    }
    // The order of these members matters. The zone is set before the service starts and restored
    // after it has gone, and the client needs the running service for its URL.
    const ZoneScope newYork{"America/New_York"};
    TestService service{fixedClock()};
    LedraService client{service.wsdlUrl().c_str(), "", ""};
    int32_t fileId = 0;
};

TEST_F(RemoteVersions, TheServicesSecondsAreLocalCalendarTime)
{
    // New York is five hours behind UTC in November, so 22:13:20 becomes 17:13:20.
    EXPECT_EQ(localTimeOfRemoteSeconds(serviceTime), (qor::vcl::LocalDateTime{2023, 11, 14, 17, 13, 20, 0}));
    // Summer time: four hours behind.
    EXPECT_EQ(localTimeOfRemoteSeconds(1690000000), (qor::vcl::LocalDateTime{2023, 7, 22, 0, 26, 40, 0}));
}

TEST_F(RemoteVersions, RowsComeInTheAnswersOrderWithLocalTimes)
{
    RemoteVersionList versions(client, fileId);
    versions.load();
    ASSERT_EQ(versions.model.rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const auto at = [&](Field field) { return versions.model.index(row, field).data().toString().toStdString(); };
        EXPECT_EQ(at(Field::ID), std::to_string(row + 1));
        EXPECT_EQ(at(Field::itemID), std::to_string(fileId));
        EXPECT_EQ(at(Field::mimeType), "text/plain");
        EXPECT_EQ(at(Field::DESCRIPTION), "about " + std::to_string(row + 1));
        EXPECT_EQ(at(Field::createDate), dateText({2023, 11, 14, 17, 13, 20, 0}));
        // Row 0 is version 1, one hour before the service's time, hence 16 - 0; row 2 shows
        // 14:13:20. The creation date is the same in the three rows because the clock stands
        // still.
        EXPECT_EQ(at(Field::modifiedDate), dateText({2023, 11, 14, 16 - row, 13, 20, 0}));
    }
    EXPECT_EQ(versions.model.headerData(Field::createDate, Qt::Horizontal).toString().toStdString(), "Creation Date");
}

TEST_F(RemoteVersions, NoAnswerIsAnIllegalResultAndLeavesTheListEmpty)
{
    RemoteVersionList versions(client, fileId);
    // This first load fills three rows, so the count of 0 below proves that a failed load drops
    // the old rows.
    versions.load();
    service.script("sGetVersions", "empty-answer");
    EXPECT_EQ(qor_test::outcome([&] { versions.load(); }), "LibraryException: Illegal result");
    EXPECT_EQ(versions.model.rowCount(), 0);
}

TEST_F(RemoteVersions, AFaultReadsFaultstringThenDetail)
{
    RemoteVersionList versions(client, fileId);
    const struct {
        const char* fields;
        const char* expected;
    } cases[] = {
        {", \"faultstring\": \"denied\", \"detail\": \"no rights\"", "LibraryException: denied: no rights"},
        {", \"faultstring\": \"denied\"", "LibraryException: denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        service.script("sGetVersions", "fault", c.fields);
        EXPECT_EQ(qor_test::outcome([&] { versions.load(); }), c.expected);
    }
}

TEST_F(RemoteVersions, AnEditedRowIsSentAndADeleteReadsTheListAgain)
{
    RemoteVersionList versions(client, fileId);
    versions.load();
    versions.model.setData(versions.model.index(1, Field::mimeType), QStringLiteral("text/csv"));
    versions.model.setData(versions.model.index(1, Field::DESCRIPTION), QStringLiteral("edited"));
    // setData changes the row in the model; update sends it. Row 1 holds version 2, which is then
    // read back from the service itself and not from the model.
    versions.update(1);
    qor::Array<VersionRecord_t> records;
    LedraService::readVersionRecords(records, client.sGetVersions(fileId, 2));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(qor_test::bytes(records[0].mimeType), "text/csv");
    EXPECT_EQ(qor_test::bytes(records[0].description), "edited");

    versions.remove(0);
    EXPECT_EQ(versions.model.rowCount(), 2);
    // Version 1 is gone, so version 2 has moved up to row 0, with the type it was given above.
    EXPECT_EQ(versions.model.index(0, Field::ID).data().toString().toStdString(), "2");
    EXPECT_EQ(versions.model.index(0, Field::mimeType).data().toString().toStdString(), "text/csv");
}

} // namespace
