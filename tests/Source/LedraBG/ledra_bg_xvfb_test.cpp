// The program LedraBG started as a user starts it, on a virtual X display (Xvfb) with a
// window manager (openbox) and a notification area (trayer), with fresh data and
// configuration folders, a repository of two stored text versions and a recording
// xdg-open first on its path: the first pass writes index.dat, whose words the index
// search finds, and opens index.log of the program's own folder; the icon brings up
// the progress window, minimising hides it again; SIGTERM ends the program with 0.
// LEDRA_BG_SCREENSHOT=<file> keeps the screenshot of the progress window over the tray,
// and <file>.tip.png the one of the icon's tip.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <QSqlQuery>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/repository_services.h"
#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/search/index_file.h"
#include "Source/Ledra/search/ledra_index.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/login.h"
#include "qor/vcl/sql_dialect.h"
#include "tests/qor/support.h"
#include "tests/support/environment.h"
#include "tests/support/ledra_repository.h"
#include "tests/support/personal_keys.h"
#include "tests/support/test_databases.h"
#include "tests/support/virtual_display.h"

namespace {

using namespace qor_test;

// Reads a whole file. A path that cannot be opened gives an empty string, because the failed
// stream yields its end iterator at once; the waiting loop below relies on that while xdg-open has
// not yet been called.
std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Member order matters here: folders comes first because storage is built from folders.data, and
// at the end the tray process goes before the display it draws on, and the display before the
// folders. The window manager has to be chosen in the constructor, as display is a member.
class LedraBgRuns : public ::testing::Test {
protected:
    LedraBgRuns() : display(WindowManager::openbox) {}

