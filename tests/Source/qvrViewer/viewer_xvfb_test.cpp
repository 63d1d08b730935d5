// The program qvrViewer started as a user starts it, on a virtual X display with the
// openbox window manager: without arguments it shows its message and no window and
// ends with 255; from Ledra's Reports menu it opens the report, a value typed into its
// editor and Start fill the grid, and the close box ends it with 0 and removes its
// private folder. Windows are found, clicked and typed into with xdotool; the viewer
// that Ledra starts detached is this process's child through the subreaper bit, so
// that its exit status can be read.

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>

#include "tests/Source/qvrViewer/viewer_support.h"
#include "tests/support/virtual_display.h"

namespace {

using namespace qor_test;

class ViewerRuns : public ::testing::Test {
protected:
    ViewerRuns() : display(WindowManager::openbox) {}

    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "xdotool", "openbox"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << "Xvfb, xdotool and openbox are needed (tools/test.sh installs them)";
        ASSERT_FALSE(display.name.isEmpty()) << "no virtual display could be started";
        ASSERT_TRUE(display.managed) << "openbox does not manage the display";
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LEDRA_TEST_PGPORT"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(folders.config));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(folders.data));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(folders.runtime));
        environment.insert(QStringLiteral("DISPLAY"), display.name);
        suppressDisplayLeaks(environment, LEDRA_LEAK_SUPPRESSIONS);
        return environment;
    }

    QString xdotool(const QStringList& arguments) const { return qor_test::xdotool(environment(), arguments); }

    // The first visible window whose name matches, waited for up to seconds; empty
    // when none came.
    QString waitForWindow(const char* name, int seconds) const
    {
        return qor_test::waitForWindow(environment(), name, seconds);
    }

    void click(const QString& window, int x, int y) const
    {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x), QString::number(y),
                 QStringLiteral("click"), QStringLiteral("1")});
        QThread::msleep(300);
    }

    // The window's place on the screen, its frame left out.
    QRect windowGeometry(const QString& window) const
    {
        QRect place;
        for (const QString& line : xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})
                                       .split(QLatin1Char('\n'))) {
            const int value = line.section(QLatin1Char('='), 1).toInt();
            if (line.startsWith(QStringLiteral("X=")))
                place.moveLeft(value);
            else if (line.startsWith(QStringLiteral("Y=")))
                place.moveTop(value);
            else if (line.startsWith(QStringLiteral("WIDTH=")))
                place.setWidth(value);
            else if (line.startsWith(QStringLiteral("HEIGHT=")))
                place.setHeight(value);
        }
        return place;
    }

    // The whole screen as import shows it, into the file; the picture.
    QImage screenshot(const std::string& file) const
    {
        qor_test::screenshot(display.name, QString::fromStdString(file));
        return QImage(QString::fromStdString(file));
    }

    AliasEnvironment folders;
    VirtualDisplay display;
};

// The pixels of the area that differ between two pictures of the same size.
int changedPixels(const QImage& before, const QImage& after, const QRect& area)
{
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            changed += before.pixel(x, y) != after.pixel(x, y);
    return changed;
}

TEST_F(ViewerRuns, WithoutArgumentsOnlyTheMessageShowsAndTheProgramEndsWith255)
{
    QProcess viewer;
    viewer.setProcessEnvironment(environment());
    viewer.start(QStringLiteral(QVR_VIEWER_PROGRAM), {});
    ASSERT_TRUE(viewer.waitForStarted(10000));
    const QString box = waitForWindow("^Error$", 60);
    ASSERT_FALSE(box.isEmpty()) << viewer.readAllStandardError().toStdString();
    EXPECT_EQ(xdotool({QStringLiteral("getwindowpid"), box}).toLongLong(), viewer.processId());
    EXPECT_TRUE(waitForWindow("^QVR Report Viewer", 1).isEmpty()) << "no window before the message";
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), box});
    xdotool({QStringLiteral("key"), QStringLiteral("--window"), box, QStringLiteral("Return")});
    ASSERT_TRUE(viewer.waitForFinished(30000));
    EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(viewer.exitCode(), 255);
}

