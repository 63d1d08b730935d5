// Several clients listing one folder at once, each a process of its own with its own
// connection, on both engines: the listing meets MIME types that the table does not
// hold yet and stores them while the other clients read, and every client still gets
// the whole list.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/client_process.h"

namespace {

using namespace qor_test;

constexpr int clients = 8;
constexpr int files = 20;
constexpr int runs = 20;

class ListingClients : public FileRows {};

TEST_P(ListingClients, EightClientsListingFilesOfUnknownTypesAtOnceAllGetTheWholeList)
{
    // The system's table knows the types; I_MIME_TYPES does not, as the test's own
    // lookups store nothing.
    std::string table;
    for (int i = 0; i < files; ++i)
        table += "application/x-listing-" + std::to_string(i) + " lx" + std::to_string(i) + "\n";
    writeBytes(work / "mime.types", table);
    const ItemPointer shared = store(ItemKind::folder, "Shared");
    std::string expected;
    for (int i = 0; i < files; ++i) {
        const std::string name = "file " + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".lx" + std::to_string(i);
        newFile(name.c_str(), shared->ID, source(name, "content " + std::to_string(i)));
        expected += name + "\n";
    }
    const std::string storedTypes = "select count(*) from I_MIME_TYPES where MIMETYPE like 'application/x-listing-%'";
    ASSERT_EQ(firstValue(storedTypes.c_str()), "0");

    for (int round = 1; round <= runs; ++round) {
        SCOPED_TRACE("run " + std::to_string(round));
        run("delete from I_MIME_TYPES where MIMETYPE like 'application/x-listing-%'");
        std::vector<Client> started;
        for (int i = 0; i < clients; ++i)
            started.push_back(startClient({LEDRA_LISTING_CLIENT, "1", std::to_string(shared->ID), work / "mime.types"}));
        // All connected and logged in; then all list at once.
        for (const Client& client : started)
            EXPECT_EQ(readLine(client.output), "ready\n");
        for (const Client& client : started)
            EXPECT_EQ(::write(client.input, "go\n", 3), 3);
        for (int i = 0; i < clients; ++i) {
            const Client& client = started[static_cast<std::size_t>(i)];
            EXPECT_EQ(readAll(client.output), expected) << "client " << i;
            int status = 0;
            ASSERT_EQ(::waitpid(client.pid, &status, 0), client.pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "client " << i << " failed (its words stand above)";
            ::close(client.input);
            ::close(client.output);
        }
        EXPECT_EQ(firstValue(storedTypes.c_str()), std::to_string(files)) << "each type stored once";
        if (::testing::Test::HasFailure())
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ListingClients, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
