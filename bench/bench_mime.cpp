// MIME lookups of known extensions: MimeTypes::getMimeType, answered from its cache
// once the first round has found every extension (in the table, else in the system's
// mime.types), against Qt's QMimeDatabase matching by extension, on the same file
// names. The table is a SQLite repository of its own.
//
// Usage: bench_mime [names]   (10,000 names by default; the large case has ten times
// as many)

#include <QMimeDatabase>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_timing.h"

#include "Source/Ledra/repository/files/mime_types.h"
#include "qor/vcl/database.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/sql_dialect.h"
#include "tests/support/ledra_repository.h"

namespace {

const char* const extensions[] = {"pdf", "JPG", "png", "txt", "xml", "html", "gz", "zip", "docx", "xlsx",
                                  "csv", "svg", "mp4", "mp3", "tar", "css", "json", "odt", "gif", "ttf"};

std::vector<std::string> namesOf(int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back("/home/user/documents/report " + std::to_string(i) + "." +
                        extensions[static_cast<std::size_t>(i) % std::size(extensions)]);
    return names;
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    char pattern[] = "/tmp/bench-mime-XXXXXX";
    if (!::mkdtemp(pattern))
        return 1;
    const std::filesystem::path folder(pattern);
    std::filesystem::create_directories(folder / "config/qor");
    std::filesystem::create_directories(folder / "runtime");
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
    std::ofstream(folder / "config/qor/aliases.conf") << "[LEDRA]\ndriver=QSQLITE\ndatabase=" << (folder / "ledra.db").string()
                                                       << "\n";
    {
        qor::vcl::DBconnector connector;
        connector.aliasName = "LEDRA";
        qor_test::createLedraRepository(connector, qor::vcl::sqlDialectSqlite);
        qor::vcl::Database database("LEDRA", "ledraDB");
        database.open();

        MimeTypes lookups;
        const QMimeDatabase qt;
        long known = 0;
        for (const std::string& name : namesOf(static_cast<int>(std::size(extensions))))
            known += !(lookups.getMimeType(name.c_str()) == qor::STRING(MimeTypes::defaultMimeType));
        std::printf("extensions known from the table or %s: %ld of %zu\n", MimeTypes::systemTableFile, known,
                    std::size(extensions));

        const std::string size = std::to_string(count) + " names";
        const std::vector<bench::Case> cases = {
            {"MimeTypes::getMimeType", "QMimeDatabase::mimeTypeForFile", size.c_str(), [&](int scale) {
                 const std::vector<std::string> names = namesOf(count * scale);
                 std::vector<QString> qtNames;
                 for (const std::string& name : names)
                     qtNames.push_back(QString::fromStdString(name));
                 long ours = 0;
                 long theirs = 0;
                 const bench::Times times = bench::medians(
                     [&] {
                         for (const std::string& name : names)
                             ours += lookups.getMimeType(name.c_str()).getLength();
                     },
                     [&] {
                         for (const QString& name : qtNames)
                             theirs += qt.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name().size();
                     });
                 if (ours == 0 || theirs == 0)
                     std::exit(1);
                 return times;
             }},
        };
        bench::runCases(cases, 1, argv);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
