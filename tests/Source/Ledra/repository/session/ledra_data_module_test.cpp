// The main data module: the task tables and their defaults on both engines, the
// module installed as the data-module service, the personal key object, and the
// private key unlocked with the password dialog.

#include <gtest/gtest.h>

#include <QSqlRecord>
#include <QSqlTableModel>
#include <QStringList>

#include <sys/stat.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Source/Ledra/repository/repository_services.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "frond/silent_abort.h"
#include "qor/crypto/crypto_aes.h"
#include "tests/support/personal_keys.h"
#include "tests/support/repository_databases.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;

// Tests TLedraDataModule against test databases and a scratch data folder. TaskTables puts rows in
// by SQL, has the module load them, and reads its maps, defaults and name lists. PersonalKey works
// without a database: it follows which module is the installed service as modules come and go, and
// how getPrivateKey returns the module's own key object, asking for a password while no key is
// held. The key files have to be in place before a module is built, because its constructor reads
// them.
class TaskTables : public RepositoryTest {
protected:
    void SetUp() override
    {
        RepositoryTest::SetUp();
        // A skip in the base SetUp ends only that function, so this one has to look for itself
        // before it touches the database.
        if (IsSkipped())
            return; // no PostgreSQL cluster in this run
        placePersonalKeys(databases.environment.data); // no key pair made for the module
        module = std::make_unique<TLedraDataModule>();
    }

    // A pointer, because the module can only be built once SetUp has the database and the keys
    // ready. As a member of the derived class it is destroyed before the base's databases.
    std::unique_ptr<TLedraDataModule> module;
};

TEST_P(TaskTables, TheDefaultIsTheLastMarkedInNameOrderElseTheFirst)
{
    // "a-type" comes first by name without case, though "B" sorts before "a" by bytes
    // and its ID is lower.
    const struct {
        int aDefault;
        int bDefault;
        // The id of the expected default. With {1, 1} both are marked and the later name wins:
        // B-type, id 1. With {0, 0} none is marked, so the first name counts: a-type, id 2.
        int expected;
    } cases[] = {{0, 0, 2}, {0, 1, 1}, {1, 1, 1}, {1, 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.aDefault) + std::to_string(c.bDefault));
        execute(connection(), {"delete from i_task_types"});
        execute(connection(), {("insert into i_task_types ( id, task_type, default_type ) values ( 2, 'a-type', " +
                                std::to_string(c.aDefault) + " )")
                                   .c_str(),
                               ("insert into i_task_types ( id, task_type, default_type ) values ( 1, 'B-type', " +
                                std::to_string(c.bDefault) + " )")
                                   .c_str()});
        QStringList names;
        // One module loads in each pass, so a default kept from the pass before would show: the
        // third pass gives 1, the fourth must give 2 again.
        module->loadTaskTypes(&names);
        EXPECT_EQ(module->defaultTaskType, c.expected);
        EXPECT_EQ(names, (QStringList{QStringLiteral("a-type"), QStringLiteral("B-type")}));
        EXPECT_EQ(bytes(module->taskTypes.getOrCreateElement(1).value), "B-type");
        EXPECT_EQ(bytes(module->taskTypes.getOrCreateElement(7).value), "") << "a missing id gets an empty entry";
    }
}

TEST_P(TaskTables, StatesGoInIdOrderAndAnEmptyTableHasNoDefault)
{
    // The name list is optional; null just loads the map and the default.
    module->loadTaskStatus(nullptr);
    EXPECT_EQ(module->defaultTaskStatus, 0);
    EXPECT_EQ(module->taskStatus.size(), 0u);
    execute(connection(), {"insert into i_task_status ( id, task_status, completed, default_status ) values ( 3, 'open', 0, 1 )",
                           "insert into i_task_status ( id, task_status, completed, default_status ) values ( 1, 'done', 1, 1 )",
                           "insert into i_task_status ( id, task_status, completed, default_status ) values ( 2, 'wip', 0, 0 )"});
    QStringList names;
    module->loadTaskStatus(&names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("done"), QStringLiteral("wip"), QStringLiteral("open")}));
    // In ID order the marked rows are done (1) and open (3), and the last marked one wins.
    EXPECT_EQ(module->defaultTaskStatus, 3);
    EXPECT_EQ(bytes(module->taskStatus.getOrCreateElement(2).value), "wip");
}

