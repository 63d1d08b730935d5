// The embedded default of a first start: the database made from the schema
// description, and the storage folder of a SQLite repository.

#include <gtest/gtest.h>

#include <QSqlQuery>

#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "Source/Ledra/client/default_database.h"
#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/Ledra/repository/session/config_entries.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "qor/detail/os.h"
#include "qor/vcl/database.h"
#include "qor/vcl/db_connector.h"
#include "tests/qor/support.h"
#include "tests/support/ledra_schema.h"
#include "tests/support/repository_databases.h"
#include "tests/support/service_guards.h"
#include "tests/support/test_databases.h"

namespace {

using namespace qor_test;

// Tests what a first start sets up when nothing is configured: the SQLite database built from the
// schema description, and the private storage folder. makeDefaultDatabase returns an empty text on
// success and the failure's text otherwise, so most checks compare that text and then list the
// data folder for leftovers. One test swaps the rename calls in qor::os::calls to play a second
// start that wins the race. The storage tests use a repository database and look at the folder,
// the config entry and the storage root together.
std::string text(const qor::STRING& value) { return value.getText(); }

class DefaultDatabase : public ::testing::Test {
protected:
    std::string databaseFile() const { return environment.data + "/ledra/ledra.db"; }

    // The differences of the database from the schema description.
    std::string differences() const
    {
        qor::vcl::DBconnector connector;
        connector.aliasName = "LEDRA";
        Connection opened(connector.connect(false));
        const std::string found = ledraSchemaDifferences(opened.db);
        // The version is a row of the config table and not part of its structure, so it is read by
        // a query of its own.
        QSqlQuery version(opened.db);
        EXPECT_TRUE(version.exec(QStringLiteral("select int_value from config where entry_name = 'dbVersion'")));
        EXPECT_TRUE(version.next());
        EXPECT_EQ(version.value(0).toInt(), 8);
        return found;
    }

