// The database check against md5sum -c: a SQLite repository of many stored files (by
// default 10,000 of 4 KiB to 1 MiB, most of them small, about 1 GiB in all), each the one
// version of a file item, checked whole by checkDatabase (every
// stored file read for its checksum, its usage counted, each file record and item
// looked up); in the same run md5sum -c verifies the same files from a list of their
// digests. Both first run once unmeasured (the files then come from the page cache for
// both), then in five interleaved rounds. Afterwards one byte of one file is changed
// and both must find it, so that a timing never hides a check that read less. Prints
// the load average, the data set, the median, minimum and maximum of each side and our
// median over md5sum's.
//
// Usage: bench_check_database [folder [files [largest KiB]]]   (/tmp, 10000, 1024; it
// needs about 1 GiB in the folder at the defaults)

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_children.h"
#include "bench_timing.h"

#include "frond/open_file.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/maintenance/database_check.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/repository/storage/file_checksum.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "qor/crypto/md5.h"
#include "qor/temp_dir.h"
#include "qor/vcl/users.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t smallest = 4 * 1024;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "bench_check_database: %s\n", what.c_str());
    std::exit(1);
}

std::string hex(const qor::Md5::Digest& digest)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 0xf];
    }
    return text;
}

// The stored files with their rows, and the list md5sum -c reads; the total size.
std::size_t fillRepository(const fs::path& storage, const fs::path& list, int files, std::size_t largest)
{
    std::mt19937_64 random(44);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    QSqlDatabase db = qor::vcl::threadConnection(TLedraDataModule::databaseName);
    QSqlQuery insert(db);
    auto run = [&](const QString& sql) {
        if (!insert.exec(sql))
            fail("insert: " + insert.lastError().text().toStdString());
    };
    std::ofstream digests(list);
    db.transaction();
    run(QStringLiteral("INSERT INTO ITEM_TREE (ID, PARENTID, COPYID, VOLUME_ID, ITEM_TYPE, NAME, CREATEDBY, "
                       "CREATEDDATE, MODIFIEDDATE) VALUES (1, -1, 0, 1, %1, 'Stored', 1, '2024-05-01T08:00:00.000', "
                       "'2024-05-01T08:00:00.000')")
            .arg(qor_test::testContainerKind));
    std::size_t total = 0;
    std::string bytes;
    for (int id = 1; id <= files; ++id) {
        // Most files small: the ninth power of a uniform number spreads them from
        // smallest to largest with a mean near a tenth of the largest.
        const std::size_t size =
            smallest + static_cast<std::size_t>(static_cast<double>(largest - smallest) * std::pow(unit(random), 9));
        bytes.resize(size);
        for (std::size_t at = 0; at + 8 <= size; at += 8) {
            const uint64_t word = random();
            std::copy_n(reinterpret_cast<const char*>(&word), 8, bytes.data() + at);
        }
        total += size;
        const std::string relative = storageRelativePath(id).getText();
        const fs::path path = storage / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
        qor::Md5 md5;
        md5.update(bytes.data(), size);
        const qor::Md5::Digest digest = md5.finish();
        digests << hex(digest) << "  " << path.string() << "\n";
        const QString n = QString::number(id);
        run(QStringLiteral("INSERT INTO I_STORAGE (ID, USAGE_COUNT, FILE_PATH, MD5_CHECKSUM) VALUES (%1, 1, '%2', '%3')")
                .arg(n, QString::fromStdString(relative), QString::fromLatin1(checksumText(digest).getText())));
        run(QStringLiteral("INSERT INTO I_FILES (ID, USAGECOUNT, VERSION) VALUES (%1, 1, 1)").arg(n));
        run(QStringLiteral("INSERT INTO I_FILE_VERS (ID, FILE_ID, VERSION, MIME_TYPE, FILENAME, FILESIZE, CREATEDBY, "
                           "CREATEDDATE, MODIFIEDDATE, FILECREATEDDATE, FILEMODIFIEDDATE, STORAGE_ID) VALUES (%1, %1, 1, "
                           "'application/octet-stream', 'f%1.bin', %2, 1, '2024-05-01T08:00:00.000', "
                           "'2024-05-01T08:00:00.000', '2024-05-01T08:00:00.000', '2024-05-01T08:00:00.000', %1)")
                .arg(n, QString::number(size)));
        run(QStringLiteral("INSERT INTO ITEM_TREE (ID, PARENTID, COPYID, VOLUME_ID, ITEM_TYPE, NAME, CREATEDBY, "
                           "CREATEDDATE, MODIFIEDDATE, FILE_ID) VALUES (%1, 1, 0, 1, %2, 'f%1.bin', 1, "
                           "'2024-05-01T08:00:00.000', '2024-05-01T08:00:00.000', %3)")
                .arg(QString::number(id + 1), QString::number(ItemKind::file), n));
    }
    db.commit();
    if (!digests.flush())
        fail("cannot write " + list.string());
    return total;
}