TEST_P(TaskTables, ANewTaskTypeWithoutIdGetsADrawnOne)
{
    execute(connection(), {"insert into i_task_types ( id, task_type ) values ( 41, 'old' )"});
    QSqlTableModel& table = module->TableTaskTypes();
    ASSERT_TRUE(table.select());
    for (const auto& [name, id] : {std::pair{"drawn", QVariant()}, std::pair{"typed", QVariant(7)}}) {
        QSqlRecord row = table.record();
        row.setValue(QStringLiteral("ID"), id);
        // Qt puts only fields flagged as generated into the INSERT. With the flag, the "drawn" row
        // comes with an explicit null ID instead of leaving the column out.
        row.setGenerated(QStringLiteral("ID"), true);
        row.setValue(QStringLiteral("TASK_TYPE"), QString::fromLatin1(name));
        ASSERT_TRUE(table.insertRecord(-1, row));
    }
    ASSERT_TRUE(table.submitAll()) << table.lastError().text().toStdString();
    // The table held just id 41, so the drawn one is 42, while the typed 7 is kept as given.
    EXPECT_EQ(firstValue("select id from i_task_types where task_type = 'drawn'"), "42");
    EXPECT_EQ(firstValue("select id from i_task_types where task_type = 'typed'"), "7");
    module->loadTaskTypes(nullptr);
    EXPECT_EQ(module->taskTypes.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Engines, TaskTables, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

// ---- The personal key ---------------------------------------------------------------

class PersonalKey : public ::testing::Test {
protected:
    std::string personalPrivate() const { return environment.data + "/.personalRSA.key_priv"; }
    // Turns the personal private file into its password-protected form.
    void protectWith(const char* password)
    {
        qor::CryptoAES aes;
        aes.setKeyFromPassword(password);
        // Source and target are one path, so the plain key file is replaced by its encrypted form.
        aes.encryptFileToFile(personalPrivate().c_str(), personalPrivate().c_str());
    }

    AliasEnvironment environment;
    ScriptedUser user;
};

// The module made last and not yet destroyed, whichever goes first.
TEST_F(PersonalKey, TheServiceIsTheModuleMadeLastAndNotYetDestroyed)
{
    placePersonalKeys(environment.data);
    ASSERT_EQ(services::dataModule().get(), nullptr);
    // With no module installed the service reads as null, but ledraDataModule returns a reference
    // and so has to throw.
    EXPECT_THROW(ledraDataModule(), std::logic_error);
    auto first = std::make_unique<TLedraDataModule>();
    EXPECT_EQ(&ledraDataModule(), first.get());
    auto second = std::make_unique<TLedraDataModule>();
    EXPECT_EQ(&ledraDataModule(), second.get());
    first.reset();
    EXPECT_EQ(&ledraDataModule(), second.get()) << "an earlier module leaves the later one in place";
    first = std::make_unique<TLedraDataModule>();
    // first now holds a module newer than second, so destroying second must not uninstall it.
    second.reset();
    EXPECT_EQ(services::dataModule().get(), first.get()) << "a module that was replaced takes nothing out";
    first.reset();
    EXPECT_EQ(services::dataModule().get(), nullptr);
    EXPECT_THROW(ledraDataModule(), std::logic_error);
}

TEST_F(PersonalKey, AHeldKeyNeedsNoPassword)
{
    placePersonalKeys(environment.data);
    TLedraDataModule module;
    ASSERT_TRUE(module.personalKey.hasKey());
    EXPECT_EQ(&module.getPrivateKey(), &module.personalKey);
    EXPECT_TRUE(user.seen.empty());
}

TEST_F(PersonalKey, AProtectedKeyIsAskedForUntilThePasswordIsRight)
{
    placePersonalKeys(environment.data);
    protectWith("s3cret");
    TLedraDataModule module;
    // The constructor accepts a protected file without asking; the password is wanted only when
    // getPrivateKey is called.
    EXPECT_FALSE(module.personalKey.hasKey());
    // Each call below uses one answer: nullopt is Cancel and ends in SilentAbort, "wrong" in
    // BadKeyError, and the third unlocks the key. A failed call leaves the module fit for another
    // try.
    user.passwords = {std::nullopt, "wrong", "s3cret"};
    try {
        module.getPrivateKey();
        ADD_FAILURE() << "Cancel went on";
    } catch (const frond::SilentAbort& abort) {
        EXPECT_STREQ(abort.what(), "Canceled");
    }
    EXPECT_EQ(outcome([&] { module.getPrivateKey(); }), "BadKeyError: Bad Key");
    qor::CryptoRSA* key = nullptr;
    EXPECT_EQ(outcome([&] { key = &module.getPrivateKey(); }), "ok");
    ASSERT_EQ(key, &module.personalKey);
    EXPECT_TRUE(key->hasKey());
    EXPECT_FALSE(key->isPublicOnly());
    // A fourth call with no answer left: the key is held now, so no dialog opens.
    module.getPrivateKey();
    EXPECT_EQ(user.seen, (std::vector<std::string>(3, "password dialog"))) << "asked three times, never again";
}

TEST_F(PersonalKey, AnUnwritablePersonalFolderGivesAModuleWithoutKey)
{
    std::filesystem::create_directories(environment.data);
    ::chmod(environment.data.c_str(), 0555);
    ::chmod(environment.folder.root.c_str(), 0755);
    // Root ignores permission bits and could write into the 0555 folder, so the module is built as
    // an ordinary user. The 0755 on the folder above lets that user reach it.
    asOrdinaryUser([&] {
        std::string failure = outcome([&] {
            TLedraDataModule module;
            EXPECT_FALSE(module.personalKey.hasKey());
        });
        EXPECT_EQ(failure, "ok");
    });
    EXPECT_FALSE(onDisk(environment.data + "/.personalRSA.key_pub"));
}

} // namespace
