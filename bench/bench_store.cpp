// Storing versions against the system's tools: one file of 256 MiB and 1,000 files of
// 4 KiB stored by storeFile (copy, checksum on the way, flush, I_STORAGE row in a
// SQLite repository), then, in the same run, the same files copied by cp, each copy
// flushed by sync and then read by md5sum; the stored file of 256 MiB written out again
// by copyStoredFile (its size and checksum checked on the way, flushed) against cp of
// the stored file, alone and with sync. Prints the medians and the ratio of each case;
// then computeFileMd5 against md5sum alone on the same files, and the MD5 engines on
// the large file's bytes in memory (OpenSSL's, and mbed TLS's when it was found at
// build time).
//
// Usage: bench_store [folder]   (a temporary folder under /tmp by default; it needs
// about 1 GiB)

#include <algorithm>
#include <chrono>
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

constexpr int runs = 3;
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

// The median of the runs; prepare runs before each, untimed.
template <class Prepare, class Work>
double median(Prepare&& prepare, Work&& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        times.push_back(bench::seconds(work));
    }
    std::sort(times.begin(), times.end());
    return times[runs / 2];
}

void print(const char* what, const char* peer, double ours, double theirs)
{
    std::printf("%-44s %-40s %9.3f s %9.3f s  ratio %5.2f\n", what, peer, ours, theirs, ours / theirs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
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

        std::printf("%-44s %-40s %11s %11s\n", "ours", "peer", "ours", "peer");
        const double storeLarge = median(emptyStorage, [&] { storeFile(large.c_str()); });
        const double copyLarge = median(emptyStorage, [&] {
            shell("cp --preserve=timestamps " + quoted(large) + " " + quoted(copies) + " && sync " + quoted(copies) +
                  "/large.bin && md5sum " + quoted(copies) + "/large.bin >/dev/null");
        });
        print("storeFile, one file of 256 MiB", "cp, sync, md5sum", storeLarge, copyLarge);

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
            const double written = median(noTarget, [&] { copyStoredFile(version, target.c_str()); });
            if (computeFileMd5(target.c_str()) != version.checksum)
                fail("the version written out is not the stored one");
            const double copied = median(noTarget, [&] { shell("cp " + quoted(stored) + " " + quoted(target)); });
            const double synced = median(
                noTarget, [&] { shell("cp " + quoted(stored) + " " + quoted(target) + " && sync " + quoted(target)); });
            const double unchecked = median(noTarget, [&] { qor::copyFile(stored.c_str(), target.c_str()); });
            print("copyStoredFile, a version of 256 MiB", "cp", written, copied);
            print("copyStoredFile, a version of 256 MiB", "cp, sync", written, synced);
            print("qor::copyFile without check, 256 MiB", "cp, sync", unchecked, synced);
            noTarget();
        }
        emptyStorage();

        const double storeSmall = median(emptyStorage, [&] {
            for (const std::string& file : small)
                storeFile(file.c_str());
        });
        const std::string smallFolder = quoted((folder / "sources/small").string());
        const double copySmall = median(emptyStorage, [&] {
            shell("cp --preserve=timestamps " + smallFolder + "/* " + quoted(copies) + " && sync " + quoted(copies) +
                  "/* && md5sum " + quoted(copies) + "/* >/dev/null");
        });
        print("storeFile, 1,000 files of 4 KiB", "cp, sync, md5sum", storeSmall, copySmall);
        emptyStorage();
    }

    const auto nothing = [] {};
    const double ownLarge = median(nothing, [&] { computeFileMd5(large.c_str()); });
    const double md5sumLarge = median(nothing, [&] { shell("md5sum " + quoted(large) + " >/dev/null"); });
    print("computeFileMd5, one file of 256 MiB", "md5sum", ownLarge, md5sumLarge);
    const double ownSmall = median(nothing, [&] {
        for (const std::string& file : small)
            computeFileMd5(file.c_str());
    });
    const double md5sumSmall =
        median(nothing, [&] { shell("md5sum " + quoted((folder / "sources/small").string()) + "/* >/dev/null"); });
    print("computeFileMd5, 1,000 files of 4 KiB", "md5sum", ownSmall, md5sumSmall);

    // The engines alone, on the bytes in memory, in blocks of 4 MiB as a copy reads them.
    const std::size_t block = 4u << 20;
    const double openssl = median(nothing, [&] {
        qor::Md5 md5;
        for (std::size_t at = 0; at < largeBytes.size(); at += block)
            md5.update(largeBytes.data() + at, std::min(block, largeBytes.size() - at));
        md5.finish();
    });
#ifdef LEDRA_HAVE_MBEDTLS
    const double mbedtls = median(nothing, [&] {
        mbedtls_md5_context context;
        mbedtls_md5_init(&context);
        mbedtls_md5_starts_ret(&context);
        for (std::size_t at = 0; at < largeBytes.size(); at += block)
            mbedtls_md5_update_ret(&context, reinterpret_cast<const unsigned char*>(largeBytes.data()) + at,
                                   std::min(block, largeBytes.size() - at));
        unsigned char digest[16];
        mbedtls_md5_finish_ret(&context, digest);
        mbedtls_md5_free(&context);
    });
    print("MD5 of 256 MiB in memory: OpenSSL 3 EVP", "mbed TLS", openssl, mbedtls);
#else
    std::printf("MD5 of 256 MiB in memory: OpenSSL 3 EVP %9.3f s (mbed TLS not found at build time)\n", openssl);
#endif

    fs::remove_all(folder);
    return 0;
}
