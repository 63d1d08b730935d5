// Storing versions against the system's tools: one file of 256 MiB and 1,000 files of
// 4 KiB stored by storeFile (copy, checksum on the way, the copy flushed, linked into
// its storage folder, the folder flushed, I_STORAGE row in a SQLite repository),
// against the same files copied by cp, each copy and its folder flushed by sync (the
// flushes after all the copies of the run) and then read by md5sum, with no row; the
// stored file of 256 MiB written out again by copyStoredFile (its size and checksum
// checked on the way, flushed) against cp of the stored file, alone and with sync. Then
// computeFileMd5 against md5sum alone on the same files, and the MD5 engines on the
// large file's bytes in memory (OpenSSL's, and mbed TLS's when it was found at build
// time). The sides of each comparison run in interleaved rounds after a warm-up, the
// storage emptied before every run outside the timing; prints the load average, the
// median, minimum and maximum of each side, what each does, and the ratios.
//
// Usage: bench_store [folder]   (a temporary folder under /tmp by default; it needs
// about 1 GiB)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#ifdef LEDRA_HAVE_MBEDTLS
#include <mbedtls/md5.h>
#endif

#include "bench_timing.h"

#include "Source/Ledra/repository/session/folder_settings.h"
#include "Source/Ledra/repository/storage/file_checksum.h"
#include "Source/Ledra/repository/storage/file_version.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "qor/crypto/md5.h"
#include "qor/safe_save.h"
#include "qor/vcl/database.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/query.h"
#include "qor/vcl/sql_dialect.h"
#include "tests/support/ledra_repository.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t largeSize = 256u << 20;
constexpr int smallFiles = 1000;
constexpr std::size_t smallSize = 4096;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "bench_store: %s\n", what.c_str());
    std::exit(1);
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

void shell(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        fail("failed: " + command);
}

std::string bytesOf(std::size_t size, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const uint64_t word = random();
        std::copy_n(reinterpret_cast<const char*>(&word), 8, bytes.data() + i);
    }
    return bytes;
}

void write(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out)
        fail("cannot write " + path.string());
}

// The sides in interleaved rounds, printed with their ratios.
void compareSides(const char* title, const std::vector<bench::Side>& sides)
{
    bench::printComparison(title, sides, bench::compare(sides));
}

} // namespace