    void SetUp() override
    {
        // The tools are looked up first, so that a bare machine gets a clear message. FAIL returns
        // from SetUp, and gtest then skips the test body but still runs TearDown.
        for (const char* tool : {"Xvfb", "xdotool", "openbox", "trayer", "import"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                FAIL() << tool << " is needed (tools/test.sh installs it)";
        ASSERT_TRUE(display.managed) << "openbox did not start";
        placePersonalKeys(folders.data);
        folders.writeAliases("[LEDRA]\ndriver=QSQLITE\ndatabase=" + folders.data + "/repository.db\n");
        makeLedraRepository("QSQLITE", storage);
        // An assertion that fails inside a called function ends only that function; asking here
        // stops the setup as well.
        ASSERT_FALSE(HasFailure());
        // A named local, so that it lives until SetUp returns and covers each step of the setup
        // that follows.
        const StorageRootInstaller root(UnsharedText(qor::STRING(storage.c_str())));
        TLedraDataModule module;
        module.theDatabase.open();
        ASSERT_NE(qor::vcl::autoLogin(TLedraDataModule::databaseName)->id, 0) << "the first user";
        const ItemPointer company = getCompanyVolume();
        ASSERT_TRUE(company);
        // Two versions of one document, each with a word of its own.
        const std::string source = folders.folder / "source.txt";
        // Both versions come from the same path. The first text has to be stored by save() before
        // the second writeBytes replaces it; otherwise "alpha" would be in neither version.
        writeBytes(source, "alpha words of the first version\n");
        const ItemPointer item = createItemOfType(ItemKind::file, 0);
        // The factory hands back a general item; the cast gives null if it is not a THE_FILE,
        // which the next assertion catches.
        qor::SharedObjectPointer<THE_FILE> file(dynamic_cast<THE_FILE*>(item.get()));
        ASSERT_TRUE(file);
        file->setName("notes.txt");
        file->PARENTID = company->ID;
        file->sourcePath = source.c_str();
        file->save();
        writeBytes(source, "zebra words of the second version\n");
        file->addVersion(source.c_str(), "the second");
        // Clears what the setup leaves in this process: the loaded items and the current user,
        // which is global and would outlast SetUp.
        releaseLoadedItems();
        qor::vcl::currentUser = qor::vcl::UserOrGroup();

        // The desktop's opener: notes what it was asked to open.
        const std::string bin = folders.folder / "bin";
        std::filesystem::create_directories(bin);
        // The script appends its first argument and a line break on each call. One call thus
        // leaves one line in opened(), two calls leave two, and the test can tell them apart by
        // comparing the whole file.
        writeBytes(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened() + "'\n");
        // Without the execute bit the search along PATH would pass the script over and find the
        // machine's own xdg-open.
        std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
        // The old PATH stays behind the new folder, so the other tools are still found.
        // environment() copies this value, so it may be called only after this line has run.
        path = bin + ":" + std::getenv("PATH");
    }
    void TearDown() override
    {
        // Runs while the members still exist, so trayer ends before its display does. A test that
        // failed before startTray leaves nothing to do here.
        if (tray.state() != QProcess::NotRunning) {
            tray.kill();
            tray.waitForFinished(5000);
        }
    }

    QProcessEnvironment environment() const
    {
        // Shared by the program, trayer and xdotool, so that the three of them meet on the same
        // display. It starts from the environment of the test run and changes only what would lead
        // out of the sandbox.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // WAYLAND_DISPLAY and QT_QPA_PLATFORM could steer Qt away from the virtual X display, and
        // the session bus address would connect the program to the desktop of whoever runs the
        // test.
        for (const char* name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LEDRA_TEST_PGPORT", "DBUS_SESSION_BUS_ADDRESS"})
            environment.remove(QString::fromLatin1(name));
        // The three folders decide where the later checks look: the settings under config, and
        // index.log under the runtime folder.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(folders.config));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(folders.data));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(folders.runtime));
        environment.insert(QStringLiteral("DISPLAY"), display.name);
        environment.insert(QStringLiteral("PATH"), QString::fromStdString(path));
        suppressDisplayLeaks(environment, LEDRA_LEAK_SUPPRESSIONS);
        return environment;
    }
    QString tool(const QStringList& arguments) const { return xdotool(environment(), arguments); }
    QStringList visibleWindowsOf(const QProcess& program) const
    {
        // xdotool matches the process id that a window announces as a property and prints one
        // window id per line. Empty parts are skipped so that no match gives an empty list and not
        // a list with one empty id.
        return tool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                     QString::number(program.processId())})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Must be called before the program starts, so that a notification area is there when the icon
    // looks for one. A running process is not enough for that, so this also waits until trayer has
    // a visible window.
    void startTray()
    {
        tray.setProcessEnvironment(environment());
        // Nobody reads trayer's output, so it is discarded and does not pile up in the QProcess
        // buffers.
        tray.setStandardOutputFile(QProcess::nullDevice());
        tray.setStandardErrorFile(QProcess::nullDevice());
        tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                              QStringLiteral("right"), QStringLiteral("--widthtype"),
                                              QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("120"),
                                              QStringLiteral("--height"), QStringLiteral("32")});
        ASSERT_TRUE(tray.waitForStarted(10000));
        ASSERT_TRUE(within(30, [&] {
            return !tool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                          QString::number(tray.processId())})
                        .isEmpty();
        })) << "trayer shows no panel";
    }
    // This file appears with the first call of the xdg-open script; until then fileText gives an
    // empty string for it.
    std::string opened() const { return folders.folder / "opened"; }
    // A window's place on the screen, as xdotool tells it.
    QRect geometry(const QString& window) const
    {
        // The lines may come in any order: moveLeft and moveTop keep the size, setWidth and
        // setHeight keep the corner. X=100 and WIDTH=24 give a left edge of 100 and a right edge
        // of 123 either way. If xdotool prints nothing, the rectangle stays null and lies within
        // no panel.
        QRect place;
        for (const QString& line : tool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})
                                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString value = line.section(QLatin1Char('='), 1);
            if (line.startsWith(QLatin1String("X=")))
                place.moveLeft(value.toInt());
            else if (line.startsWith(QLatin1String("Y=")))
                place.moveTop(value.toInt());
            else if (line.startsWith(QLatin1String("WIDTH=")))
                place.setWidth(value.toInt());
            else if (line.startsWith(QLatin1String("HEIGHT=")))
                place.setHeight(value.toInt());
        }
        return place;
    }
    // Gives the exit code, or -1 when the program is still running after 30 seconds or did not end
    // normally. A process killed by SIGTERM's default action counts as a crash, so 0 proves that
    // the program handled the signal and left by itself.
    static int terminate(QProcess& program)
    {
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        if (!program.waitForFinished(30000))
            return -1;
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    }

    AliasEnvironment folders;
    VirtualDisplay display;
    // The trailing slash is needed, since file names are appended directly, as in storage +
    // "index.dat".
    const std::string storage = folders.data + "/storage/";
    std::string path;
    QProcess tray;
};