// Ends a process of ours when the test leaves early.
struct Reaped {
    pid_t pid = 0;
    ~Reaped()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// The exit status of the process, waited for up to seconds; -1 when it did not end
// normally in time.
int exitStatusOf(Reaped& process, int seconds)
{
    for (int i = 0; i < seconds * 10; ++i) {
        int status = 0;
        if (::waitpid(process.pid, &status, WNOHANG) == process.pid) {
            process.pid = 0;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        QThread::msleep(100);
    }
    return -1;
}

TEST_F(ViewerRuns, FromLedrasReportsMenuTheReportRunsWithATypedValueAndTheCloseBoxEndsIt)
{
    // Orphans of Ledra's detached start come to this process, which can wait for them.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    TempFolder reports;
    writeBytes(reports / "items.qvr",
               "<?xml version=\"1.0\"?>\n<sql_report title=\"Items\"><query>"
               "<sql>SELECT id, name, price, day, stamp FROM items WHERE id &gt;= :id ORDER BY id</sql>"
               "<params><param name=\"id\" label=\"Smallest id\" type=\"int\"/></params></query></sql_report>\n");

    // A first start makes the database, which then gets the items and the report folder.
    auto ledra = std::make_unique<QProcess>();
    ledra->setProcessEnvironment(environment());
    ledra->start(QStringLiteral(LEDRA_PROGRAM), {});
    ASSERT_TRUE(ledra->waitForStarted(10000));
    ASSERT_FALSE(waitForWindow("^Ledra Manager", 120).isEmpty()) << ledra->readAllStandardError().toStdString();
    ledra->terminate();
    ASSERT_TRUE(ledra->waitForFinished(30000));
    {
        qor::vcl::DBconnector connector;
        connector.aliasName = "LEDRA";
        Connection opened(connector.connect(false));
        qvr_test::makeItems(opened.db, Engine::sqlite);
        QSqlQuery insert(opened.db);
        insert.prepare(QStringLiteral("insert into config ( entry_name, string_value ) values ( 'reportPath', ? )"));
        insert.addBindValue(QString::fromStdString(reports.root));
        ASSERT_TRUE(insert.exec());
    }

    ledra = std::make_unique<QProcess>();
    ledra->setProcessEnvironment(environment());
    ledra->start(QStringLiteral(LEDRA_PROGRAM), {});
    ASSERT_TRUE(ledra->waitForStarted(10000));
    const QString main = waitForWindow("^Ledra Manager", 120);
    ASSERT_FALSE(main.isEmpty()) << ledra->readAllStandardError().toStdString();
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
    xdotool({QStringLiteral("key"), QStringLiteral("alt+r")});
    QThread::msleep(500);
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});

    const QString window = waitForWindow("^QVR Report Viewer - Items$", 60);
    ASSERT_FALSE(window.isEmpty()) << ledra->readAllStandardError().toStdString();
    Reaped viewer{static_cast<pid_t>(xdotool({QStringLiteral("getwindowpid"), window}).toLongLong())};
    ASSERT_GT(viewer.pid, 0);
    const std::string privateFolder = folders.runtime + "/ledra/QVR_VIEWER" + std::to_string(viewer.pid);
    EXPECT_TRUE(std::filesystem::is_directory(privateFolder));

    // The editor of the one row, at left 8 x 16 and top 8; then Start below the box of
    // 38 pixels, at left 8 and 8 down in the panel.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    const std::string shots = folders.folder / "shot";
    const QImage before = screenshot(shots + "-before.png");
    click(window, 200, 18);
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("12")});
    click(window, 45, 58);
    QThread::msleep(1000);
    const QImage after = screenshot(shots + "-after.png");
    // Where the hint was, the grid shows now: the free area below the panel changed.
    ASSERT_FALSE(before.isNull());
    ASSERT_EQ(before.size(), after.size());
    // The free area of the window: below the parameter box (38) and the panel (41).
    const QRect area = windowGeometry(window).adjusted(0, 38 + 41, 0, 0).intersected(before.rect());
    ASSERT_FALSE(area.isEmpty());
    EXPECT_GT(changedPixels(before, after, area), 2000) << "the grid did not fill: see " << shots << "-after.png";
    // QVR_SCREENSHOT names where the pictures are kept for a person to look at.
    if (const char* keep = std::getenv("QVR_SCREENSHOT"))
        for (const char* when : {"-before.png", "-after.png"})
            std::filesystem::copy_file(shots + when, keep + std::string(when),
                                       std::filesystem::copy_options::overwrite_existing);

    ASSERT_TRUE(closeWindow(display.name, window.toULong()));
    EXPECT_EQ(exitStatusOf(viewer, 30), 0);
    EXPECT_FALSE(std::filesystem::exists(privateFolder));
    ledra->terminate();
    ledra->waitForFinished(30000);
}

// The whole file, or empty when it is not there (yet).
std::string fileText(const std::string& path) { return onDisk(path) ? readBytes(path) : std::string(); }

