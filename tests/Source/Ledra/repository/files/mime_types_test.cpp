// The MIME lookups: extensions of names, the cache, the table, the system table as
// fallback and what it adds to the table, also with two clients at once.

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "Source/Ledra/repository/files/mime_types.h"
#include "qor/vcl/query.h"
#include "tests/support/repository_databases.h"

namespace {

using namespace qor_test;

// Only the last part of the path counts: /docs.old/README has its dot in a folder name, so the
// answer is README, the whole last part, just as plain gives plain. A name that ends in a dot or a
// slash gives the empty string. The case of the letters is kept here; folding it is left to
// lowerCaseExtension.
TEST(MimeExtension, IsWhatFollowsTheLastDotOfTheName)
{
    struct Case {
        const char* name;
        const char* extension;
    };
    const Case cases[] = {
        {"/docs.old/README", "README"}, {"archive.tar.gz", "gz"}, {"name.", ""},      {"Report.PDF", "PDF"},
        {"/a/b/.bashrc", "bashrc"},     {"plain", "plain"},       {"/dir/", ""},      {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bytes(extensionOf(c.name)), c.extension);
    }
    EXPECT_EQ(bytes(lowerCaseExtension("JPG")), "jpg");
    // The input is four UTF-8 bytes, two for the capital A umlaut and one each for B and C; the
    // expected text has one byte, E4, for the small umlaut. The literals are split because B and C
    // are hex digits and would otherwise be read as part of the escape before them.
    EXPECT_EQ(bytes(lowerCaseExtension(tagged("\xC3\x84" "BC", 4))), "\xE4" "bc") << "Windows-1252 when it fits";
}

// Puts the lookups beside direct SQL on I_MIME_TYPES, so a test can change or empty the table
// behind the object's back and tell an answer of the cache from one of the table.
class MimeTypesTable : public RepositoryTest {
protected:
    // Adjacent literals are joined by the compiler, so LEDRA_TEST_FIXTURES has to expand to a
    // string literal.
    static constexpr const char* fixture = LEDRA_TEST_FIXTURES "/mime.types";

    // The extension goes into the statement as it stands, so pass none with an apostrophe. The
    // count comes back as text and is compared with "0" or "1".
    std::string rowsOf(const std::string& extension) const
    {
        return firstValue(("select count(*) from I_MIME_TYPES where extension = '" + extension + "'").c_str());
    }
    std::string allRows() const { return firstValue("select count(*) from I_MIME_TYPES"); }