    // Sorted, because a directory is listed in no fixed order. The iterator throws if the folder
    // is missing, so the tests of a failed start also need the folder to be there.
    std::vector<std::string> dataFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(environment.data + "/ledra"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    AliasEnvironment environment;
};

TEST_F(DefaultDatabase, AFirstStartMakesTheDatabaseFromTheDescriptionAndLaterStartsKeepIt)
{
    EXPECT_EQ(text(makeDefaultDatabase(ledraSchemaPath().c_str())), "");
    EXPECT_EQ(dataFiles(), std::vector<std::string>{"ledra.db"});
    EXPECT_EQ(differences(), "");

    struct stat before;
    ASSERT_EQ(::stat(databaseFile().c_str(), &before), 0);
    EXPECT_EQ(text(makeDefaultDatabase(ledraSchemaPath().c_str())), "");
    struct stat after;
    ASSERT_EQ(::stat(databaseFile().c_str(), &after), 0);
    // An equal inode shows that the file was not replaced by a new one, and an equal time of
    // change that it was not written to.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(DefaultDatabase, AFailedFirstStartLeavesNoFile)
{
    const std::string missing = environment.folder / "no-such.XML";
    EXPECT_EQ(text(makeDefaultDatabase(missing.c_str())), "File Open For Read Failed: " + missing + ": Caused by: No such file or directory");
    EXPECT_EQ(dataFiles(), std::vector<std::string>{});

    // A description whose script fails: nothing of it stays.
    const std::string broken = environment.folder / "broken.XML";
    // The table and its field are named with SQL keywords, so the description can be read but the
    // statement made from it fails.
    writeBytes(broken, "<DATABASE dbVersion=\"8\"><TABLE name=\"select\"><FIELD fldNum=\"1\" name=\"from\" type=\"1\" "
                       "subType=\"0\" unit1=\"10\" unit2=\"0\"/></TABLE></DATABASE>");
    EXPECT_NE(text(makeDefaultDatabase(broken.c_str())), "");
    EXPECT_EQ(dataFiles(), std::vector<std::string>{});
}

// Another first start puts its database in place just before this one renames its
// own: that file is used as it is, and this start's file goes.
const char* const anotherStartsDatabase = "another start's database";

int placeAnotherStartsDatabase(const char* to)
{
    // Acts only on a rename to ledra.db while that name is still free; other renames go through
    // untouched, and a file already there is not overwritten.
    if (std::string(to).ends_with("/ledra.db") && !std::filesystem::exists(to))
        writeBytes(to, anotherStartsDatabase);
    return 0;
}
int anotherStartThenRename(const char* from, const char* to)
{
    placeAnotherStartsDatabase(to);
    // Goes to systemCalls and not to calls, whose entry is this very function during the test and
    // would call itself without end.
    return qor::os::systemCalls.rename(from, to);
}
int anotherStartThenRenameNoReplace(const char* from, const char* to)
{
    placeAnotherStartsDatabase(to);
    // The name was taken a moment ago, so the real call fails here, and the start has to turn that
    // failure into success with the other file.
    return qor::os::systemCalls.renameNoReplace(from, to);
}

TEST_F(DefaultDatabase, ADatabaseAnotherStartPutInPlaceFirstIsKept)
{
    // Both ways of renaming are replaced, so the other start's file appears whichever of them is
    // used.
    qor::os::calls.rename = &anotherStartThenRename;
    qor::os::calls.renameNoReplace = &anotherStartThenRenameNoReplace;
    const std::string failure = text(makeDefaultDatabase(ledraSchemaPath().c_str()));
    // Put back before the checks, so that neither they nor later tests run with the replaced
    // calls.
    qor::os::calls = qor::os::systemCalls;
    EXPECT_EQ(failure, "");
    // These bytes are no SQLite database, so finding them unchanged also shows that the file was
    // not filled with tables.
    EXPECT_EQ(readBytes(databaseFile()), anotherStartsDatabase);
    EXPECT_EQ(dataFiles(), std::vector<std::string>{"ledra.db"});
}

TEST_F(DefaultDatabase, WithAnAliasFileNothingIsMade)
{
    environment.writeAliases("[LEDRA]\ndriver=QSQLITE\ndatabase=" + environment.folder / "elsewhere.db" + "\n");
    EXPECT_EQ(text(makeDefaultDatabase(ledraSchemaPath().c_str())), "");
    EXPECT_FALSE(std::filesystem::exists(environment.folder / "elsewhere.db"));
    EXPECT_FALSE(std::filesystem::exists(databaseFile()));
    // The answer follows the driver in the alias file: QSQLITE counts as embedded though its
    // database file does not exist, QPSQL does not.
    EXPECT_TRUE(isEmbeddedDatabase("LEDRA"));
    environment.writeAliases("[LEDRA]\ndriver=QPSQL\ndatabase=ledra\n");
    EXPECT_FALSE(isEmbeddedDatabase("LEDRA"));
}

class DefaultStorage : public RepositoryTest {
protected:
    // useDefaultStorage changes what storageRoot() returns beyond the config object, so this guard
    // keeps the change within one test.
    const qor_test::ScopedStorageRoot storageRootKept{""};
};

TEST_P(DefaultStorage, IsAPrivateFolderInTheDataFolderStoredAsExternalStorage)
{
    TConfigDataModule config;
    config.setDatabase(database);
    const std::string folder = databases.environment.data + "/ledra/storage/";
    EXPECT_EQ(text(defaultStorageFolder()), folder);
    useDefaultStorage(config);
    struct stat info;
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(text(config.getString(config_entry::externalStorage, "")), folder);
    EXPECT_EQ(text(storageRoot()), folder);

    // An existing folder is taken as it is.
    ASSERT_EQ(::chmod(folder.c_str(), 0750), 0);
    // 0750 differs from the 0700 of a new folder, so a second call that set the mode again would
    // show.
    useDefaultStorage(config);
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
}

INSTANTIATE_TEST_SUITE_P(Engines, DefaultStorage, ::testing::Values(Engine::sqlite), engineName);

} // namespace
