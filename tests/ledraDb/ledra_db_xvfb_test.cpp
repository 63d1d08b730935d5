// The program ledraDb started as the installer starts it, on a virtual X display of its
// own: "ledraDb UPGRADE" over a main and an old database of one version offers
// Upgrade only through its command line; pressing it copies the old data; the close
// box ends the program with 0.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>

#include <memory>
#include <string>

#include "tests/support/test_databases.h"
#include "tests/support/virtual_display.h"

namespace {

using namespace qor_test;

// xdotool on the display; its output.
QString xdotool(const QString& display, const QStringList& arguments)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(10000)) {
        tool.kill();
        tool.waitForFinished();
    }
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// The user names in the alias's database; empty while it cannot be read.
std::vector<std::string> userNames(const char* alias)
{
    qor::vcl::DBconnector connector;
    connector.aliasName = alias;
    std::vector<std::string> names;
    try {
        Connection opened(connector.connect(false));
        QSqlQuery query(opened.db);
        if (query.exec(QStringLiteral("SELECT USERNAME FROM user_tab ORDER BY USERNAME")))
            while (query.next())
                names.push_back(query.value(0).toString().toStdString());
    } catch (const std::exception&) {
    }
    return names;
}

TEST(LedraDbProgram, UpgradeOfferedByTheCommandLineCopiesAndTheCloseBoxEndsWithZero)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "Xvfb and xdotool are needed (tools/test.sh installs them)";
    VirtualDisplay display;
    ASSERT_FALSE(display.name.isEmpty()) << "no virtual display could be started";

    TestDatabases databases; // its folders are this process's, and so the program's
    databases.addLedraRepository("LEDRA", Engine::sqlite);
    const qor::vcl::DBconnector old = databases.addLedraRepository("LEDRA_OLD", Engine::sqlite);
    {
        Connection opened(old.connect(false));
        execute(opened.db, {"INSERT INTO user_tab (ID, TYPE, USERNAME, PERMISSIONS) VALUES (1, 0, 'anna', 0)"});
    }

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("DISPLAY"), display.name);
    suppressDisplayLeaks(environment, LEDRA_LEAK_SUPPRESSIONS);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(LEDRA_DB_PROGRAM), {QStringLiteral("UPGRADE")});
    ASSERT_TRUE(program.waitForStarted(10000));

    QString window;
    for (int i = 0; i < 300 && window.isEmpty(); ++i) {
        window = xdotool(display.name, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                         QStringLiteral("^Ledra Database Administration$")})
                     .section(QLatin1Char('\n'), 0, 0);
        if (window.isEmpty())
            QThread::msleep(100);
    }
    ASSERT_FALSE(window.isEmpty()) << program.readAllStandardError().toStdString();

    // Upgrade, at 168,232 and 75 x 25 in the window. A window just mapped may not
    // take a click yet on a loaded machine, so the click is repeated until the copy
    // is seen; the button disables itself once pressed, so a repeat cannot copy twice.
    std::vector<std::string> names;
    for (int i = 0; i < 300 && names.empty(); ++i) {
        if (i % 20 == 0)
            xdotool(display.name, {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("205"),
                                   QStringLiteral("244"), QStringLiteral("click"), QStringLiteral("1")});
        names = userNames("LEDRA");
        if (names.empty())
            QThread::msleep(100);
    }
    EXPECT_EQ(names, std::vector<std::string>{"anna"}) << program.readAllStandardError().toStdString();

    ASSERT_TRUE(closeWindow(display.name, window.toULong()));
    ASSERT_TRUE(program.waitForFinished(30000)) << "the program did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}

} // namespace