int main(int argc, char** argv)
{
    bench::printLoadAverage();
    std::string base = argc > 1 ? argv[1] : "/tmp";
    std::string pattern = base + "/bench-store-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        fail("no temporary folder under " + base);
    const fs::path folder(pattern);
    fs::create_directories(folder / "config/qor");
    fs::create_directories(folder / "runtime");
    fs::create_directories(folder / "sources/small");
    fs::create_directories(folder / "storage");
    fs::create_directories(folder / "copies");
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
    std::ofstream(folder / "config/qor/aliases.conf") << "[LEDRA]\ndriver=QSQLITE\ndatabase=" << (folder / "ledra.db").string()
                                                       << "\n";

    const std::string large = (folder / "sources/large.bin").string();
    const std::string largeBytes = bytesOf(largeSize, 1);
    write(large, largeBytes);
    std::vector<std::string> small;
    for (int i = 0; i < smallFiles; ++i) {
        small.push_back((folder / ("sources/small/f" + std::to_string(i) + ".bin")).string());
        write(small.back(), bytesOf(smallSize, 100 + static_cast<unsigned>(i)));
    }

    {
        qor::vcl::DBconnector connector;
        connector.aliasName = "LEDRA";
        qor_test::createLedraRepository(connector, qor::vcl::sqlDialectSqlite);
        qor::vcl::Database database("LEDRA", "ledraDB");
        database.open();
        setStorageRoot((folder / "storage").c_str());

        const std::string storage = (folder / "storage").string();
        const std::string copies = (folder / "copies").string();
        const auto emptyStorage = [&] {
            qor::vcl::Query("ledraDB", "delete from I_STORAGE").execute();
            shell("rm -rf " + quoted(storage) + "/* " + quoted(copies) + "/*");
        };

        const std::string copiesFolder = quoted(copies);
        compareSides("one file of 256 MiB stored",
                     {{"storeFile", "copy with MD5 on the way, flushed, linked, its folder flushed, a row",
                       [&] { storeFile(large.c_str()); }, emptyStorage},
                      {"cp, sync, md5sum", "copy, the copy and its folder flushed, then read by md5sum; no row",
                       [&] {
                           shell("cp --preserve=timestamps " + quoted(large) + " " + copiesFolder + " && sync " +
                                 copiesFolder + "/large.bin " + copiesFolder + " && md5sum " + copiesFolder +
                                 "/large.bin >/dev/null");
                       },
                       emptyStorage}});

        // The version of 256 MiB written out of the storage folder, its size and checksum
        // checked on the way, against cp of the stored file; then against cp with sync,
        // as the copy is flushed to disk before it takes the target's name, and the same
        // copy without the check against that.
        {
            THE_FILE_VERSION version;
            version.storageId = storeFile(large.c_str());
            qor::vcl::Query row("ledraDB", "select file_path, md5_checksum from I_STORAGE where id = :id");
            row.setInteger("id", version.storageId);
            row.open();
            if (!row.next())
                fail("no row of the stored file");
            version.filePath = row.getText(0);
            version.checksum = row.getText(1);
            version.fileSize = static_cast<int64_t>(largeSize);
            const std::string stored = storedFilePath(version.filePath).getText();
            const std::string target = (folder / "copies/version.bin").string();
            const auto noTarget = [&] { fs::remove(target); };
            copyStoredFile(version, target.c_str());
            if (computeFileMd5(target.c_str()) != version.checksum)
                fail("the version written out is not the stored one");
            const std::vector<bench::Side> sides = {
                {"copyStoredFile", "copy with size and MD5 checked on the way, flushed, renamed",
                 [&] { copyStoredFile(version, target.c_str()); }, noTarget},
                {"cp", "copy, not flushed", [&] { shell("cp " + quoted(stored) + " " + quoted(target)); }, noTarget},
                {"cp, sync", "copy, then the copy flushed",
                 [&] { shell("cp " + quoted(stored) + " " + quoted(target) + " && sync " + quoted(target)); },
                 noTarget},
                {"qor::copyFile", "copy without a check, flushed, renamed",
                 [&] { qor::copyFile(stored.c_str(), target.c_str()); }, noTarget},
            };
            const std::vector<bench::Stats> stats = bench::compare(sides);
            bench::printComparison("a version of 256 MiB written out", {sides[0], sides[1], sides[2]},
                                   {stats[0], stats[1], stats[2]});
            bench::printComparison("the same copy without the check", {sides[3], sides[2]}, {stats[3], stats[2]});
            noTarget();
        }
        emptyStorage();

        std::string syncEach; // every copy, each followed by its folder
        for (int i = 0; i < smallFiles; ++i)
            syncEach += " " + copiesFolder + "/f" + std::to_string(i) + ".bin " + copiesFolder;
        const std::string smallFolder = quoted((folder / "sources/small").string());
        compareSides("1,000 files of 4 KiB stored",
                     {{"storeFile", "each: copy with MD5, flushed, linked, its folder flushed, a row committed",
                       [&] {
                           for (const std::string& file : small)
                               storeFile(file.c_str());
                       },
                       emptyStorage},
                      {"cp, sync, md5sum",
                       "one cp; then sync flushes each copy and its folder in turn; md5sum reads all; no rows",
                       [&] {
                           shell("cp --preserve=timestamps " + smallFolder + "/* " + copiesFolder + " && sync" +
                                 syncEach + " && md5sum " + copiesFolder + "/* >/dev/null");
                       },
                       emptyStorage}});
        emptyStorage();
    }

    compareSides("MD5 of one file of 256 MiB",
                 {{"computeFileMd5", "in the process, from the page cache", [&] { computeFileMd5(large.c_str()); }},
                  {"md5sum", "a process of its own, from the page cache",
                   [&] { shell("md5sum " + quoted(large) + " >/dev/null"); }}});
    compareSides("MD5 of 1,000 files of 4 KiB",
                 {{"computeFileMd5", "each file opened and read in the process",
                   [&] {
                       for (const std::string& file : small)
                           computeFileMd5(file.c_str());
                   }},
                  {"md5sum", "one process over all the files",
                   [&] { shell("md5sum " + quoted((folder / "sources/small").string()) + "/* >/dev/null"); }}});

    // The engines alone, on the bytes in memory, in blocks of 4 MiB as a copy reads them.
    const std::size_t block = 4u << 20;
    const bench::Side openssl = {"OpenSSL 3 EVP", "blocks of 4 MiB", [&] {
                                     qor::Md5 md5;
                                     for (std::size_t at = 0; at < largeBytes.size(); at += block)
                                         md5.update(largeBytes.data() + at, std::min(block, largeBytes.size() - at));
                                     md5.finish();
                                 }};
#ifdef LEDRA_HAVE_MBEDTLS
    compareSides("MD5 of 256 MiB in memory",
                 {openssl,
                  {"mbed TLS", "blocks of 4 MiB", [&] {
                       mbedtls_md5_context context;
                       mbedtls_md5_init(&context);
                       mbedtls_md5_starts_ret(&context);
                       for (std::size_t at = 0; at < largeBytes.size(); at += block)
                           mbedtls_md5_update_ret(&context, reinterpret_cast<const unsigned char*>(largeBytes.data()) + at,
                                                  std::min(block, largeBytes.size() - at));
                       unsigned char digest[16];
                       mbedtls_md5_finish_ret(&context, digest);
                       mbedtls_md5_free(&context);
                   }}});
#else
    compareSides("MD5 of 256 MiB in memory (mbed TLS not found at build time)", {openssl});
#endif

    fs::remove_all(folder);
    return 0;
}
