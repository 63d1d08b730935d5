// MIME lookups: MimeTypes::getMimeType against Qt's QMimeDatabase matching by
// extension, on the same file names, in three forms: known extensions answered from the
// cache that the warm-up filled; known extensions with a fresh cache (a new MimeTypes
// each run, so that each extension's first lookup asks the table, and one with a new
// MimeTypes for every 20 names, so that every lookup is a first one); and misses,
// extensions that neither the table nor the system's mime.types knows. Qt keeps no
// answer per name: its database, loaded once per process, is matched every time, and a
// new QMimeDatabase object shares it. The table is a SQLite repository of its own.
// Each case runs the two sides in interleaved rounds after a warm-up.
//
// Usage: bench_mime [names]   (10,000 names by default; the large case has ten times
// as many)

#include <QMimeDatabase>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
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

// Extensions that nobody registers.
const char* const unknownExtensions[] = {"qzx0", "qzx1", "qzx2", "qzx3", "qzx4", "qzx5", "qzx6",
                                         "qzx7", "qzx8", "qzx9", "qzy0", "qzy1", "qzy2", "qzy3",
                                         "qzy4", "qzy5", "qzy6", "qzy7", "qzy8", "qzy9"};
constexpr std::size_t kinds = std::size(extensions);
static_assert(std::size(unknownExtensions) == kinds);

template <std::size_t n>
std::vector<std::string> namesOf(int count, const char* const (&endings)[n])
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back("/home/user/documents/report " + std::to_string(i) + "." +
                        endings[static_cast<std::size_t>(i) % n]);
    return names;
}

std::vector<QString> qtNamesOf(const std::vector<std::string>& names)
{
    std::vector<QString> qtNames;
    for (const std::string& name : names)
        qtNames.push_back(QString::fromStdString(name));
    return qtNames;
}

// The names looked up with a new object every `fresh` names (0: one object for all,
// the one given); the lengths of the answers summed.
long ourLookups(const std::vector<std::string>& names, std::size_t fresh, MimeTypes& kept)
{
    long sum = 0;
    std::optional<MimeTypes> own;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (fresh != 0 && i % fresh == 0)
            own.emplace();
        sum += (own ? *own : kept).getMimeType(names[i].c_str()).getLength();
    }
    return sum;
}

long qtLookups(const std::vector<QString>& names, std::size_t fresh, const QMimeDatabase& kept)
{
    long sum = 0;
    std::optional<QMimeDatabase> own;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (fresh != 0 && i % fresh == 0)
            own.emplace();
        sum += (own ? *own : kept).mimeTypeForFile(names[i], QMimeDatabase::MatchExtension).name().size();
    }
    return sum;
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
        for (const std::string& name : namesOf(static_cast<int>(kinds), extensions))
            known += !(lookups.getMimeType(name.c_str()) == qor::STRING(MimeTypes::defaultMimeType));
        std::printf("extensions known from the table or %s: %ld of %zu; the table holds them all before the "
                    "timing\n",
                    MimeTypes::systemTableFile, known, kinds);
        std::printf("cached:    ours answers from its cache, which the warm-up filled; Qt matches its loaded "
                    "database\n"
                    "fresh:     ours a new MimeTypes each run (each extension's first lookup a query of the table,"
                    " the rest cached); Qt a new QMimeDatabase each run\n"
                    "all first: ours a new MimeTypes for every %zu names (every lookup a query of the table); Qt a "
                    "new QMimeDatabase for every %zu names\n"
                    "misses:    extensions nobody knows: ours asks the table and the system table each time (a "
                    "miss is not kept); Qt answers %s\n",
                    kinds, kinds, MimeTypes::defaultMimeType);

        const std::string size = std::to_string(count) + " names";
        // One case: the names of the endings, a new object every `fresh` names (0: the
        // kept ones, -1: a new one each run); with `misses`, every answer must be the
        // default type on both sides.
        const auto lookupCase = [&](const char* routine, const char* const (&endings)[kinds], int fresh,
                                    bool misses) {
            return bench::Case{routine, "QMimeDatabase::mimeTypeForFile", size.c_str(), [&, fresh, misses](int scale) {
                                   const std::vector<std::string> names = namesOf(count * scale, endings);
                                   const std::vector<QString> qtNames = qtNamesOf(names);
                                   const std::size_t every = fresh < 0 ? names.size() : static_cast<std::size_t>(fresh);
                                   long ours = 0;
                                   long theirs = 0;
                                   const bench::Times times = bench::interleave(
                                       [&] { ours = ourLookups(names, every, lookups); },
                                       [&] { theirs = qtLookups(qtNames, every, qt); });
                                   if (ours == 0 || theirs == 0)
                                       std::exit(1);
                                   if (misses) {
                                       const long all = static_cast<long>(names.size() *
                                                                          std::strlen(MimeTypes::defaultMimeType));
                                       bench::expectSame(ours, all, "our answers to misses");
                                       bench::expectSame(theirs, all, "Qt's answers to misses");
                                   }
                                   return times;
                               }};
        };
        const std::vector<bench::Case> cases = {
            lookupCase("getMimeType, cached", extensions, 0, false),
            lookupCase("getMimeType, fresh cache each run", extensions, -1, false),
            lookupCase("getMimeType, all first lookups", extensions, static_cast<int>(kinds), false),
            lookupCase("getMimeType, misses", unknownExtensions, 0, true),
        };
        bench::runCases(cases, 1, argv);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
