// The local status of file items on both engines, in Europe/Berlin: the comparison of
// the local copy's date with the version's (3 seconds allowed, sizes not looked at) and
// the status text made of it, with and without a parent, a mapped folder, a local
// copy and a reservation.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/files/file_kinds.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"

namespace {

using namespace qor_test;
using qor::STRING;

// Sets a file's modification (and access) time, in seconds since 1970.
void setModified(const std::string& path, int64_t seconds, long nanoseconds = 0)
{
    const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A file whose comparison reports a difference, its dates as the test gives them: as a
// file of another kind may answer (remote files compare their own dates).
class ScriptedComparison : public THE_FILE {
public:
    using THE_FILE::THE_FILE;
    bool compareWithLocalFile(const STRING&, qor::DateTime* localDate, qor::DateTime* repositoryDate) override
    {
        *localDate = local;
        *repositoryDate = repository;
        return true;
    }
    qor::DateTime local;
    qor::DateTime repository;
};

class LocalStatusTest : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        if (IsSkipped())
            return;
        offer = newFile("Offer.doc", mapped->ID, source("offer.doc", "12345"));
        versionTime = offer->fileModifiedDate.toSeconds();
    }

    // The local copy of the offer with the content, modified seconds after the version.
    void localCopy(const std::string& content, int64_t secondsAfter, long nanoseconds = 0) const
    {
        writeBytes(local + "/Offer.doc", content);
        setModified(local + "/Offer.doc", versionTime + secondsAfter, nanoseconds);
    }

    FilePointer offer;
    int64_t versionTime = 0;
};

TEST_P(LocalStatusTest, TheComparisonAllowsThreeSecondsAndLooksAtNoSize)
{
    const struct {
        const char* name;
        int64_t apart;
        long nanoseconds;
        const char* content;
        bool differs;
    } cases[] = {
        {"the same time", 0, 0, "12345", false},
        {"another size, the same time", 0, 0, "1234567", false},
        {"3 seconds later", 3, 0, "12345", false},
        {"3.9 seconds earlier", -4, 100000000, "12345", false},
        {"4 seconds later", 4, 0, "12345", true},
        {"4 seconds earlier", -4, 0, "12345", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        localCopy(c.content, c.apart, c.nanoseconds);
        qor::DateTime localDate;
        qor::DateTime repositoryDate;
        EXPECT_EQ(offer->compareWithLocalFile((local + "/Offer.doc").c_str(), &localDate, &repositoryDate), c.differs);
        EXPECT_EQ(localDate.toSeconds(), versionTime + c.apart);
        EXPECT_EQ(repositoryDate.toSeconds(), versionTime);
    }
    // Nothing there: different, the dates untouched; null out-values are fine.
    qor::DateTime untouched(qor::Date(1, 2, 2003), qor::Time(4, 5, 6), 0);
    EXPECT_TRUE(offer->compareWithLocalFile((local + "/missing.doc").c_str(), &untouched, nullptr));
    EXPECT_EQ(untouched.toSeconds(), qor::DateTime(qor::Date(1, 2, 2003), qor::Time(4, 5, 6), 0).toSeconds());
    localCopy("12345", 10);
    EXPECT_TRUE(offer->compareWithLocalFile((local + "/Offer.doc").c_str(), nullptr, nullptr));
}

TEST_P(LocalStatusTest, TheStatusOfTheLocalCopy)
{
    const struct {
        const char* name;
        bool copy;           // a local copy there
        int64_t secondsAfter; // its time after the version's
        bool reserved;
        const char* status;
    } cases[] = {
        {"missing", false, 0, false, "missing"},
        {"missing while reserved", false, 0, true, "missing"},
        {"newer", true, 10, false, "newer"},
        {"older", true, -10, false, "older"},
        {"newer while reserved", true, 10, true, "newer"},
        {"the same", true, 1, false, "OK"},
        {"the same while reserved", true, 0, true, "reserved"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(local + "/Offer.doc");
        if (c.copy)
            localCopy("another size", c.secondsAfter);
        offer->reservedBy = c.reserved ? 1 : 0;
        EXPECT_EQ(bytes(offer->getLocalStatus(true)), c.status);
        EXPECT_EQ(bytes(offer->localStatus), c.status) << "cached";
    }
    // Without refresh the cached text stands while there is one.
    std::filesystem::remove(local + "/Offer.doc");
    EXPECT_EQ(bytes(offer->getLocalStatus(false)), "reserved");
    offer->localStatus = STRING();
    EXPECT_EQ(bytes(offer->getLocalStatus(false)), "missing") << "worked out when there is none";
}

TEST_P(LocalStatusTest, WithoutAParentOrALocalPathTheStatusSaysSo)
{
    const ItemPointer plain = store(ItemKind::folder, "Plain");
    const FilePointer unmapped = newFile("Memo.doc", plain->ID, source("memo.doc", "m"));
    unmapped->localStatus = STRING();
    EXPECT_EQ(bytes(unmapped->getLocalStatus(true)), "") << "no local path: nothing to say";
    unmapped->localStatus = "older";
    EXPECT_EQ(bytes(unmapped->getLocalStatus(true)), "older") << "the text stays as it was";

    unmapped->PARENTID = -1;
    EXPECT_EQ(bytes(unmapped->getLocalStatus(true)), "-");
}

TEST_P(LocalStatusTest, ADifferenceWithinTheSameSecondCountsAsOlder)
{
    const qor::SharedObjectPointer<ScriptedComparison> held(
        new ScriptedComparison(findFactory(ItemKind::file), 0, FACTORY_FILE::kindFlags));
    ScriptedComparison& file = *held;
    file.setName("Offer.doc");
    file.PARENTID = mapped->ID;
    localCopy("12345", 0);
    const qor::DateTime base(qor::Date(3, 4, 2021), qor::Time(10, 20, 30), 0);
    const struct {
        const char* name;
        qor::DateTime local;
        const char* status;
    } cases[] = {
        {"the same second", base, "older"},
        {"a day later, earlier in the day", qor::DateTime(qor::Date(4, 4, 2021), qor::Time(9, 0, 0), 0), "newer"},
        {"the same day, a second later", qor::DateTime(qor::Date(3, 4, 2021), qor::Time(10, 20, 31), 0), "newer"},
        {"a day earlier, later in the day", qor::DateTime(qor::Date(2, 4, 2021), qor::Time(23, 0, 0), 0), "older"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        file.local = c.local;
        file.repository = base;
        EXPECT_EQ(bytes(file.getLocalStatus(true)), c.status);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, LocalStatusTest, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