// One long run of a single process, because the steps build on each other: the index must be
// written before it is searched, the icon must be embedded before it is clicked, and the window
// must be open before it is minimised.
TEST_F(LedraBgRuns, TheFirstPassIndexesBothVersionsTheIconShowsTheWindowAndSigtermEndsWithZero)
{
    startTray();
    QProcess program;
    program.setProcessEnvironment(environment());
    program.start(QStringLiteral(LEDRA_BG_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000));

    // The first item waits for a minute of idle: the display is fresh.
    const std::string indexFile = storage + "index.dat";
    // Waits for both signs, as index.dat may exist before the script has noted its call. The
    // message after << is evaluated only on failure, so a good run leaves the program's error
    // output unread for the last check.
    EXPECT_TRUE(within(180, [&] { return std::filesystem::exists(indexFile) && !fileText(opened()).empty(); }))
        << "no index after the first pass; stderr: " << program.readAllStandardError().toStdString();
    const std::string privateFolder = folders.runtime + "/ledra/LedraBG/";
    // Comparing the whole file also proves that xdg-open was called exactly once.
    EXPECT_EQ(fileText(opened()), privateFolder + "index.log\n");
    // rfind with position 0 looks only at the start of the text, so 0 means "begins with" and any
    // other text gives npos.
    EXPECT_EQ(fileText(privateFolder + "index.log").rfind("Index:\n", 0), 0u);

    // The index search finds a word of each version.
    {
        // Searches from the test process, on the files that the running program wrote. The block
        // ends the database module and the storage root before the window checks begin.
        const StorageRootInstaller root(UnsharedText(qor::STRING(storage.c_str())));
        TConfigDataModule config;
        TLedraDataModule module;
        module.theDatabase.open();
        LedraIndex index;
        loadIndex(index, config);
        for (const char* word : {"alpha", "zebra"}) {
            const LedraSearchResult hits = index.search(word, false, true, false);
            // Each word stands in one version only, so exactly one hit is right: none would mean
            // that a version was left out.
            EXPECT_EQ(hits.size(), 1u) << word;
        }
    }

    // The icon is the program's one window on the screen; a click brings up the window.
    QStringList shown;
    // Exactly one window also says that the progress window does not come up unasked. The list of
    // the successful poll is kept in shown for the next line.
    ASSERT_TRUE(within(30, [&] { return (shown = visibleWindowsOf(program)).size() == 1; }))
        << visibleWindowsOf(program).join(QLatin1Char(' ')).toStdString();
    const QString icon = shown[0];
    // Embedded: it lies within trayer's panel.
    const QStringList panels = tool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                     QString::number(tray.processId())})
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(panels.isEmpty());
    const QRect iconPlace = geometry(icon);
    bool inPanel = false;
    // trayer may own more than one visible window; it is enough that one of them holds the icon.
    for (const QString& panel : panels)
        inPanel = inPanel || geometry(panel).contains(iconPlace);
    EXPECT_TRUE(inPanel) << "icon at " << iconPlace.x() << "," << iconPlace.y() << " " << iconPlace.width() << "x"
                         << iconPlace.height() << ", panel at " << geometry(panels[0]).x() << ","
                         << geometry(panels[0]).y() << " " << geometry(panels[0]).width() << "x"
                         << geometry(panels[0]).height();
    // Its picture shows: more than the panel's one colour.
    const WindowPixels picture = windowPixels(display.name, icon.toULong());
    // The set keeps each pixel value once. An empty icon area of one colour would give 1; at least
    // 5 are asked for.
    std::set<uint32_t> colours(picture.pixels.begin(), picture.pixels.end());
    EXPECT_GT(colours.size(), 4u) << picture.width << "x" << picture.height;
    // Resting on it shows its tip, a window of its own beside the icon.
    const char* kept = std::getenv("LEDRA_BG_SCREENSHOT");
    // Without the variable the pictures go to the test's own folder, as screen.png and
    // screen.png.tip.png.
    const std::string shot = kept ? std::string(kept) : folders.folder / "screen.png";
    // The position is relative to the icon's window, so it holds wherever trayer has placed the
    // icon.
    tool({QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("8"), QStringLiteral("8")});
    EXPECT_TRUE(within(10, [&] { return visibleWindowsOf(program).size() == 2; })) << "no tip";
    EXPECT_TRUE(screenshot(display.name, QString::fromStdString(shot + ".tip.png")));
    // Move and click go in one xdotool call, so the click follows the move directly and lands on
    // the icon.
    tool({QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("4"), QStringLiteral("4"),
          QStringLiteral("click"), QStringLiteral("1")});
    QString window;
    ASSERT_TRUE(within(30, [&] {
        // The name is a regular expression: the dots are escaped and both ends anchored. Searching
        // by process id would also find the icon and perhaps its tip.
        const QStringList found = tool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                        QStringLiteral("^Background Process in progress\\.\\.\\.$")})
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        window = found.isEmpty() ? QString() : found[0];
        return !window.isEmpty();
    })) << "the click on the icon showed no window";
    // A window can be visible to X before it has painted itself; the pause keeps the screenshot
    // from catching an empty one.
    QThread::msleep(500);
    EXPECT_TRUE(screenshot(display.name, QString::fromStdString(shot)));

    tool({QStringLiteral("windowminimize"), window});
    // Equality with the one icon id demands three things: the window is hidden, the tip is gone,
    // and the icon is still the same window.
    EXPECT_TRUE(within(30, [&] { return visibleWindowsOf(program) == QStringList{icon}; }))
        << "minimising left " << visibleWindowsOf(program).join(QLatin1Char(' ')).toStdString();
    // Leaves time for a late change to reach the screen, so that the pixels read next are those
    // that stay.
    QThread::msleep(500);
    const WindowPixels stillThere = windowPixels(display.name, icon.toULong());
    EXPECT_GT(std::set<uint32_t>(stillThere.pixels.begin(), stillThere.pixels.end()).size(), 4u)
        << "the icon went with the window";

    EXPECT_EQ(terminate(program), 0) << program.readAllStandardError().toStdString();
    // The first pass checked the database too: the day of the check is in the registry.
    EXPECT_NE(fileText(folders.config + "/qor/Ledra.conf").find("bgLastCheck=hex:"), std::string::npos);
}

// Without a display the program says so before Qt starts, and ends with 1.
TEST(LedraBgWithoutADisplay, SaysSoAndEndsWithOne)
{
    AliasEnvironment folders;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Any of the three could give Qt a platform to start on, and the program would then run on
    // instead of ending.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(LEDRA_BG_PROGRAM), {});
    // Also fails if the program could not be started at all or hangs without a display.
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    // The whole error output is compared, so an additional message from Qt about its platform
    // plugins would fail the test.
    EXPECT_EQ(program.readAllStandardError().toStdString(),
              "LedraBG needs a display: set DISPLAY, or QT_QPA_PLATFORM=offscreen for tests.\n");
}

} // namespace
