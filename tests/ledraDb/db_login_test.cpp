// The window's login on a PostgreSQL server that wants a password: a cluster of the
// test's own, whose loopback logins are checked by password (the shared test cluster
// lets everybody in). The window is that of a schema named PGALIAS, so that the base
// window serves any schema.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QStringList>

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/ledraDb/db_convert_form.h"
#include "tests/support/scripted_user.h"
#include "tests/support/test_databases.h"

namespace {

using namespace qor_test;

constexpr const char* roleName = "ledra_admin";
constexpr const char* rolePassword = "s3cret";

// A PostgreSQL cluster in a temporary folder: the superuser over its socket without a
// password, everybody over loopback with one; stopped and removed at the end.
class PasswordCluster {
public:
    PasswordCluster() : port(unusedLoopbackPort())
    {
        for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql"))
            binaries = entry.path() / "bin";
        if (const passwd* owner = ::getpwnam("postgres"); owner && ::geteuid() == 0)
            ::chown(folder.root.c_str(), owner->pw_uid, owner->pw_gid);
        ok = run("initdb", {"-D", data(), "-U", "postgres", "--auth-local=trust", "--auth-host=scram-sha-256", "-E",
                            "UTF8", "--no-locale"}) &&
             run("pg_ctl", {"-D", data(), "-l", folder / "server.log", "-w", "-t", "60", "-o",
                            "-p " + std::to_string(port) + " -k " + folder.root + " -c listen_addresses=127.0.0.1",
                            "start"});
        started = ok;
        ok = ok && run("psql", {"-h", folder.root, "-p", std::to_string(port), "-U", "postgres", "-d", "postgres", "-c",
                                std::string("CREATE ROLE ") + roleName + " LOGIN PASSWORD '" + rolePassword + "'",
                                "-c", std::string("CREATE DATABASE pgalias OWNER ") + roleName});
    }
    ~PasswordCluster()
    {
        if (started)
            run("pg_ctl", {"-D", data(), "-m", "immediate", "-w", "stop"});
    }
    PasswordCluster(const PasswordCluster&) = delete;
    PasswordCluster& operator=(const PasswordCluster&) = delete;

    std::string aliasGroup(const std::string& alias) const
    {
        return "[" + alias + "]\ndriver=QPSQL\ndatabase=pgalias\nhost=127.0.0.1\nport=" + std::to_string(port) +
               "\nuser=" + roleName + "\n";
    }

    TempFolder folder;
    int port;
    bool ok = false;
    std::string log;

private:
    std::string data() const { return folder / "data"; }

    // Runs the cluster's program as the postgres user when we are root.
    bool run(const std::string& program, const std::vector<std::string>& arguments)
    {
        QStringList line;
        QString command = QString::fromStdString((binaries / program).string());
        if (::geteuid() == 0) {
            line << QStringLiteral("-u") << QStringLiteral("postgres") << QStringLiteral("--") << command;
            command = QStringLiteral("runuser");
        }
        for (const std::string& argument : arguments)
            line << QString::fromStdString(argument);
        QProcess process;
        process.setWorkingDirectory(QStringLiteral("/"));
        process.start(command, line);
        const bool finished = process.waitForFinished(120000);
        log += program + ": " + process.readAllStandardError().toStdString();
        return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    std::filesystem::path binaries;
    bool started = false;
};

class PgAliasForm : public TDbConvertForm {
public:
    using TDbConvertForm::TDbConvertForm;
    qor::STRING schemaName() const override { return "PGALIAS"; }
};

TEST(AdministrationLogin, AsksOnceForAServerThatWantsAPasswordAndCancelLeavesTheRefusal)
{
    SKIP_WITHOUT_POSTGRES(); // the suite's PostgreSQL cases run where a server is installed
    PasswordCluster cluster;
    ASSERT_TRUE(cluster.ok) << cluster.log;
    AliasEnvironment environment;
    environment.writeAliases(cluster.aliasGroup("PGALIAS"));
    qor::vcl::DBconnector owner;
    owner.aliasName = "PGALIAS";
    owner.password = rolePassword;
    createLedraRepository(owner, qor::vcl::getSqlDialect("QPSQL"));
    // The description file under the schema's name.
    TempFolder schemaFolder;
    ASSERT_TRUE(QFile::copy(QString::fromStdString(ledraSchemaPath()), QString::fromStdString(schemaFolder / "PGALIAS.XML")));
    // with the security file that it names beside it
    const std::string security = std::filesystem::path(ledraSchemaPath()).replace_filename("LEDRA_SECURITY.SQL").string();
    ASSERT_TRUE(QFile::copy(QString::fromStdString(security), QString::fromStdString(schemaFolder / "LEDRA_SECURITY.SQL")));

    ScriptedUser user;
    std::vector<std::string> presets; // the user name each login dialog showed
    const frond::LoginDialogInstaller answers{[&](const QString& caption, frond::Credentials& typed) {
        user.seen.push_back("login dialog [" + caption.toStdString() + "]");
        presets.push_back(typed.userName.toStdString());
        if (user.logins.empty() || !user.logins.front()) {
            if (!user.logins.empty())
                user.logins.pop_front();
            return frond::mrCancel;
        }
        typed = {QString::fromStdString(user.logins.front()->first), QString::fromStdString(user.logins.front()->second)};
        user.logins.pop_front();
        return frond::mrOk;
    }};
    TConfigDataModule config;
    {
        user.logins = {std::pair<std::string, std::string>{roleName, rolePassword}};
        PgAliasForm form(config);
        form.schemaFolder = QString::fromStdString(schemaFolder.root);
        form.show();
        EXPECT_EQ(user.seen, std::vector<std::string>{"login dialog [Login to PGALIAS]"});
        EXPECT_EQ(presets, std::vector<std::string>{roleName});
        EXPECT_EQ(form.mainVersion, 8);
        // The later actions connect with what was typed, without asking.
        form.ButtonCheck->click();
        EXPECT_EQ(form.Memo->toPlainText().toStdString(), "PGALIAS:\nNo errors");
        form.SessionButton->click();
        EXPECT_EQ(form.SessionButton->text().toStdString(), "Finish");
        EXPECT_EQ(user.seen, std::vector<std::string>{"login dialog [Login to PGALIAS]"});
    }
    {
        user.seen.clear();
        user.logins = {std::nullopt};
        PgAliasForm form(config);
        form.schemaFolder = QString::fromStdString(schemaFolder.root);
        form.show();
        ASSERT_EQ(user.seen.size(), 2u);
        EXPECT_EQ(user.seen[0], "login dialog [Login to PGALIAS]");
        EXPECT_EQ(user.seen[1].rfind("box: Database Open Failed: PGALIAS", 0), 0u) << user.seen[1];
        EXPECT_NE(user.seen[1].find("password"), std::string::npos) << user.seen[1];
        EXPECT_EQ(form.mainVersion, -1);
    }
}

} // namespace
