// Importing and checking in a project tree against git and Subversion: a tree of
// 10,000 small files (1 to 8 KiB of text, in 100 directories) and one file of 256 MiB
// (random bytes) is imported into a source folder of a SQLite repository (importTree:
// an item per file, reserved, a source folder per directory) and checked in
// (checkInTree: every file stored as its first version, with its checksum, into a
// storage folder on the same file system). In the same run, on copies of the same
// tree: git init, git add -A and git commit; svnadmin create and svn import into a
// file:// repository. Prints each time and our time over each peer's; a peer whose
// program is not installed is reported as missing.
//
// Usage: bench_checkin_tree [folder [small files [large MiB]]]   (/tmp, 10000, 256;
// it needs about 1.5 GiB in the folder)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench_children.h"
#include "bench_timing.h"

#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/folders/source_tree.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/vcl/query.h"
#include "qor/vcl/users.h"

namespace {

namespace fs = std::filesystem;

constexpr int directories = 100;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "bench_checkin_tree: %s\n", what.c_str());
    std::exit(1);
}

std::string inQuotes(const fs::path& path) { return "'" + path.string() + "'"; }

void shell(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        fail("failed: " + command);
}

bool installed(const char* program)
{
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

void write(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out)
        fail("cannot write " + path.string());
}

// The project tree: d00 to d99 with the small files spread over them, each 1 to 8 KiB
// of lines of text, and large.bin at the top.
void buildTree(const fs::path& root, int smallFiles, std::size_t largeSize)
{
    std::mt19937_64 random(28);
    const std::string letters = "abcdefghijklmnopqrstuvwxyz     ;(){}=+-*/0123456789";
    for (int d = 0; d < directories; ++d)
        fs::create_directories(root / ("d" + std::to_string(100 + d).substr(1)));
    for (int i = 0; i < smallFiles; ++i) {
        const std::size_t size = 1024 + random() % (7 * 1024 + 1);
        std::string text(size, ' ');
        for (std::size_t at = 0; at < size; ++at)
            text[at] = at % 72 == 71 ? '\n' : letters[random() % letters.size()];
        write(root / ("d" + std::to_string(100 + i % directories).substr(1)) / ("f" + std::to_string(i) + ".c"),
              text);
    }
    std::string large(largeSize, '\0');
    for (std::size_t at = 0; at + 8 <= largeSize; at += 8) {
        const uint64_t word = random();
        std::copy_n(reinterpret_cast<const char*>(&word), 8, large.data() + at);
    }
    write(root / "large.bin", large);
}

// The source folder mapped to the directory, read anew as the job that walks it would.
THE_SOURCE_FOLDER& sourceFolder(int id, ItemPointer& holder)
{
    resetItemCache(nullptr);
    releaseLoadedItems();
    holder = loadItem(id);
    auto* folder = dynamic_cast<THE_SOURCE_FOLDER*>(holder.get());
    if (!folder)
        fail("the source folder cannot be read back");
    return *folder;
}

// importTree and checkInTree on the tree, in a new SQLite repository of the run's own
// whose storage folder lies beside the tree; the seconds of each.
struct OurTimes {
    double import;
    double checkIn;
};

OurTimes runOurs(const fs::path& tree, int expectedFiles)
{
    const bench::ItemRepository repository("bench-checkin-tree");
    const TLedraDataModule module;
    // A System Administrator: every right, no permission rows to write.
    qor::vcl::currentUser.id = 1;
    qor::vcl::currentUser.userName = "bench";
    qor::vcl::currentUser.permissions = qor::vcl::loginEnabled | qor::vcl::systemAdministration;
    fs::create_directories(tree.parent_path() / "storage");
    setStorageRoot((tree.parent_path() / "storage").c_str());

    const ItemPointer projects = createItemOfType(ItemKind::folder, 0);
    projects->setName("Projects");
    projects->save();
    const ItemPointer made = createItemOfType(ItemKind::sourceFolder, 0);
    made->setName("tree");
    made->setParent(projects.get(), false);
    dynamic_cast<THE_LOCAL_FOLDER&>(*made).localPath = (tree.string() + "/").c_str();
    made->save();
    const int id = made->ID;

    ItemPointer holder;
    OurTimes times{};
    times.import = bench::seconds([&] { importTree(sourceFolder(id, holder)); });
    times.checkIn = bench::seconds([&] { checkInTree(sourceFolder(id, holder), false, "import"); });

    // Every file has its first version: a timing never hides a walk that did less.
    qor::vcl::Query count(TLedraDataModule::databaseName, "select count(*) from i_file_vers");
    count.open();
    count.next();
    bench::expectSame(count.getInteger(0), expectedFiles, "versions stored");
    holder = nullptr;
    setStorageRoot("");
    return times;
}

void print(const char* what, double ours, const char* peer, double theirs)
{
    std::printf("%-40s %9.2f s   %-36s %9.2f s   ratio %6.2f\n", what, ours, peer, theirs, ours / theirs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string base = argc > 1 ? argv[1] : "/tmp";
    const int smallFiles = argc > 2 ? std::atoi(argv[2]) : 10000;
    const std::size_t largeSize = (argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 256) << 20;
    std::string pattern = base + "/bench-checkin-tree-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        fail("no temporary folder under " + base);
    const fs::path folder(pattern);
    const fs::path tree = folder / "tree";
    buildTree(tree, smallFiles, largeSize);
    std::printf("tree: %d files of 1 to 8 KiB in %d directories and one of %zu MiB\n", smallFiles, directories,
                largeSize >> 20);

    const OurTimes times = runOurs(tree, smallFiles + 1);
    const double ours = times.import + times.checkIn;
    std::printf("importTree %.2f s, checkInTree %.2f s\n", times.import, times.checkIn);

    const fs::path gitCopy = folder / "git";
    if (installed("git")) {
        shell("cp -a " + inQuotes(tree) + " " + inQuotes(gitCopy));
        const double git = bench::seconds([&] {
            shell("cd " + inQuotes(gitCopy) + " && git init -q && git add -A && git -c user.name=bench "
                  "-c user.email=bench@localhost commit -q -m import");
        });
        print("importTree + checkInTree", ours, "git init, add -A, commit", git);
        fs::remove_all(gitCopy);
    } else {
        std::printf("%-40s %9.2f s   git is not installed\n", "importTree + checkInTree", ours);
    }

    const fs::path svnCopy = folder / "svn";
    if (installed("svn") && installed("svnadmin")) {
        shell("cp -a " + inQuotes(tree) + " " + inQuotes(svnCopy));
        const double svn = bench::seconds([&] {
            shell("svnadmin create " + inQuotes(folder / "svn-repository") + " && svn import -q -m import " +
                  inQuotes(svnCopy) + " " + inQuotes("file://" + (folder / "svn-repository").string()));
        });
        print("importTree + checkInTree", ours, "svnadmin create, svn import", svn);
    } else {
        std::printf("%-40s %9.2f s   subversion is not installed\n", "importTree + checkInTree", ours);
    }

    fs::remove_all(folder);
    return 0;
}