// Waits up to seconds for the file to hold text; what it holds then.
std::string waitForText(const std::string& path, int seconds)
{
    for (int i = 0; i < seconds * 10 && fileText(path).empty(); ++i)
        QThread::msleep(100);
    return fileText(path);
}

TEST_F(ViewerRuns, AChartIsSavedFromItsMenuAndTheCsvExportGoesToTheDesktopsApplication)
{
    folders.writeAliases("[LEDRA]\ndriver=QSQLITE\ndatabase=" + folders.folder / "items.db" + "\n");
    {
        qor::vcl::DBconnector connector;
        connector.aliasName = "LEDRA";
        Connection opened(connector.connect(false));
        qvr_test::makeItems(opened.db, Engine::sqlite);
    }
    const std::string report = folders.folder / "fruit.qvr";
    writeBytes(report, "<?xml version=\"1.0\"?>\n<sql_report title=\"Fruit\"><chart title=\"Fruit prices\" "
                       "leftAxisTitle=\"Price\" bottomAxisTitle=\"Fruit\" leftAxisGrid=\"yes\">"
                       "<data type=\"bar\" title=\"Price\" label=\"name\" value=\"price\" color=\"8000\"/>"
                       "<data type=\"pie\" title=\"Share\" label=\"name\" value=\"price\" explode=\"10\" others=\"5%\" "
                       "mark=\"labelPercent\"/></chart>"
                       "<query><sql>SELECT id, name, price FROM items ORDER BY id</sql></query></sql_report>\n");
    // An xdg-open that notes what it was given.
    const std::string bin = folders.folder / "bin";
    std::filesystem::create_directories(bin);
    const std::string opened = folders.folder / "opened";
    writeBytes(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + opened + "\n");
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    QProcessEnvironment started = environment();
    started.insert(QStringLiteral("PATH"), QString::fromStdString(bin) + QLatin1Char(':') + started.value(QStringLiteral("PATH")));

    QProcess viewer;
    viewer.setProcessEnvironment(started);
    viewer.start(QStringLiteral(QVR_VIEWER_PROGRAM), {QStringLiteral("LEDRA"), QString::fromStdString(report)});
    ASSERT_TRUE(viewer.waitForStarted(10000));
    const QString window = waitForWindow("^QVR Report Viewer - Fruit$", 60);
    ASSERT_FALSE(window.isEmpty()) << viewer.readAllStandardError().toStdString();
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    QThread::msleep(500);

    // The Chart tab, the second below the panel of 41 pixels (no parameter box).
    const std::string shots = folders.folder / "chart";
    const QImage table = screenshot(shots + "-table.png");
    click(window, 83, 55);
    QThread::msleep(700);
    const QImage chart = screenshot(shots + ".png");
    ASSERT_FALSE(table.isNull());
    ASSERT_EQ(table.size(), chart.size());
    const QRect page = windowGeometry(window).adjusted(0, 41 + 30, 0, 0).intersected(chart.rect());
    EXPECT_GT(changedPixels(table, chart, page), 5000) << "the chart did not show: see " << shots << ".png";
    // QVR_SCREENSHOT names where the chart's picture is kept for a person to look at.
    if (const char* keep = std::getenv("QVR_SCREENSHOT"))
        std::filesystem::copy_file(shots + ".png", keep + std::string("-chart.png"),
                                   std::filesystem::copy_options::overwrite_existing);

    // The chart's menu: "Print...", then "Save...".
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("350"),
             QStringLiteral("250"), QStringLiteral("click"), QStringLiteral("3")});
    QThread::msleep(500);
    xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    const QString save = waitForWindow("^Save Chart$", 30);
    ASSERT_FALSE(save.isEmpty()) << "no save dialog";
    const std::string saved = folders.folder / "fruit chart.pdf";
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QString::fromStdString(saved)});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_EQ(waitForText(saved, 30).substr(0, 4), "%PDF") << "the preselected entry writes a PDF";

    // CSV Export, the second button of the panel.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    click(window, 125, 21);
    const std::string privateFolder = folders.runtime + "/ledra/QVR_VIEWER" + std::to_string(viewer.processId());
    EXPECT_EQ(waitForText(opened, 30), privateFolder + "/export.csv\n");
    EXPECT_EQ(fileText(privateFolder + "/export.csv").substr(0, 33), "id,name,price\n1,\"apple\",1.500000\n");

    ASSERT_TRUE(closeWindow(display.name, window.toULong()));
    ASSERT_TRUE(viewer.waitForFinished(30000));
    EXPECT_EQ(viewer.exitCode(), 0) << viewer.readAllStandardError().toStdString();
}

} // namespace
