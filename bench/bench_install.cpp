// Installing a group of 2,000 files of 64 KiB in ten folders, as Setup does (the
// comparison pass, the versions read, each file copied under a temporary name, given
// its times, flushed and renamed into place, its mode set, the record's entries, the
// log's lines, the record written at the end): into an empty destination (every file
// "new"), and over the installed files with one of them missing, so that the group is
// copied (every other file "update", which also reads and sets back each file's
// mode, owner and group). The peer is `cp -a` of the same folder followed by `sync`,
// into an empty destination and over the installed copy. The sides run in
// interleaved rounds after a warm-up, the destination prepared outside the timing;
// prints the load average, the median, minimum and maximum of each side, what each
// does, and the ratios.
//
// Usage: bench_install [folder]   (a temporary folder under /tmp by default; it needs
// about 400 MiB)

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

#include "bench_timing.h"

#include "Source/Installer/file_installation.h"
#include "Source/Installer/installed_items.h"
#include "Source/Installer/setup_log.h"
#include "qor/xml/node.h"

namespace {

namespace fs = std::filesystem;

constexpr int fileCount = 2000;
constexpr int folderCount = 10;
constexpr std::size_t fileSize = 64 * 1024;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "bench_install: %s\n", what.c_str());
    std::exit(1);
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

void run(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        fail("failed: " + command);
}

void makeGroup(const std::string& group)
{
    std::mt19937_64 random(7);
    std::string bytes(fileSize, '\0');
    for (int i = 0; i < fileCount; ++i) {
        for (char& c : bytes)
            c = static_cast<char>(random());
        const std::string folder = group + "/part" + std::to_string(i % folderCount);
        fs::create_directories(folder);
        std::ofstream out(folder + "/file" + std::to_string(i) + ".dat", std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            fail("cannot write the group");
    }
}

// The whole of one installation: log, record, collection, group, record written.
void install(const std::string& setupFolder, const std::string& destination, const std::string& logFolder)
{
    installer::SetupLog log(qor::STRING((logFolder + "/setup.log").c_str()));
    const std::unique_ptr<qor::xml::Any> setup(new qor::xml::Any("setup"));
    installer::InstalledItems record(*setup);
    installer::ObsoleteFiles obsolete;
    installer::FileInstaller installer(qor::STRING(setupFolder.c_str()), log, record, obsolete);
    qor::DirectoryList files;
    installer::collectDirectoryFiles(files, qor::STRING((setupFolder + "/PROGRAM").c_str()), qor::STRING());
    installer.installGroup("PROGRAM", files, qor::STRING(destination.c_str()));
    record.write(qor::STRING((logFolder + "/setup.xml").c_str()));
}

} // namespace

int main(int argc, char** argv)
{
    std::string base;
    if (argc > 1) {
        base = argv[1];
        fs::create_directories(base);
    } else {
        char pattern[] = "/tmp/bench-install-XXXXXX";
        if (!::mkdtemp(pattern))
            fail("mkdtemp failed");
        base = pattern;
    }
    const std::string setupFolder = base + "/setup";
    const std::string ours = base + "/ours";
    const std::string peer = base + "/peer";
    const std::string logs = base + "/logs";
    fs::create_directories(logs);
    makeGroup(setupFolder + "/PROGRAM");
    run("sync");

    bench::printLoadAverage();
    const auto empty = [](const std::string& folder) {
        return [folder] {
            fs::remove_all(folder);
            run("sync");
        };
    };
    const std::vector<bench::Side> fresh = {
        {"install (all new)", "compare, copy, flush, rename, mode, record, log", [&] { install(setupFolder, ours, logs); },
         empty(ours)},
        {"cp -a + sync", "cp -a of the group folder, then sync", [&] { run("cp -a " + quoted(setupFolder + "/PROGRAM") + " " + quoted(peer) + " && sync"); },
         empty(peer)},
    };
    bench::printComparison("2,000 files of 64 KiB into an empty folder", fresh, bench::compare(fresh));

    // Installed once; each run finds one file missing, so the group is copied.
    install(setupFolder, ours, logs);
    run("cp -a " + quoted(setupFolder + "/PROGRAM") + " " + quoted(peer));
    const std::string missing = "/part0/file0.dat";
    const std::vector<bench::Side> over = {
        {"install (all update)", "as above, each file's security read and set back",
         [&] { install(setupFolder, ours, logs); }, [&] {
             fs::remove(ours + missing);
             run("sync");
         }},
        {"cp -a + sync", "cp -a over the installed copy, then sync",
         [&] { run("cp -a " + quoted(setupFolder + "/PROGRAM") + "/. " + quoted(peer) + " && sync"); }, [&] {
             fs::remove(peer + missing);
             run("sync");
         }},
    };
    bench::printComparison("2,000 files of 64 KiB over the installed ones", over, bench::compare(over));

    if (argc <= 1)
        fs::remove_all(base);
    return 0;
}
