// The Reports menu's files: the folder and the report definitions in it.

#include <gtest/gtest.h>

#include <QStringList>

#include <filesystem>
#include <string>
#include <vector>

#include "Source/Ledra/client/reports.h"
#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/Ledra/repository/session/config_entries.h"
#include "tests/support/repository_databases.h"
#include "tests/support/test_databases.h"

namespace {

using namespace qor_test;

// The running executable's own folder, read from its /proc link, so the result does not depend on
// the current directory.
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
    // A folder whose name ends in ".qvr" must stay out of the list, so the extension alone is not
    // enough.
    std::filesystem::create_directories(folder + "/folder.qvr");
    // The expected list leaves out "upper.QVR", so the extension is matched with its case, while
    // the order ignores case: "Costs.qvr" comes after "b.qvr". It is not byte order either, as
    // "a&b.qvr" comes before "a b.qvr" although a space is the lower byte.
    for (const char* name : {"b.qvr", "a&b.qvr", "Costs.qvr", "notes.txt", "upper.QVR", "a b.qvr"})
        writeBytes(folder + "/" + name, "<sql_report/>");
    config.setString(config_entry::reportPath, folder.c_str()); // without its final '/'
    EXPECT_EQ(std::string(reportFolder(config).getText()), folder + "/");
    // The library's name order (qor/directory.h), without regard to case.
    EXPECT_EQ(names(reportFileNames(reportFolder(config))),
              (std::vector<std::string>{"a&b.qvr", "a b.qvr", "b.qvr", "Costs.qvr"}));

    // A folder that does not exist gives an empty list and no exception.
    config.setString(config_entry::reportPath, "no such folder/");
    EXPECT_EQ(names(reportFileNames(reportFolder(config))), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Engines, ReportsMenu, ::testing::Values(Engine::sqlite), engineName);

} // namespace