    // googletest builds a new fixture object for each test, so no test starts with lookups that an
    // earlier one has used.
    MimeTypes lookups{fixture};
};

// The type in the row is an invented one, while the fixture file answers application/pdf for pdf,
// so the source of each answer can be told. The second name differs in folder and case and still
// finds the entry of the first after the row is gone.
TEST_P(MimeTypesTable, NamesOfOneExtensionShareOneCacheEntry)
{
    execute(connection(), {"insert into I_MIME_TYPES ( extension, mimetype ) values ( 'pdf', 'application/x-from-table' )"});
    EXPECT_EQ(bytes(lookups.getMimeType("/docs/Report.PDF")), "application/x-from-table");
    execute(connection(), {"delete from I_MIME_TYPES"});
    EXPECT_EQ(bytes(lookups.getMimeType("report.pdf")), "application/x-from-table") << "from the cache";
    // Had the second lookup gone on to the system table, it would have added a row again.
    EXPECT_EQ(allRows(), "0");
}

// The rows are put in under lower-case extensions, so README matches only if it is folded before
// the query. The empty extension of "name." is looked up like another one and does not lead
// straight to the default.
TEST_P(MimeTypesTable, TheExtensionLookedUpIsTheLowerCaseOneOfTheName)
{
    execute(connection(), {"insert into I_MIME_TYPES ( extension, mimetype ) values ( 'readme', 'text/x-readme' )",
                           "insert into I_MIME_TYPES ( extension, mimetype ) values ( 'gz', 'application/x-gz' )",
                           "insert into I_MIME_TYPES ( extension, mimetype ) values ( '', 'application/x-empty' )"});
    EXPECT_EQ(bytes(lookups.getMimeType("/docs.old/README")), "text/x-readme");
    EXPECT_EQ(bytes(lookups.getMimeType("archive.tar.gz")), "application/x-gz");
    EXPECT_EQ(bytes(lookups.getMimeType("name.")), "application/x-empty");
}

TEST_P(MimeTypesTable, AnUnknownExtensionGetsTheDefaultAndIsAskedAgainNextTime)
{
    EXPECT_EQ(bytes(lookups.getMimeType("a.unknown")), "application/octet-stream");
    EXPECT_EQ(allRows(), "0");
    EXPECT_EQ(bytes(lookups.getExtension("")), "") << "what the miss left in the cache is no type";
    // The row arrives after the miss. If the default had been kept as the answer for this
    // extension, the next lookup would still give application/octet-stream.
    execute(connection(), {"insert into I_MIME_TYPES ( extension, mimetype ) values ( 'unknown', 'x/now-known' )"});
    EXPECT_EQ(bytes(lookups.getMimeType("b.UNKNOWN")), "x/now-known");
}

TEST_P(MimeTypesTable, TheFallbackAddsOneLowerCaseRowOnce)
{
    EXPECT_EQ(bytes(lookups.getMimeType("photo.JPG")), "image/jpeg");
    // firstValue reads a single value, so both columns are joined into one text.
    EXPECT_EQ(firstValue("select extension || ' ' || mimetype from I_MIME_TYPES"), "jpg image/jpeg");
    EXPECT_EQ(bytes(lookups.getMimeType("other.jpg")), "image/jpeg");
    EXPECT_EQ(allRows(), "1");
    // The first type that lists an extension wins.
    EXPECT_EQ(bytes(lookups.getMimeType("x.dup")), "application/x-first");
    // Longer than the table holds: answered and cached, not written.
    EXPECT_EQ(bytes(lookups.getMimeType("x.abcdefghijklmnopq")), "application/x-long-extension");
    // The extension has 17 letters. No row was written for it, so the answer of the next line
    // cannot come from the table.
    EXPECT_EQ(rowsOf("abcdefghijklmnopq"), "0");
    EXPECT_EQ(bytes(lookups.getExtension("application/x-long-extension")), "abcdefghijklmnopq");
    // An extension in 8-bit characters is stored by the same lower-casing it is found by.
    EXPECT_EQ(bytes(lookups.getMimeType(tagged("file.\xC3\x84" "BC", 4))), "image/x-accented");
    // A second object has no lookups behind it. It asks with the small umlaut where the first
    // asked with the capital one, and both have to arrive at the same row.
    MimeTypes anotherRun(fixture);
    EXPECT_EQ(bytes(anotherRun.getMimeType(tagged("other.\xC3\xA4" "bc", 4))), "image/x-accented");
    // The three rows are jpg, dup and the accented extension; the second object added none.
    EXPECT_EQ(allRows(), "3");
}

TEST_P(MimeTypesTable, TwoThreadsFindingTheSameExtensionInTheFallbackAddOneRow)
{
    constexpr int threads = 2;
    struct Round {
        const char* name;
        const char* extension;
        const char* mimeType;
        bool oneObject; // both threads ask the object of the test's thread, each on its own connection
    };
    // Each round takes an extension of its own. One used before would already have its row, and
    // the threads would no longer meet in the fallback.
    const Round rounds[] = {{"a.gz", "gz", "application/gzip", false},
                            {"b.TXT", "txt", "text/plain", false},
                            {"c.Pdf", "pdf", "application/pdf", false},
                            {"d.gif", "gif", "image/gif", true},
                            {"e.PNG", "png", "image/png", true}};
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.name);
        // The latch lets both threads go once each has arrived, which is after the objects are
        // built, so the lookups start as close together as possible.
        std::latch start(threads);
        // The vectors get their full size before the threads start and each thread writes only its
        // own element, so no lock is needed.
        std::vector<std::string> answers(threads);
        std::vector<std::string> failures(threads);
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t)
            running.emplace_back([&, t] {
                MimeTypes ownObject(fixture);
                MimeTypes& client = round.oneObject ? lookups : ownObject;
                start.arrive_and_wait();
                // outcome turns an exception into text. One that left the thread's function would
                // end the whole test program.
                failures[t] = outcome([&] { answers[t] = bytes(client.getMimeType(round.name)); });
            });
        for (std::thread& thread : running)
            thread.join();
        EXPECT_EQ(failures, std::vector<std::string>(threads, "ok"));
        EXPECT_EQ(answers, std::vector<std::string>(threads, round.mimeType));
        // The thread that comes second must neither fail nor add a row, and by the checks above it
        // still gets the right type.
        EXPECT_EQ(rowsOf(round.extension), "1");
    }
}

TEST_P(MimeTypesTable, TheExtensionOfATypeComesFromTheCacheComparedByBytesElseFromTheTable)
{
    execute(connection(), {"insert into I_MIME_TYPES ( extension, mimetype ) values ( 'xml', 'text/xml' )",
                           "insert into I_MIME_TYPES ( extension, mimetype ) values ( 'xsd', 'TEXT/XML' )",
                           "insert into I_MIME_TYPES ( extension, mimetype ) values ( 'jpg', 'image/jpeg' )",
                           "insert into I_MIME_TYPES ( extension, mimetype ) values ( 'jpeg', 'image/jpeg' )"});
    EXPECT_EQ(bytes(lookups.getMimeType("a.xml")), "text/xml");
    // The answer xsd also shows that the table is compared by case: xml sorts before xsd, so a
    // comparison that ignored case would have given xml.
    EXPECT_EQ(bytes(lookups.getExtension("TEXT/XML")), "xsd") << "the cached text/xml does not match";
    // Two extensions of one type: the first of the table in extension order.
    EXPECT_EQ(bytes(lookups.getExtension("image/jpeg")), "jpeg");
    EXPECT_EQ(bytes(lookups.getExtension("no/such")), "");
    // With the table empty, the two answers below can only be ones remembered from the lookups
    // above.
    execute(connection(), {"delete from I_MIME_TYPES"});
    EXPECT_EQ(bytes(lookups.getExtension("text/xml")), "xml") << "from the cache";
    EXPECT_EQ(bytes(lookups.getExtension("image/jpeg")), "jpeg") << "from the cache";
}

// The path names a file that the test does not create. The lookup must not fail over it: it gives
// the default type and writes no row.
TEST_P(MimeTypesTable, AMissingSystemTableIsAnEmptyOne)
{
    MimeTypes withoutTable((databases.environment.folder / "no-mime.types").c_str());
    EXPECT_EQ(bytes(withoutTable.getMimeType("a.pdf")), "application/octet-stream");
    EXPECT_EQ(allRows(), "0");
}

// Each TEST_P runs once per engine; the plain TEST at the top needs no database and runs once.
INSTANTIATE_TEST_SUITE_P(Engines, MimeTypesTable, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