// The lines of the check's log.
long logLines()
{
    std::ifstream log(qor::getPrivateTempFolder().getText() + std::string("/checkDB.log"));
    long lines = 0;
    for (std::string line; std::getline(log, line);)
        ++lines;
    return lines;
}

void flipOneByte(const fs::path& path)
{
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    char byte = 0;
    file.seekg(100);
    file.get(byte);
    file.seekp(100);
    file.put(static_cast<char>(byte ^ 0x5a));
    if (!file)
        fail("cannot change " + path.string());
}

} // namespace

int main(int argc, char** argv)
{
    bench::printLoadAverage();
    const std::string base = argc > 1 ? argv[1] : "/tmp";
    const int files = argc > 2 ? std::atoi(argv[2]) : 10000;
    const std::size_t largest = (argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1024) * 1024;
    if (files < 1 || largest < smallest)
        fail("usage: bench_check_database [folder [files [largest KiB, at least 4]]]");
    if (std::system("command -v md5sum >/dev/null 2>&1") != 0)
        fail("md5sum is not installed");

    const bench::ItemRepository repository("bench-check-database");
    TLedraDataModule module;
    qor::vcl::currentUser.id = 1;
    qor::vcl::currentUser.userName = "bench";
    qor::vcl::currentUser.permissions = qor::vcl::loginEnabled | qor::vcl::systemAdministration;
    std::string pattern = base + "/bench-check-database-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        fail("no temporary folder under " + base);
    const fs::path folder(pattern);
    const fs::path storage = folder / "storage";
    const fs::path list = folder / "digests.md5";
    fs::create_directories(storage);
    setStorageRoot(storage.c_str());
    // A log with lines would be opened: the run counts them instead.
    installOpenFileHook([](const qor::STRING&) {});

    const std::size_t total = fillRepository(storage, list, files, largest);
    std::printf("data set: %d stored files of %zu KiB to %zu KiB, %.2f GiB in all (mean %.0f KiB), in %s\n", files,
                smallest / 1024, largest / 1024, static_cast<double>(total) / (1 << 30),
                static_cast<double>(total) / files / 1024, storage.c_str());
    std::fflush(stdout);

    const std::string peer = "md5sum -c --quiet '" + list.string() + "' >/dev/null";
    const std::vector<bench::Side> sides = {
        {"checkDatabase", "reads every stored file for its MD5; counts usage, looks up each file record and item",
         [&] {
             checkDatabase(false);
             bench::expectSame(logLines(), 0, "problems the check found");
         }},
        {"md5sum -c", "reads every stored file for its MD5 against a list of digests; a process of its own",
         [&] {
             if (std::system(peer.c_str()) != 0)
                 fail("md5sum -c failed");
         }},
    };
    bench::printComparison("the whole check; the files come from the page cache for both after the warm-up", sides,
                           bench::compare(sides));

    // One byte changed in the last file: both must see it.
    flipOneByte(storage / storageRelativePath(files).getText());
    checkDatabase(false);
    bench::expectSame(logLines(), 2, "lines for one changed file (its line and the item using it)");
    if (std::system(peer.c_str()) == 0)
        fail("md5sum -c did not see the changed file");
    std::printf("a changed byte: the check and md5sum -c each found it\n");

    setStorageRoot("");
    fs::remove_all(folder);
    return 0;
}
