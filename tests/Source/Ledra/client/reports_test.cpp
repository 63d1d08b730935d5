// The Reports menu's files and the start of the report viewer beside the program.

#include <gtest/gtest.h>

#include <QStringList>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Source/Ledra/client/reports.h"
#include "Source/Ledra/repository/config_data_module.h"
#include "Source/Ledra/repository/config_entries.h"
#include "tests/support/repository_databases.h"
#include "tests/support/test_databases.h"

namespace {

using namespace qor_test;

const std::filesystem::path programFolder = std::filesystem::read_symlink("/proc/self/exe").parent_path();

std::vector<std::string> names(const QStringList& list)
{
    std::vector<std::string> result;
    for (const QString& name : list)
        result.push_back(name.toStdString());
    return result;
}

class ReportsMenu : public RepositoryTest {};

TEST_P(ReportsMenu, ListsTheReportDefinitionsOfTheConfiguredFolderByName)
{
    TConfigDataModule config;
    config.setDatabase(database);
    // The default folder is "reports/" beside the program.
    EXPECT_EQ(std::string(reportFolder(config).getText()), (programFolder / "reports/").string());

    const std::string folder = databases.environment.folder / "report files";
    std::filesystem::create_directories(folder + "/folder.qvr");
    for (const char* name : {"b.qvr", "a&b.qvr", "Costs.qvr", "notes.txt", "upper.QVR", "a b.qvr"})
        writeBytes(folder + "/" + name, "<sql_report/>");
    config.setString(config_entry::reportPath, folder.c_str()); // without its final '/'
    EXPECT_EQ(std::string(reportFolder(config).getText()), folder + "/");
    // The library's name order (qor/directory.h), without regard to case.
    EXPECT_EQ(names(reportFileNames(reportFolder(config))),
              (std::vector<std::string>{"a&b.qvr", "a b.qvr", "b.qvr", "Costs.qvr"}));

    config.setString(config_entry::reportPath, "no such folder/");
    EXPECT_EQ(names(reportFileNames(reportFolder(config))), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Engines, ReportsMenu, ::testing::Values(Engine::sqlite), engineName);

// What the fake viewer was started with, one argument a line; empty when it did not
// run within ten seconds.
std::vector<std::string> recordedArguments(const std::string& record)
{
    for (int i = 0; i < 1000 && !std::filesystem::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> arguments;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);)
        arguments.push_back(line);
    std::filesystem::remove(record);
    return arguments;
}

TEST(ReportViewer, StartsBesideTheProgramWithTheAliasAndThePathAsTheyAre)
{
    TempFolder folder;
    const std::string record = folder / "arguments";
    ScopedEnvironment recordVariable("LEDRA_TEST_VIEWER_RECORD", record);
    // A fake viewer: writes its arguments, then gives the record its name.
    const std::filesystem::path viewer = programFolder / "qvrViewer";
    writeBytes(viewer.string(), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$LEDRA_TEST_VIEWER_RECORD.new\"\n"
                                "mv \"$LEDRA_TEST_VIEWER_RECORD.new\" \"$LEDRA_TEST_VIEWER_RECORD\"\n");
    std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);

    for (const char* name : {"a b.qvr", "say \"hi\".qvr", "a&b.qvr", "$(touch x).qvr", "plain.qvr"}) {
        SCOPED_TRACE(name);
        const std::string path = folder / name;
        startReportViewer(QString::fromStdString(path));
        EXPECT_EQ(recordedArguments(record), (std::vector<std::string>{"LEDRA", path}));
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "x"));
    EXPECT_FALSE(std::filesystem::exists(programFolder / "x"));

    std::filesystem::remove(viewer);
    try {
        startReportViewer(QStringLiteral("/reports/plain.qvr"));
        ADD_FAILURE() << "no exception";
    } catch (const ReportViewerError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot start " + viewer.string() + ": execv: No such file or directory");
    }
}

} // namespace
